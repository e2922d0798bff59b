// Spreadsheet text: writing CSV rows the way Excel, LibreOffice and Google
// Sheets read them back, and reading CSV or TSV tables that people export
// from those programs (or type by hand).

/** A field needs quotes when a reader would otherwise split it or lose its edges. */
function needsQuotes(field: string): boolean {
  return /[",\r\n]/.test(field) || /^\s|\s$/.test(field);
}

/** One CSV field: bare, or in double quotes with inner quotes doubled. */
export function csvField(field: string): string {
  return needsQuotes(field) ? '"' + field.replace(/"/g, '""') + '"' : field;
}

/** One CSV row, ending in CR LF like every row of the file (the last included). */
export function csvRow(fields: readonly string[]): string {
  return fields.map(csvField).join(",") + "\r\n";
}

export type Separator = "," | ";" | "\t";
const SEPARATORS: readonly Separator[] = [",", ";", "\t"];

/** The first line of a text, without its line break. */
export function firstLine(text: string): string {
  const end = text.search(/\r|\n/);
  return end < 0 ? text : text.slice(0, end);
}

/**
 * The separator a table uses: whichever of comma, semicolon and tab occurs
 * most often in its first line. Ties keep the earlier one in that order, so a
 * line with none at all reads as comma-separated.
 */
export function detectSeparator(text: string): Separator {
  const line = firstLine(text);
  let best: Separator = ",";
  let bestCount = 0;
  for (const sep of SEPARATORS) {
    const count = line.split(sep).length - 1;
    if (count > bestCount) {
      best = sep;
      bestCount = count;
    }
  }
  return best;
}

/**
 * Reads a table into rows of cells. A double quote at the very start of a
 * field opens a quoted field, where "" is one quote and a single quote closes
 * it; line breaks inside quotes belong to the cell. Outside quotes the
 * separator ends a field and CR, LF or CR LF ends a row. Rows whose cells
 * are all blank are dropped.
 */
export function parseTable(text: string, separator: Separator = detectSeparator(text)): string[][] {
  const rows: string[][] = [];
  let row: string[] = [];
  let field = "";
  let quoted = false;
  // Something was read since the last row ended, so the end of the text closes a row.
  let pending = false;
  // Whether anything of the current field was read (a quote opens quotes only at its very start).
  let started = false;
  const endRow = () => {
    row.push(field);
    rows.push(row);
    row = [];
    field = "";
    pending = false;
  };
  for (let i = 0; i < text.length; i++) {
    const ch = text[i]!;
    if (quoted) {
      if (ch === '"') {
        if (text[i + 1] === '"') {
          field += '"';
          i++;
        } else {
          quoted = false;
        }
      } else {
        field += ch;
      }
      continue;
    }
    if (ch === '"' && !started) {
      quoted = true;
      started = true;
      pending = true;
    } else if (ch === separator) {
      row.push(field);
      field = "";
      started = false;
      pending = true;
    } else if (ch === "\r" || ch === "\n") {
      if (ch === "\r" && text[i + 1] === "\n") i++;
      endRow();
      started = false;
    } else {
      field += ch;
      started = true;
      pending = true;
    }
  }
  if (pending) endRow();
  return rows.filter((cells) => cells.some((c) => c.trim() !== ""));
}
