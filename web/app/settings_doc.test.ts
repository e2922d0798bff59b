import { describe, expect, test } from "vitest";
import { defaultSettings, loadSettings, THEMES } from "./settings_doc";

describe("loadSettings", () => {
  test("nothing stored gives the defaults, to be saved at once", () => {
    const { settings, save } = loadSettings(null, 42);
    expect(save).toBe(true);
    expect(settings).toEqual(defaultSettings(42));
    expect(settings).toMatchObject({ set: "lirra", sound: "click", replyColumns: 2, updatedAt: 42 });
  });

  test("stored fields overlay the defaults; palette and folder colours are rebuilt", () => {
    const { settings, save } = loadSettings(
      { version: 1, set: "deck", sound: "thock", palette: { light: { plate: "#000" } }, folderColors: { sand: { light: "x", dark: "y" } } },
      42,
    );
    expect(save).toBe(false);
    expect(settings.sound).toBe("thock");
    expect(settings.haptics).toBe(true);
    const deck = THEMES.find((t) => t.id === "deck")!;
    expect(settings.palette).toEqual({ light: deck.light, dark: deck.light });
    expect(settings.folderColors.sand).toEqual({ light: "#cfc5b2", dark: "#26221d" });
  });

  test("a theme id that names no theme loads the first theme", () => {
    const { settings } = loadSettings({ set: "gone" }, 1);
    expect(settings.palette.dark.plate).toBe("#171512");
  });
});
