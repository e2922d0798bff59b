// What a device remembers between sync runs: the pull cursor, the newest
// version of every record it has seen or written, the versions still to be
// sent, which files are on the service with their keys, and the last clock
// stamp (so time stamps never run backwards across restarts).
import type { Lane } from "./envelope";
import type { RecordType } from "./records";

export interface KnownEntry {
  ts: string;
  hash: string;
  lane: Lane;
  type: RecordType;
  order?: string;
  deleted?: boolean;
}

export interface PendingVersion {
  id: string;
  lane: Lane;
  ts: string;
  data?: string;
  expiresAt?: number;
  files?: string[];
  deleted?: boolean;
}

export interface SyncState {
  version: 1;
  lastSeq: number;
  known: Record<string, KnownEntry>;
  pending: Record<string, PendingVersion>;
  uploaded: Record<string, true>;
  fileKeys: Record<string, string>;
  clock: string;
}

export const DELETED = "deleted";

export function freshState(): SyncState {
  return { version: 1, lastSeq: 0, known: {}, pending: {}, uploaded: {}, fileKeys: {}, clock: "" };
}

/** A stored state, or a fresh one when what is stored is not a state. */
export function readState(stored: unknown): SyncState {
  const s = stored as SyncState | null;
  if (!s || typeof s !== "object" || typeof s.lastSeq !== "number") return freshState();
  return {
    version: 1,
    lastSeq: s.lastSeq,
    known: s.known ?? {},
    pending: s.pending ?? {},
    uploaded: s.uploaded ?? {},
    fileKeys: s.fileKeys ?? {},
    clock: typeof s.clock === "string" ? s.clock : "",
  };
}

/** Known order keys of folders and replies, for building records. */
export function knownOrderKeys(state: SyncState): Map<string, string> {
  const keys = new Map<string, string>();
  for (const [id, entry] of Object.entries(state.known)) if (entry.order) keys.set(id, entry.order);
  return keys;
}

export function has(map: object, key: string): boolean {
  return Object.prototype.hasOwnProperty.call(map, key);
}
