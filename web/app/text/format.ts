// Small text conventions every screen shares: times, counts and shortcuts.

import { RULES } from "../../generated/contract";

const MINUTE = 60_000;
const HOUR = 3_600_000;
const DAY = 86_400_000;

// Making a date format is slow next to using one; long lists reuse it.
const dayMonth = new Map<string, Intl.DateTimeFormat>();

function dayMonthFormat(locale?: string): Intl.DateTimeFormat {
  const key = locale ?? "";
  let format = dayMonth.get(key);
  if (!format) {
    format = new Intl.DateTimeFormat(locale, { day: "numeric", month: "short" });
    dayMonth.set(key, format);
  }
  return format;
}

/** "Just now", "5 min", "3 h", "Yesterday", else the day and short month. */
export function relativeTime(at: number, now: number = Date.now(), locale?: string): string {
  const ago = now - at;
  if (ago < MINUTE) return "Just now";
  if (ago < HOUR) return `${Math.floor(ago / MINUTE)} min`;
  if (ago < DAY) return `${Math.floor(ago / HOUR)} h`;
  if (ago < 2 * DAY) return "Yesterday";
  return dayMonthFormat(locale).format(new Date(at));
}

// toLocaleString builds a number format on every call, which shows in the
// Library's counts redrawn on each keystroke; one is kept per locale.
const numberFormats = new Map<string, Intl.NumberFormat>();

function numberFormat(locale?: string): Intl.NumberFormat {
  const key = locale ?? "";
  let format = numberFormats.get(key);
  if (!format) {
    format = new Intl.NumberFormat(locale);
    numberFormats.set(key, format);
  }
  return format;
}

/** The number in the user's locale: "1,200". */
export function formatCount(n: number, locale?: string): string {
  return numberFormat(locale).format(n);
}

/** The number in the user's locale, a space and the right noun: "1 item", "1,200 items". */
export function countPhrase(n: number, singular: string, plural: string, locale?: string): string {
  return `${formatCount(n, locale)} ${n === 1 ? singular : plural}`;
}

/**
 * Makes the user's number and date formats ahead of time. The first format
 * of a page loads the locale's data, tens of milliseconds that would
 * otherwise fall on the first drawing of a list.
 */
export function warmFormats(): void {
  formatCount(0);
  dayMonthFormat();
}

export const DEFAULT_HOTKEY = RULES.defaultHotkey;

/**
 * The shortcut as people read it on their keyboard: accelerator words such as
 * "CommandOrControl" become the key caps of this system (Ctrl and Win, or
 * Cmd and Option on a Mac).
 */
export function hotkeyLabel(hotkey: string | undefined | null, os?: string): string {
  const mac = os === "macos" || os === "mac" || os === "darwin";
  const names: Record<string, string> = mac
    ? { commandorcontrol: "Cmd", cmdorctrl: "Cmd", command: "Cmd", cmd: "Cmd", super: "Cmd", meta: "Cmd", alt: "Option", option: "Option", control: "Ctrl", ctrl: "Ctrl" }
    : { commandorcontrol: "Ctrl", cmdorctrl: "Ctrl", command: "Win", cmd: "Win", super: "Win", meta: "Win", alt: "Alt", control: "Ctrl", ctrl: "Ctrl" };
  return (hotkey || DEFAULT_HOTKEY)
    .split("+")
    .map((part) => names[part.trim().toLowerCase()] ?? part.trim())
    .join("+");
}
