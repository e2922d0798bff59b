// Putting a listed document together from its last whole text and the
// records of the items changed since.
import { describe, expect, it } from "vitest";
import { compactAfter, composeDoc, HEAD_ID, LISTED_DOCS, type DocPart } from "./doc_parts";

const shape = LISTED_DOCS["history.json"]!;
const clip = (id: string, at: number, extra: object = {}) => ({ id, text: id, at, ...extra });
const parts = (entries: Array<[string, number, unknown]>) =>
  new Map<string, DocPart>(entries.map(([id, seq, item]) => [id, { seq, item }]));
const ids = (doc: unknown) => (doc as { clips: { id: string }[] }).clips.map((c) => c.id);

describe("composeDoc", () => {
  const base = { version: 1, keepDays: 30, updatedAt: 1, clips: [clip("c", 30), clip("b", 20), clip("a", 10)] };

  it.each<[string, Array<[string, number, unknown]>, string[]]>([
    ["no records: the base itself", [], ["c", "b", "a"]],
    ["new clips first, newest first", [["d", 1, clip("d", 40)], ["e", 2, clip("e", 50)]], ["e", "d", "c", "b", "a"]],
    ["a removed clip goes", [["b", 1, null]], ["c", "a"]],
    ["a clip moved up by a later time is ordered by it", [["a", 1, clip("a", 99)]], ["a", "c", "b"]],
    ["removing an id the base never had changes nothing", [["zz", 1, null]], ["c", "b", "a"]],
    ["equal times keep new ones before older ones", [["d", 1, clip("d", 30)]], ["d", "c", "b", "a"]],
  ])("%s", (_name, records, expected) => {
    expect(ids(composeDoc(base, parts(records), shape))).toEqual(expected);
  });

  it("a changed clip replaces the stored one and the head replaces the document's fields", () => {
    const doc = composeDoc(base, parts([["b", 1, clip("b", 20, { pinned: true })], [HEAD_ID, 2, { version: 1, keepDays: 7, updatedAt: 5 }]]), shape);
    expect(doc).toEqual({
      version: 1, keepDays: 7, updatedAt: 5,
      clips: [clip("c", 30), clip("b", 20, { pinned: true }), clip("a", 10)],
    });
    expect(base.clips[1]).toEqual(clip("b", 20));
  });

  it("records without any base still make a document, and a base that is not an object is ignored", () => {
    for (const missing of [null, "text", [1, 2]]) {
      expect(composeDoc(missing, parts([["x", 1, clip("x", 1)], [HEAD_ID, 2, { version: 1 }]]), shape)).toEqual({ version: 1, clips: [clip("x", 1)] });
    }
  });

  it("a duplicated id in the base shows once", () => {
    const doubled = { clips: [clip("a", 10), clip("a", 10)] };
    expect(ids(composeDoc(doubled, parts([["b", 1, clip("b", 5)]]), shape))).toEqual(["a", "b"]);
  });

  it("the whole document is written again after a quarter of the items, never sooner than 64 records", () => {
    expect([0, 50, 256, 500, 5000].map(compactAfter)).toEqual([64, 64, 64, 125, 1250]);
  });
});

describe("composeStoredItems", () => {
  it("puts the history together, leaves other texts as they are and drops the records and unknown objects", async () => {
    const { composeStoredItems } = await import("./doc_parts");
    const raw = {
      "lirra.setupDone": "1",
      "lirra.file.history.json": JSON.stringify({ version: 1, clips: [clip("a", 10)] }),
      "lirra.part.history.json/b": { seq: 1, item: clip("b", 20) },
      "lirra.part.other.json/x": { seq: 2, item: { id: "x" } },
      "lirra.something": { not: "a text" },
    };
    expect(composeStoredItems(raw)).toEqual({
      "lirra.setupDone": "1",
      "lirra.file.history.json": JSON.stringify({ version: 1, clips: [clip("b", 20), clip("a", 10)] }),
    });
  });
});
