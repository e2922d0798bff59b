// The document store: every document is one JSON text under the key
// "lirra.file." + its file name, every flag and small preference one text
// under "lirra." + its name. What the user saw saved must survive a crash or a
// logout a moment later, and the webview's localStorage reaches the disk only
// seconds after a write; so the texts live in IndexedDB ("lirra-store"),
// written in transactions that are on disk when they complete. Reads come
// from an in-memory copy loaded once by `openStore`, so they stay
// synchronous; writes change that copy at once and return a promise that
// settles when the text is on disk (or the write failed).
//
// Both windows open the store; only the main window writes documents. Quick
// Pick hears each save through a broadcast channel and can reload the texts
// it shows (`reloadDocs`).
//
// Older versions kept everything in localStorage. The main window moves any
// "lirra." value it finds there into the store at start (see migrate below).
//
// The clip history is kept as its whole text written now and then plus one
// record per clip changed since ("lirra.part." + file name + "/" + id, see
// doc_parts.ts), so a captured clip costs one small write however long the
// history is. The records are objects, not texts: older versions of the
// program read only texts and see the whole text as it was last written
// whole, which the main window does at start, when it is idle after a save
// and once enough records gathered. A whole text written by an older version
// still gets the records applied, so nothing saved since is lost.

import { compactAfter, composeDoc, HEAD_ID, LISTED_DOCS, type DocPart } from "./doc_parts";
import { whenIdle } from "../ui/idle";

const FILE_PREFIX = "lirra.file.";
const PART_PREFIX = "lirra.part.";
const LOCAL_PREFIX = "lirra.";
const DB_NAME = "lirra-store";
const DB_VERSION = 1;
/** Key ("lirra.…") → stored text. */
const ITEMS = "items";
/** Key → the localStorage text moved from there, so a stale leftover is recognised. */
const MOVED = "moved";
const CHANNEL = "lirra-store";

const cache = new Map<string, string>();
/** File name → item id → the record saved since the document was last written whole. */
const parts = new Map<string, Map<string, DocPart>>();
/** File name → a number that changes with each change of the document seen here. */
const revisions = new Map<string, number>();
let lastSeq = 0;
/** Counts every change of any document (never reset), so a revision is never seen twice. */
let changes = 0;
let openedAt = 0;
/** Whether this window writes documents whole again (the main window, which owns them). */
let compacting = false;
let db: IDBDatabase | null = null;
let channel: BroadcastChannel | null = null;
let pending: Promise<unknown> = Promise.resolve();
const listeners = new Set<(key: string) => void>();

// ---- opening

export interface OpenOptions {
  /** Move values left in localStorage by older versions (the main window does). */
  migrate?: boolean;
  /** The database to use; tests give their own. */
  indexedDB?: IDBFactory;
}

/**
 * Loads every stored text into memory. Without IndexedDB (a browser that
 * refuses it) the store falls back to localStorage, as older versions used.
 */
export async function openStore(options: OpenOptions = {}): Promise<void> {
  const factory = options.indexedDB ?? (typeof indexedDB === "undefined" ? undefined : indexedDB);
  cache.clear();
  parts.clear();
  revisions.clear();
  openedAt = ++changes;
  lastSeq = 0;
  compacting = options.migrate === true;
  db = null;
  if (factory) {
    try {
      db = await openDb(factory);
    } catch (err) {
      console.warn("[lirra] cannot open the document store; using localStorage", err);
    }
  }
  if (!db) {
    for (const [key, text] of legacyEntries()) cache.set(key, text);
    return;
  }
  const [items, moved] = await Promise.all([readAll(db, ITEMS, true), readAll(db, MOVED)]);
  for (const [key, value] of items) {
    if (typeof value === "string") cache.set(key, value);
    else if (key.startsWith(PART_PREFIX)) keepPart(key, value);
  }
  const movedTexts = moved as Map<string, string>;
  const fresh = legacyEntries().filter(([key, text]) => movedTexts.get(key) !== text);
  // Values waiting in localStorage are newer than the store's: older
  // versions (or a downgrade) wrote them after the last move.
  for (const [key, text] of fresh) cache.set(key, text);
  listenToOtherWindow();
  if (options.migrate) await migrate(db, fresh, movedTexts);
  // Records left by the last run are written into the whole texts, so an
  // older version started next finds everything.
  if (compacting) for (const name of parts.keys()) compactSoon(name);
}

function openDb(factory: IDBFactory): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const req = factory.open(DB_NAME, DB_VERSION);
    req.onupgradeneeded = () => {
      for (const name of [ITEMS, MOVED]) {
        if (!req.result.objectStoreNames.contains(name)) req.result.createObjectStore(name);
      }
    };
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
    req.onblocked = () => reject(new Error("the document store is blocked"));
  });
}

