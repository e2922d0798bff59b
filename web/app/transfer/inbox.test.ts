import { describe, expect, test } from "vitest";
import { newHistory } from "../clips/history";
import { importInbox } from "./inbox";
import { emptyLibrary } from "../library/library_doc";

const entry = (value: Record<string, unknown>) => JSON.stringify(value);

describe("importInbox", () => {
  test("imports oldest first, so the newest reply ends up first; clips go to the history", () => {
    const lib = emptyLibrary(0);
    lib.folders.push({ id: "work", name: "Work", color: "teal" });
    const history = newHistory(0);
    const result = importInbox(
      [
        entry({ id: "r3", at: 300, lane: "library", text: "Third reply text", folderId: "work" }),
        entry({ id: "r1", at: 100, lane: "library", title: "  First  ", text: "one" }),
        entry({ id: "c1", at: 200, text: "a clip", source: "keyboard", kind: "text" }),
        entry({ id: "r2", at: 150, lane: "library", kind: "gif", media: { file: "m.gif", thumb: "m.thumb.jpg", mime: "image/gif", w: 1, h: 1, bytes: 1 } }),
      ],
      lib,
      history,
    );
    expect(result).toEqual({ replies: 3, clips: 1 });
    expect(lib.replies.map((r) => [r.id, r.title])).toEqual([
      ["r3", "Third reply text"],
      ["r2", "GIF"],
      ["r1", "First"],
    ]);
    const saved = lib.folders.find((f) => f.name === "Saved")!;
    expect(lib.replies.map((r) => r.folderId)).toEqual(["work", saved.id, saved.id]);
    expect(lib.replies[2]).toMatchObject({ text: "one", kind: "text", createdAt: 100, updatedAt: 100 });
    expect(history.clips).toEqual([{ id: "c1", text: "a clip", at: 200, source: "keyboard", kind: "text" }]);
  });

  test.each([
    ["an entry without an id", [entry({ at: 1, text: "no id" })]],
    ["an entry that is not JSON", ["{not json"]],
    ["an entry that is not a text", [{ id: "x", at: 1 }]],
    ["JSON null", ["null"]],
  ])("drops %s", (_, entries) => {
    const lib = emptyLibrary(0);
    const history = newHistory(0);
    expect(importInbox(entries, lib, history)).toEqual({ replies: 0, clips: 0 });
    expect(lib.replies).toEqual([]);
    expect(history.clips).toEqual([]);
  });

  test("an inbox clip with the text of an existing clip merges into it", () => {
    const history = newHistory(0);
    history.clips.push({ id: "old", text: "same", at: 50, source: "desktop", kind: "text", pinned: true });
    importInbox([entry({ id: "new", at: 80, text: "same", source: "keyboard", kind: "text" })], emptyLibrary(0), history);
    expect(history.clips).toEqual([{ id: "old", text: "same", at: 80, source: "desktop", kind: "text", pinned: true }]);
  });
});
