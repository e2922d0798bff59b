// The reply library's rules, free of markup and storage: scopes, sort modes,
// search, listing, preview cutting, copies and their names, folders, example
// sets, reordering by slots, shortcuts, and what a deletion leaves behind.
// The Library tab, the editors and Quick Pick build on these.
import { EXAMPLE_SETS } from "./examples";
import type { HistoryDoc } from "../clips/history";
import { newId } from "../text/ids";
import { FOLDER_COLORS, folderNamed, type Folder, type LibraryDoc, type Reply } from "./library_doc";
import { foldText, normaliseQuery } from "../text/search_text";
import { replyIndex, type IndexEntry, type ScopeCounts } from "./library_index";

export { folderNamed };
export { normaliseQuery };

// ---- sort modes and scopes

export type SortMode = "manual" | "used" | "edited" | "az";

export const SORT_MODES: readonly { id: SortMode; label: string; note: string }[] = [
  { id: "manual", label: "Manual", note: "The order you arrange, pinned first in\u00a0All." },
  { id: "used", label: "Most Used", note: "What you type most from the keyboard comes\u00a0first." },
  { id: "edited", label: "Recently Edited", note: "Newest changes first." },
  { id: "az", label: "A to Z", note: "By title." },
];

export function isSortMode(value: unknown): value is SortMode {
  return SORT_MODES.some((m) => m.id === value);
}

/** "all", "pinned", "media" or a folder id. */
export type Scope = string;

export const isPicture = (r: Reply): boolean => r.kind === "gif" || r.kind === "image";

/** The scope itself while it still applies, else "all". */
export function validScope(lib: LibraryDoc, scope: string | null | undefined): Scope {
  if (scope === "pinned") return lib.replies.some((r) => r.pinned) ? scope : "all";
  if (scope === "media") return lib.replies.some(isPicture) ? scope : "all";
  if (scope && scope !== "all" && lib.folders.some((f) => f.id === scope)) return scope;
  return "all";
}

/** How the "No Matches" text names a scope. */
export function scopeName(lib: LibraryDoc, scope: Scope): string {
  if (scope === "all") return "your Library";
  if (scope === "pinned") return "Pinned";
  if (scope === "media") return "GIFs and Pictures";
  return lib.folders.find((f) => f.id === scope)?.name ?? "your Library";
}

export function inScope(reply: Reply, scope: Scope): boolean {
  if (scope === "all") return true;
  if (scope === "pinned") return !!reply.pinned;
  if (scope === "media") return isPicture(reply);
  return reply.folderId === scope;
}

/** The colour id that edges a reply's key: its folder's, "sand" for none. */
export function folderColor(lib: LibraryDoc, folderId: string | undefined): string {
  return lib.folders.find((f) => f.id === folderId)?.color || "sand";
}

// ---- search

/**
 * Folds the search texts of replies ahead of the first search, a slice at a
 * time between other work, so the first keystroke in a big library is as quick
 * as the later ones. Answers a function that stops it.
 */
export function warmSearch(replies: readonly Reply[], slice = 400): () => void {
  return replyIndex.warm(replies, slice);
}

/** How many replies each scope holds (All, Pinned, GIFs, each folder). */
export function scopeCounts(lib: LibraryDoc): ScopeCounts {
  return replyIndex.scopeCounts(lib.replies, isPicture);
}

/**
 * Whether a reply matches a normalised query, and where: `more` is the index
 * of the follow-up to preview when the match is only in follow-ups, else null.
 */
export function replyMatch(reply: Reply, query: string): { more: number | null } | null {
  if (!query) return { more: null };
  return entryMatch(replyIndex.entry(reply), query);
}

function entryMatch(f: IndexEntry, query: string): { more: number | null } | null {
  if (f.main.includes(query)) return { more: null };
  const i = f.more.findIndex((m) => m.includes(query));
  return i >= 0 ? { more: i } : null;
}

// ---- listing

export interface ListedReply {
  reply: Reply;
  /** The follow-up shown in the preview (its index in `more`), when only it matched. */
  more: number | null;
}

