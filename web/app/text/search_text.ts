// Search text: the folding that makes "cafe" find "Café" and "CAFE", and the
// mapping of a match in folded text back to the characters the user sees, so
// the highlight covers exactly the shown letters (accents included).
import { html, nothing, type TemplateResult } from "lit-html";

const MARKS = /[\u0300-\u036f]/g;
const ASCII = /^[\x00-\x7f]*$/;

/** A text folded for comparison: decomposed, accents dropped, lower case. White space is kept as it is. */
export function foldText(text: string): string {
  // Plain ASCII has nothing to decompose; skipping that is most of the cost.
  if (ASCII.test(text)) return text.toLowerCase();
  return text.normalize("NFD").replace(MARKS, "").toLowerCase();
}

/** A query folded like the texts it is compared with, trimmed, its runs of white space made single spaces. */
export function normaliseQuery(query: string): string {
  // NUL separates fields in the library's folded search text; a query cannot span them.
  return foldText(query.trim()).replace(/\s+/g, " ").replace(/\u0000/g, "");
}

/**
 * The folded form of a text together with, for every folded position, the
 * index in the original text of the character it came from (one entry more
 * at the end for the text's length). Folding can change lengths (a decomposed
 * letter loses its mark, some capitals lower-case to two units), so positions
 * are tracked character by character.
 */
export function foldWithMap(text: string): { folded: string; map: number[] } {
  let folded = "";
  const map: number[] = [];
  let i = 0;
  for (const ch of text) {
    const code = ch.charCodeAt(0);
    if (code < 128) {
      // ASCII letters only change case; skip the decomposition.
      folded += code >= 65 && code <= 90 ? String.fromCharCode(code + 32) : ch;
      map.push(i);
      i += 1;
      continue;
    }
    const f = foldText(ch);
    folded += f;
    for (let k = 0; k < f.length; k++) map.push(i);
    i += ch.length;
  }
  map.push(text.length);
  return { folded, map };
}

/**
 * Ranges [start, end) of the shown text that match a query already passed
 * through `normaliseQuery`, left to right without overlaps.
 */
export function matchRanges(text: string, query: string): [number, number][] {
  if (!query || !text) return [];
  // Most shown texts do not match at all; a quick look saves the mapping.
  if (!foldText(text).includes(query)) return [];
  const { folded, map } = foldWithMap(text);
  const ranges: [number, number][] = [];
  let from = 0;
  for (;;) {
    const at = folded.indexOf(query, from);
    if (at < 0) break;
    const end = at + query.length;
    const start = map[at]!;
    // Stretch the end to the whole last character (and any marks after it
    // that folded to nothing): the first mapped position past that character.
    const last = map[end - 1]!;
    let k = end;
    while (map[k] === last) k++;
    const stop = map[k]!;
    ranges.push([start, stop]);
    from = end;
  }
  return ranges;
}

/** The shown text with its matches of the (normalised) query wrapped in `mark`. */
export function highlight(text: string, query: string): TemplateResult | string {
  const run = marked(text, query);
  return run.some((p) => typeof p !== "string") ? flatTemplate(run) : text;
}

/**
 * A piece of a flat run of shown text: plain text, or an element holding
 * only text (a search match's `mark`, a variable's chip). Keys are drawn
 * from runs like this and written in place (see `flat_children.ts`).
 */
export type Flat = string | { tag: "mark" | "span"; text: string; attrs?: readonly (readonly [string, string])[] };

/** The shown text as a run of plain text and `mark`ed matches of the (normalised) query, as `highlight` marks them. */
export function marked(text: string, query: string, into: Flat[] = []): Flat[] {
  const ranges = matchRanges(text, query);
  let at = 0;
  for (const [start, end] of ranges) {
    if (start > at) into.push(text.slice(at, start));
    into.push({ tag: "mark", text: text.slice(start, end) });
    at = end;
  }
  if (at < text.length) into.push(text.slice(at));
  return into;
}

/** The value of one of a run element's attributes, or `nothing` (no attribute) when it has none. */
function attr(item: Exclude<Flat, string>, name: string): string | typeof nothing {
  return item.attrs?.find(([n]) => n === name)?.[1] ?? nothing;
}

/**
 * A flat run as template content, for places drawn by templates. Run elements
 * carry at most a class, a title and an accessible label, which is all the
 * chips and marks have.
 */
export function flatTemplate(run: readonly Flat[]): TemplateResult {
  return html`${run.map((p) =>
    typeof p === "string"
      ? p
      : p.tag === "mark"
        ? html`<mark>${p.text}</mark>`
        : html`<span class=${attr(p, "class")} title=${attr(p, "title")} aria-label=${attr(p, "aria-label")}>${p.text}</span>`,
  )}`;
}