function readAll(d: IDBDatabase, store: string, withParts = false): Promise<Map<string, unknown>> {
  return new Promise((resolve, reject) => {
    const out = new Map<string, unknown>();
    const req = d.transaction(store, "readonly").objectStore(store).openCursor();
    req.onsuccess = () => {
      const cursor = req.result;
      if (!cursor) return resolve(out);
      if (typeof cursor.value === "string" || (withParts && isPart(cursor.value))) out.set(String(cursor.key), cursor.value);
      cursor.continue();
    };
    req.onerror = () => reject(req.error);
  });
}

function isPart(value: unknown): value is DocPart {
  return !!value && typeof value === "object" && typeof (value as DocPart).seq === "number" && "item" in value;
}

/** The file name and item id of a record's key: "lirra.part." + name + "/" + id. */
function partKey(key: string): { name: string; id: string } | null {
  const rest = key.slice(PART_PREFIX.length);
  const slash = rest.lastIndexOf("/");
  if (slash <= 0) return null;
  return { name: rest.slice(0, slash), id: rest.slice(slash + 1) };
}

function keepPart(key: string, value: unknown): void {
  const at = partKey(key);
  if (!at || !isPart(value) || !LISTED_DOCS[at.name]) return;
  let map = parts.get(at.name);
  if (!map) parts.set(at.name, (map = new Map()));
  map.set(at.id, value);
  lastSeq = Math.max(lastSeq, value.seq);
  bump(at.name);
}

function bump(name: string): void {
  revisions.set(name, ++changes);
}

/** The key range of every record of one document. */
function partRange(name: string): IDBKeyRange {
  return IDBKeyRange.bound(PART_PREFIX + name + "/", PART_PREFIX + name + "/\uffff");
}

function legacyEntries(): Array<[string, string]> {
  const out: Array<[string, string]> = [];
  try {
    for (let i = 0; i < localStorage.length; i++) {
      const key = localStorage.key(i);
      if (key === null || !key.startsWith(LOCAL_PREFIX)) continue;
      const text = localStorage.getItem(key);
      if (text !== null) out.push([key, text]);
    }
  } catch {
    /* no localStorage (a test runtime, a refusing browser): nothing to move */
  }
  return out;
}

/**
 * Moves localStorage values into the store, once: they are written to the
 * store and remembered as moved in one transaction, and removed from
 * localStorage only after that is on disk. A crash in between leaves them in
 * both places; the next start finds them remembered as moved (same text) and
 * only removes them, so an older text never overwrites a newer save.
 */
async function migrate(d: IDBDatabase, fresh: Array<[string, string]>, moved: Map<string, string>): Promise<void> {
  if (fresh.length > 0) {
    await run(d, [ITEMS, MOVED], (tx) => {
      for (const [key, text] of fresh) {
        tx.objectStore(ITEMS).put(text, key);
        tx.objectStore(MOVED).put(text, key);
      }
    });
    // Quick Pick may have started before the move and read none of it.
    for (const [key, text] of fresh) announce(key, text);
  }
  const movedNow = new Map([...moved, ...fresh]);
  for (const [key, text] of legacyEntries()) {
    if (movedNow.get(key) !== text) continue;
    try {
      localStorage.removeItem(key);
    } catch {
      /* it stays and is recognised as moved next time */
    }
  }
}

function run(d: IDBDatabase, stores: string[], fill: (tx: IDBTransaction) => void): Promise<void> {
  return new Promise((resolve, reject) => {
    // "strict": the transaction completes only once the data is flushed to disk.
    const tx = d.transaction(stores, "readwrite", { durability: "strict" } as IDBTransactionOptions);
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error ?? new Error("the document store refused the write"));
    tx.onabort = () => reject(tx.error ?? new Error("the document store write was aborted"));
    fill(tx);
  });
}

// ---- writing

/**
 * Stores one text (null removes it). The in-memory copy changes at once; the
 * promise settles when the change is on disk. Failures are also written to
 * the console, so a caller that does not wait loses nothing silently.
 */
function put(key: string, text: string | null): Promise<void> {
  if (text === null) cache.delete(key);
  else cache.set(key, text);
  // A whole document takes in every record written before it.
  const listed = key.startsWith(FILE_PREFIX) ? key.slice(FILE_PREFIX.length) : null;
  const dropParts = listed !== null && LISTED_DOCS[listed] !== undefined;
  if (listed !== null) {
    if (dropParts) {
      parts.delete(listed);
      latest.delete(listed);
    }
    bump(listed);
  }
  let done: Promise<void>;
  if (db) {
    done = run(db, [ITEMS], (tx) => {
      if (text === null) tx.objectStore(ITEMS).delete(key);
      else tx.objectStore(ITEMS).put(text, key);
      if (dropParts) tx.objectStore(ITEMS).delete(partRange(listed!));
    });
  } else {
    try {
      if (text === null) localStorage.removeItem(key);
      else localStorage.setItem(key, text);
      done = Promise.resolve();
    } catch (err) {
      done = Promise.reject(err);
    }
  }
  done = done.then(() => announce(key, text));
  done.catch((err) => console.warn("[lirra] write failed", key, err));
  pending = Promise.allSettled([pending, done]);
  return done;
}

