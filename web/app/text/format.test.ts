import { describe, expect, test } from "vitest";
import { countPhrase, hotkeyLabel, relativeTime } from "./format";

const NOW = Date.UTC(2026, 2, 15, 12, 0, 0);
const MIN = 60_000;
const HOUR = 60 * MIN;
const DAY = 24 * HOUR;

describe("relativeTime", () => {
  test.each([
    [0, "Just now"],
    [59_999, "Just now"],
    [-5 * MIN, "Just now"],
    [MIN, "1 min"],
    [59 * MIN + 59_000, "59 min"],
    [HOUR, "1 h"],
    [23 * HOUR + 59 * MIN, "23 h"],
    [DAY, "Yesterday"],
    [2 * DAY - 1, "Yesterday"],
  ])("%i ms ago → %s", (ago, text) => {
    expect(relativeTime(NOW - ago, NOW, "en-GB")).toBe(text);
  });

  test("two days and more show the day and short month in the locale", () => {
    expect(relativeTime(NOW - 2 * DAY, NOW, "en-GB")).toBe("13 Mar");
    expect(relativeTime(NOW - 40 * DAY, NOW, "en-US")).toBe("Feb 3");
  });
});

describe("countPhrase", () => {
  test.each([
    [0, "0 items"],
    [1, "1 item"],
    [2, "2 items"],
    [1234, "1,234 items"],
  ])("%i → %s", (n, text) => {
    expect(countPhrase(n, "item", "items", "en-US")).toBe(text);
  });

  test("uses the locale's digit grouping", () => {
    expect(countPhrase(1234, "clip", "clips", "de-DE")).toBe("1.234 clips");
  });
});

describe("hotkeyLabel", () => {
  test.each([
    ["CommandOrControl+Shift+V", undefined, "Ctrl+Shift+V"],
    ["CmdOrCtrl+Alt+K", "windows", "Ctrl+Alt+K"],
    ["Super+Space", "windows", "Win+Space"],
    ["Meta+Shift+P", "windows", "Win+Shift+P"],
    ["Control+Alt+F5", "windows", "Ctrl+Alt+F5"],
    ["CommandOrControl+Alt+V", "macos", "Cmd+Option+V"],
    ["", "windows", "Ctrl+Shift+V"],
  ])("%s on %s → %s", (hotkey, os, label) => {
    expect(hotkeyLabel(hotkey, os)).toBe(label);
  });
});