export interface ListOptions {
  scope: Scope;
  sort: SortMode;
  /** The raw query as typed. */
  query?: string;
  arranging?: boolean;
  /** Usage counts by reply id (the "Most Used" sort). */
  usage?: Record<string, { n: number } | undefined>;
  locale?: string;
}

const collators = new Map<string, Intl.Collator>();

/** Titles compare in the user's locale, ignoring case and accents, numbers by value. */
export function titleCollator(locale?: string): Intl.Collator {
  const key = locale ?? "";
  let c = collators.get(key);
  if (!c) {
    c = new Intl.Collator(locale, { sensitivity: "base", numeric: true });
    collators.set(key, c);
  }
  return c;
}

export function sortReplies<T extends { reply: Reply }>(
  items: T[],
  sort: SortMode,
  usage: ListOptions["usage"] = {},
  locale?: string,
): T[] {
  // Array sort is stable, so ties keep library order.
  switch (sort) {
    case "used":
      return items.sort((a, b) => (usage[b.reply.id]?.n ?? 0) - (usage[a.reply.id]?.n ?? 0));
    case "edited":
      return items.sort((a, b) => (b.reply.updatedAt ?? 0) - (a.reply.updatedAt ?? 0));
    case "az": {
      const c = titleCollator(locale);
      return items.sort((a, b) => c.compare(a.reply.title ?? "", b.reply.title ?? ""));
    }
    default:
      return items;
  }
}

/** The replies the Library shows, in order, with the follow-up to preview for each. */
export function listReplies(lib: LibraryDoc, options: ListOptions): ListedReply[] {
  const query = options.arranging ? "" : normaliseQuery(options.query ?? "");
  const shown: ListedReply[] = [];
  if (query) {
    replyIndex.sync(lib.replies);
    const hits = replyIndex.find(query);
    for (let k = 0; k < hits.index.length; k++) {
      const reply = lib.replies[hits.index[k]!]!;
      const more = hits.more[k]!;
      if (inScope(reply, options.scope)) shown.push({ reply, more: more < 0 ? null : more });
    }
  } else {
    for (const reply of lib.replies) if (inScope(reply, options.scope)) shown.push({ reply, more: null });
  }
  if (options.arranging) return shown;
  sortReplies(shown, options.sort, options.usage, options.locale);
  if (options.scope === "all") {
    const pinned: ListedReply[] = [];
    const rest: ListedReply[] = [];
    for (const s of shown) (s.reply.pinned ? pinned : rest).push(s);
    if (pinned.length && rest.length) return pinned.concat(rest);
  }
  return shown;
}

// ---- keys

export const PREVIEW_MAX = 72;

/**
 * A message cut for a key: white space collapsed; past 72 characters (or
 * `max`: Quick Pick's wider rows take 110) cut, without a half-written
 * variable at the end, back to a word boundary when one lies in the second
 * half, and ended with "…".
 */
export function previewCut(text: string, max: number = PREVIEW_MAX): string {
  const flat = text.replace(/\s+/g, " ").trim();
  if (flat.length <= max) return flat;
  let cut = flat.slice(0, max);
  const open = cut.lastIndexOf("{");
  if (open >= 0 && cut.indexOf("}", open) < 0) cut = cut.slice(0, open);
  const space = cut.lastIndexOf(" ");
  if (space > cut.length / 2) cut = cut.slice(0, space);
  return cut.trimEnd() + "…";
}

/** The badge of a picture key, unless its title already says what it is. */
export function pictureBadge(reply: Reply): string | null {
  const word = reply.kind === "gif" ? "GIF" : "Picture";
  return foldText(reply.title ?? "").includes(foldText(word)) ? null : word;
}

/** A picture's size for people: "12 KB" (at least 1), from 1 MiB "1.5 MB". */
export function sizeLabel(bytes: number): string {
  if (bytes >= 1_048_576) return (bytes / 1_048_576).toFixed(1) + " MB";
  return Math.max(1, Math.round(bytes / 1024)) + " KB";
}

