import { describe, expect, test } from "vitest";
import type { MediaObject } from "../storage/media_object";
import { emptyLibrary, type LibraryDoc, type Reply } from "../library/library_doc";
import {
  backupFileName, backupMessage, buildBackup, csvFileName, csvMessage, importKind, importMessage, importText,
  repliesCsv, type ImportContext,
} from "./transfer";

const NOW = 1_760_000_000_000;

function reply(id: string, folderId: string, title: string, text: string, extra: Partial<Reply> = {}): Reply {
  return { id, folderId, title, text, kind: "text", createdAt: 1, updatedAt: 1, ...extra };
}

function sample(): LibraryDoc {
  return {
    version: 2,
    updatedAt: 5,
    folders: [{ id: "f1", name: "Shop", color: "kopi" }, { id: "f2", name: "Hiring", color: "sky" }],
    replies: [
      reply("r1", "f1", "Greeting", "Hello, world", { shortcut: ";hi", pinned: true }),
      reply("r2", "f2", " Spaced", 'Say "yes"\nplease', { more: ["Second", "Third\nline"] }),
      reply("r3", "gone", "Lost", "No folder"),
      reply("r4", "f1", "GIF", "", { kind: "gif", media: media("m1", "gif") }),
    ],
  };
}

function media(id: string, ext: string): MediaObject {
  return { file: `${id}.${ext}`, thumb: `${id}.thumb.jpg`, mime: ext === "gif" ? "image/gif" : "image/png", w: 10, h: 8, bytes: 3 };
}

/** A context with counting ids and a picture store that remembers what it stored. */
function context(): ImportContext & { stored: { name: string; base64: string }[] } {
  let n = 0;
  const stored: { name: string; base64: string }[] = [];
  return {
    now: NOW,
    newId: () => `new${++n}`,
    stored,
    async storePicture(name, base64) {
      if (base64 === "bad") throw new Error("not a picture");
      stored.push({ name, base64 });
      const id = `pic${stored.length}`;
      return media(id, name.endsWith(".gif") ? "gif" : "png");
    },
  };
}

describe("export names", () => {
  test("carry the local date with two-digit month and day", () => {
    const at = new Date(2026, 0, 5, 23, 59);
    expect(backupFileName(at)).toBe("lirra-backup-2026-01-05.json");
    expect(csvFileName(at)).toBe("lirra-replies-2026-01-05.csv");
  });
});

describe("repliesCsv", () => {
  test("writes the file byte for byte: BOM, header, CR LF rows, quoting, follow-ups, pins", () => {
    const { text, rows, hasPictures } = repliesCsv(sample());
    expect(text).toBe(
      "\uFEFFTitle,Message,Folder,Shortcut,Next Messages,Pinned\r\n" +
        'Greeting,"Hello, world",Shop,;hi,,Yes\r\n' +
        '" Spaced","Say ""yes""\nplease",Hiring,,"Second\n---\nThird\nline",\r\n' +
        "Lost,No folder,,,,\r\n",
    );
    expect(rows).toBe(3);
    expect(hasPictures).toBe(true);
    expect(csvMessage(rows, hasPictures)).toBe("Exported 3 replies (GIFs and pictures go in a backup, not a spreadsheet)");
    expect(csvMessage(1, false)).toBe("Exported 1 reply");
  });
});

describe("buildBackup", () => {
  test("holds the library as stored and every distinct picture once; unreadable files are counted", async () => {
    const lib = sample();
    lib.replies.push(reply("r5", "f1", "Same GIF", "", { kind: "gif", media: media("m1", "gif") }));
    lib.replies.push(reply("r6", "f1", "Broken", "", { kind: "image", media: media("m2", "png") }));
    const reads: string[] = [];
    const { parts, unread } = await buildBackup(lib, async (name) => {
      reads.push(name);
      return name === "m1.gif" ? "R0lG" : undefined;
    }, NOW);
    expect(reads).toEqual(["m1.gif", "m2.png"]);
    expect(unread).toBe(1);
    expect(parts.join("")).toBe(JSON.stringify({ app: "Lirra", kind: "backup", version: 1, exportedAt: NOW, library: lib, media: { "m1.gif": "R0lG" } }));
    const two = await buildBackup(lib, async (name) => name.toUpperCase(), NOW);
    expect(two.parts.join("")).toBe(JSON.stringify({ app: "Lirra", kind: "backup", version: 1, exportedAt: NOW, library: lib, media: { "m1.gif": "M1.GIF", "m2.png": "M2.PNG" } }));
    const none = await buildBackup(emptyLibrary(3), async () => "x", NOW);
    expect(JSON.parse(none.parts.join(""))).toEqual({ app: "Lirra", kind: "backup", version: 1, exportedAt: NOW, library: emptyLibrary(3), media: {} });
    expect(backupMessage(lib, unread)).toBe("Backed up 6 items in 2 folders; 1 file couldn’t be read");
    expect(backupMessage(emptyLibrary(0), 0)).toBe("Backed up 0 items in 0 folders");
  });
});

