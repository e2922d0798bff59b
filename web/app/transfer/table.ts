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
 * it; line breaks inside quotes belong to the cell, and anything after the
 * closing quote is kept as it is. Outside quotes the separator ends a field
 * and CR, LF or CR LF ends a row. Rows whose cells are all blank are dropped.
 * Runs of plain characters are sliced, not copied one by one, so a table of
 * ten thousand rows reads in a blink.
 */
export function parseTable(text: string, separator: Separator = detectSeparator(text)): string[][] {
  const rows: string[][] = [];
  const n = text.length;
  if (!n) return rows;
  const sep = separator.charCodeAt(0);
  let row: string[] = [];
  let i = 0;
  for (;;) {
    let field = "";
    if (text.charCodeAt(i) === 34) {
      i++;
      for (;;) {
        const q = text.indexOf('"', i);
        if (q < 0) {
          field += text.slice(i);
          i = n;
          break;
        }
        field += text.slice(i, q);
        if (text.charCodeAt(q + 1) === 34) {
          field += '"';
          i = q + 2;
        } else {
          i = q + 1;
          break;
        }
      }
    }
    let j = i;
    while (j < n) {
      const c = text.charCodeAt(j);
      if (c === sep || c === 13 || c === 10) break;
      j++;
    }
    field += text.slice(i, j);
    i = j;
    row.push(field);
    if (i >= n) {
      rows.push(row);
      break;
    }
    if (text.charCodeAt(i) === sep) {
      i++;
      if (i >= n) {
        row.push("");
        rows.push(row);
        break;
      }
      continue;
    }
    i += text.charCodeAt(i) === 13 && text.charCodeAt(i + 1) === 10 ? 2 : 1;
    rows.push(row);
    row = [];
    if (i >= n) break;
  }
  return rows.filter((cells) => cells.some((c) => c.trim() !== ""));
}