/**
 * Saves the items of a listed document (the clip history) with these ids as
 * records of their own, with the document's other fields: the cost of the
 * write does not grow with the list. An id no longer in the list is saved as
 * removed. The document is written whole again when enough records gathered
 * (at an idle moment) and whenever `writeDoc` is called. Other documents,
 * and a store without IndexedDB, are written whole at once.
 */
export function writeDocItems(name: string, doc: object, ids: readonly string[]): Promise<void> {
  const shape = LISTED_DOCS[name];
  const d = db;
  if (!shape || !d) return writeDoc(name, doc);
  const list = (doc as Record<string, unknown>)[shape.list];
  if (!Array.isArray(list)) return writeDoc(name, doc);
  const wanted = new Set(ids);
  const found = new Map<string, unknown>();
  if (wanted.size > 0) {
    for (const item of list) {
      const id = (item as { id?: unknown } | null)?.id;
      if (typeof id === "string" && wanted.has(id) && !found.has(id)) found.set(id, item);
    }
  }
  const head: Record<string, unknown> = { ...(doc as Record<string, unknown>) };
  delete head[shape.list];
  // Copies: the caller goes on changing its objects in place (a pin), and
  // what is remembered here must be what was saved.
  const records: Array<[string, DocPart]> = [...wanted].map((id) => [id, { seq: ++lastSeq, item: copy(found.get(id) ?? null) }]);
  records.push([HEAD_ID, { seq: ++lastSeq, item: copy(head) }]);
  let map = parts.get(name);
  if (!map) parts.set(name, (map = new Map()));
  for (const [id, part] of records) map.set(id, part);
  bump(name);
  latest.set(name, doc);
  let done = run(d, [ITEMS], (tx) => {
    for (const [id, part] of records) tx.objectStore(ITEMS).put(part, PART_PREFIX + name + "/" + id);
  });
  done = done.then(() => {
    for (const [id, part] of records) announcePart(name, id, part);
  });
  done.catch((err) => console.warn("[lirra] write failed", name, err));
  pending = Promise.allSettled([pending, done]);
  if (map.size > compactAfter(list.length)) compactSoon(name);
  return done;
}

function copy<T>(value: T): T {
  return value === null || typeof value !== "object" ? value : structuredClone(value);
}

/** The last document saved by records, written whole when the page is idle. */
const latest = new Map<string, object>();
const compactions = new Set<string>();

/**
 * Writes a listed document whole at the page's next idle moment: the one
 * saved last by `writeDocItems`, or (at start) the stored one put together.
 * Only the main window does, as it owns the documents.
 */
function compactSoon(name: string): void {
  if (!compacting || compactions.has(name)) return;
  compactions.add(name);
  const opened = db;
  whenIdle(() => {
    compactions.delete(name);
    // The store was opened again meanwhile (tests do): that one decides.
    if (db !== opened || !parts.get(name)?.size) return;
    const doc = latest.get(name) ?? readDoc(name);
    if (doc === null) return;
    latest.delete(name);
    writeDoc(name, doc).catch(() => {
      /* logged by the write; the records stay and are applied at the next read */
    });
  });
}

/** A number that changes whenever the document changes in this window's view of the store. */
export function docRevision(name: string): number {
  return revisions.get(name) ?? openedAt;
}

/** Resolves when every write started so far has settled. */
export function whenSaved(): Promise<void> {
  return pending.then(() => undefined);
}

// ---- the other window

interface Announcement {
  key: string;
  text?: string | null;
  /** A record of a listed document, under its "lirra.part." key. */
  part?: DocPart;
}

function announcePart(name: string, id: string, part: DocPart): void {
  try {
    channel?.postMessage({ key: PART_PREFIX + name + "/" + id, part } satisfies Announcement);
  } catch {
    /* the other window reloads at its next opening anyway */
  }
}

function announce(key: string, text: string | null): void {
  try {
    channel?.postMessage({ key, text } satisfies Announcement);
  } catch {
    /* the other window reloads at its next opening anyway */
  }
}