describe("importKind", () => {
  test.each([
    ["backup.JSON", "anything", "backup"],
    ["notes.txt", "  \n{ \"a\": 1 }", "backup"],
    ["list.CSV", "Hello there", "table"],
    ["list.tsv", "x", "table"],
    ["paste.txt", "Title\tMessage", "table"],
    ["paste.txt", '"Title",Message', "table"],
    ["paste.txt", "Hello, how are you?", "table"],
    ["paste.txt", "Hello there, friend", "table"],
    ["paste.txt", "Hi! How are you, friend?", "text"],
    ["paste.txt", "Thanks for your order.\n\nSee you", "text"],
  ])("%s starting %j is a %s", (name, text, kind) => {
    expect(importKind(name, text)).toBe(kind);
  });
});

describe("importMessage", () => {
  test.each([
    [{ imported: 0, duplicates: 0, missing: 0 }, "Nothing to import in that file"],
    [{ imported: 0, duplicates: 1, missing: 0 }, "Nothing new: 1 duplicate skipped"],
    [{ imported: 0, duplicates: 1200, missing: 0 }, "Nothing new: 1,200 duplicates skipped"],
    [{ imported: 1, duplicates: 0, missing: 0 }, "Imported 1 item"],
    [{ imported: 3, duplicates: 2, missing: 0 }, "Imported 3 items, skipped 2 duplicates"],
    [{ imported: 3, duplicates: 1, missing: 1 }, "Imported 3 items, skipped 1 duplicate, 1 picture missing from the file"],
    [{ imported: 0, duplicates: 0, missing: 2 }, "Imported 0 items, 2 pictures missing from the file"],
  ])("%j → %s", (counts, message) => {
    expect(importMessage(counts)).toBe(message);
  });
});

