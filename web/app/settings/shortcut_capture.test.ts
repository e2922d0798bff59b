import { describe, expect, test } from "vitest";
import { hotkeyLabel } from "../text/format";
import { captureShortcut } from "./shortcut_capture";

const press = (key: string, mods: string = "") => ({
  key,
  ctrlKey: mods.includes("c"),
  metaKey: mods.includes("m"),
  altKey: mods.includes("a"),
  shiftKey: mods.includes("s"),
});

describe("captureShortcut", () => {
  test.each([
    ["A", "s", null], // Shift alone captures nothing
    ["a", "", null],
    ["F5", "ca", "Control+Alt+F5"],
    ["v", "cs", "Control+Shift+V"],
    ["V", "csma", "Control+Command+Alt+Shift+V"],
    [" ", "a", "Alt+Space"],
    ["7", "m", "Command+7"],
    ["F12", "", null], // no modifier
    ["F13", "c", "Control+F13"],
    ["F123", "c", null],
    ["ArrowUp", "c", null],
    ["Control", "c", null],
    ["Shift", "cs", null],
    ["Escape", "c", null],
    ["Enter", "c", null],
    ["Tab", "a", null],
    ["é", "c", "Control+É"],
  ])("%j with %j gives %j", (key, mods, expected) => {
    expect(captureShortcut(press(key, mods))).toBe(expected);
  });

  test("Ctrl+Alt+F5 is shown as Ctrl+Alt+F5", () => {
    expect(hotkeyLabel(captureShortcut(press("F5", "ca")), "linux")).toBe("Ctrl+Alt+F5");
    expect(hotkeyLabel(captureShortcut(press("k", "ms")), "linux")).toBe("Win+Shift+K");
  });
});
