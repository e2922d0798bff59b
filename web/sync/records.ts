// How the library, the clip history and the history setting become synced
// records: one record per object, with an id, a lane, a type and a JSON body.
// The digest tells whether a record changed since it was last sent; order
// keys carry the manual order of folders and replies.
import { recordDigest } from "./digest";
import type { Lane } from "./envelope";
import { assignOrderKeys } from "./order_keys";

export type RecordType = "folder" | "reply" | "clip" | "history-settings";

export const SETTINGS_HISTORY_ID = "settings-history";
export const DAY_MS = 86400000;
export const DEFAULT_KEEP_DAYS = 30;

/** A local picture or GIF and its thumbnail, as the media store names them. */
export interface LocalMedia {
  file: string;
  thumb: string;
  mime?: string;
  w?: number;
  h?: number;
  bytes?: number;
  [field: string]: unknown;
}

/** The local media object as it travels: safe file ids, and wrapped keys once sealed. */
export interface MediaDescriptor extends LocalMedia {
  fileId: string;
  thumbId: string;
  fileKey?: string;
  thumbKey?: string;
}

export interface SyncedObject {
  id: string;
  [field: string]: unknown;
}

export interface SyncedLibrary {
  folders: SyncedObject[];
  replies: SyncedObject[];
}

export interface SyncedHistory {
  clips: SyncedObject[];
  keepDays?: number;
}

export interface RecordBody {
  v: 1;
  type: RecordType;
  data: Record<string, unknown>;
}

export interface BuiltRecord {
  id: string;
  lane: Lane;
  type: RecordType;
  body: RecordBody;
  digest: string;
  order?: string;
  expiresAt?: number;
  files?: string[];
}

export const LANE_OF: Record<RecordType, Lane> = {
  folder: "library",
  reply: "library",
  clip: "history",
  "history-settings": "settings",
};

/** A local file name as an id the service accepts in a path. */
export function safeFileId(name: string): string {
  return name.replace(/[^A-Za-z0-9_-]/g, "_");
}

export function isLocalMedia(value: unknown): value is LocalMedia {
  const m = value as LocalMedia;
  return !!m && typeof m === "object" && typeof m.file === "string" && typeof m.thumb === "string";
}

export function mediaDescriptor(media: LocalMedia): MediaDescriptor {
  return { ...media, fileId: safeFileId(media.file), thumbId: safeFileId(media.thumb) };
}

/** What a received descriptor becomes on this device. */
export function localMedia(descriptor: MediaDescriptor): LocalMedia {
  const { fileId: _f, thumbId: _t, fileKey: _fk, thumbKey: _tk, ...media } = descriptor;
  return media;
}

export function keepDaysOf(history: SyncedHistory): number {
  return typeof history.keepDays === "number" ? history.keepDays : DEFAULT_KEEP_DAYS;
}

/** When the service may drop a clip: its capture time plus the retention; pinned clips never. */
export function clipExpiry(clip: SyncedObject, keepDays: number): number | undefined {
  if (clip.pinned) return undefined;
  return (typeof clip.at === "number" ? clip.at : 0) + keepDays * DAY_MS;
}

function withMedia(object: SyncedObject, extra: Record<string, unknown>): { data: Record<string, unknown>; files?: string[] } {
  const { media, ...rest } = object;
  const data: Record<string, unknown> = { ...rest, ...extra };
  if (!isLocalMedia(media)) return { data };
  const descriptor = mediaDescriptor(media);
  data.media = descriptor;
  return { data, files: [descriptor.fileId, descriptor.thumbId] };
}

function record(type: RecordType, id: string, data: Record<string, unknown>, extra: Partial<BuiltRecord> = {}): BuiltRecord {
  return {
    id,
    lane: LANE_OF[type],
    type,
    body: { v: 1, type, data },
    digest: recordDigest(type, data, extra.expiresAt),
    ...extra,
  };
}

/**
 * A local object with what decides its record besides its own fields (order
 * key, expiry): everything a record is built from, before it is built.
 */
export interface RecordSource {
  type: RecordType;
  id: string;
  object: SyncedObject | { keepDays: number };
  order?: string;
  expiresAt?: number;
}

/**
 * The sources of the records the local data should be on the service:
 * folders, then replies (each in library order), then clips, then the
 * history setting.
 */
export function recordSources(library: SyncedLibrary, history: SyncedHistory, knownOrder: ReadonlyMap<string, string>): RecordSource[] {
  const folderKeys = assignOrderKeys(library.folders.map((f) => f.id), knownOrder);
  const replyKeys = assignOrderKeys(library.replies.map((r) => r.id), knownOrder);
  const out: RecordSource[] = [];
  for (const folder of library.folders) out.push({ type: "folder", id: folder.id, object: folder, order: folderKeys.get(folder.id)! });
  for (const reply of library.replies) out.push({ type: "reply", id: reply.id, object: reply, order: replyKeys.get(reply.id)! });
  const keepDays = keepDaysOf(history);
  for (const clip of history.clips) {
    const source: RecordSource = { type: "clip", id: clip.id, object: clip };
    const expiresAt = clipExpiry(clip, keepDays);
    if (expiresAt !== undefined) source.expiresAt = expiresAt;
    out.push(source);
  }
  out.push({ type: "history-settings", id: SETTINGS_HISTORY_ID, object: { keepDays } });
  return out;
}

/** The record of one source, with its body and digest. */
export function buildRecord(source: RecordSource): BuiltRecord {
  const { type, id, order, expiresAt } = source;
  const object = source.object as SyncedObject;
  switch (type) {
    case "folder":
      return record("folder", id, { ...object, order }, { order });
    case "reply": {
      const { data, files } = withMedia(object, { order });
      return record("reply", id, data, files ? { order, files } : { order });
    }
    case "clip": {
      const { data, files } = withMedia(object, {});
      const extra: Partial<BuiltRecord> = {};
      if (expiresAt !== undefined) extra.expiresAt = expiresAt;
      if (files) extra.files = files;
      return record("clip", id, data, extra);
    }
    case "history-settings":
      return record("history-settings", id, { ...object });
  }
}

/**
 * A text that is the same whenever a source would build the same record:
 * cheap to make (the platform's own JSON writer), so that unchanged records
 * are recognised without building their bodies and digests again. Local
 * objects are plain JSON data, so equal texts mean equal objects.
 */
export function sourceFingerprint(source: RecordSource): string {
  return `${source.type}\u0000${source.id}\u0000${source.order ?? ""}\u0000${source.expiresAt ?? ""}\u0000${JSON.stringify(source.object)}`;
}

/** The records that the local data should be on the service, in the order of `recordSources`. */
export function buildRecords(library: SyncedLibrary, history: SyncedHistory, knownOrder: ReadonlyMap<string, string>): BuiltRecord[] {
  return recordSources(library, history, knownOrder).map(buildRecord);
}

export function bodyText(body: RecordBody): string {
  return JSON.stringify({ v: 1, type: body.type, data: body.data });
}
