// Taking the library out and bringing replies in: the backup file, the
// replies spreadsheet, reading a backup, a table or plain text back, and the
// sentences that tell the user what happened. No DOM here: reading media
// and storing pictures come in as functions, so the rules run in tests as
// they run in the page.
import { countPhrase } from "../text/format";
import type { MediaObject } from "../storage/media_object";
import { newFolder } from "../library/library";
import { FOLDER_COLORS, folderNamed, type Folder, type LibraryDoc, type Reply } from "../library/library_doc";
import { csvRow, detectSeparator, firstLine, parseTable } from "./table";
import { titleFromText } from "../text/ids";

export const IMPORTED_FOLDER = "Imported";
const COLOR_IDS = new Set(FOLDER_COLORS.map((c) => c.id));

// ---- file names and the two exports

/** The local date as year-month-day, as both export names carry it. */
export function localDate(at: Date): string {
  const two = (n: number) => String(n).padStart(2, "0");
  return `${at.getFullYear()}-${two(at.getMonth() + 1)}-${two(at.getDate())}`;
}

export function backupFileName(at: Date): string {
  return `lirra-backup-${localDate(at)}.json`;
}

export function csvFileName(at: Date): string {
  return `lirra-replies-${localDate(at)}.csv`;
}

export interface BackupDoc {
  app: "Lirra";
  kind: "backup";
  version: 1;
  exportedAt: number;
  library: LibraryDoc;
  /** Media file name → the file's bytes in standard base64. */
  media: Record<string, string>;
}

/** Reads one media file as standard base64; undefined or a rejection means it could not be read. */
export type ReadBase64 = (name: string) => Promise<string | undefined>;

/**
 * The backup file (one JSON object, no indentation) with every distinct
 * picture of the replies, and how many files could not be read and were
 * left out. The text comes in parts, byte for byte the JSON of a `BackupDoc`,
 * so that a library with hundreds of pictures is never copied into one huge
 * string before it becomes a file.
 */
export async function buildBackup(lib: LibraryDoc, readBase64: ReadBase64, now: number): Promise<{ parts: string[]; unread: number }> {
  const entries: string[] = [];
  const tried = new Set<string>();
  let unread = 0;
  for (const reply of lib.replies) {
    const file = reply.media?.file;
    if (!file || tried.has(file)) continue;
    tried.add(file);
    let data: string | undefined;
    try {
      data = await readBase64(file);
    } catch (err) {
      console.warn("[lirra] backup could not read", file, err);
    }
    if (typeof data === "string") entries.push((entries.length ? "," : "") + JSON.stringify(file) + ":", JSON.stringify(data));
    else unread++;
  }
  const head: Omit<BackupDoc, "library" | "media"> = { app: "Lirra", kind: "backup", version: 1, exportedAt: now };
  const parts = [JSON.stringify(head).slice(0, -1) + ',"library":' + JSON.stringify(lib) + ',"media":{', ...entries, "}}"];
  return { parts, unread };
}

export function backupMessage(lib: LibraryDoc, unread: number): string {
  let message = "Backed up " + countPhrase(lib.replies.length, "item", "items") + " in " + countPhrase(lib.folders.length, "folder", "folders");
  if (unread) message += "; " + countPhrase(unread, "file", "files") + " couldn’t be read";
  return message;
}

const CSV_HEADER = ["Title", "Message", "Folder", "Shortcut", "Next Messages", "Pinned"];
const NEXT_JOIN = "\n---\n";

function isPictureReply(reply: Pick<Reply, "kind">): boolean {
  return reply.kind === "gif" || reply.kind === "image";
}

/**
 * The replies spreadsheet: UTF-8 with a byte-order mark (so Excel reads the
 * accents right), one row per text reply in library order.
 */
export function repliesCsv(lib: LibraryDoc): { text: string; rows: number; hasPictures: boolean } {
  const names = new Map(lib.folders.map((f) => [f.id, f.name]));
  let text = "\uFEFF" + csvRow(CSV_HEADER);
  let rows = 0;
  for (const r of lib.replies) {
    if (r.kind && r.kind !== "text") continue;
    text += csvRow([
      str(r.title),
      str(r.text),
      names.get(r.folderId) ?? "",
      str(r.shortcut),
      Array.isArray(r.more) ? r.more.map(str).join(NEXT_JOIN) : "",
      r.pinned ? "Yes" : "",
    ]);
    rows++;
  }
  return { text, rows, hasPictures: lib.replies.some(isPictureReply) };
}

