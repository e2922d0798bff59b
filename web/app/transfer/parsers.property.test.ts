// Properties of the app's readers of outside text on generated input
// (fast-check): spreadsheet tables, reply variables, and whole import files
// (tables, plain text, backups). What is written reads back the same; any
// text is read without throwing.
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { emptyLibrary, type LibraryDoc } from "../library/library_doc";
import { csvRow, parseTable } from "./table";
import { buildBackup, importText, type ImportContext } from "./transfer";
import { expandReply, parseVariables } from "../library/variables";

const cell = fc.string({ unit: fc.constantFrom("a", "b", " ", ",", ";", "\t", '"', "\r", "\n", "é", "😀", "x") , maxLength: 12 });
const row = fc.array(cell, { minLength: 1, maxLength: 5 }).filter((cells) => cells.some((c) => c.trim() !== ""));

describe("spreadsheet tables", () => {
  it("rows written as CSV read back cell for cell", () => {
    fc.assert(
      fc.property(fc.array(row, { maxLength: 8 }), (rows) => {
        const text = rows.map(csvRow).join("");
        expect(parseTable(text, ",")).toEqual(rows);
      }),
    );
  });

  it("tab-separated rows of plain cells read back, the separator found by itself", () => {
    const plain = fc.stringMatching(/^[a-z][a-z ,;]{0,8}$/);
    fc.assert(
      fc.property(fc.array(fc.array(plain, { minLength: 3, maxLength: 4 }), { minLength: 1, maxLength: 6 }), (rows) => {
        const text = rows.map((r) => r.join("\t")).join("\n");
        const tabs = rows[0]!.length - 1;
        const others = Math.max(rows[0]!.join("").split(",").length, rows[0]!.join("").split(";").length) - 1;
        fc.pre(tabs > others);
        expect(parseTable(text)).toEqual(rows);
      }),
    );
  });

  it("any text reads without throwing into rows that each hold a non-blank cell", () => {
    fc.assert(
      fc.property(fc.string({ maxLength: 200 }), (text) => {
        for (const cells of parseTable(text)) expect(cells.some((c) => c.trim() !== "")).toBe(true);
      }),
    );
  });
});

describe("reply variables", () => {
  const message = fc.string({ unit: fc.constantFrom("{", "}", ":", "|", " ", "a", "Size", "date", "+", "1", "time", "clip", "\n"), maxLength: 40 });

  it("the tokens of any message spell the message again, with no two texts side by side", () => {
    fc.assert(
      fc.property(message, (m) => {
        const tokens = parseVariables(m);
        expect(tokens.map((t) => (t.type === "text" ? t.value : t.raw)).join("")).toBe(m);
        for (let i = 0; i + 1 < tokens.length; i++) expect(tokens[i]!.type === "text" && tokens[i + 1]!.type === "text").toBe(false);
      }),
    );
  });

  it("expanding any message with no answers gives a text and a cursor inside it", () => {
    fc.assert(
      fc.property(message, (m) => {
        const { text, cursor } = expandReply(m, {}, { now: 0 });
        expect(typeof text).toBe("string");
        expect(cursor >= -1 && cursor <= text.length).toBe(true);
      }),
    );
  });
});

function context(): ImportContext {
  let n = 0;
  return { now: 5, newId: () => "n" + ++n, storePicture: () => Promise.reject(new Error("no pictures here")) };
}

function checkLibrary(lib: LibraryDoc): void {
  const folders = new Set(lib.folders.map((f) => f.id));
  for (const r of lib.replies) {
    expect(typeof r.id).toBe("string");
    expect(typeof r.title).toBe("string");
    expect(typeof r.text).toBe("string");
    if (r.folderId !== undefined && r.folderId !== null) expect(folders.has(r.folderId)).toBe(true);
  }
}

describe("import files", () => {
  const names = fc.constantFrom("replies.csv", "replies.tsv", "notes.txt", "lirra-backup.json");
  const jsonish = fc.oneof(
    fc.string({ maxLength: 300 }),
    fc.jsonValue().map((v) => JSON.stringify(v)),
    fc.record({ app: fc.constant("lirra"), version: fc.integer(), folders: fc.jsonValue(), replies: fc.jsonValue() }).map((v) => JSON.stringify(v)),
  );

  it("any file is read without throwing, into a library whose replies are whole and in known folders", async () => {
    await fc.assert(
      fc.asyncProperty(names, jsonish, async (name, text) => {
        const outcome = await importText(emptyLibrary(1), name, text, context());
        expect(typeof outcome.message).toBe("string");
        if (outcome.lib) checkLibrary(outcome.lib);
      }),
    );
  });

  it("a backup of any library imports into an empty one with every reply's title and text", async () => {
    const reply = fc.record({ title: fc.string({ minLength: 1, maxLength: 20 }), text: fc.string({ minLength: 1, maxLength: 60 }) });
    await fc.assert(
      fc.asyncProperty(fc.uniqueArray(reply, { maxLength: 6, selector: (r) => r.title.trim().toLowerCase() + "\u0000" + r.text.trim() }), async (replies) => {
        const lib: LibraryDoc = {
          ...emptyLibrary(1),
          folders: [{ id: "f1", name: "Orders", color: "sky" } as never],
          replies: replies.map((r, i) => ({ id: "r" + i, folderId: "f1", kind: "text", createdAt: 1, updatedAt: 1, ...r }) as never),
        };
        const { parts } = await buildBackup(lib, async () => undefined, 10);
        const outcome = await importText(emptyLibrary(1), "lirra-backup.json", parts.join(""), context());
        const got = (outcome.lib?.replies ?? []).map((r) => [r.title, r.text]);
        expect(got).toEqual(lib.replies.map((r) => [r.title, r.text]));
      }),
      { numRuns: 60 },
    );
  });
});
