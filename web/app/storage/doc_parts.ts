// Documents that hold a long list (the clip history's clips) are stored as
// the whole document written now and then, plus one record per item changed
// since: saving one new clip writes that clip, not the thousands before it.
// This module is the pure half: which documents are kept so, and how the
// whole document is put together again from the last whole text and the
// records written after it.

/** One stored change of a listed item, or of the document's own fields (id `HEAD_ID`). */
export interface DocPart {
  /** Write order across sessions: a later record wins and a later new item comes first. */
  seq: number;
  /** The item as saved; null when it was removed. For `HEAD_ID`, the document without its list. */
  item: unknown;
}

/** The record id of the document's fields other than its list. Item ids are letters and digits. */
export const HEAD_ID = "@";

export interface ListedDoc {
  /** The field holding the list of items, each with a string `id`. */
  list: string;
  /** The items' order, newest first, by this number field (ties keep the stored order). */
  newestFirstBy?: string;
}

/** The documents stored as a whole text plus records of changed items. */
export const LISTED_DOCS: Readonly<Record<string, ListedDoc>> = {
  "history.json": { list: "clips", newestFirstBy: "at" },
};

/**
 * How many records a document may gather before it is written whole again:
 * a quarter of its items, so the whole write is paid once per that many
 * saves and each save costs the same at 5,000 items as at 50; at least 64, so
 * small documents are not rewritten at every few saves either.
 */
export function compactAfter(items: number): number {
  return Math.max(64, Math.ceil(items / 4));
}

function idOf(item: unknown): string | null {
  const id = item && typeof item === "object" ? (item as { id?: unknown }).id : undefined;
  return typeof id === "string" ? id : null;
}

/**
 * The whole document: `base` (the last whole document, or null) with the
 * records applied. A changed item stays in its place; new items come first,
 * the latest first; removed ones go; then the list is ordered by
 * `newestFirstBy` when the document has one. Records are applied whatever
 * wrote the base, so a base rewritten by an older version of the program
 * (which knows nothing of records) still gets the changes made after it.
 */
export function composeDoc(base: unknown, parts: ReadonlyMap<string, DocPart>, shape: ListedDoc): unknown {
  if (parts.size === 0) return base;
  const doc: Record<string, unknown> = base && typeof base === "object" && !Array.isArray(base)
    ? { ...(base as Record<string, unknown>) }
    : {};
  const head = parts.get(HEAD_ID)?.item;
  if (head && typeof head === "object") Object.assign(doc, head);
  const stored = Array.isArray(doc[shape.list]) ? (doc[shape.list] as unknown[]) : [];
  const seen = new Set<string>();
  const items: unknown[] = [];
  for (const item of stored) {
    const id = idOf(item);
    const part = id === null ? undefined : parts.get(id);
    if (id !== null) {
      if (seen.has(id)) continue;
      seen.add(id);
    }
    if (!part) items.push(item);
    else if (part.item !== null) items.push(part.item);
  }
  const added = [...parts]
    .filter(([id, part]) => id !== HEAD_ID && !seen.has(id) && part.item !== null)
    .sort((a, b) => b[1].seq - a[1].seq)
    .map(([, part]) => part.item);
  const list = [...added, ...items];
  const by = shape.newestFirstBy;
  if (by) list.sort((a, b) => numberField(b, by) - numberField(a, by));
  doc[shape.list] = list;
  return doc;
}

function numberField(item: unknown, field: string): number {
  const v = item && typeof item === "object" ? (item as Record<string, unknown>)[field] : undefined;
  return typeof v === "number" ? v : 0;
}

/**
 * The store's items as texts, with each listed document put together from
 * its whole text and its records ("lirra.part." + name + "/" + id), which
 * are left out: what the app reads, for a reader of the raw store (tests).
 */
export function composeStoredItems(raw: Readonly<Record<string, unknown>>): Record<string, string> {
  const out: Record<string, string> = {};
  const parts = new Map<string, Map<string, DocPart>>();
  for (const [key, value] of Object.entries(raw)) {
    if (typeof value === "string") {
      out[key] = value;
      continue;
    }
    if (!key.startsWith("lirra.part.")) continue;
    const rest = key.slice("lirra.part.".length);
    const slash = rest.lastIndexOf("/");
    const name = rest.slice(0, slash);
    if (slash <= 0 || !LISTED_DOCS[name]) continue;
    if (!parts.has(name)) parts.set(name, new Map());
    parts.get(name)!.set(rest.slice(slash + 1), value as DocPart);
  }
  for (const [name, found] of parts) {
    const text = out["lirra.file." + name];
    let base: unknown = null;
    try {
      base = text === undefined ? null : JSON.parse(text);
    } catch {
      /* an unreadable whole text reads as missing, as in the app */
    }
    out["lirra.file." + name] = JSON.stringify(composeDoc(base, found, LISTED_DOCS[name]!));
  }
  return out;
}