export function csvMessage(rows: number, hasPictures: boolean): string {
  return "Exported " + countPhrase(rows, "reply", "replies") + (hasPictures ? " (GIFs and pictures go in a backup, not a spreadsheet)" : "");
}

function str(value: unknown): string {
  return typeof value === "string" ? value : value == null ? "" : String(value);
}

// ---- import

/** Two replies with the same key are the same reply for every import. */
export function duplicateKey(title: unknown, text: unknown): string {
  return str(title).trim().toLowerCase() + "\u0000" + str(text).trim();
}

export type ImportKind = "backup" | "table" | "text";

/** What a picked file holds, by its name and its first characters. */
export function importKind(name: string, text: string): ImportKind {
  const lower = name.toLowerCase();
  if (lower.endsWith(".json") || text.trimStart().startsWith("{")) return "backup";
  const line = firstLine(text);
  if (lower.endsWith(".csv") || lower.endsWith(".tsv") || line.includes("\t") || /^"?[\p{L}\p{Nd}_ ]+"?,/u.test(line)) {
    return "table";
  }
  return "text";
}

export interface ImportCounts {
  imported: number;
  duplicates: number;
  /** Pictures a backup's replies refer to that the file does not hold (or that could not be stored). */
  missing: number;
}

export function importMessage({ imported, duplicates, missing }: ImportCounts): string {
  if (!imported && !missing) {
    return duplicates ? "Nothing new: " + countPhrase(duplicates, "duplicate", "duplicates") + " skipped" : "Nothing to import in that file";
  }
  let message = "Imported " + countPhrase(imported, "item", "items");
  if (duplicates) message += ", skipped " + countPhrase(duplicates, "duplicate", "duplicates");
  if (missing) message += ", " + countPhrase(missing, "picture", "pictures") + " missing from the file";
  return message;
}

export interface ImportContext {
  /** The one time stamp of this import. */
  now: number;
  newId: () => string;
  /** Stores a backup's picture bytes as a new picture (new id, new thumbnail). */
  storePicture: (fileName: string, base64: string) => Promise<MediaObject>;
}

/**
 * The outcome of reading a file: the library to save (null when the import
 * stopped before its last step, so nothing is saved) and the message.
 */
export interface ImportOutcome {
  lib: LibraryDoc | null;
  message: string;
  counts?: ImportCounts;
}

const NOT_A_BACKUP = "That file isn’t a Lirra backup";
const NO_MESSAGE_COLUMN = "Couldn’t find a Message column in that file";
const NOTHING_TO_IMPORT = "Nothing to import in that file";

/** Reads a picked file's text (any leading byte-order mark is dropped here). */
export async function importText(lib: LibraryDoc, name: string, text: string, ctx: ImportContext): Promise<ImportOutcome> {
  const body = text.replace(/^\uFEFF/, "");
  switch (importKind(name, body)) {
    case "backup":
      return importBackup(lib, body, ctx);
    case "table":
      return importTable(lib, body, ctx);
    default:
      return importPlain(lib, body, ctx);
  }
}

/** A working copy: imports change only this, and the caller saves it at the very end. */
function workingCopy(lib: LibraryDoc): LibraryDoc {
  return { ...lib, folders: [...lib.folders], replies: [...lib.replies] };
}

/** What the library already holds (and what this import has added so far). */
class Known {
  readonly ids = new Set<string>();
  readonly keys = new Set<string>();
  readonly shortcuts = new Set<string>();

  constructor(replies: readonly Reply[]) {
    for (const r of replies) this.add(r);
  }

  add(r: Pick<Reply, "id" | "title" | "text" | "shortcut">): void {
    this.ids.add(r.id);
    this.keys.add(duplicateKey(r.title, r.text));
    if (typeof r.shortcut === "string" && r.shortcut) this.shortcuts.add(r.shortcut.toLowerCase());
  }

  /** The shortcut when nobody uses it yet (it is then reserved), else undefined. */
  claimShortcut(shortcut: unknown): string | undefined {
    if (typeof shortcut !== "string" || !shortcut) return undefined;
    const lower = shortcut.toLowerCase();
    if (this.shortcuts.has(lower)) return undefined;
    this.shortcuts.add(lower);
    return shortcut;
  }
}

function findFolderIgnoringCase(lib: LibraryDoc, name: string): Folder | undefined {
  const lower = name.toLowerCase();
  return lib.folders.find((f) => str(f.name).toLowerCase() === lower);
}

