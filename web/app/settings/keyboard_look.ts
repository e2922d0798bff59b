// The phone keyboard's look and sound as the Keyboard tab sets them: applying
// a keycap theme, the colour roles of the live preview, key sounds with the
// remembered last sound, and the framing of the background photo.
import { themeById, themePalette, type Palette, type SettingsDoc } from "./settings_doc";

/** Applies a keycap theme: its id, both palettes (dark from light when it has one look) and the time. */
export function applyTheme(settings: SettingsDoc, id: string, now: number = Date.now()): void {
  const theme = themeById(id);
  settings.set = theme.id;
  settings.palette = themePalette(theme);
  settings.updatedAt = now;
}

const ROLE_PROPERTIES: Record<keyof Omit<Palette, "rows">, string> = {
  plate: "--k-plate",
  cap: "--k-cap",
  skirt: "--k-skirt",
  mod: "--k-mod",
  modSkirt: "--k-mod-skirt",
  accent: "--k-accent",
  accentSkirt: "--k-accent-skirt",
  ink: "--k-ink",
  ink2: "--k-ink2",
  onAccent: "--k-on-accent",
  onPlate: "--k-on-plate",
};

/**
 * The custom properties that colour the preview, one per colour role, plus
 * the cap colour of each letter row ("--k-row1" to "--k-row3") and of the
 * number row ("--k-row4") for themes that give row colours.
 */
export function previewVars(palette: Palette): Record<string, string> {
  const vars: Record<string, string> = {};
  for (const [role, name] of Object.entries(ROLE_PROPERTIES)) vars[name] = palette[role as keyof typeof ROLE_PROPERTIES];
  palette.rows?.forEach((colour, i) => (vars[`--k-row${i + 1}`] = colour));
  return vars;
}

/** The palette shown for the user's colour scheme. */
export function schemePalette(settings: SettingsDoc, dark: boolean): Palette {
  return dark ? settings.palette.dark : settings.palette.light;
}

// ---- key sounds

export type SoundId = SettingsDoc["sound"];

export interface KeySound {
  id: Exclude<SoundId, "off">;
  label: string;
  /** The sample under the page's root; the system's own click has none. */
  sample: string | null;
}

export const KEY_SOUNDS: readonly KeySound[] = [
  { id: "click", label: "Click", sample: null },
  { id: "thock", label: "Thock", sample: "sounds/thock-key.wav" },
  { id: "clicky", label: "Clicky", sample: "sounds/clicky-key.wav" },
  { id: "typewriter", label: "Typewriter", sample: "sounds/typewriter-key.wav" },
];

export const SAMPLE_VOLUME = 0.8;

function isKeySound(id: unknown): id is KeySound["id"] {
  return KEY_SOUNDS.some((s) => s.id === id);
}

/**
 * Turns key sounds off or on. Off remembers the sound in use (so turning it
 * back on gives the user's choice, not the default); on restores it, or the
 * click when nothing usable was remembered.
 */
export function setSoundOn(
  settings: SettingsDoc,
  on: boolean,
  memory: { get(): string | null; set(value: string): void },
): void {
  if (!on) {
    if (settings.sound !== "off") memory.set(settings.sound);
    settings.sound = "off";
    return;
  }
  const last = memory.get();
  settings.sound = isKeySound(last) ? last : "click";
}

// ---- background photo

export interface Framing {
  /** Blur of the keyboard's picture in pixels at its full 1,290-pixel width. */
  blur: number;
  /** Vertical position of the crop, 0 (top) to 1 (bottom). */
  y: number;
}

export const BG_WIDTH = 1290;
export const BG_HEIGHT = 900;
export const BG_QUALITY = 0.86;
export const SOURCE_LONGEST = 1800;
export const SOURCE_QUALITY = 0.85;
export const DEFAULT_FRAMING: Framing = { blur: 8, y: 0.5 };

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

/** The stored framing (`lirra.bg`), held to its ranges; anything unreadable gives the defaults. */
export function readFraming(text: string | null): Framing {
  let stored: Partial<Framing> = {};
  try {
    const parsed = text ? JSON.parse(text) : null;
    if (parsed && typeof parsed === "object") stored = parsed;
  } catch {
    /* defaults */
  }
  const num = (v: unknown, fallback: number) => (typeof v === "number" && Number.isFinite(v) ? v : fallback);
  return { blur: clamp(num(stored.blur, DEFAULT_FRAMING.blur), 0, 24), y: clamp(num(stored.y, DEFAULT_FRAMING.y), 0, 1) };
}

/** Size of the stored source photo: the longer side at most 1,800 pixels, never enlarged. */
export function sourceSize(w: number, h: number): { w: number; h: number } {
  const scale = Math.min(1, SOURCE_LONGEST / Math.max(w, h, 1));
  return { w: Math.max(1, Math.round(w * scale)), h: Math.max(1, Math.round(h * scale)) };
}

/**
 * The part of the photo the keyboard shows: the aspect ratio 1290 : 900 over
 * the full width or height, centred across, and placed down the photo by `y`.
 */
export function cropRect(w: number, h: number, y: number): { x: number; y: number; w: number; h: number } {
  const aspect = BG_WIDTH / BG_HEIGHT;
  if (w / h > aspect) {
    const cw = h * aspect;
    return { x: (w - cw) / 2, y: 0, w: cw, h };
  }
  const ch = w / aspect;
  return { x: 0, y: (h - ch) * clamp(y, 0, 1), w, h: ch };
}

/** The preview is smaller than the keyboard, so its blur shrinks with it. */
export function previewBlur(blur: number, previewWidth: number): number {
  return (blur * previewWidth) / BG_WIDTH;
}