describe("table import", () => {
  test("the exported CSV imported again adds nothing", async () => {
    const lib = sample();
    const { text } = repliesCsv(lib);
    const out = await importText(lib, "lirra-replies-2026-01-05.csv", text, context());
    expect(out.message).toBe("Nothing new: 3 duplicates skipped");
  });

  test("the exported CSV into an empty library gives the same replies back, follow-ups included", async () => {
    const { text } = repliesCsv(sample());
    const out = await importText(emptyLibrary(0), "r.csv", text, context());
    expect(out.message).toBe("Imported 3 items");
    const lib = out.lib!;
    expect(lib.folders.map((f) => [f.name, f.color])).toEqual([["Shop", "kopi"], ["Hiring", "pandan"], ["Imported", "pandan"]]);
    expect(lib.replies).toEqual([
      { id: "new2", folderId: "new1", title: "Greeting", text: "Hello, world", kind: "text", shortcut: ";hi", pinned: true, updatedAt: NOW, createdAt: NOW },
      { id: "new4", folderId: "new3", title: "Spaced", text: 'Say "yes"\nplease', kind: "text", more: ["Second", "Third\nline"], updatedAt: NOW, createdAt: NOW },
      expect.objectContaining({ title: "Lost", text: "No folder", folderId: lib.folders[2]!.id }),
    ]);
  });

  test.each([
    ["semicolons with Name;Message;Folder", "list.csv", "Name;Message;Folder\r\nTy;Thanks, really;Shop\r\n", [["Ty", "Thanks, really", "Shop"]]],
    ["tabs with other header names", "list.tsv", "Label\tBody\tCategory\tKeyword\tPin\nA\tText A\tShop\t;a\ty\n", [["A", "Text A", "Shop", ";a", true]]],
    ["two columns without header: title then text", "x.csv", "Hello,Hi there\nBye,See you\n", [["Hello", "Hi there", "Imported"], ["Bye", "See you", "Imported"]]],
    ["one column without header: each line a text", "x.csv", "Thanks for waiting\nOn my way\n", [["Thanks for waiting", "Thanks for waiting", "Imported"], ["On my way", "On my way", "Imported"]]],
    ["a header without a text column and without a title column: the first column is the text", "x.csv", "Folder,Shortcut\nShop,;s\n", [["Shop", "Shop", "Shop", ";s"]]],
    ["empty texts are skipped silently; CR LF inside quotes becomes LF", "x.csv", 'Title,Message\nA,\nB,"one\r\ntwo"\n', [["B", "one\ntwo", "Imported"]]],
    ["a long text without title gets a title from the text", "x.csv", "Message\nPlease send the {Item} by Friday morning at the latest\n", [["Please send the by Friday", "Please send the {Item} by Friday morning at the latest", "Imported"]]],
  ])("%s", async (_name, file, text, expected) => {
    const out = await importText(emptyLibrary(0), file, text, context());
    const lib = out.lib!;
    const folderName = (id: string) => lib.folders.find((f) => f.id === id)?.name;
    const shape = lib.replies.map((r) => {
      const row: unknown[] = [r.title, r.text, folderName(r.folderId)];
      if (r.shortcut) row.push(r.shortcut);
      if (r.pinned) row.push(true);
      return row;
    });
    expect(shape).toEqual(expected);
  });

  test("a header with a title column but no text column stops with the Message-column message", async () => {
    const out = await importText(sample(), "notes.csv", "Title,Notes\nA,B\n", context());
    expect(out).toEqual({ lib: null, message: "Couldn’t find a Message column in that file" });
  });

  test("a file with no rows imports nothing", async () => {
    expect(await importText(sample(), "empty.csv", "\uFEFF\r\n , \r\n", context())).toEqual({ lib: null, message: "Nothing to import in that file" });
  });

  test("two rows with one shortcut: the first keeps it; one already in the library is dropped; spaces removed", async () => {
    const text = "Title,Message,Shortcut\nOne,First,; A\nTwo,Second,;a\nThree,Third,;HI\n";
    const out = await importText(sample(), "s.csv", text, context());
    const added = out.lib!.replies.slice(4);
    expect(added.map((r) => [r.title, r.shortcut])).toEqual([["One", ";A"], ["Two", undefined], ["Three", undefined]]);
    expect(out.message).toBe("Imported 3 items");
  });

  test("an existing folder is found ignoring case; a new one takes the next free colour; pinned words", async () => {
    const text = "Title,Message,Folder,Pinned\nA,a,shop,TRUE\nB,b,Travel,pinned\nC,c,Travel,no\nD,d,,1\n";
    const out = await importText(sample(), "f.csv", text, context());
    const lib = out.lib!;
    const travel = lib.folders[2]!;
    expect(lib.folders.slice(2)).toEqual([{ id: travel.id, name: "Travel", color: "pandan" }, expect.objectContaining({ name: "Imported" })]);
    expect(lib.replies.slice(4).map((r) => [r.folderId, r.pinned])).toEqual([["f1", true], [travel.id, true], [travel.id, undefined], [lib.folders[3]!.id, true]]);
  });

  test("a folder cell naming the Imported folder made earlier in the same file uses it", async () => {
    const out = await importText(emptyLibrary(0), "i.csv", "Title,Message,Folder\nA,a,\nB,b,imported\n", context());
    expect(out.lib!.folders.map((f) => f.name)).toEqual(["Imported"]);
    expect(new Set(out.lib!.replies.map((r) => r.folderId)).size).toBe(1);
  });

  test("duplicates inside one file count too, and the original library is not changed", async () => {
    const before = sample();
    const copy = structuredClone(before);
    const out = await importText(before, "d.csv", "Title,Message\nA,x\n a ,x \nGreeting,\"Hello, world\"\n", context());
    expect(out.message).toBe("Imported 1 item, skipped 2 duplicates");
    expect(before).toEqual(copy);
  });
});

describe("plain text import", () => {
  test("three paragraphs become three replies in Imported; a repeat is a duplicate", async () => {
    const text = "Thanks for your order!\r\nIt ships tomorrow.\r\n\r\nOn my way.\n \t\nSee you soon.\n\n\nOn my way.";
    const out = await importText(emptyLibrary(0), "notes.txt", text, context());
    expect(out.message).toBe("Imported 3 items, skipped 1 duplicate");
    const lib = out.lib!;
    expect(lib.folders.map((f) => f.name)).toEqual(["Imported"]);
    expect(lib.replies.map((r) => [r.title, r.text, r.folderId === lib.folders[0]!.id])).toEqual([
      ["Thanks for your order!", "Thanks for your order!\nIt ships tomorrow.", true],
      ["On my way.", "On my way.", true],
      ["See you soon.", "See you soon.", true],
    ]);
  });
});

