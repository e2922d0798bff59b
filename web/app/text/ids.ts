// Identifiers and derived titles shared by replies, folders and clips.

/**
 * A new id: eight characters of a random base-36 number, then the last four
 * base-36 digits of the clock. Ids only need to be unique within one user's
 * data, so this short form keeps synced records and file names compact.
 */
export function newId(now: number = Date.now()): string {
  const random = Math.random().toString(36).slice(2, 10).padEnd(8, "0");
  return random + now.toString(36).slice(-4);
}

const TITLE_MAX = 28;
const TITLE_MIN_CUT = 12;

/**
 * A short title for a text: its first line without fill-in placeholders,
 * cut at a word boundary so that keys in the keyboard stay readable.
 */
export function titleFromText(text: string): string {
  const firstLine = text.trim().split(/\r?\n|\r/)[0] ?? "";
  const plain = firstLine.replace(/\{[^}]*\}/g, "").replace(/\s+/g, " ").trim();
  if (plain.length <= TITLE_MAX) return plain || "Untitled";
  let cut = plain.slice(0, TITLE_MAX);
  const space = cut.lastIndexOf(" ");
  if (space > TITLE_MIN_CUT) cut = cut.slice(0, space);
  return cut.trim();
}
