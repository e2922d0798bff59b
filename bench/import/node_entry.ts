// The CSV import rules on their own (run in Node; the page bench reuses the table maker).
import { newId } from "../../web/app/text/ids";
import { emptyLibrary } from "../../web/app/library/library_doc";
import { csvRow } from "../../web/app/transfer/table";
import { importText } from "../../web/app/transfer/transfer";

export function bigCsv(rows: number): string {
  let text = "\uFEFF" + csvRow(["Title", "Message", "Folder", "Shortcut", "Next Messages", "Pinned"]);
  for (let n = 1; n <= rows; n++) {
    text += csvRow([
      `Reply ${n}`,
      `Hello {Name}, this is reply number ${n}, with a comma, "quotes" and\na second line.`,
      `Folder ${n % 20}`,
      n % 10 === 0 ? `;r${n}` : "",
      n % 7 === 0 ? "Follow-up one\n---\nFollow-up two" : "",
      n % 50 === 0 ? "Yes" : "",
    ]);
  }
  return text;
}

export async function importCsvBench(rows: number): Promise<{ ms: number; bytes: number; message: string }> {
  const text = bigCsv(rows);
  const started = performance.now();
  const out = await importText(emptyLibrary(0), "big.csv", text, {
    now: Date.now(),
    newId: () => newId(),
    storePicture: () => Promise.reject(new Error("no pictures in a CSV")),
  });
  return { ms: performance.now() - started, bytes: new TextEncoder().encode(text).length, message: out.message };
}
