// Reply variables: the brace syntax of messages ({Name}, {date+2},
// {Size: S | M | L} …), the questions a reply asks before it is typed, the
// expansion into the final text, how variables look in previews, and the
// text edits of the editor's variable bar. The phone keyboard follows the
// same rules, so a reply types the same everywhere.
import type { TemplateResult } from "lit-html";
import { flatTemplate, marked, type Flat } from "../text/search_text";

export type Token =
  | { type: "text"; value: string }
  | { type: "date"; offset: number; raw: string }
  | { type: "day"; offset: number; raw: string }
  | { type: "time"; raw: string }
  | { type: "clip"; raw: string }
  | { type: "cursor"; raw: string }
  | { type: "choice"; label: string; options: string[]; raw: string }
  | { type: "fill"; label: string; raw: string };

export interface Question {
  label: string;
  /** Present for a choice: what the user picks from. */
  options?: string[];
}

/** Answers by lower-cased label. */
export type Answers = Record<string, string>;

export const DAY_MS = 86_400_000;
/** Relative dates reach at most a year either way. */
export const MAX_OFFSET = 365;

// A brace group: 1 to 40 characters that are neither braces nor line breaks.
const GROUP = /\{([^{}\n]{1,40})\}/g;
const RELATIVE = /^(date|day)([+-]\d{1,3})?$/;

function tokenOf(raw: string, content: string): Token | null {
  const inner = content.trim();
  const key = inner.toLowerCase().replace(/\s+/g, "");
  const rel = RELATIVE.exec(key);
  if (rel) {
    const n = rel[2] ? Number(rel[2]) : 0;
    const offset = Math.max(-MAX_OFFSET, Math.min(MAX_OFFSET, n)) || 0;
    return { type: rel[1] as "date" | "day", offset, raw };
  }
  if (key === "time" || key === "clip" || key === "cursor") return { type: key, raw };
  if (inner.includes(":") && inner.includes("|")) {
    const colon = inner.indexOf(":");
    const label = inner.slice(0, colon).trim();
    const options = inner
      .slice(colon + 1)
      .split("|")
      .map((o) => o.trim())
      .filter(Boolean);
    return label && options.length >= 2 ? { type: "choice", label, options, raw } : null;
  }
  if (inner) return { type: "fill", label: inner, raw };
  return null;
}

/** A message as tokens, left to right; neighbouring literal texts are one token. */
export function parseVariables(message: string): Token[] {
  const tokens: Token[] = [];
  const pushText = (value: string) => {
    if (!value) return;
    const last = tokens[tokens.length - 1];
    if (last && last.type === "text") last.value += value;
    else tokens.push({ type: "text", value });
  };
  let at = 0;
  GROUP.lastIndex = 0;
  for (let m = GROUP.exec(message); m; m = GROUP.exec(message)) {
    pushText(message.slice(at, m.index));
    const token = tokenOf(m[0], m[1]!);
    if (token) tokens.push(token);
    else pushText(m[0]);
    at = m.index + m[0].length;
  }
  pushText(message.slice(at));
  return tokens;
}

/**
 * What a reply asks before it is typed: each fill-in and choice once, keyed
 * by its lower-cased label, in order of first appearance across the messages.
 * The first occurrence decides the label's case and, for a choice, its options.
 */
export function replyQuestions(messages: readonly string[]): Question[] {
  const seen = new Set<string>();
  const questions: Question[] = [];
  for (const message of messages) {
    for (const t of parseVariables(message)) {
      if (t.type !== "fill" && t.type !== "choice") continue;
      const key = t.label.toLowerCase();
      if (seen.has(key)) continue;
      seen.add(key);
      questions.push(t.type === "choice" ? { label: t.label, options: [...t.options] } : { label: t.label });
    }
  }
  return questions;
}

export interface ExpandOptions {
  /** The newest clip without a picture, if any. */
  clip?: string | null;
  /** Milliseconds; the current time when absent. */
  now?: number;
  /** Locale of dates and times; the user's own when absent. */
  locale?: string;
}

// Making a date formatter costs far more than using one, and previews format
// the same few values for every key drawn, so formatters are kept per locale.
const formatters = new Map<string, Intl.DateTimeFormat>();

function formatter(kind: "date" | "day" | "time", locale?: string): Intl.DateTimeFormat {
  const key = kind + "|" + (locale ?? "");
  let f = formatters.get(key);
  if (!f) {
    const options: Intl.DateTimeFormatOptions =
      kind === "time" ? { hour: "numeric", minute: "2-digit" }
        : kind === "day" ? { weekday: "long" }
          : { day: "numeric", month: "short", year: "numeric" };
    f = new Intl.DateTimeFormat(locale, options);
    formatters.set(key, f);
  }
  return f;
}

/** The value an automatic variable shows at `now`, in the user's locale. */
export function autoValue(
  token: Extract<Token, { type: "date" | "day" | "time" }>,
  now: number = Date.now(),
  locale?: string,
): string {
  if (token.type === "time") return formatter("time", locale).format(new Date(now));
  return formatter(token.type, locale).format(new Date(now + token.offset * DAY_MS));
}

function answerFor(label: string, answers: Answers): string {
  const given = answers[label.toLowerCase()];
  // A blank answer types the label, so the gap is visible rather than silent.
  return given !== undefined && given.trim() !== "" ? given : label;
}

/**
 * The text a message types, and how far its first {cursor} lies from the
 * end (0 without one): the phone moves its caret back by that many units.
 */
