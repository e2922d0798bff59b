// The document store over an in-memory IndexedDB and a plain localStorage:
// reads from memory, writes in order, and the one-time move of what older
// versions left in localStorage.
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { beforeEach, describe, expect, it } from "vitest";
import {
  docRevision, getLocal, openStore, readDoc, readDocText, reloadDocs, removeDoc, removeLocal, setLocal, whenSaved, writeDoc, writeDocItems,
} from "./store";

(globalThis as { IDBKeyRange?: unknown }).IDBKeyRange = IDBKeyRange;

class MemoryStorage {
  private items = new Map<string, string>();
  get length(): number {
    return this.items.size;
  }
  key(i: number): string | null {
    return [...this.items.keys()][i] ?? null;
  }
  getItem(k: string): string | null {
    return this.items.get(k) ?? null;
  }
  setItem(k: string, v: string): void {
    this.items.set(k, String(v));
  }
  removeItem(k: string): void {
    this.items.delete(k);
  }
  snapshot(): Record<string, string> {
    return Object.fromEntries(this.items);
  }
}

let idb: IDBFactory;
let ls: MemoryStorage;

beforeEach(() => {
  idb = new IDBFactory();
  ls = new MemoryStorage();
  (globalThis as { localStorage?: unknown }).localStorage = ls;
});

/** What a fresh start of the program would read back from disk. */
async function restart(migrate = true): Promise<void> {
  await openStore({ indexedDB: idb, migrate });
}

describe("documents", () => {
  it("a written document reads back at once and after a restart; removing it leaves null", async () => {
    await restart();
    const saved = writeDoc("library.json", { version: 2, replies: [{ id: "a" }] });
    expect(readDoc("library.json")).toEqual({ version: 2, replies: [{ id: "a" }] });
    await saved;
    await restart();
    expect(readDocText("library.json")).toBe('{"version":2,"replies":[{"id":"a"}]}');
    await removeDoc("library.json");
    await restart();
    expect(readDoc("library.json")).toBeNull();
  });

  it("writes of one document land in the order they were made", async () => {
    await restart();
    for (let i = 0; i < 20; i++) void writeDoc("history.json", { n: i });
    await whenSaved();
    await restart();
    expect(readDoc("history.json")).toEqual({ n: 19 });
  });

  it("text that is not JSON reads as missing", async () => {
    ls.setItem("lirra.file.keyboard.json", "{not json");
    await restart();
    expect(readDoc("keyboard.json")).toBeNull();
    expect(readDocText("keyboard.json")).toBe("{not json");
  });

  it("flags live beside the documents and can be removed", async () => {
    await restart();
    await setLocal("setupDone", "1");
    await setLocal("syncUrl", "https://sync.example.com");
    await removeLocal("syncUrl");
    await restart();
    expect([getLocal("setupDone"), getLocal("syncUrl")]).toEqual(["1", null]);
    expect(ls.snapshot()).toEqual({});
  });
});

describe("moving an older version's localStorage", () => {
  const legacy = {
    "lirra.file.library.json": '{"version":1,"folders":[],"replies":[]}',
    "lirra.file.history.json": '{"version":1,"clips":[{"id":"c"}]}',
    "lirra.setupDone": "1",
    "lirra.library": '{"replies":[],"folders":[]}',
  };

  it("moves every lirra. value into the store and empties localStorage, leaving other keys", async () => {
    for (const [k, v] of Object.entries(legacy)) ls.setItem(k, v);
    ls.setItem("other.app", "x");
    await restart();
    expect(ls.snapshot()).toEqual({ "other.app": "x" });
    await restart();
    expect(readDocText("library.json")).toBe(legacy["lirra.file.library.json"]);
    expect(readDocText("history.json")).toBe(legacy["lirra.file.history.json"]);
    expect(getLocal("setupDone")).toBe("1");
    expect(getLocal("library")).toBe(legacy["lirra.library"]);
  });

  it("a leftover whose removal never reached the disk does not overwrite a newer save", async () => {
    for (const [k, v] of Object.entries(legacy)) ls.setItem(k, v);
    const before = ls.snapshot();
    await restart();
    await writeDoc("history.json", { version: 1, clips: [{ id: "newer" }] });
    // A crash lost the removals: localStorage is back as it was.
    for (const [k, v] of Object.entries(before)) ls.setItem(k, v);
    await restart();
    expect(readDoc("history.json")).toEqual({ version: 1, clips: [{ id: "newer" }] });
    expect(ls.snapshot()).toEqual({});
  });

  it("a value written to localStorage after the move (a downgrade and back) is taken as newer", async () => {
    ls.setItem("lirra.setupDone", "1");
    await restart();
    ls.setItem("lirra.file.library.json", '{"replies":[{"id":"from-older-version"}],"folders":[]}');
    await restart();
    expect(readDoc<{ replies: { id: string }[] }>("library.json")!.replies[0]!.id).toBe("from-older-version");
  });

  it("the Quick Pick window reads what waits in localStorage but moves nothing", async () => {
    ls.setItem("lirra.file.library.json", legacy["lirra.file.library.json"]);
    await restart(false);
    expect(readDocText("library.json")).toBe(legacy["lirra.file.library.json"]);
    expect(ls.snapshot()).toEqual({ "lirra.file.library.json": legacy["lirra.file.library.json"] });
  });
});

