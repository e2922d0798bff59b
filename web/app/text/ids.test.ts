import { describe, expect, test } from "vitest";
import { newId, titleFromText } from "./ids";

describe("titleFromText", () => {
  test.each([
    ["Hello there", "Hello there"],
    ["  padded  ", "padded"],
    ["First line\nsecond line", "First line"],
    ["Hi {Name}, thanks!", "Hi , thanks!"],
    ["{Name}", "Untitled"],
    ["", "Untitled"],
    ["   \n  ", "Untitled"],
    ["Tabs\tand   many    spaces", "Tabs and many spaces"],
    // 28 characters exactly stay whole.
    ["abcdefghij abcdefghij abcdef", "abcdefghij abcdefghij abcdef"],
    // Longer: cut at the last space inside the first 28 when it lies after position 12.
    ["Thanks so much for your order today", "Thanks so much for your"],
    // The last space is at position 12 or earlier: plain 28-character cut.
    ["Hello world-wide-webbing-everything-forever", "Hello world-wide-webbing-eve"],
    ["Supercalifragilistic expialidocious words", "Supercalifragilistic"],
    ["Dear {Name} {Role}, the interview is on Monday", "Dear , the interview is on"],
  ])("%j → %j", (text, title) => {
    expect(titleFromText(text)).toBe(title);
  });
});

describe("newId", () => {
  test("eight random base-36 characters then the last four of the clock", () => {
    const now = 1_700_000_000_000;
    const id = newId(now);
    expect(id).toMatch(/^[0-9a-z]{12}$/);
    expect(id.slice(8)).toBe(now.toString(36).slice(-4));
    expect(new Set(Array.from({ length: 200 }, () => newId(now))).size).toBe(200);
  });
});