async function importBackup(lib: LibraryDoc, text: string, ctx: ImportContext): Promise<ImportOutcome> {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return { lib: null, message: NOT_A_BACKUP };
  }
  if (!parsed || typeof parsed !== "object") return { lib: null, message: NOT_A_BACKUP };
  const outer = parsed as Record<string, unknown>;
  const source = (outer.library !== undefined && outer.library !== null ? outer.library : outer) as Partial<LibraryDoc> | null;
  if (!source || typeof source !== "object" || !Array.isArray(source.replies) || !Array.isArray(source.folders)) {
    return { lib: null, message: NOT_A_BACKUP };
  }
  const media = outer.media && typeof outer.media === "object" ? (outer.media as Record<string, unknown>) : {};

  const work = workingCopy(lib);
  const folderMap = new Map<string, string>();
  for (const f of source.folders as unknown[]) {
    if (!f || typeof f !== "object") continue;
    const folder = f as Partial<Folder>;
    const id = str(folder.id);
    const local = work.folders.find((l) => l.id === id) ?? findFolderIgnoringCase(work, str(folder.name));
    if (local) {
      folderMap.set(id, local.id);
    } else {
      const added: Folder = { id, name: str(folder.name) };
      // The colour names a style of the app; anything else from a file is
      // dropped (the folder then shows sand) rather than put into a style.
      if (typeof folder.color === "string" && COLOR_IDS.has(folder.color)) added.color = folder.color;
      work.folders.push(added);
      folderMap.set(id, id);
    }
  }

  const known = new Known(work.replies);
  const added: Reply[] = [];
  const counts: ImportCounts = { imported: 0, duplicates: 0, missing: 0 };
  for (const item of source.replies as unknown[]) {
    if (!item || typeof item !== "object" || typeof (item as Reply).text !== "string") {
      counts.duplicates++;
      continue;
    }
    const r = item as Reply;
    // Pictures carry no text, and most keep their default title, so the text
    // key would merge every "Picture" into one; they are told apart by id.
    const picture = !!r.media || isPictureReply(r);
    if (known.ids.has(r.id) || (!picture && known.keys.has(duplicateKey(r.title, r.text)))) {
      counts.duplicates++;
      continue;
    }
    const reply: Reply = { ...r };
    // A reply the rest of the app can work with: a hand-edited or foreign
    // file may lack an id, a title, a kind or its times.
    if (typeof r.id !== "string" || !r.id) reply.id = ctx.newId();
    reply.title = str(r.title);
    if (typeof r.kind !== "string") reply.kind = "text";
    if (typeof r.createdAt !== "number") reply.createdAt = ctx.now;
    if (typeof r.updatedAt !== "number") reply.updatedAt = ctx.now;
    if (r.media) {
      const file = typeof r.media === "object" ? r.media.file : undefined;
      const data = typeof file === "string" ? media[file] : undefined;
      if (typeof data !== "string") {
        counts.missing++;
        continue;
      }
      try {
        reply.media = await ctx.storePicture(file!, data);
      } catch (err) {
        console.warn("[lirra] backup picture could not be stored", file, err);
        counts.missing++;
        continue;
      }
    }
    const mapped = folderMap.get(str(r.folderId));
    reply.folderId = mapped ?? folderNamed(work, IMPORTED_FOLDER).id;
    const shortcut = known.claimShortcut(r.shortcut);
    if (shortcut === undefined) delete reply.shortcut;
    known.add(reply);
    added.push(reply);
    counts.imported++;
  }
  work.replies.push(...added);
  return { lib: work, message: importMessage(counts), counts };
}

const HEADER_WORDS = new Set(["title", "message", "text", "reply", "folder", "shortcut", "content", "body", "name"]);
const COLUMN_NAMES = {
  title: ["title", "name", "label"],
  text: ["message", "text", "reply", "content", "body", "phrase"],
  folder: ["folder", "category", "group", "tag"],
  shortcut: ["shortcut", "abbreviation", "trigger", "keyword"],
  more: ["next messages", "more"],
  pinned: ["pinned", "pin"],
} as const;
type Column = keyof typeof COLUMN_NAMES;

/** Which column holds each field, from a header row or, without one, from the first row's width. */
export function tableColumns(rows: string[][]): { header: boolean; columns: Partial<Record<Column, number>> } | { stop: string } {
  const first = (rows[0] ?? []).map((c) => c.trim().toLowerCase());
  if (first.some((c) => HEADER_WORDS.has(c))) {
    const columns: Partial<Record<Column, number>> = {};
    for (const field of Object.keys(COLUMN_NAMES) as Column[]) {
      const names = COLUMN_NAMES[field] as readonly string[];
      const index = first.findIndex((c) => names.includes(c));
      if (index >= 0) columns[field] = index;
    }
    if (columns.text === undefined) {
      if (columns.title !== undefined) return { stop: NO_MESSAGE_COLUMN };
      columns.text = 0;
    }
    return { header: true, columns };
  }
  return { header: false, columns: first.length >= 2 ? { title: 0, text: 1 } : { text: 0 } };
}