describe("reading again from disk", () => {
  it("reloadDocs picks up what another writer stored", async () => {
    await restart();
    await writeDoc("inbox", ["one"]);
    // Another connection (the other window, the phone keyboard) writes.
    const db = await new Promise<IDBDatabase>((resolve) => {
      const req = idb.open("lirra-store", 1);
      req.onsuccess = () => resolve(req.result);
    });
    await new Promise<void>((resolve) => {
      const tx = db.transaction("items", "readwrite");
      tx.objectStore("items").put('["one","two"]', "lirra.file.inbox");
      tx.oncomplete = () => resolve();
    });
    expect(readDoc("inbox")).toEqual(["one"]);
    await reloadDocs(["inbox", "usage.json"]);
    expect(readDoc("inbox")).toEqual(["one", "two"]);
    expect(readDoc("usage.json")).toBeNull();
  });
});

describe("without IndexedDB", () => {
  it("falls back to localStorage as older versions did", async () => {
    await openStore({});
    await writeDoc("keyboard.json", { version: 1 });
    expect(ls.getItem("lirra.file.keyboard.json")).toBe('{"version":1}');
    await openStore({});
    expect(readDoc("keyboard.json")).toEqual({ version: 1 });
  });
});

// ---- the clip history kept as records of single clips

function rawDb(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const req = idb.open("lirra-store", 1);
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

/** Every key and value of the store's "items", as on disk. */
async function onDisk(): Promise<Map<string, unknown>> {
  const db = await rawDb();
  const out = new Map<string, unknown>();
  await new Promise<void>((resolve, reject) => {
    const req = db.transaction("items", "readonly").objectStore("items").openCursor();
    req.onsuccess = () => {
      const c = req.result;
      if (!c) return resolve();
      out.set(String(c.key), c.value);
      c.continue();
    };
    req.onerror = () => reject(req.error);
  });
  db.close();
  return out;
}

/** The history as an older version of the program reads it: the whole text only. */
async function olderVersionReads(): Promise<unknown> {
  const text = (await onDisk()).get("lirra.file.history.json");
  return typeof text === "string" ? JSON.parse(text) : null;
}

async function putRaw(key: string, value: unknown): Promise<void> {
  const db = await rawDb();
  await new Promise<void>((resolve, reject) => {
    const tx = db.transaction("items", "readwrite");
    tx.objectStore("items").put(value, key);
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error);
  });
  db.close();
}

async function until<T>(what: () => Promise<T>, ok: (v: T) => boolean, deadlineMs = 10_000): Promise<T> {
  const end = Date.now() + deadlineMs;
  for (;;) {
    const v = await what();
    if (ok(v) || Date.now() > end) return v;
    await new Promise((r) => setTimeout(r, 10));
  }
}

interface TestClip { id: string; text: string; at: number; pinned?: boolean }
interface TestHistory { version: 1; clips: TestClip[]; keepDays: number; updatedAt: number }

function history(n: number): TestHistory {
  const clips = Array.from({ length: n }, (_, i) => ({ id: "c" + i, text: "clip " + i, at: 1000 - i }));
  return { version: 1, clips, keepDays: 30, updatedAt: 1 };
}

const partKeys = (disk: Map<string, unknown>) => [...disk.keys()].filter((k) => k.startsWith("lirra.part.")).sort();