export function expandReply(
  message: string,
  answers: Answers,
  options: ExpandOptions = {},
): { text: string; cursor: number } {
  const now = options.now ?? Date.now();
  let text = "";
  let cursorAt = -1;
  for (const t of parseVariables(message)) {
    switch (t.type) {
      case "text":
        text += t.value;
        break;
      case "date":
      case "day":
      case "time":
        text += autoValue(t, now, options.locale);
        break;
      case "clip":
        text += options.clip ?? "";
        break;
      case "cursor":
        if (cursorAt < 0) cursorAt = text.length;
        break;
      case "fill":
      case "choice":
        text += answerFor(t.label, answers);
        break;
    }
  }
  return { text, cursor: cursorAt < 0 ? 0 : text.length - cursorAt };
}

/** What a token reads as in plain previews ("" for the cursor). */
function plainToken(t: Token, now: number, locale?: string): string {
  switch (t.type) {
    case "text":
      return t.value;
    case "date":
    case "day":
    case "time":
      return autoValue(t, now, locale);
    case "clip":
      return "Latest Clip";
    case "cursor":
      return "";
    case "fill":
    case "choice":
      return t.label;
  }
}

/** A message as plain text: fill-ins by their labels, automatic values as of now. */
export function plainPreview(message: string, now: number = Date.now(), locale?: string): string {
  return parseVariables(message)
    .map((t) => plainToken(t, now, locale))
    .join("");
}

/**
 * A message for previews (Library keys, the editor's preview, Quick Pick):
 * text with the search query highlighted (pass it through `normaliseQuery`),
 * automatic values as marked chips, fill-ins and choices as label chips.
 */
export function renderChips(message: string, query = "", now: number = Date.now(), locale?: string): TemplateResult {
  return flatTemplate(chipPieces(message, query, now, locale));
}

/**
 * The same preview as a flat run of text, marks and chips: what `renderChips`
 * draws, and what the Library's keys write in place on every search keystroke.
 */
export function chipPieces(message: string, query = "", now: number = Date.now(), locale?: string): Flat[] {
  const out: Flat[] = [];
  for (const t of parseVariables(message)) {
    switch (t.type) {
      case "text":
        marked(t.value, query, out);
        break;
      case "date":
      case "day":
      case "time":
        out.push({ tag: "span", text: autoValue(t, now, locale), attrs: [["class", "var-chip auto"], ["title", t.raw]] });
        break;
      case "clip":
        out.push({ tag: "span", text: "Latest Clip", attrs: [["class", "var-chip clip"]] });
        break;
      case "cursor":
        out.push({ tag: "span", text: "", attrs: [["class", "var-caret"], ["title", "Cursor"], ["aria-label", "Cursor"]] });
        break;
      case "fill":
        out.push({ tag: "span", text: t.label, attrs: [["class", "var-chip fill"]] });
        break;
      case "choice":
        out.push({ tag: "span", text: t.label, attrs: [["class", "var-chip choice"], ["title", t.options.join(" | ")]] });
        break;
    }
  }
  return out;
}

/** "A", "A and B", "A, B and C". */
export function joinAnd(items: readonly string[]): string {
  if (items.length <= 1) return items[0] ?? "";
  return items.slice(0, -1).join(", ") + " and " + items[items.length - 1];
}

/** The editor's note under its preview when the reply asks something, else "". */
export function questionsHint(questions: readonly Question[]): string {
  if (!questions.length) return "";
  return "The keyboard asks for " + joinAnd(questions.map((q) => q.label)) + " before typing\u00a0it.";
}

// ---- the variable bar of the reply editor

export interface BarButton {
  label: string;
  /** The token inserted, or the asker ("fill", "choice") that makes one. */
  insert: string;
}

export const VARIABLE_BAR: readonly BarButton[] = [
  { label: "Fill-In", insert: "fill" },
  { label: "Choice", insert: "choice" },
  { label: "Date", insert: "{date}" },
  { label: "In 1 Day", insert: "{date+1}" },
  { label: "In 2 Days", insert: "{date+2}" },
  { label: "In 3 Days", insert: "{date+3}" },
  { label: "In a Week", insert: "{date+7}" },
  { label: "Time", insert: "{time}" },
  { label: "Weekday", insert: "{day}" },
  { label: "Latest Clip", insert: "{clip}" },
  { label: "Cursor", insert: "{cursor}" },
];

export const CHOICE_HELP = "Give it a name and at least two options, like Size: S | M | L";

/**
 * Puts a token in place of the selection [start, end). A space goes in front
 * when the text before it does not already end in white space, so words and
 * tokens stay apart; a cursor mark sits exactly where it is put.
 */
export function insertToken(
  value: string,
  start: number,
  end: number,
  token: string,
): { value: string; caret: number } {
  const before = value.slice(0, start);
  const spaced = before !== "" && !/\s$/.test(before) && !token.startsWith("{cursor") ? " " + token : token;
  return { value: before + spaced + value.slice(end), caret: before.length + spaced.length };
}

/** The Fill-In asker's answer as a token, or null when nothing is left once braces go. */
export function fillInToken(answer: string): string | null {
  const name = answer.replace(/[{}]/g, "").trim();
  return name ? "{" + name + "}" : null;
}

/**
 * The Choice asker's answer ("Size: S, M / L") as a token ("{Size: S | M | L}"),
 * or null without a name or with fewer than two options. Options may be
 * separated by "|", "," or "/".
 */
export function choiceToken(answer: string): string | null {
  const text = answer.replace(/[{}]/g, "");
  const colon = text.indexOf(":");
  if (colon < 0) return null;
  const label = text.slice(0, colon).trim();
  const options = text
    .slice(colon + 1)
    .split(/[|,/]/)
    .map((o) => o.trim())
    .filter(Boolean);
  if (!label || options.length < 2) return null;
  return "{" + label + ": " + options.join(" | ") + "}";
}