// ---- copies

/** "Offer" → "Offer Copy" → "Offer Copy 2" → "Offer Copy 3". */
export function copyName(title: string): string {
  if (title.endsWith(" Copy")) return title + " 2";
  const m = / Copy (\d+)$/.exec(title);
  if (m) return title.slice(0, m.index) + " Copy " + (Number(m[1]) + 1);
  return title + " Copy";
}

/**
 * Copies the replies with these ids, each right after its original: every
 * field kept (the example mark too), a new id, `copyName` of the title, no
 * shortcut (shortcuts stay unique), both times now. Answers the copies.
 */
export function duplicateIn(lib: LibraryDoc, ids: Iterable<string>, makeId: () => string = newId, now = Date.now()): Reply[] {
  const wanted = new Set(ids);
  const copies: Reply[] = [];
  const out: Reply[] = [];
  for (const r of lib.replies) {
    out.push(r);
    if (!wanted.has(r.id)) continue;
    const copy: Reply = structuredCloneReply(r);
    copy.id = makeId();
    copy.title = copyName(r.title);
    delete copy.shortcut;
    copy.createdAt = now;
    copy.updatedAt = now;
    out.push(copy);
    copies.push(copy);
  }
  lib.replies = out;
  return copies;
}

function structuredCloneReply(r: Reply): Reply {
  return JSON.parse(JSON.stringify(r)) as Reply;
}

// ---- deleting and undo

export interface Removed {
  reply: Reply;
  index: number;
}

/** Takes the replies out of the library; answers them with their former indices. */
export function removeReplies(lib: LibraryDoc, ids: Iterable<string>): Removed[] {
  const wanted = new Set(ids);
  const removed: Removed[] = [];
  lib.replies.forEach((reply, index) => {
    if (wanted.has(reply.id)) removed.push({ reply, index });
  });
  lib.replies = lib.replies.filter((r) => !wanted.has(r.id));
  return removed;
}

/** Puts removed replies back at their former indices (at the end when the library got shorter). */
export function restoreReplies(lib: LibraryDoc, removed: readonly Removed[]): void {
  const present = new Set(lib.replies.map((r) => r.id));
  for (const { reply, index } of [...removed].sort((a, b) => a.index - b.index)) {
    if (present.has(reply.id)) continue;
    lib.replies.splice(Math.min(index, lib.replies.length), 0, reply);
    present.add(reply.id);
  }
}

/** Media files of these replies that no reply of the library and no clip refers to any more. */
export function orphanMedia(replies: readonly Reply[], lib: LibraryDoc, history?: HistoryDoc | null): string[] {
  const used = new Set<string>();
  for (const r of lib.replies) if (r.media) used.add(r.media.file).add(r.media.thumb);
  for (const c of history?.clips ?? []) if (c.media) used.add(c.media.file).add(c.media.thumb);
  const out = new Set<string>();
  for (const r of replies) {
    if (!r.media) continue;
    for (const name of [r.media.file, r.media.thumb]) if (name && !used.has(name)) out.add(name);
  }
  return [...out];
}

// ---- reordering

/**
 * Writes a new order of some items back into the whole list: the positions
 * those items held serve as slots, refilled in the new order, so everything
 * else keeps its place (arranging one folder leaves the others untouched).
 */
export function refillSlots<T>(all: readonly T[], reordered: readonly T[], key: (item: T) => string): T[] {
  const moving = new Set(reordered.map(key));
  const out = all.slice();
  let next = 0;
  for (let i = 0; i < out.length && next < reordered.length; i++) {
    if (moving.has(key(out[i]!))) out[i] = reordered[next++]!;
  }
  return out;
}

/** Moves the item at `from` to `to` (indices in the list as it was). */
export function moveItem<T>(list: readonly T[], from: number, to: number): T[] {
  const out = list.slice();
  const [item] = out.splice(from, 1);
  out.splice(Math.max(0, Math.min(to, out.length)), 0, item!);
  return out;
}

// ---- shortcuts

