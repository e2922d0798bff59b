// The document store over an in-memory IndexedDB and a plain localStorage:
// reads from memory, writes in order, and the one-time move of what older
// versions left in localStorage.
import { IDBFactory } from "fake-indexeddb";
import { beforeEach, describe, expect, it } from "vitest";
import { getLocal, openStore, readDoc, readDocText, reloadDocs, removeDoc, removeLocal, setLocal, whenSaved, writeDoc } from "./store";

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
