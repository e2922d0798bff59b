import { describe, expect, test } from "vitest";
import { defaultSettings, loadSettings, takeOverColumns, THEMES } from "./settings_doc";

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

describe("takeOverColumns", () => {
  test.each([
    ["a later choice is taken, rounded and held to 1–4", { columns: 4.6, columnsAt: 200 }, true, 4, 200],
    ["0.2 columns becomes 1", { columns: 0.2, columnsAt: 200 }, true, 1, 200],
    ["2.5 rounds to 3", { columns: 2.5, columnsAt: 101 }, true, 3, 101],
    ["an older choice is ignored", { columns: 1, columnsAt: 50 }, false, 3, 100],
    ["the same time is ignored", { columns: 1, columnsAt: 100 }, false, 3, 100],
    ["no columns, no change", { columnsAt: 500 }, false, 3, 100],
    ["no report, no change", null, false, 3, 100],
  ])("%s", (_, report, changed, columns, at) => {
    const settings = { ...defaultSettings(1), replyColumns: 3, replyColumnsAt: 100 };
    expect(takeOverColumns(settings, report)).toBe(changed);
    expect([settings.replyColumns, settings.replyColumnsAt]).toEqual([columns, at]);
  });

  test("settings that never chose count as chosen at time 0", () => {
    const settings = defaultSettings(1);
    expect(takeOverColumns(settings, { columns: 1, columnsAt: 1 })).toBe(true);
  });
});
