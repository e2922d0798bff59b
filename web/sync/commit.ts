// Turns local changes into pending versions: every record whose content
// differs from the newest known version gets a new time stamp, and every
// record that disappeared locally becomes a deletion.
import type { HybridClock } from "./hybrid_clock";
import { bodyText, buildRecord, recordSources, sourceFingerprint, SETTINGS_HISTORY_ID, type SyncedHistory, type SyncedLibrary } from "./records";
import { DELETED, has, knownOrderKeys, type PendingVersion, type SyncState } from "./sync_state";

/**
 * The digest of each record the last commit looked at, with the fingerprint
 * of the source it came from. A run with nothing changed then costs one JSON
 * text per object instead of a record body, a canonical text and a SHA-256
 * each. Only the last commit's entries are kept, so it never outgrows the
 * local data.
 */
export class DigestMemo {
  private entries = new Map<string, { fingerprint: string; digest: string }>();
  private next = new Map<string, { fingerprint: string; digest: string }>();

  /** The digest remembered for this id, when it was made from the same fingerprint. */
  get(id: string, fingerprint: string): string | undefined {
    const entry = this.entries.get(id);
    if (!entry || entry.fingerprint !== fingerprint) return undefined;
    this.next.set(id, entry);
    return entry.digest;
  }

  set(id: string, fingerprint: string, digest: string): void {
    this.next.set(id, { fingerprint, digest });
  }

  /** The end of a commit: what it did not look at is forgotten. */
  settle(): void {
    this.entries = this.next;
    this.next = new Map();
  }
}

/** Records local changes in the state; answers how many versions were made. */
export function commitChanges(state: SyncState, clock: HybridClock, library: SyncedLibrary, history: SyncedHistory, memo = new DigestMemo()): number {
  const builtIds = new Set<string>();
  let count = 0;
  for (const source of recordSources(library, history, knownOrderKeys(state))) {
    builtIds.add(source.id);
    const known = has(state.known, source.id) ? state.known[source.id] : undefined;
    const fingerprint = sourceFingerprint(source);
    if (known && !known.deleted && known.hash === memo.get(source.id, fingerprint)) continue;
    const rec = buildRecord(source);
    memo.set(source.id, fingerprint, rec.digest);
    if (known && !known.deleted && known.hash === rec.digest) continue;
    const ts = clock.next();
    const pending: PendingVersion = { id: rec.id, lane: rec.lane, ts, data: bodyText(rec.body) };
    if (rec.expiresAt !== undefined) pending.expiresAt = rec.expiresAt;
    if (rec.files) pending.files = rec.files;
    state.pending[rec.id] = pending;
    state.known[rec.id] = { ts, hash: rec.digest, lane: rec.lane, type: rec.type, ...(rec.order ? { order: rec.order } : {}) };
    count++;
  }
  memo.settle();
  for (const [id, known] of Object.entries(state.known)) {
    if (known.deleted || builtIds.has(id) || known.type === "history-settings" || id === SETTINGS_HISTORY_ID) continue;
    const ts = clock.next();
    state.pending[id] = { id, lane: known.lane, ts, deleted: true };
    state.known[id] = { ...known, ts, hash: DELETED, deleted: true };
    count++;
  }
  return count;
}