function listenToOtherWindow(): void {
  if (channel || typeof BroadcastChannel === "undefined") return;
  channel = new BroadcastChannel(CHANNEL);
  channel.onmessage = (e: MessageEvent<Announcement>) => {
    const { key, text, part } = e.data ?? ({} as Announcement);
    if (typeof key !== "string") return;
    if (key.startsWith(PART_PREFIX)) {
      keepPart(key, part);
      const at = partKey(key);
      if (at) for (const fn of listeners) fn(FILE_PREFIX + at.name);
      return;
    }
    if (typeof text === "string") cache.set(key, text);
    else cache.delete(key);
    if (key.startsWith(FILE_PREFIX)) {
      const name = key.slice(FILE_PREFIX.length);
      if (LISTED_DOCS[name]) parts.delete(name);
      bump(name);
    }
    for (const fn of listeners) fn(key);
  };
}

/** Calls `fn` with the key ("lirra.file.…") of each save made by the other window. */
export function onOtherWindowSave(fn: (key: string) => void): () => void {
  listeners.add(fn);
  return () => listeners.delete(fn);
}

/** Reads these documents from disk again (Quick Pick, at each opening). */
export async function reloadDocs(names: string[]): Promise<void> {
  if (!db) {
    for (const name of names) {
      const key = FILE_PREFIX + name;
      const text = legacyEntries().find(([k]) => k === key)?.[1] ?? null;
      if (text === null) cache.delete(key);
      else cache.set(key, text);
    }
    return;
  }
  const d = db;
  const onDisk = new Map<string, Map<string, DocPart>>();
  const texts = await new Promise<Array<string | undefined>>((resolve, reject) => {
    const tx = d.transaction(ITEMS, "readonly");
    const store = tx.objectStore(ITEMS);
    const out: Array<string | undefined> = [];
    names.forEach((name, i) => {
      const req = store.get(FILE_PREFIX + name);
      req.onsuccess = () => {
        out[i] = typeof req.result === "string" ? req.result : undefined;
      };
      if (!LISTED_DOCS[name]) return;
      const found = new Map<string, DocPart>();
      onDisk.set(name, found);
      const cursor = store.openCursor(partRange(name));
      cursor.onsuccess = () => {
        const c = cursor.result;
        if (!c) return;
        const at = partKey(String(c.key));
        if (at && isPart(c.value)) found.set(at.id, c.value);
        c.continue();
      };
    });
    tx.oncomplete = () => resolve(out);
    tx.onerror = () => reject(tx.error);
    tx.onabort = () => reject(tx.error ?? new Error("the document store read was aborted"));
  });
  names.forEach((name, i) => {
    const text = texts[i];
    const key = FILE_PREFIX + name;
    // A text still waiting in localStorage (not moved yet) counts until the main window moves it.
    if (text !== undefined && cache.get(key) !== text) {
      cache.set(key, text);
      bump(name);
    }
    const found = onDisk.get(name);
    if (found && !samePartSeqs(parts.get(name), found)) {
      parts.set(name, found);
      bump(name);
    }
  });
}

function samePartSeqs(a: ReadonlyMap<string, DocPart> | undefined, b: ReadonlyMap<string, DocPart>): boolean {
  if ((a?.size ?? 0) !== b.size) return false;
  for (const [id, part] of b) if (a?.get(id)?.seq !== part.seq) return false;
  return true;
}

// ---- documents

/** The parsed document, or null when it is missing or not JSON. */
export function readDoc<T = unknown>(name: string): T | null {
  const text = cache.get(FILE_PREFIX + name) ?? null;
  const shape = LISTED_DOCS[name];
  const saved = parts.get(name);
  if (shape && saved && saved.size > 0) return composeDoc(parseOrNull(text), saved, shape) as T;
  return parseOrNull(text) as T | null;
}

function parseOrNull(text: string | null): unknown {
  if (text === null) return null;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

/** The stored JSON text of a document (put together from its records when it has any), or null when missing. */
export function readDocText(name: string): string | null {
  if (parts.get(name)?.size) return JSON.stringify(readDoc(name));
  return cache.get(FILE_PREFIX + name) ?? null;
}

/** Replaces the document; resolves once it is on disk, rejects when it could not be stored. */
export function writeDoc(name: string, value: unknown): Promise<void> {
  return put(FILE_PREFIX + name, JSON.stringify(value));
}

export function removeDoc(name: string): Promise<void> {
  return put(FILE_PREFIX + name, null);
}

// ---- flags and small preferences ("lirra." + name)

export function getLocal(name: string): string | null {
  return cache.get(LOCAL_PREFIX + name) ?? null;
}

export function setLocal(name: string, value: string): Promise<void> {
  return put(LOCAL_PREFIX + name, value);
}

export function removeLocal(name: string): Promise<void> {
  return put(LOCAL_PREFIX + name, null);
}

// ---- per-window session values (sessionStorage; not kept across restarts)

export function getSession(name: string): string | null {
  try {
    return sessionStorage.getItem("lirra." + name);
  } catch {
    return null;
  }
}

export function setSession(name: string, value: string): void {
  try {
    sessionStorage.setItem("lirra." + name, value);
  } catch {
    /* a private window may refuse; the value only saves a tab choice */
  }
}