describe("backup import", () => {
  async function backupOf(lib: LibraryDoc, files: Record<string, string>): Promise<string> {
    return (await buildBackup(lib, async (name) => files[name], NOW)).parts.join("");
  }

  test("into an empty library restores folders, replies and pictures with new ids", async () => {
    const source = sample();
    source.replies.push(reply("r5", "f2", "Picture", "", { kind: "image", media: media("m2", "png") }));
    source.replies.push(reply("r6", "f2", "Picture", "", { kind: "image", media: media("m3", "png") }));
    const text = await backupOf(source, { "m1.gif": "R0lG", "m2.png": "iVBO", "m3.png": "iVBP" });
    const ctx = context();
    const out = await importText(emptyLibrary(0), "lirra-backup-2026-01-05.json", text, ctx);
    expect(out.message).toBe("Imported 6 items");
    const lib = out.lib!;
    expect(lib.folders.map((f) => [f.id, f.name, f.color])).toEqual([["f1", "Shop", "kopi"], ["f2", "Hiring", "sky"], [expect.any(String), "Imported", "pandan"]]);
    expect(lib.replies.map((r) => r.id)).toEqual(["r1", "r2", "r3", "r4", "r5", "r6"]);
    expect(lib.replies[2]!.folderId).toBe(lib.folders[2]!.id);
    expect(lib.replies[0]).toEqual(source.replies[0]);
    expect(ctx.stored).toEqual([{ name: "m1.gif", base64: "R0lG" }, { name: "m2.png", base64: "iVBO" }, { name: "m3.png", base64: "iVBP" }]);
    expect(lib.replies.slice(3).map((r) => r.media!.file)).toEqual(["pic1.gif", "pic2.png", "pic3.png"]);
  });

  test("the same backup again adds nothing", async () => {
    const source = sample();
    const text = await backupOf(source, { "m1.gif": "R0lG" });
    const out = await importText(source, "b.json", text, context());
    expect(out.message).toBe("Nothing new: 4 duplicates skipped");
    expect(out.lib!.replies).toHaveLength(4);
  });

  test("folders map by id, then by name ignoring case; shortcuts in use are dropped; a missing picture is counted and skipped", async () => {
    const local: LibraryDoc = {
      version: 2, updatedAt: 1,
      folders: [{ id: "x1", name: "HIRING", color: "rose" }],
      replies: [reply("l1", "x1", "Mine", "Local", { shortcut: ";HI" })],
    };
    const source = sample();
    source.replies.push(reply("r7", "f1", "Broken", "", { kind: "image", media: media("m9", "png") }));
    source.replies.push(reply("r8", "f1", "Unstorable", "", { kind: "image", media: media("m8", "png") }));
    const text = await backupOf(source, { "m1.gif": "R0lG", "m8.png": "bad" });
    const out = await importText(local, "b.json", text, context());
    expect(out.message).toBe("Imported 4 items, 2 pictures missing from the file");
    const lib = out.lib!;
    expect(lib.folders).toEqual([{ id: "x1", name: "HIRING", color: "rose" }, { id: "f1", name: "Shop", color: "kopi" }, expect.objectContaining({ name: "Imported" })]);
    const byId = new Map(lib.replies.map((r) => [r.id, r]));
    expect(byId.get("r1")!.shortcut).toBeUndefined();
    expect(byId.get("r2")!.folderId).toBe("x1");
    expect(byId.has("r7")).toBe(false);
    expect(byId.has("r8")).toBe(false);
  });

  test.each([
    ["not JSON", "{ nope"],
    ["no replies array", JSON.stringify({ app: "Lirra", library: { folders: [] } })],
    ["an array", "[1,2]"],
  ])("%s is not a backup", async (_name, text) => {
    expect(await importText(sample(), "x.json", text, context())).toEqual({ lib: null, message: "That file isn’t a Lirra backup" });
  });

  test("a bare library document counts as a backup; odd entries count as duplicates", async () => {
    const text = JSON.stringify({ version: 2, folders: [], replies: [{ id: "z", title: "T", text: "Body" }, "junk", { id: "y", title: "No text" }] });
    const out = await importText(emptyLibrary(0), "lib.txt", text, context());
    expect(out.message).toBe("Imported 1 item, skipped 2 duplicates");
    expect(out.lib!.replies[0]).toEqual({ id: "z", title: "T", text: "Body", kind: "text", createdAt: NOW, updatedAt: NOW, folderId: out.lib!.folders[0]!.id });
  });

  test("a reply without an id gets one; a folder colour the app does not know is dropped", async () => {
    const text = JSON.stringify({
      library: {
        folders: [{ id: "fx", name: "Odd", color: "red); background: url(x" }, { id: "fy", name: "Fine", color: "ube" }],
        replies: [{ title: "No id", text: "Hello", folderId: "fx" }, { id: 7, title: "Number id", text: "Hi", folderId: "fy" }],
      },
    });
    const out = await importText(emptyLibrary(0), "b.json", text, context());
    expect(out.message).toBe("Imported 2 items");
    expect(out.lib!.folders).toEqual([{ id: "fx", name: "Odd" }, { id: "fy", name: "Fine", color: "ube" }]);
    expect(out.lib!.replies.map((r) => [r.id, r.folderId])).toEqual([["new1", "fx"], ["new2", "fy"]]);
  });
});