export const SHORTCUT_MAX = 24;
export const TITLE_MAX = 60;
export const FOLDER_NAME_MAX = 40;

/** Why a shortcut cannot be saved for the reply `selfId`, or null when it can (empty is fine). */
export function shortcutProblem(lib: LibraryDoc, shortcut: string, selfId?: string | null): string | null {
  const s = shortcut.trim();
  if (!s) return null;
  if (/\s/.test(s)) return "A shortcut can’t have spaces.";
  const lower = s.toLowerCase();
  const other = lib.replies.find((r) => r.id !== selfId && r.shortcut && r.shortcut.trim().toLowerCase() === lower);
  return other ? s + " already calls up " + other.title + "." : null;
}

// ---- folders

const NEW_FOLDER_COLORS = FOLDER_COLORS.map((c) => c.id).filter((id) => id !== "sand");

/**
 * A new folder at the end of the list, in the first colour (sand aside) no
 * folder uses yet; once all are taken, colours go round by folder count.
 */
export function newFolder(lib: LibraryDoc, name: string, makeId: () => string = newId): Folder {
  const used = new Set(lib.folders.map((f) => f.color || "sand"));
  const color = NEW_FOLDER_COLORS.find((c) => !used.has(c)) ?? NEW_FOLDER_COLORS[lib.folders.length % NEW_FOLDER_COLORS.length]!;
  const folder: Folder = { id: makeId(), name, color };
  lib.folders.push(folder);
  return folder;
}

export function folderCount(lib: LibraryDoc, folderId: string): number {
  let n = 0;
  for (const r of lib.replies) if (r.folderId === folderId) n++;
  return n;
}

/**
 * The name a shared pack of these replies gets: their folder's when they all
 * share one, else the folder being browsed, else the one reply's title, else
 * "Replies".
 */
export function packName(lib: LibraryDoc, replies: readonly Reply[], scope: Scope): string {
  const folderIds = new Set(replies.map((r) => r.folderId));
  if (folderIds.size === 1) {
    const f = lib.folders.find((x) => x.id === replies[0]!.folderId);
    if (f) return f.name;
  }
  const scoped = lib.folders.find((f) => f.id === scope);
  if (scoped) return scoped.name;
  if (replies.length === 1) return replies[0]!.title;
  return "Replies";
}

// ---- example sets

/** Whether any reply of the library came from that example set. */
export function exampleSetAdded(lib: LibraryDoc, setId: string): boolean {
  return lib.replies.some((r) => r.starter === setId);
}

/**
 * Adds the chosen example sets that are not in the library yet: each into
 * the folder of its name (made in the set's colour when missing), at the end
 * of the library, marked with the set id. A set's shortcut goes to its reply
 * only while no reply uses it, so the user's own shortcuts always win.
 * Answers how many replies were added.
 */
export function addExampleSets(
  lib: LibraryDoc,
  setIds: readonly string[],
  makeId: () => string = newId,
  now: number = Date.now(),
): number {
  let added = 0;
  for (const set of EXAMPLE_SETS) {
    if (!setIds.includes(set.id) || exampleSetAdded(lib, set.id)) continue;
    let folder = lib.folders.find((f) => f.name === set.folder);
    if (!folder) {
      folder = { id: makeId(), name: set.folder, color: set.color };
      lib.folders.push(folder);
    }
    for (const ex of set.replies) {
      const reply: Reply = {
        id: makeId(),
        folderId: folder.id,
        title: ex.title,
        text: ex.text,
        kind: "text",
        starter: set.id,
        createdAt: now,
        updatedAt: now,
      };
      if (ex.more?.length) reply.more = [...ex.more];
      if (ex.pinned) reply.pinned = true;
      if (ex.shortcut) {
        const taken = lib.replies.some((r) => r.shortcut && r.shortcut.toLowerCase() === ex.shortcut!.toLowerCase());
        if (!taken) reply.shortcut = ex.shortcut;
      }
      lib.replies.push(reply);
      added++;
    }
  }
  if (added) lib.updatedAt = now;
  return added;
}
