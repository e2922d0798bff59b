import { describe, expect, test } from "vitest";
import type { Clip } from "../clips/history";
import type { LibraryDoc, Reply } from "../library/library_doc";
import {
  buildRows, clampSelection, emptyText, folderNameMap, latestClipText, messagesTag, moveSelection, pasteName,
  PickSearch, replyPreview, rowLabel, type PickData, type PickRow,
} from "./pick_rows";
import { startSequence } from "./pick_sequence";

function reply(id: string, fields: Partial<Reply> = {}): Reply {
  return { id, folderId: "", title: id, text: "", kind: "text", createdAt: 1, updatedAt: 1, ...fields };
}

function clip(id: string, text: string, fields: Partial<Clip> = {}): Clip {
  return { id, text, at: 1, source: "desktop", kind: "text", ...fields };
}

const picture = { file: "p.png", thumb: "p.thumb.jpg", mime: "image/png", w: 1, h: 1, bytes: 1 };

function data(replies: Reply[], clips: Clip[] = [], folders: LibraryDoc["folders"] = []): PickData {
  const lib: LibraryDoc = { version: 2, folders, replies, updatedAt: 1 };
  return { lib, clips, folderNames: folderNameMap(lib) };
}

const names = (rows: PickRow[]) =>
  rows.map((r) => (r.kind === "reply" ? r.reply.id : r.kind === "clip" ? "clip:" + r.clip.id : "next"));

describe("buildRows", () => {
  const d = data(
    [
      reply("cafe", { title: "Café", text: "Coffee {Name}" }),
      reply("hold", { title: "Hold", text: "I can hold it", folderId: "f1", pinned: true }),
      reply("ship", { title: "Shipping", text: "Ships in {Days}", more: ["Tracking follows"], shortcut: ";ship", folderId: "f1" }),
      reply("pay", { title: "Pay", text: "Bank transfer", folderId: "f2" }),
    ],
    [clip("c1", "Meet at the CAFÉ"), clip("c2", "", { kind: "image", media: picture }), clip("c3", "invoice 42")],
    [{ id: "f1", name: "Online Shop" }, { id: "f2", name: "Billing" }],
  );

  test.each([
    ["", ["hold", "cafe", "ship", "pay", "clip:c1", "clip:c2", "clip:c3"]],
    ["cafe", ["cafe", "clip:c1"]],
    ["  CAFÉ ", ["cafe", "clip:c1"]],
    ["online shop", ["hold", "ship"]],
    ["tracking", ["ship"]],
    [";ship", ["ship"]],
    ["invoice", ["clip:c3"]],
    ["picture", []],
    ["zzz", []],
  ])("query %j lists %j (pinned first, picture clips only unfiltered)", (q, expected) => {
    expect(names(buildRows(d, q, null, 0, new PickSearch()))).toEqual(expected);
  });

  test("keeps 60 rows at most, so clips wait for a narrower query", () => {
    const many = data(
      Array.from({ length: 80 }, (_, i) => reply("r" + i, { title: "Reply " + i })),
      [clip("c1", "a clip")],
    );
    const rows = buildRows(many, "", null, 0, new PickSearch());
    expect(rows).toHaveLength(60);
    expect(rows.every((r) => r.kind === "reply")).toBe(true);
    expect(names(buildRows(many, "clip", null, 0, new PickSearch()))).toEqual(["clip:c1"]);
  });

  const seq = startSequence("ship", "Shipping", ["one", "two", "three"], 1_000);
  test.each([
    ["empty query, just pasted", "", 1_000, true],
    ["empty query, 119.999 s later", "", 120_999, true],
    ["empty query, 120 s later", "", 121_000, false],
    ["with a query", "ship", 1_000, false],
  ])("the next row: %s", (_, q, now, shown) => {
    const rows = buildRows(d, q, seq, now, new PickSearch());
    expect(rows[0]!.kind === "next").toBe(shown);
  });

  test("search text follows an edited reply and a renamed folder between openings", () => {
    const search = new PickSearch();
    const first = data([reply("a", { title: "Alpha", folderId: "f" })], [], [{ id: "f", name: "Red" }]);
    expect(names(buildRows(first, "red", null, 0, search))).toEqual(["a"]);
    const second = data([reply("a", { title: "Omega", folderId: "f" })], [], [{ id: "f", name: "Blue" }]);
    expect(names(buildRows(second, "red", null, 0, search))).toEqual([]);
    expect(names(buildRows(second, "omega", null, 0, search))).toEqual(["a"]);
    expect(names(buildRows(second, "blue", null, 0, search))).toEqual(["a"]);
  });
});

describe("selection", () => {
  test.each([
    [0, 5, 1, 1],
    [4, 5, 1, 0],
    [0, 5, -1, 4],
    [2, 0, 1, 2],
  ] as const)("from %i of %i rows, a step of %i selects %i", (from, count, step, to) => {
    expect(moveSelection(from, count, step)).toBe(to);
  });

  test.each([
    [7, 3, 2],
    [1, 3, 1],
    [4, 0, 0],
  ])("selection %i with %i rows is clamped to %i", (sel, count, to) => {
    expect(clampSelection(sel, count)).toBe(to);
  });
});

describe("row texts", () => {
  test("labels collapse white space and stop at 120 characters", () => {
    expect(rowLabel("  a\n\n b\tc ")).toBe("a b c");
    expect(rowLabel("x".repeat(200))).toHaveLength(120);
  });

  test("previews are cut at 110 characters on a word", () => {
    const text = "word ".repeat(40);
    const cut = replyPreview(reply("r", { text }));
    expect(cut.endsWith("…")).toBe(true);
    expect(cut.length).toBeLessThanOrEqual(111);
    expect(cut.slice(0, -1)).toMatch(/word$/);
  });

  test.each([
    [undefined, null],
    [[], null],
    [["b", "c"], "3 Messages"],
  ])("follow-ups %j give the tag %j", (more, tag) => {
    expect(messagesTag(reply("r", { more }))).toBe(tag);
  });

  test.each([
    ["image/gif", "lirra.gif"],
    ["image/png", "lirra.png"],
    ["image/jpeg", "lirra.jpg"],
    ["image/webp", "lirra.jpg"],
  ])("a %s picture is pasted as %s", (mime, name) => {
    expect(pasteName(mime)).toBe(name);
  });

  test("the latest clip text skips pictures; none without a text clip", () => {
    expect(latestClipText([clip("p", "", { kind: "image", media: picture }), clip("t", "hello"), clip("u", "older")])).toBe("hello");
    expect(latestClipText([clip("p", "", { kind: "image", media: picture })])).toBeNull();
  });

  test.each([
    [data([]), "Your Library and Clips are empty. Open Lirra to add your first\u00a0reply."],
    [data([reply("a")]), "Nothing matches that. Try fewer\u00a0words."],
    [data([], [clip("c", "x")]), "Nothing matches that. Try fewer\u00a0words."],
  ])("the empty line %#", (d, text) => {
    expect(emptyText(d)).toBe(text);
  });
});
