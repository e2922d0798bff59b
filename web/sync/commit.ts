// Turns local changes into pending versions: every record whose content
// differs from the newest known version gets a new time stamp, and every
// record that disappeared locally becomes a deletion.
import type { HybridClock } from "./hybrid_clock";
import { bodyText, buildRecords, SETTINGS_HISTORY_ID, type SyncedHistory, type SyncedLibrary } from "./records";
import { DELETED, has, knownOrderKeys, type PendingVersion, type SyncState } from "./sync_state";

/** Records local changes in the state; answers how many versions were made. */
export function commitChanges(state: SyncState, clock: HybridClock, library: SyncedLibrary, history: SyncedHistory): number {
  const built = buildRecords(library, history, knownOrderKeys(state));
  const builtIds = new Set<string>();
  let count = 0;
  for (const rec of built) {
    builtIds.add(rec.id);
    const known = has(state.known, rec.id) ? state.known[rec.id] : undefined;
    if (known && !known.deleted && known.hash === rec.digest) continue;
    const ts = clock.next();
    const pending: PendingVersion = { id: rec.id, lane: rec.lane, ts, data: bodyText(rec.body) };
    if (rec.expiresAt !== undefined) pending.expiresAt = rec.expiresAt;
    if (rec.files) pending.files = rec.files;
    state.pending[rec.id] = pending;
    state.known[rec.id] = { ts, hash: rec.digest, lane: rec.lane, type: rec.type, ...(rec.order ? { order: rec.order } : {}) };
    count++;
  }
  for (const [id, known] of Object.entries(state.known)) {
    if (known.deleted || builtIds.has(id) || known.type === "history-settings" || id === SETTINGS_HISTORY_ID) continue;
    const ts = clock.next();
    state.pending[id] = { id, lane: known.lane, ts, deleted: true };
    state.known[id] = { ...known, ts, hash: DELETED, deleted: true };
    count++;
  }
  return count;
}
