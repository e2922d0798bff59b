import { describe, expect, test } from "vitest";
import { emptyLibrary } from "../library/library_doc";
import type { MediaObject } from "../storage/media_object";
import type { LinkEntry, Pack, PackItem } from "../../sync/packs";
import { keepListed, parseLinks, withLink, withoutLink } from "./link_list";
import { addPackToLibrary, packFolderName, packMediaName, type PackAddDeps } from "./pack_add";
import { addButton, addedText, packPreview, packText, readyText, shareCount, shareText } from "./share_texts";

function pack(title: string, items: PackItem[]): Pack {
  return { v: 1, title, createdAt: 1, items };
}

let ids = 0;
const deps = (pictures: Record<string, Uint8Array> = {}): PackAddDeps & { stored: string[] } => {
  const stored: string[] = [];
  return {
    stored,
    now: () => 99,
    makeId: () => `r${++ids}`,
    async fetchPicture(file) {
      const bytes = pictures[file];
      if (!bytes) throw new Error("This picture is no longer available.");
      return bytes;
    },
    async importPicture(bytes, name, mime): Promise<MediaObject> {
      stored.push(name);
      return { file: name, thumb: name + ".thumb.jpg", mime, w: 1, h: 1, bytes: bytes.length };
    },
  };
};

describe("the folder a pack goes into", () => {
  test.each([
    ["Team answers", "Team answers"],
    ["x".repeat(50), "x".repeat(40)],
    ["", "Shared With Me"],
    ["   ", "Shared With Me"],
    ["😀".repeat(45), "😀".repeat(40)],
  ])("%j → %j", (title, folder) => {
    expect(packFolderName(title)).toBe(folder);
  });

  test("the same title twice fills one folder", async () => {
    const lib = emptyLibrary(0);
    const title = "y".repeat(50);
    await addPackToLibrary(lib, pack(title, [{ title: "A", text: "a", kind: "text" }]), deps());
    await addPackToLibrary(lib, pack(title, [{ title: "B", text: "b", kind: "text" }]), deps());
    expect(lib.folders.map((f) => f.name)).toEqual(["y".repeat(40)]);
    expect(lib.replies.map((r) => [r.title, r.folderId])).toEqual([
      ["A", lib.folders[0]!.id],
      ["B", lib.folders[0]!.id],
    ]);
  });
});

describe("adding a pack", () => {
  test("replies get new ids, cut titles, at most 20 follow-ups and the pictures as stored media", async () => {
    const lib = emptyLibrary(0);
    const bytes = Uint8Array.from([1, 2, 3]);
    const more = Array.from({ length: 25 }, (_, i) => `m${i}`);
    const d = deps({ f1: bytes, f2: bytes });
    const result = await addPackToLibrary(
      lib,
      pack("", [
        { title: "", text: "hello", kind: "text", more },
        { title: "t".repeat(90), text: "x", kind: "text" },
        { title: "Pic", text: "", kind: "image", media: { file: "f1", mime: "image/png", w: 2, h: 2, bytes: 3 } },
        { title: "Anim", text: "", kind: "gif", media: { file: "f2", mime: "image/gif", w: 2, h: 2, bytes: 3 } },
        { title: "Lost", text: "", kind: "image", media: { file: "f3", mime: "image/jpeg", w: 2, h: 2, bytes: 3 } },
      ]),
      d,
    );
    expect(result).toEqual({ added: 4, left: 1, folder: "Shared With Me" });
    const [first, second, pic, gif] = lib.replies;
    expect(first).toMatchObject({ title: "Reply", text: "hello", kind: "text", createdAt: 99, updatedAt: 99 });
    expect(first!.more).toEqual(more.slice(0, 20));
    expect(second!.title).toBe("t".repeat(80));
    expect(second).not.toHaveProperty("more");
    expect(pic).toMatchObject({ kind: "image", text: "", media: { file: "f1.png" } });
    expect(gif).toMatchObject({ kind: "gif", media: { file: "f2.gif" } });
    expect(d.stored).toEqual(["f1.png", "f2.gif"]);
    expect(new Set(lib.replies.map((r) => r.id)).size).toBe(4);
    expect(lib.updatedAt).toBe(99);
  });

  test("a pack whose every picture is gone adds nothing and makes no folder", async () => {
    const lib = emptyLibrary(0);
    const result = await addPackToLibrary(
      lib,
      pack("Gone", [{ title: "P", text: "", kind: "image", media: { file: "nope", mime: "image/jpeg", w: 1, h: 1, bytes: 1 } }]),
      deps(),
    );
    expect(result).toMatchObject({ added: 0, left: 1 });
    expect(lib.folders).toEqual([]);
    expect(lib.updatedAt).toBe(0);
  });

  test.each([
    ["f", "gif", "image/gif", "f.gif"],
    ["f", "image", "image/png", "f.png"],
    ["f", "image", "image/jpeg", "f.jpg"],
    ["f", "image", "image/webp", "f.jpg"],
  ])("picture %s of kind %s and type %s is stored as %s", (file, kind, mime, name) => {
    expect(packMediaName(file, kind, mime)).toBe(name);
  });
});

