// The settings document ("keyboard.json"): the phone keyboard's look and
// behaviour plus the reply grid, with its defaults and the keycap themes.
// Palettes and folder colours are rebuilt at every load, so a stored copy of
// an older table never wins over the built-in one.
import { FOLDER_COLORS } from "../library/library_doc";

export interface Palette {
  plate: string; cap: string; skirt: string; mod: string; modSkirt: string;
  accent: string; accentSkirt: string; ink: string; ink2: string; onAccent: string; onPlate: string;
  rows?: string[];
}

export interface Theme {
  id: string;
  name: string;
  note: string;
  light: Palette;
  dark?: Palette;
}

export interface SettingsDoc {
  version: 1;
  set: string;
  palette: { light: Palette; dark: Palette };
  folderColors: Record<string, { light: string; dark: string }>;
  keyStyle: "keys" | "flat" | "legends";
  background: { on: boolean; dim: number; rev: number };
  haptics: boolean;
  sound: "off" | "click" | "thock" | "clicky" | "typewriter";
  numberRow: boolean;
  keyPreview: boolean;
  autoCaps: boolean;
  doubleSpace: boolean;
  autocorrect: boolean;
  suggestions: boolean;
  expandShortcuts: boolean;
  opensOn: "replies" | "typing" | "last";
  captureClips: boolean;
  replyColumns: number;
  replyColumnsAt?: number;
  updatedAt: number;
}

const p = (
  plate: string, cap: string, skirt: string, mod: string, modSkirt: string, accent: string,
  accentSkirt: string, ink: string, ink2: string, onAccent: string, onPlate: string,
): Palette => ({ plate, cap, skirt, mod, modSkirt, accent, accentSkirt, ink, ink2, onAccent, onPlate });

export const THEMES: readonly Theme[] = [
  {
    id: "lirra", name: "Lirra", note: "Light by day, dark by night",
    light: p("#d7cfbf", "#f1ebdf", "#cfc5b2", "#bfb5a2", "#a89d88", "#f2b10c", "#c48d00", "#1d1a16", "#6b5f52", "#1d1a16", "#5c5145"),
    dark: p("#171512", "#36312a", "#26221d", "#4a443b", "#332e27", "#f2b10c", "#c48d00", "#f1eadc", "#b3a796", "#1d1a16", "#b3a796"),
  },
  { id: "deck", name: "Deck", note: "Cream keys on the icon’s charcoal",
    light: p("#24211d", "#f1ebdf", "#cfc5b2", "#bfb5a2", "#a89d88", "#f2b10c", "#c48d00", "#1d1a16", "#6b5f52", "#1d1a16", "#b3a796") },
  { id: "kopi-o", name: "Kopi O", note: "Black coffee, condensed milk",
    light: p("#1b1310", "#3a2a21", "#271b15", "#5b4232", "#3e2c21", "#e8d3b0", "#b89f78", "#f2e4cf", "#bba48a", "#2a1d16", "#bba48a") },
  { id: "teh-peng", name: "Teh Peng", note: "Iced milk tea",
    light: p("#dcc6a8", "#f6eadb", "#d2b998", "#c7a47c", "#a5835c", "#8b5a2b", "#6a4220", "#2b1d12", "#7a6450", "#f6eadb", "#6e573f") },
  { id: "pandan", name: "Pandan", note: "Green as the cake",
    light: p("#c4d5b0", "#eef3e3", "#b0c497", "#a3bb85", "#849d66", "#4f7d32", "#37591f", "#1f2a17", "#5b6b4c", "#eef3e3", "#4d5e3e") },
  { id: "peranakan", name: "Peranakan", note: "Shophouse tiles: teal, rose and gold",
    light: p("#1f5e5b", "#f3e8dc", "#cdbba8", "#e6a3b4", "#bf7e90", "#f2b10c", "#c48d00", "#1d1a16", "#6b5f52", "#1d1a16", "#cfe3df") },
  { id: "chilli-crab", name: "Chilli Crab", note: "Sauce on cream, a dark claw for Return",
    light: p("#b83a26", "#f7e8d8", "#dcc3aa", "#e9b48a", "#c48d63", "#2a1a14", "#120b08", "#2a1a14", "#7a5a4a", "#f7e8d8", "#f7e8d8") },
  { id: "night-safari", name: "Night Safari", note: "Eyes in the dark",
    light: p("#0f1512", "#232c27", "#161d19", "#34413a", "#222b26", "#9ccc65", "#6f9a3e", "#e6efe6", "#9fb2a6", "#0f1512", "#9fb2a6") },
  { id: "ice-kachang", name: "Ice Kachang", note: "A different syrup on every row",
    light: { ...p("#efe3ea", "#fbf3ef", "#e3d3d9", "#d9c3e8", "#b9a1cb", "#e8708a", "#c2506b", "#2a1f26", "#7a6672", "#2a1f26", "#7a6672"), rows: ["#f9d9e3", "#d9efe1", "#fbe8c8", "#e2dcf6"] } },
  { id: "typewriter", name: "Typewriter", note: "Black keys, cream paper, one red key",
    light: p("#e9e1d0", "#2a2622", "#15120f", "#4a443c", "#2c2823", "#b8352a", "#8a2219", "#f1e9da", "#b9ae9c", "#f6eee0", "#6b5f52") },
];

