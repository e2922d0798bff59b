import { describe, expect, test } from "vitest";
import {
  acceptsCapturedText, addClip, DAY_MS, isOneTimeCode, mimeForName, newHistory, periodPhrase,
  pruneHistory, visibleClips, type Clip, type HistoryDoc,
} from "./history";
import { thumbSize } from "../storage/media_object";

const NOW = 1_800_000_000_000;
const HOUR = 3_600_000;

function text(id: string, t: string, at: number, extra: Partial<Clip> = {}): Clip {
  return { id, text: t, at, source: "desktop", kind: "text", ...extra };
}

function picture(id: string, at: number, extra: Partial<Clip> = {}): Clip {
  return {
    id, text: "", at, source: "desktop", kind: "image",
    media: { file: id + ".png", thumb: id + ".thumb.jpg", mime: "image/png", w: 10, h: 10, bytes: 99 },
    ...extra,
  };
}

function history(clips: Clip[], keepDays = 30): HistoryDoc {
  return { ...newHistory(0), clips, keepDays };
}

describe("addClip", () => {
  test("a new text goes to the front", () => {
    const h = history([text("a", "old", NOW - HOUR)]);
    addClip(h, text("b", "new", NOW));
    expect(h.clips.map((c) => c.id)).toEqual(["b", "a"]);
  });

  test("the same text moves the old clip up, keeping its id, source and pin", () => {
    const h = history([
      text("a", "newer", NOW - HOUR),
      text("b", "same", NOW - 2 * HOUR, { source: "keyboard", pinned: true }),
    ]);
    const added = addClip(h, text("c", "same", NOW, { source: "desktop" }));
    expect(h.clips).toHaveLength(2);
    expect(h.clips[0]).toEqual({ id: "b", text: "same", at: NOW, source: "keyboard", kind: "text", pinned: true });
    expect(added.id).toBe("b");
  });

  test("a merged clip keeps the later time when the incoming one is older", () => {
    const h = history([text("a", "same", NOW)]);
    addClip(h, text("b", "same", NOW - HOUR));
    expect(h.clips).toEqual([text("a", "same", NOW)]);
  });

  test("pictures never merge, and a text never merges into a picture", () => {
    const h = history([picture("p", NOW - HOUR)]);
    addClip(h, picture("q", NOW));
    addClip(h, text("t", "", NOW - 2 * HOUR));
    expect(h.clips.map((c) => c.id)).toEqual(["q", "p", "t"]);
  });

  test("clips stay sorted newest first when an older one arrives", () => {
    const h = history([text("a", "x", NOW), text("b", "y", NOW - 3 * HOUR)]);
    addClip(h, text("c", "z", NOW - HOUR));
    expect(h.clips.map((c) => c.id)).toEqual(["a", "c", "b"]);
  });
});

describe("acceptsCapturedText", () => {
  const clips = Array.from({ length: 25 }, (_, i) => text("c" + i, "text " + i, NOW - i * HOUR));

  test.each([
    ["a repeat of the newest clip", "text 0", false],
    ["a repeat of the 20th newest", "text 19", false],
    ["a repeat of the 21st newest (merged later instead)", "text 20", true],
    ["a new text", "something else", true],
    ["a one-time code", "Your verification code is 482913", false],
  ])("%s", (_, t, accepted) => {
    expect(acceptsCapturedText(history(clips), t)).toBe(accepted);
  });

  test("a picture with no text does not block a text", () => {
    expect(acceptsCapturedText(history([picture("p", NOW)]), "")).toBe(true);
  });
});

describe("isOneTimeCode", () => {
  test.each([
    ["123456", true],
    ["  4821 \n", true],
    ["123", false],
    ["123456789", false],
    ["Your code: 551903", true],
    ["Use OTP 8841 to sign in", true],
    ["one-time password 99881", true],
    ["PIN 1234", true],
    ["729114 is your Lirra code", true],
    ["4521 is your verification number", true],
    ["Meet at 1930 near gate 4", false],
    ["Invoice 2024-0001 attached", false],
    ["Code 12345 " + "x".repeat(400), false],
    // Digits of every script count, as in the host's watcher (contract/rules.test.ts has the rest).
    ["١٢٣٤٥٦", true],
  ])("%j → %s", (t, code) => {
    expect(isOneTimeCode(t)).toBe(code);
  });
});

describe("pruneHistory", () => {
  test("1 day keeps a 23-hour clip and drops a 25-hour one unless pinned, with its media", () => {
    const h = history(
      [
        text("keep", "a", NOW - 23 * HOUR),
        picture("old", NOW - 25 * HOUR),
        text("pinned", "b", NOW - 25 * HOUR, { pinned: true }),
      ],
      1,
    );
    const dropped = pruneHistory(h, NOW);
    expect(h.clips.map((c) => c.id)).toEqual(["keep", "pinned"]);
    expect(dropped).toEqual(["old.png", "old.thumb.jpg"]);
  });

  test("a clip exactly at the cut-off stays", () => {
    const h = history([text("edge", "a", NOW - 7 * DAY_MS)], 7);
    pruneHistory(h, NOW);
    expect(h.clips).toHaveLength(1);
  });

  test("600 clips of today keep the 500 newest, and every pinned one", () => {
    const clips = Array.from({ length: 600 }, (_, i) =>
      text("c" + i, "t" + i, NOW - i * 1000, i === 10 || i === 550 || i === 599 ? { pinned: true } : {}),
    );
    const h = history(clips);
    pruneHistory(h, NOW);
    const ids = new Set(h.clips.map((c) => c.id));
    expect(ids.has("c550")).toBe(true);
    expect(ids.has("c599")).toBe(true);
    // The pinned c10 counts toward the 500 newest; the two older pinned clips stay beyond them.
    expect(h.clips.length).toBe(502);
    expect(ids.has("c499")).toBe(true);
    expect(ids.has("c500")).toBe(false);
    expect(h.clips.filter((c) => !c.pinned).length).toBe(499);
  });
});

describe("visibleClips", () => {
  const clips = [
    text("a", "Lunch at Café Lumière", NOW),
    picture("p", NOW - 1),
    text("b", "CAFE opening hours", NOW - 2, { pinned: true }),
    text("c", "nothing here", NOW - 3),
  ];

  test.each([
    ["", ["b", "a", "p", "c"]],
    ["   ", ["b", "a", "p", "c"]],
    ["cafe", ["b", "a"]],
    ["  CAFÉ ", ["b", "a"]],
    ["lumiere", ["a"]],
    ["zzz", []],
  ])("%j → %j", (query, ids) => {
    expect(visibleClips(clips, query).map((c) => c.id)).toEqual(ids);
  });
});

describe("small rules", () => {
  test.each([
    ["clip.gif", "image/gif"],
    ["clip.png", "image/png"],
    ["clip.jpg", "image/jpeg"],
    ["clip.webp", "image/jpeg"],
    ["CLIP.PNG", "image/png"],
  ])("file %s is typed %s", (name, mime) => {
    expect(mimeForName(name)).toBe(mime);
  });

  test.each([
    [1, "a day"], [7, "7 days"], [30, "30 days"], [90, "90 days"], [182, "six months"], [365, "a year"],
  ])("keep-for %i reads %s", (days, phrase) => {
    expect(periodPhrase(days)).toBe(phrase);
  });

  test.each([
    [300, 200, 240, 160],
    [200, 1000, 48, 240],
    [100, 50, 100, 50],
    [241, 241, 240, 240],
  ])("thumbnail of %i×%i is %i×%i", (w, h, tw, th) => {
    expect(thumbSize(w, h)).toEqual({ w: tw, h: th });
  });
});