describe("the history saved clip by clip", () => {
  it("a saved clip writes one record and the document's fields, not the whole text, and reads back whole", async () => {
    await restart(false);
    const doc = history(300);
    await writeDoc("history.json", doc);
    const wholeBefore = (await onDisk()).get("lirra.file.history.json");
    doc.clips.unshift({ id: "new", text: "fresh", at: 2000 });
    doc.clips[5]!.pinned = true;
    doc.clips.splice(10, 1);
    doc.keepDays = 7;
    await writeDocItems("history.json", doc, ["new", "c4", "c9"]);
    const disk = await onDisk();
    expect(disk.get("lirra.file.history.json")).toBe(wholeBefore);
    expect(partKeys(disk)).toEqual(["lirra.part.history.json/@", "lirra.part.history.json/c4", "lirra.part.history.json/c9", "lirra.part.history.json/new"]);
    expect(readDoc("history.json")).toEqual(doc);
    await restart(false);
    expect(readDoc("history.json")).toEqual(doc);
    expect(JSON.parse(readDocText("history.json")!)).toEqual(doc);
  });

  it("what is saved is the clip at the time of the save, not later changes made in place", async () => {
    await restart(false);
    const doc = history(3);
    await writeDoc("history.json", doc);
    await writeDocItems("history.json", doc, ["c1"]);
    doc.clips[1]!.pinned = true;
    await restart(false);
    expect(readDoc<TestHistory>("history.json")!.clips[1]!.pinned).toBeUndefined();
  });

  it("the main window writes the records into the whole text at start, so an older version then finds everything", async () => {
    await restart();
    const doc = history(10);
    await writeDoc("history.json", doc);
    doc.clips.unshift({ id: "x", text: "x", at: 5000 });
    await writeDocItems("history.json", doc, ["x"]);
    expect(await olderVersionReads()).not.toEqual(doc);
    await restart(false); // Quick Pick starting writes nothing
    await new Promise((r) => setTimeout(r, 50));
    expect(partKeys(await onDisk())).toHaveLength(2);
    await restart(true);
    const read = await until(olderVersionReads, (v) => JSON.stringify(v) === JSON.stringify(doc));
    expect(read).toEqual(doc);
    expect(partKeys(await onDisk())).toEqual([]);
    expect(readDoc("history.json")).toEqual(doc);
  });

  it("after enough records the whole text is written again, and saves go on meanwhile", async () => {
    await restart();
    const doc = history(20);
    await writeDoc("history.json", doc);
    for (let i = 0; i < 70; i++) {
      doc.clips.unshift({ id: "n" + i, text: "n" + i, at: 3000 + i });
      void writeDocItems("history.json", doc, ["n" + i]);
    }
    await whenSaved();
    const read = await until(olderVersionReads, (v) => (v as TestHistory).clips.length === 90);
    expect(read).toEqual(doc);
    // Records written after the whole text stay and still count.
    doc.clips.unshift({ id: "late", text: "late", at: 9000 });
    await writeDocItems("history.json", doc, ["late"]);
    await restart(false);
    expect(readDoc("history.json")).toEqual(doc);
  });

  it("records made after an older version last wrote the whole text still apply over what it wrote", async () => {
    await restart(false);
    const doc = history(3);
    await writeDoc("history.json", doc);
    doc.clips.unshift({ id: "newer", text: "newer", at: 5000 });
    await writeDocItems("history.json", doc, ["newer"]);
    // An older version starts, sees c0..c2, deletes c2 and adds a clip of its own.
    const older = { ...history(2), clips: [{ id: "old", text: "old", at: 4000 }, ...history(2).clips] };
    await putRaw("lirra.file.history.json", JSON.stringify(older));
    await restart(false);
    expect(readDoc<TestHistory>("history.json")!.clips.map((c) => c.id)).toEqual(["newer", "old", "c0", "c1"]);
  });

  it("a whole write takes the place of every record before it, and removing the document removes them", async () => {
    await restart(false);
    const doc = history(3);
    await writeDocItems("history.json", doc, ["c0"]);
    const replaced = history(1);
    await writeDoc("history.json", replaced);
    expect(partKeys(await onDisk())).toEqual([]);
    expect(readDoc("history.json")).toEqual(replaced);
    await writeDocItems("history.json", doc, ["c2"]);
    await removeDoc("history.json");
    expect(partKeys(await onDisk())).toEqual([]);
    await restart(false);
    expect(readDoc("history.json")).toBeNull();
  });

  it("reloadDocs picks up records another window saved, and the revision tells that something changed", async () => {
    await restart(false);
    const doc = history(2);
    await writeDoc("history.json", doc);
    const seen = docRevision("history.json");
    await reloadDocs(["history.json"]);
    expect(docRevision("history.json")).toBe(seen);
    await putRaw("lirra.part.history.json/z", { seq: 99, item: { id: "z", text: "z", at: 5000 } });
    await reloadDocs(["history.json"]);
    expect(docRevision("history.json")).not.toBe(seen);
    expect(readDoc<TestHistory>("history.json")!.clips.map((c) => c.id)).toEqual(["z", "c0", "c1"]);
  });

  it("other documents, and a store without IndexedDB, are written whole", async () => {
    await restart(false);
    await writeDocItems("library.json", { replies: [{ id: "r" }] }, ["r"]);
    expect(partKeys(await onDisk())).toEqual([]);
    expect((await onDisk()).get("lirra.file.library.json")).toBe('{"replies":[{"id":"r"}]}');
    await openStore({});
    await writeDocItems("history.json", history(1), ["c0"]);
    expect(JSON.parse(ls.getItem("lirra.file.history.json")!)).toEqual(history(1));
  });
});
