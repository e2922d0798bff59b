// The clip history: its document ("history.json"), the rules that decide
// whether an incoming clip is kept, merged or refused, retention, and search.
// Pure functions only; storage and the screen live elsewhere.

import { RULES } from "../../generated/contract";
import type { MediaObject } from "../storage/media_object";

export type ClipKind = "text" | "image" | "gif";

export interface Clip {
  id: string;
  text: string;
  at: number;
  source: string;
  kind: ClipKind;
  media?: MediaObject;
  pinned?: boolean;
}

export interface HistoryDoc {
  version: 1;
  clips: Clip[];
  keepDays: number;
  updatedAt: number;
}

export const DAY_MS = 86_400_000;
export const MAX_CLIPS = 500;
/** How many of the newest clips an incoming text is compared with. */
export const RECENT_CHECK = 20;
/** Longest text, in code points, that the one-time-code test looks at. */
export const OTP_MAX_LENGTH = RULES.oneTimeCodeMaxCodePoints;
export const DEFAULT_KEEP_DAYS = 30;

export const KEEP_CHOICES: readonly { label: string; days: number }[] = [
  { label: "1 Day", days: 1 },
  { label: "7 Days", days: 7 },
  { label: "30 Days", days: 30 },
  { label: "90 Days", days: 90 },
  { label: "6 Months", days: 182 },
  { label: "1 Year", days: 365 },
];

/** The keep-for period inside a sentence: "a day", "30 days", "six months", "a year". */
export function periodPhrase(days: number): string {
  if (days === 1) return "a day";
  if (days === 182) return "six months";
  if (days === 365) return "a year";
  return `${days} days`;
}

const SOURCE_LABELS: Record<string, string> = {
  keyboard: "Keyboard",
  share: "Share Sheet",
  shortcut: "Shortcut",
  app: "Pasted Here",
  desktop: "Computer",
};

/** Label in the list: empty for a source this build does not know. */
export function sourceLabel(source: string): string {
  return SOURCE_LABELS[source] ?? "";
}

/** Label in the clip sheet, where an unknown source reads "Saved". */
export function sheetSourceLabel(source: string): string {
  return SOURCE_LABELS[source] ?? "Saved";
}

export function newHistory(now: number = Date.now()): HistoryDoc {
  return { version: 1, clips: [], keepDays: DEFAULT_KEEP_DAYS, updatedAt: now };
}

/** The stored history when its clips are a list, else a fresh one (not saved until it changes). */
export function loadHistory(stored: unknown, now: number = Date.now()): HistoryDoc {
  const doc = stored as Partial<HistoryDoc> | null;
  if (!doc || typeof doc !== "object" || !Array.isArray(doc.clips)) return newHistory(now);
  return { ...doc, keepDays: typeof doc.keepDays === "number" ? doc.keepDays : DEFAULT_KEEP_DAYS } as HistoryDoc;
}

// The host's clipboard watcher owns the one-time-code rule and the page runs
// the very same one, so that a clip the host let through is never dropped
// here by a rule of its own: Unicode digits (\p{Nd}), Unicode white space and
// Unicode word boundaries, on texts of at most 400 code points. Both halves
// run the shared table of cases in contract/rules.json.
const WORD = "[\\p{L}\\p{N}_]";
const EDGE = `(?:(?<=${WORD})(?!${WORD})|(?<!${WORD})(?=${WORD}))`;
const SPACE = "[\\p{Z}\\t\\n\\v\\f\\r\\u0085]";
const OTP_PATTERNS = [
  new RegExp(`^${SPACE}*\\p{Nd}{4,8}${SPACE}*$`, "u"),
  new RegExp(`${EDGE}(?:code|otp|passcode|password|verification|pin|one[- ]time)${EDGE}\\P{Nd}{0,40}${EDGE}\\p{Nd}{4,8}${EDGE}`, "iu"),
  new RegExp(`${EDGE}\\p{Nd}{4,8}${EDGE}\\P{Nd}{0,30}${EDGE}(?:is your|code|otp|passcode)${EDGE}`, "iu"),
];

