// The rule between two versions of one record: the newest time stamp wins as
// a whole (no field merging), and what wins replaces, adds or removes the
// local object. Time stamps compare as texts: wall time, counter, device id.
import { recordDigest } from "./digest";
import type { Lane } from "./envelope";
import { isLocalMedia, localMedia, SETTINGS_HISTORY_ID, type MediaDescriptor, type RecordType, type SyncedHistory, type SyncedLibrary, type SyncedObject } from "./records";
import { DELETED, has, type SyncState } from "./sync_state";

export interface Arriving {
  id: string;
  lane: Lane;
  ts: string;
  expiresAt?: number;
  deleted?: boolean;
}

/** Whether an arriving version wins over what this device holds. */
export function arrivingWins(state: SyncState, version: Arriving): boolean {
  const known = has(state.known, version.id) ? state.known[version.id] : undefined;
  if (known && known.ts >= version.ts) return false;
  const pending = has(state.pending, version.id) ? state.pending[version.id] : undefined;
  if (pending && pending.ts > version.ts) return false;
  return true;
}

const RECORD_TYPES: readonly RecordType[] = ["folder", "reply", "clip", "history-settings"];

export function isRecordType(value: unknown): value is RecordType {
  return RECORD_TYPES.includes(value as RecordType);
}

export interface LocalData {
  library: SyncedLibrary;
  history: SyncedHistory;
}

/**
 * Where each local object sits, by id, so that a page of arriving versions
 * finds its objects without searching the lists once per version. It is made
 * for one page and used without a wait in between, while nothing else can
 * change the lists.
 */
export class LocalIndex {
  private readonly positions = new Map<SyncedObject[], Map<string, number>>();

  private of(list: SyncedObject[]): Map<string, number> {
    let positions = this.positions.get(list);
    if (!positions) {
      positions = new Map(list.map((o, i) => [o.id, i]));
      this.positions.set(list, positions);
    }
    return positions;
  }

  replaceOrAppend(list: SyncedObject[], object: SyncedObject): void {
    const positions = this.of(list);
    const at = positions.get(object.id);
    if (at !== undefined) list[at] = object;
    else positions.set(object.id, list.push(object) - 1);
  }

  remove(list: SyncedObject[], id: string): boolean {
    const at = this.of(list).get(id);
    if (at === undefined) return false;
    list.splice(at, 1);
    this.positions.delete(list); // the objects after it moved up: counted again when next asked
    return true;
  }
}

function replaceOrAppend(list: SyncedObject[], object: SyncedObject, index?: LocalIndex): void {
  if (index) return index.replaceOrAppend(list, object);
  const at = list.findIndex((o) => o.id === object.id);
  if (at >= 0) list[at] = object;
  else list.push(object);
}

function removeFrom(list: SyncedObject[], id: string, index?: LocalIndex): boolean {
  if (index) return index.remove(list, id);
  const at = list.findIndex((o) => o.id === id);
  if (at < 0) return false;
  list.splice(at, 1);
  return true;
}

/** Removes the local object of a record; answers whether anything was there. */
export function removeLocal(local: LocalData, type: RecordType, id: string, index?: LocalIndex): boolean {
  switch (type) {
    case "folder":
      return removeFrom(local.library.folders, id, index);
    case "reply":
      return removeFrom(local.library.replies, id, index);
    case "clip":
      return removeFrom(local.history.clips, id, index);
    default:
      return false;
  }
}

/** The local form of a received record's data: no order key, media as a local media object. */
function localObject(data: Record<string, unknown>): SyncedObject {
  const { order: _o, media, ...rest } = data;
  const object = rest as SyncedObject;
  if (isLocalMedia(media)) object.media = localMedia(media as MediaDescriptor);
  return object;
}

/** Puts a received record's data into the local library or history. */
export function applyLocal(local: LocalData, type: RecordType, id: string, data: Record<string, unknown>, index?: LocalIndex): void {
  switch (type) {
    case "folder":
    case "reply": {
      const { order: _o, ...rest } = data;
      const object = type === "folder" ? ({ ...rest, id } as SyncedObject) : { ...localObject(data), id };
      replaceOrAppend(type === "folder" ? local.library.folders : local.library.replies, object, index);
      return;
    }
    case "clip":
      replaceOrAppend(local.history.clips, { ...localObject(data), id }, index);
      return;
    case "history-settings":
      if (id === SETTINGS_HISTORY_ID && typeof data.keepDays === "number") local.history.keepDays = data.keepDays;
      return;
  }
}

/**
 * Takes an arriving deletion that won: the local object goes and the deletion
 * is remembered with its time stamp. A record of unknown type is taken for a
 * reply, the only kind a phone deletes without this device having seen it.
 */
export function takeDeletion(state: SyncState, local: LocalData, version: Arriving, index?: LocalIndex): void {
  const known = has(state.known, version.id) ? state.known[version.id] : undefined;
  delete state.pending[version.id];
  const type = known?.type ?? "reply";
  removeLocal(local, type, version.id, index);
  state.known[version.id] = { ...(known ?? { lane: version.lane, type }), ts: version.ts, hash: DELETED, deleted: true };
}

/** Takes an arriving live version that won and opened. */
export function takeVersion(state: SyncState, local: LocalData, version: Arriving, type: RecordType, data: Record<string, unknown>, index?: LocalIndex): void {
  delete state.pending[version.id];
  state.known[version.id] = {
    ts: version.ts,
    hash: recordDigest(type, data, version.expiresAt),
    lane: version.lane,
    type,
    ...(typeof data.order === "string" ? { order: data.order } : {}),
  };
  applyLocal(local, type, version.id, data, index);
}

// Objects without a key sort after every key ("~" is above the alphabet).
function orderOf(state: SyncState, id: string): string {
  const known = has(state.known, id) ? state.known[id] : undefined;
  return known?.order ?? "~";
}

function byText(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

/** Folders and replies in the order their keys give, after a pull changed them. */
export function sortLibrary(state: SyncState, library: SyncedLibrary): void {
  library.folders.sort((a, b) => byText(orderOf(state, a.id), orderOf(state, b.id)));
  library.replies.sort((a, b) => byText(orderOf(state, a.id), orderOf(state, b.id)));
}

/** Clips newest first, after a pull changed them. */
export function sortClips(history: SyncedHistory): void {
  history.clips.sort((a, b) => (Number(b.at) || 0) - (Number(a.at) || 0));
}
