import { describe, expect, test } from "vitest";
import type { Clip } from "../clips/history";
import type { Reply } from "../library/library_doc";
import { answer, answerText, back, finishReply, startFill, type FillState } from "./pick_fill";

function reply(text: string, more?: string[]): Reply {
  return { id: "r", folderId: "", title: "T", text, more, kind: "text", createdAt: 1, updatedAt: 1 };
}

const NOW = Date.UTC(2026, 11, 14, 9, 30); // a Monday

describe("fill-in flow", () => {
  test("no questions, no fill-in", () => {
    expect(startFill(reply("Hi {date}"))).toBeNull();
  });

  test("questions come from every message, once per label, and are answered one by one with Back", () => {
    let state: FillState = startFill(reply("Hi {Name}, {Size: S | M | L}", ["Bye {name}", "{Note}"]))!;
    expect(state.questions).toEqual([{ label: "Name" }, { label: "Size", options: ["S", "M", "L"] }, { label: "Note" }]);
    let r = answer(state, "Sam");
    if (!("next" in r)) throw new Error("expected a next step");
    state = r.next;
    expect(state.step).toBe(1);
    expect(back(state)!.step).toBe(0);
    expect(back(back(state)!)).toBeNull();
    r = answer(state, "M");
    if (!("next" in r)) throw new Error("expected a next step");
    const done = answer(r.next, "Note");
    expect(done).toEqual({ done: { name: "Sam", size: "M", note: "Note" } });
  });

  test.each([
    ["  Sam ", "Sam"],
    ["", "Name"],
    ["   ", "Name"],
  ])("typed %j is stored as %j", (typed, stored) => {
    expect(answerText({ label: "Name" }, typed)).toBe(stored);
  });
});

describe("finishReply", () => {
  const clips: Clip[] = [
    { id: "p", text: "", at: 2, source: "desktop", kind: "image", media: { file: "a.png", thumb: "a.thumb.jpg", mime: "image/png", w: 1, h: 1, bytes: 1 } },
    { id: "t", text: "ORDER-7", at: 1, source: "desktop", kind: "text" },
  ];

  test("expands every message with the answers, the latest text clip and the time", () => {
    const out = finishReply(reply("Hi {Name}, see you {day+1}", ["Ref {clip}{cursor}", "{Size: S | M}"]), { name: "Sam", size: "M" }, clips, NOW, "en-GB");
    expect(out).toEqual(["Hi Sam, see you Tuesday", "Ref ORDER-7", "M"]);
  });

  test("with no text clip {clip} types nothing", () => {
    expect(finishReply(reply("[{clip}]"), {}, clips.slice(0, 1), NOW)).toEqual(["[]"]);
  });
});
