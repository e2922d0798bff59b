// The replies CSV as a spreadsheet program reads it: LibreOffice opens the
// exported file and saves it again as CSV. Its saved cells must be the cells
// we wrote, and its saved file must import back as the same replies.
// One LibreOffice start takes a while, so both checks share one conversion.
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { emptyLibrary, type LibraryDoc, type Reply } from "../library/library_doc";
import { parseTable } from "./table";
import { importText, repliesCsv, type ImportContext } from "./transfer";

const SOFFICE = process.env.LIRRA_LIBREOFFICE ?? "/usr/bin/libreoffice";

function reply(id: string, title: string, text: string, extra: Partial<Reply> = {}): Reply {
  return { id, folderId: "f1", title, text, kind: "text", createdAt: 1, updatedAt: 1, ...extra };
}

const lib: LibraryDoc = {
  version: 2,
  updatedAt: 1,
  folders: [{ id: "f1", name: "Café Orders", color: "kopi" }],
  replies: [
    reply("r1", "Greeting", "Hello, world", { shortcut: ";hi", pinned: true }),
    reply("r2", " Leading space", 'She said "yes"\nand left'),
    reply("r3", "Steps", "First, open the app.", { more: ["Then tap Settings.", "Finally, tap Save;\nthat’s all."] }),
    reply("r4", "Accents", "Grüße — ça va? 👋"),
  ],
};

const ctx = (): ImportContext => {
  let n = 0;
  return { now: 5, newId: () => "n" + ++n, storePicture: () => Promise.reject(new Error("no pictures here")) };
};

describe.skipIf(!existsSync(SOFFICE))("LibreOffice", () => {
  let dir = "";
  let saved = "";

  beforeAll(() => {
    dir = mkdtempSync(join(tmpdir(), "lirra-lo-"));
    writeFileSync(join(dir, "replies.csv"), repliesCsv(lib).text);
    execFileSync(SOFFICE, [
      "--headless", "--norestore", "--nolockcheck",
      `-env:UserInstallation=file://${join(dir, "profile")}`,
      "--infilter=CSV:44,34,76,1",
      "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1",
      "--outdir", join(dir, "out"),
      join(dir, "replies.csv"),
    ], { env: { ...process.env, HOME: dir, SAL_USE_VCLPLUGIN: "svp" }, stdio: "ignore", timeout: 170_000 });
    saved = readFileSync(join(dir, "out", "replies.csv"), "utf8");
  }, 180_000);

  afterAll(() => {
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  test("reads the cells that the export wrote", () => {
    expect(parseTable(saved.replace(/^\uFEFF/, ""))).toEqual([
      ["Title", "Message", "Folder", "Shortcut", "Next Messages", "Pinned"],
      ["Greeting", "Hello, world", "Café Orders", ";hi", "", "Yes"],
      [" Leading space", 'She said "yes"\nand left', "Café Orders", "", "", ""],
      ["Steps", "First, open the app.", "Café Orders", "", "Then tap Settings.\n---\nFinally, tap Save;\nthat’s all.", ""],
      ["Accents", "Grüße — ça va? 👋", "Café Orders", "", "", ""],
    ]);
  });

  test("its saved file imports as the same replies, and adds nothing to the library it came from", async () => {
    expect((await importText(lib, "replies.csv", saved, ctx())).message).toBe("Nothing new: 4 duplicates skipped");
    const out = await importText(emptyLibrary(0), "replies.csv", saved, ctx());
    expect(out.message).toBe("Imported 4 items");
    const strip = ({ title, text, more, shortcut, pinned }: Reply) => ({ title: title.trim(), text, more, shortcut, pinned });
    expect(out.lib!.replies.map(strip)).toEqual(lib.replies.map(strip));
    expect(out.lib!.folders.map((f) => f.name)).toEqual(["Café Orders"]);
  });
});
