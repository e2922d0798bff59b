import { describe, expect, test } from "vitest";
import { applyTheme, cropRect, previewBlur, previewVars, readFraming, setSoundOn, sourceSize } from "./keyboard_look";
import { defaultSettings, loadSettings, THEMES } from "./settings_doc";

function memory(initial: string | null = null) {
  let value = initial;
  return { get: () => value, set: (v: string) => void (value = v), peek: () => value };
}

describe("themes", () => {
  test("the themes of the table, in order", () => {
    expect(THEMES.map((t) => t.id)).toEqual([
      "lirra", "deck", "kopi-o", "teh-peng", "pandan", "peranakan", "chilli-crab", "night-safari", "ice-kachang", "typewriter",
    ]);
    expect(THEMES.map((t) => t.name)).toContain("Ice Kachang");
  });

  test("a stored deck theme loads with Deck's palette whatever palette was stored", () => {
    const { settings } = loadSettings({ set: "deck", palette: { light: { plate: "#ffffff" }, dark: { plate: "#000000" } } }, 1);
    expect(settings.set).toBe("deck");
    expect(settings.palette.light.plate).toBe("#24211d");
    expect(settings.palette.dark).toEqual(settings.palette.light);
  });

  test("an unknown theme id loads the first theme", () => {
    const { settings } = loadSettings({ set: "no-such-theme" }, 1);
    expect(settings.palette).toEqual({ light: THEMES[0]!.light, dark: THEMES[0]!.dark });
  });

  test.each([
    ["typewriter", "typewriter", "#e9e1d0", "#e9e1d0"],
    ["lirra", "lirra", "#d7cfbf", "#171512"],
    ["nothing", "lirra", "#d7cfbf", "#171512"],
  ])("applying %s sets %s with its palettes and the time", (id, set, light, dark) => {
    const s = defaultSettings(1);
    applyTheme(s, id, 99);
    expect([s.set, s.palette.light.plate, s.palette.dark.plate, s.updatedAt]).toEqual([set, light, dark, 99]);
  });

  test("preview properties are named after the colour roles; Ice Kachang adds its row colours", () => {
    const ice = THEMES.find((t) => t.id === "ice-kachang")!;
    expect(previewVars(ice.light)).toEqual({
      "--k-plate": "#efe3ea", "--k-cap": "#fbf3ef", "--k-skirt": "#e3d3d9", "--k-mod": "#d9c3e8", "--k-mod-skirt": "#b9a1cb",
      "--k-accent": "#e8708a", "--k-accent-skirt": "#c2506b", "--k-ink": "#2a1f26", "--k-ink2": "#7a6672",
      "--k-on-accent": "#2a1f26", "--k-on-plate": "#7a6672",
      "--k-row1": "#f9d9e3", "--k-row2": "#d9efe1", "--k-row3": "#fbe8c8", "--k-row4": "#e2dcf6",
    });
    expect(Object.keys(previewVars(THEMES[0]!.light))).toHaveLength(11);
  });
});

describe("key sound switch", () => {
  test("off and on again restores the sound chosen before, not Click", () => {
    const s = defaultSettings(1);
    s.sound = "typewriter";
    const m = memory();
    setSoundOn(s, false, m);
    expect([s.sound, m.peek()]).toEqual(["off", "typewriter"]);
    setSoundOn(s, true, m);
    expect(s.sound).toBe("typewriter");
  });

  test.each([[null], ["off"], ["kazoo"]])("on with %j remembered gives Click", (last) => {
    const s = defaultSettings(1);
    s.sound = "off";
    setSoundOn(s, true, memory(last));
    expect(s.sound).toBe("click");
  });

  test("switching off twice keeps the remembered sound", () => {
    const s = defaultSettings(1);
    s.sound = "thock";
    const m = memory();
    setSoundOn(s, false, m);
    setSoundOn(s, false, m);
    expect(m.peek()).toBe("thock");
  });
});

describe("background framing", () => {
  test.each([
    [null, { blur: 8, y: 0.5 }],
    ["not json", { blur: 8, y: 0.5 }],
    ['{"blur":30,"y":-1}', { blur: 24, y: 0 }],
    ['{"blur":3,"y":0.25}', { blur: 3, y: 0.25 }],
    ['{"blur":"x"}', { blur: 8, y: 0.5 }],
  ])("%j reads as %j", (text, framing) => {
    expect(readFraming(text)).toEqual(framing);
  });

  test.each([
    [4000, 3000, { w: 1800, h: 1350 }],
    [1000, 3600, { w: 500, h: 1800 }],
    [800, 600, { w: 800, h: 600 }],
  ])("source %i×%i is stored at %j", (w, h, size) => {
    expect(sourceSize(w, h)).toEqual(size);
  });

  test.each([
    ["wide photo: full height, centred", 2580, 900, 0.9, { x: 645, y: 0, w: 1290, h: 900 }],
    ["tall photo at the top", 1290, 1800, 0, { x: 0, y: 0, w: 1290, h: 900 }],
    ["tall photo in the middle", 1290, 1800, 0.5, { x: 0, y: 450, w: 1290, h: 900 }],
    ["tall photo at the bottom", 1290, 1800, 1, { x: 0, y: 900, w: 1290, h: 900 }],
  ])("%s", (_name, w, h, y, rect) => {
    expect(cropRect(w, h, y)).toEqual(rect);
  });

  test("the preview blur scales with its width", () => {
    expect(previewBlur(8, 645)).toBe(4);
  });
});
