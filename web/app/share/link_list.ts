// The local list of links this device made (`lirra.links`): the only place
// their keys live on the sender's side, so "Copy Link" works later. Expired
// entries go whenever the list is read or written.
import type { LinkEntry } from "../../sync/packs";

function isEntry(value: unknown): value is LinkEntry {
  const e = value as Partial<LinkEntry> | null;
  return (
    !!e &&
    typeof e === "object" &&
    typeof e.id === "string" &&
    typeof e.key === "string" &&
    typeof e.expiresAt === "number"
  );
}

/** The stored list as entries still live at `now`; anything unreadable is an empty list. */
export function parseLinks(stored: string | null | undefined, now: number = Date.now()): LinkEntry[] {
  if (!stored) return [];
  let value: unknown;
  try {
    value = JSON.parse(stored);
  } catch {
    return [];
  }
  if (!Array.isArray(value)) return [];
  return value.filter(isEntry).filter((e) => e.expiresAt > now);
}

/** The list with a new link in front, expired ones dropped, as stored text. */
export function withLink(list: readonly LinkEntry[], entry: LinkEntry, now: number = Date.now()): LinkEntry[] {
  return [entry, ...list.filter((e) => e.id !== entry.id)].filter((e) => e.expiresAt > now);
}

/** Keeps only the links the service still lists (revoked elsewhere or expired ones go). */
export function keepListed(list: readonly LinkEntry[], listedIds: Iterable<string>, now: number = Date.now()): LinkEntry[] {
  const listed = new Set(listedIds);
  return list.filter((e) => listed.has(e.id) && e.expiresAt > now);
}

export function withoutLink(list: readonly LinkEntry[], id: string, now: number = Date.now()): LinkEntry[] {
  return list.filter((e) => e.id !== id && e.expiresAt > now);
}