/** The theme with that id, or the first theme when it names none. */
export function themeById(id: string | undefined): Theme {
  return THEMES.find((t) => t.id === id) ?? THEMES[0]!;
}

export function themePalette(theme: Theme): { light: Palette; dark: Palette } {
  return { light: theme.light, dark: theme.dark ?? theme.light };
}

export function folderColorTable(): Record<string, { light: string; dark: string }> {
  return Object.fromEntries(FOLDER_COLORS.map((c) => [c.id, { light: c.light, dark: c.dark }]));
}

export function defaultSettings(now: number = Date.now()): SettingsDoc {
  const theme = THEMES[0]!;
  return {
    version: 1,
    set: theme.id,
    palette: themePalette(theme),
    folderColors: folderColorTable(),
    keyStyle: "keys",
    background: { on: false, dim: 0.35, rev: 0 },
    haptics: true,
    sound: "click",
    numberRow: false,
    keyPreview: true,
    autoCaps: true,
    doubleSpace: true,
    autocorrect: true,
    suggestions: true,
    expandShortcuts: true,
    opensOn: "replies",
    captureClips: true,
    replyColumns: 2,
    updatedAt: now,
  };
}

/**
 * The settings to use for a stored document: the defaults overlaid with the
 * stored fields, palette and folder colours rebuilt. `save` is true when
 * nothing was stored, so the defaults are written at once.
 */
export function loadSettings(stored: unknown, now: number = Date.now()): { settings: SettingsDoc; save: boolean } {
  if (!stored || typeof stored !== "object" || Array.isArray(stored)) {
    return { settings: defaultSettings(now), save: true };
  }
  const settings = { ...defaultSettings(now), ...(stored as Partial<SettingsDoc>) } as SettingsDoc;
  settings.palette = themePalette(themeById(settings.set));
  settings.folderColors = folderColorTable();
  return { settings, save: false };
}

/**
 * Takes over the reply grid the phone keyboard chose, when it chose later
 * than this page did. Answers whether the settings changed.
 */
export function takeOverColumns(settings: SettingsDoc, report: { columns?: unknown; columnsAt?: unknown } | null): boolean {
  if (!report || typeof report.columns !== "number" || typeof report.columnsAt !== "number") return false;
  if (report.columnsAt <= (settings.replyColumnsAt ?? 0)) return false;
  settings.replyColumns = Math.min(4, Math.max(1, Math.round(report.columns)));
  settings.replyColumnsAt = report.columnsAt;
  return true;
}