describe("the local list of links", () => {
  const entry = (id: string, expiresAt: number): LinkEntry => ({
    id,
    key: "k".repeat(43),
    title: id,
    items: 1,
    media: false,
    createdAt: 0,
    expiresAt,
  });

  test.each([
    ["nothing stored", null, []],
    ["not JSON", "{oops", []],
    ["not a list", '{"id":"a"}', []],
    ["entries without a key are dropped", JSON.stringify([{ id: "a", expiresAt: 500 }, entry("b", 500)]), ["b"]],
    ["expired entries are dropped", JSON.stringify([entry("a", 100), entry("b", 101), entry("c", 50)]), ["b"]],
  ])("reading: %s", (_name, stored, ids) => {
    expect(parseLinks(stored, 100).map((e) => e.id)).toEqual(ids);
  });

  test("a new link goes in front, and writing drops the expired", () => {
    const list = [entry("a", 500), entry("b", 90)];
    expect(withLink(list, entry("c", 900), 100).map((e) => e.id)).toEqual(["c", "a"]);
  });

  test("links the service no longer lists disappear, and a revoked one goes", () => {
    const list = [entry("a", 500), entry("b", 500), entry("c", 500)];
    expect(keepListed(list, ["a", "c", "z"], 100).map((e) => e.id)).toEqual(["a", "c"]);
    expect(withoutLink(list, "b", 100).map((e) => e.id)).toEqual(["a", "c"]);
  });
});

describe("the dialogs' wording", () => {
  test.each([
    [1, false, "1 reply"],
    [3, false, "3 replies"],
    [1, true, "1 item"],
    [1200, true, "1,200 items"],
  ])("%i shared, pictures %s → %s", (n, media, words) => {
    expect(shareCount(n, media, "en-GB")).toBe(words);
    expect(shareText(n, media, "en-GB")).toContain(`these ${words}, and`);
  });

  test("link ready, pack and row texts", () => {
    const at = Date.UTC(2026, 11, 14, 12, 0);
    expect(readyText(3, false, "Team", at, "en-GB")).toBe("3 replies in “Team”, until 14 Dec 2026. Anyone who has the link can read\u00a0them.");
    expect(packText(2, at, "en-GB")).toBe("2 items shared with Lirra, until 14 Dec 2026.");
    expect(packText(1, 0, "en-GB")).toBe("1 item shared with Lirra.");
    expect(addButton(1, "en-GB")).toBe("Add 1 Item");
    expect(addButton(7, "en-GB")).toBe("Add 7 Items");
    expect(addedText(3, "Team", "en-GB")).toBe("Added 3 items to Team");
    expect(addedText(0, "Team", "en-GB")).toBe("Nothing was added");
  });

  test.each([
    [["a", "", "c"], ["a", "Reply", "c"], null],
    [["1", "2", "3", "4", "5", "6", "7", "8"], ["1", "2", "3", "4", "5", "6"], "and 2 more"],
    [["1", "2", "3", "4", "5", "6"], ["1", "2", "3", "4", "5", "6"], null],
  ])("the pack lists %j as %j, %s", (titles, shown, more) => {
    expect(packPreview(titles)).toEqual({ titles: shown, more });
  });
});
