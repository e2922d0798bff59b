import { describe, expect, test } from "vitest";
import { keyAction } from "./keys";

const press = (key: string, mods: Partial<Record<"ctrlKey" | "metaKey" | "altKey" | "shiftKey", boolean>> = {}) =>
  keyAction({ key, ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...mods });

describe("keyAction", () => {
  test.each([
    ["f", { ctrlKey: true }, "search"],
    ["F", { ctrlKey: true }, "search"],
    ["n", { ctrlKey: true }, "new-reply"],
    [",", { ctrlKey: true }, "settings"],
    ["f", { metaKey: true }, "search"],
    ["f", {}, null],
    ["f", { ctrlKey: true, shiftKey: true }, null],
    ["n", { ctrlKey: true, altKey: true }, null],
    ["v", { ctrlKey: true }, null],
  ] as const)("%s with %o is %s", (key, mods, action) => {
    expect(press(key, mods)).toBe(action);
  });
});