const PINNED = /^(yes|y|true|1|pinned)$/i;
const lf = (s: string) => s.replace(/\r\n/g, "\n");

function importTable(lib: LibraryDoc, text: string, ctx: ImportContext): ImportOutcome {
  const rows = parseTable(text, detectSeparator(text));
  if (!rows.length) return { lib: null, message: NOTHING_TO_IMPORT };
  const layout = tableColumns(rows);
  if ("stop" in layout) return { lib: null, message: layout.stop };
  const { columns } = layout;
  const cell = (row: string[], column: Column): string | undefined => {
    const index = columns[column];
    return index === undefined ? undefined : row[index];
  };

  const work = workingCopy(lib);
  // Folder names looked up ignoring case, the first folder of a name winning;
  // kept in a map because large tables name the same few folders again and again.
  const byName = new Map<string, Folder>();
  for (const f of [...work.folders].reverse()) byName.set(str(f.name).toLowerCase(), f);
  const folderFor = (name: string): Folder => {
    const key = name.toLowerCase();
    let folder = byName.get(key);
    if (!folder) {
      folder = newFolder(work, name, ctx.newId);
      byName.set(key, folder);
    }
    return folder;
  };
  let imported: Folder | undefined;
  const known = new Known(work.replies);
  const counts: ImportCounts = { imported: 0, duplicates: 0, missing: 0 };
  const added: Reply[] = [];
  for (const row of layout.header ? rows.slice(1) : rows) {
    const body = lf(cell(row, "text") ?? "").trim();
    if (!body) continue;
    const title = (cell(row, "title") ?? "").trim() || titleFromText(body);
    if (known.keys.has(duplicateKey(title, body))) {
      counts.duplicates++;
      continue;
    }
    const folderName = (cell(row, "folder") ?? "").trim();
    if (!folderName && !imported) {
      imported = folderNamed(work, IMPORTED_FOLDER);
      if (!byName.has(IMPORTED_FOLDER.toLowerCase())) byName.set(IMPORTED_FOLDER.toLowerCase(), imported);
    }
    const folder = folderName ? folderFor(folderName) : imported!;
    const reply: Reply = { id: ctx.newId(), folderId: folder.id, title, text: body, kind: "text", createdAt: ctx.now, updatedAt: ctx.now };
    const more = lf(cell(row, "more") ?? "").split(NEXT_JOIN).map((m) => m.trim()).filter(Boolean);
    if (more.length) reply.more = more;
    const shortcut = known.claimShortcut((cell(row, "shortcut") ?? "").replace(/\s+/g, ""));
    if (shortcut) reply.shortcut = shortcut;
    if (PINNED.test((cell(row, "pinned") ?? "").trim())) reply.pinned = true;
    known.add(reply);
    added.push(orderFields(reply));
    counts.imported++;
  }
  work.replies.push(...added);
  return { lib: work, message: importMessage(counts), counts };
}

/** Fields in the order new replies are written everywhere else (stable, readable documents). */
function orderFields(r: Reply): Reply {
  const out: Record<string, unknown> = { id: r.id, folderId: r.folderId, title: r.title, text: r.text, kind: r.kind };
  if (r.more) out.more = r.more;
  if (r.shortcut) out.shortcut = r.shortcut;
  if (r.pinned) out.pinned = true;
  out.updatedAt = r.updatedAt;
  out.createdAt = r.createdAt;
  return out as unknown as Reply;
}

function importPlain(lib: LibraryDoc, text: string, ctx: ImportContext): ImportOutcome {
  const blocks = lf(text).split(/\n[ \t]*\n/).map((b) => b.trim()).filter(Boolean);
  const work = workingCopy(lib);
  const known = new Known(work.replies);
  const counts: ImportCounts = { imported: 0, duplicates: 0, missing: 0 };
  const added: Reply[] = [];
  for (const block of blocks) {
    const title = titleFromText(block);
    if (known.keys.has(duplicateKey(title, block))) {
      counts.duplicates++;
      continue;
    }
    const folder = folderNamed(work, IMPORTED_FOLDER);
    const reply: Reply = { id: ctx.newId(), folderId: folder.id, title, text: block, kind: "text", updatedAt: ctx.now, createdAt: ctx.now };
    known.add(reply);
    added.push(reply);
    counts.imported++;
  }
  work.replies.push(...added);
  return { lib: work, message: importMessage(counts), counts };
}
