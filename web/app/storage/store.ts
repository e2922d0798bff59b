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

const FILE_PREFIX = "lirra.file.";
const LOCAL_PREFIX = "lirra.";
const DB_NAME = "lirra-store";
const DB_VERSION = 1;
/** Key ("lirra.…") → stored text. */
const ITEMS = "items";
/** Key → the localStorage text moved from there, so a stale leftover is recognised. */
const MOVED = "moved";
const CHANNEL = "lirra-store";

const cache = new Map<string, string>();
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
  const [items, moved] = await Promise.all([readAll(db, ITEMS), readAll(db, MOVED)]);
  for (const [key, text] of items) cache.set(key, text);
  const fresh = legacyEntries().filter(([key, text]) => moved.get(key) !== text);
  // Values waiting in localStorage are newer than the store's: older
  // versions (or a downgrade) wrote them after the last move.
  for (const [key, text] of fresh) cache.set(key, text);
  listenToOtherWindow();
  if (options.migrate) await migrate(db, fresh, moved);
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

function readAll(d: IDBDatabase, store: string): Promise<Map<string, string>> {
  return new Promise((resolve, reject) => {
    const out = new Map<string, string>();
    const req = d.transaction(store, "readonly").objectStore(store).openCursor();
    req.onsuccess = () => {
      const cursor = req.result;
      if (!cursor) return resolve(out);
      if (typeof cursor.value === "string") out.set(String(cursor.key), cursor.value);
      cursor.continue();
    };
    req.onerror = () => reject(req.error);
  });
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
  let done: Promise<void>;
  if (db) {
    done = run(db, [ITEMS], (tx) => {
      if (text === null) tx.objectStore(ITEMS).delete(key);
      else tx.objectStore(ITEMS).put(text, key);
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

/** Resolves when every write started so far has settled. */
export function whenSaved(): Promise<void> {
  return pending.then(() => undefined);
}

// ---- the other window

interface Announcement {
  key: string;
  text: string | null;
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
    const { key, text } = e.data ?? ({} as Announcement);
    if (typeof key !== "string") return;
    if (typeof text === "string") cache.set(key, text);
    else cache.delete(key);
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
  const texts = await new Promise<Array<string | undefined>>((resolve, reject) => {
    const store = d.transaction(ITEMS, "readonly").objectStore(ITEMS);
    const out: Array<string | undefined> = [];
    let left = names.length;
    if (left === 0) resolve(out);
    names.forEach((name, i) => {
      const req = store.get(FILE_PREFIX + name);
      req.onsuccess = () => {
        out[i] = typeof req.result === "string" ? req.result : undefined;
        if (--left === 0) resolve(out);
      };
      req.onerror = () => reject(req.error);
    });
  });
  names.forEach((name, i) => {
    const text = texts[i];
    // A text still waiting in localStorage (not moved yet) counts until the main window moves it.
    if (text !== undefined) cache.set(FILE_PREFIX + name, text);
  });
}

// ---- documents

/** The parsed document, or null when it is missing or not JSON. */
export function readDoc<T = unknown>(name: string): T | null {
  const text = readDocText(name);
  if (text === null) return null;
  try {
    return JSON.parse(text) as T;
  } catch {
    return null;
  }
}

/**
 * The stored JSON text of a document, or null when missing.
 * Quick Pick compares it with the text of its last opening and parses only
 * what changed, which keeps a big library quick to open.
 */
export function readDocText(name: string): string | null {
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
