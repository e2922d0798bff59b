import { describe, expect, test } from "vitest";
import { resolveTheme, isAppearanceChoice } from "./appearance";

describe("resolveTheme", () => {
  test.each([
    ["light", "dark", true, "light"],
    ["dark", "light", false, "dark"],
    ["system", "dark", false, "dark"],
    ["system", "light", true, "light"],
    ["system", null, true, "dark"],
    ["system", null, false, "light"],
  ] as const)("%s with the desktop at %s and the browser dark=%s shows %s", (choice, desktop, browserDark, theme) => {
    expect(resolveTheme(choice, desktop, browserDark)).toBe(theme);
  });

  test("only the three choices are choices", () => {
    expect(["system", "light", "dark", "Dark", "", null].map(isAppearanceChoice)).toEqual([true, true, true, false, false, false]);
  });
});