/** The number of code points in a text, stopping early past `limit`. */
function codePointsUpTo(text: string, limit: number): number {
  let count = 0;
  for (const _ of text) if (++count > limit) break;
  return count;
}

/** A one-time code or password message, which automatic capture never keeps. */
export function isOneTimeCode(text: string): boolean {
  return codePointsUpTo(text, OTP_MAX_LENGTH) <= OTP_MAX_LENGTH && OTP_PATTERNS.some((re) => re.test(text));
}

/** Whether a captured text is new enough to keep: not a code, not among the newest clips. */
export function acceptsCapturedText(history: HistoryDoc, text: string): boolean {
  if (isOneTimeCode(text)) return false;
  return !history.clips.slice(0, RECENT_CHECK).some((c) => c.text === text && !c.media);
}

/**
 * Adds a clip. A text equal to an older text clip moves that clip up instead
 * (keeping its id, source and pin), so the history never shows one text twice.
 * Pictures are never merged: two captures of the same picture are two clips.
 */
export function addClip(history: HistoryDoc, clip: Clip): Clip {
  let added = clip;
  if (clip.kind !== "gif" && clip.kind !== "image") {
    const index = history.clips.findIndex((c) => c.text === clip.text && !c.media);
    if (index >= 0) {
      const old = history.clips.splice(index, 1)[0]!;
      added = { ...old, at: Math.max(old.at, clip.at) };
    }
  }
  history.clips.unshift(added);
  history.clips.sort((a, b) => b.at - a.at);
  return added;
}

/** The media file names (picture and thumbnail) a clip owns. */
export function clipMediaFiles(clip: Clip): string[] {
  return clip.media ? [clip.media.file, clip.media.thumb].filter(Boolean) : [];
}

/**
 * Drops clips past the keep-for period and beyond the newest 500; pinned
 * clips always stay. Returns the media files of the dropped clips, which the
 * caller deletes from the media store.
 */
export function pruneHistory(history: HistoryDoc, now: number = Date.now()): string[] {
  const cutoff = now - history.keepDays * DAY_MS;
  const kept: Clip[] = [];
  const dropped: string[] = [];
  for (const clip of history.clips) {
    if (clip.pinned || (clip.at >= cutoff && kept.length < MAX_CLIPS)) kept.push(clip);
    else dropped.push(...clipMediaFiles(clip));
  }
  history.clips = kept;
  return dropped;
}

/** Search form of a text: accents removed, lower case, so "cafe" finds "Café". */
export function searchForm(text: string): string {
  return text.normalize("NFD").replace(/[\u0300-\u036f]/g, "").toLowerCase();
}

// Search forms of clip texts, kept per clip object so a keystroke does not
// decompose every text again.
const clipForms = new WeakMap<Clip, { text: string; form: string }>();

function clipSearchForm(clip: Clip): string {
  const known = clipForms.get(clip);
  if (known && known.text === clip.text) return known.form;
  const form = searchForm(clip.text);
  clipForms.set(clip, { text: clip.text, form });
  return form;
}

/** The clips shown for a query: matching pinned clips first, then the rest, each in history order. */
export function visibleClips(clips: readonly Clip[], query: string): Clip[] {
  const q = searchForm(query.trim());
  const matching = q ? clips.filter((c) => clipSearchForm(c).includes(q)) : clips;
  return [...matching.filter((c) => c.pinned), ...matching.filter((c) => !c.pinned)];
}

/** The picture type that a captured file name tells (a WebP is labelled JPEG). */
export function mimeForName(name: string): string {
  const lower = name.toLowerCase();
  if (lower.endsWith(".gif")) return "image/gif";
  if (lower.endsWith(".png")) return "image/png";
  return "image/jpeg";
}
