// Quick Pick's list: which replies and clips show for a query, in which
// order, and the short texts each row is drawn with. Pure, apart from the
// search text kept between openings so a big library is not folded again.
import type { Clip } from "../clips/history";
import { previewCut } from "../library/library";
import type { LibraryDoc, Reply } from "../library/library_doc";
import { sequenceActive, type MessageSequence } from "./pick_sequence";
import { foldText } from "../text/search_text";

/** The list never grows past this; the query narrows it to reach the rest. */
export const MAX_ROWS = 60;
/** Labels of rows (titles, clip texts, the next message). */
export const LABEL_MAX = 120;
/** Previews of a reply's first message. */
export const PREVIEW_MAX = 110;

export type PickRow =
  | { kind: "next"; seq: MessageSequence }
  | { kind: "reply"; reply: Reply }
  | { kind: "clip"; clip: Clip };

/** What Quick Pick reads at each opening. */
export interface PickData {
  lib: LibraryDoc;
  /** Newest first. */
  clips: Clip[];
  folderNames: Map<string, string>;
}

/** The query as compared: trimmed, decomposed, accents dropped, lower case. */
export function pickQuery(raw: string): string {
  return foldText(raw.trim());
}

/** Everything a reply is found by: title, messages, shortcut and folder name, joined by spaces. */
export function replySearchText(reply: Reply, folderName: string): string {
  return [reply.title ?? "", reply.text ?? "", (reply.more ?? []).join(" "), reply.shortcut ?? "", folderName].join(" ");
}

export function folderNameMap(lib: LibraryDoc): Map<string, string> {
  return new Map(lib.folders.map((f) => [f.id, f.name]));
}

interface Folded {
  from: string;
  folded: string;
}

/**
 * The folded search texts of the replies and clips. Folding (NFD and friends)
 * is the costly part of a search; texts are kept by id and content, so an
 * opening after a small change folds only what changed, and a list read from
 * unchanged storage is not looked at again.
 */
export class PickSearch {
  private replyTexts = new Map<string, Folded>();
  private clipTexts = new Map<string, Folded>();
  private lists = new WeakMap<object, string[]>();

  private foldAll<T>(items: readonly T[], key: (item: T, i: number) => string, source: (item: T) => string, cache: Map<string, Folded>): { texts: string[]; cache: Map<string, Folded> } {
    const next = new Map<string, Folded>();
    const texts = items.map((item, i) => {
      const from = source(item);
      const id = key(item, i);
      let hit = cache.get(id);
      if (!hit || hit.from !== from) hit = { from, folded: foldText(from) };
      next.set(id, hit);
      return hit.folded;
    });
    return { texts, cache: next };
  }

  /** Folded search texts of the library's replies, in library order. */
  replies(data: PickData): string[] {
    const known = this.lists.get(data.lib.replies);
    if (known) return known;
    const { texts, cache } = this.foldAll(
      data.lib.replies,
      (r, i) => r.id ?? "#" + i,
      (r) => replySearchText(r, data.folderNames.get(r.folderId) ?? ""),
      this.replyTexts,
    );
    this.replyTexts = cache;
    this.lists.set(data.lib.replies, texts);
    return texts;
  }

  /** Folded clip texts, in history order. */
  clips(data: PickData): string[] {
    const known = this.lists.get(data.clips);
    if (known) return known;
    const { texts, cache } = this.foldAll(data.clips, (c, i) => c.id ?? "#" + i, (c) => c.text ?? "", this.clipTexts);
    this.clipTexts = cache;
    this.lists.set(data.clips, texts);
    return texts;
  }
}

/**
 * The rows for a query: the rest of a message sequence first (only with an
 * empty query and while it is still offered), then the matching replies with
 * pinned ones first, then the matching clips; 60 at most.
 */
export function buildRows(
  data: PickData,
  rawQuery: string,
  seq: MessageSequence | null,
  now: number,
  search: PickSearch,
): PickRow[] {
  const query = pickQuery(rawQuery);
  const rows: PickRow[] = [];
  if (!query && sequenceActive(seq, now)) rows.push({ kind: "next", seq });

  const replies = data.lib.replies;
  const replyTexts = query ? search.replies(data) : null;
  const matches = (i: number) => !replyTexts || replyTexts[i]!.includes(query);
  // Pinned replies are looked for through the whole library; the others
  // only until the list is full.
  for (let i = 0; i < replies.length && rows.length < MAX_ROWS; i++) {
    if (replies[i]!.pinned && matches(i)) rows.push({ kind: "reply", reply: replies[i]! });
  }
  for (let i = 0; i < replies.length && rows.length < MAX_ROWS; i++) {
    if (!replies[i]!.pinned && matches(i)) rows.push({ kind: "reply", reply: replies[i]! });
  }
  if (rows.length < MAX_ROWS) {
    const clipTexts = query ? search.clips(data) : null;
    for (let i = 0; i < data.clips.length && rows.length < MAX_ROWS; i++) {
      if (!clipTexts || clipTexts[i]!.includes(query)) rows.push({ kind: "clip", clip: data.clips[i]! });
    }
  }
  return rows;
}

/** A selection past the end moves to the last row (0 when there is none). */
export function clampSelection(selected: number, count: number): number {
  if (count <= 0) return 0;
  return Math.min(Math.max(0, selected), count - 1);
}

/** One step up or down, wrapping around at both ends; unchanged for an empty list. */
export function moveSelection(selected: number, count: number, step: 1 | -1): number {
  if (count <= 0) return selected;
  return (((selected + step) % count) + count) % count;
}

// ---- what rows say

/** White space collapsed, at most 120 characters. */
export function rowLabel(text: string): string {
  return text.replace(/\s+/g, " ").trim().slice(0, LABEL_MAX);
}

/** A reply's first message as its row previews it (before chips are drawn). */
export function replyPreview(reply: Reply): string {
  return previewCut(reply.text ?? "", PREVIEW_MAX);
}

/** Replies and clips carry a media object exactly when they are a GIF or picture. */
export const hasPicture = (item: Reply | Clip): boolean => !!item.media;

/** "GIF" or "Picture". */
export function pictureWord(item: Reply | Clip): string {
  return item.kind === "gif" || item.media?.mime === "image/gif" ? "GIF" : "Picture";
}

/** The tag of a reply with follow-ups ("3 Messages"), else null. */
export function messagesTag(reply: Reply): string | null {
  const n = 1 + (reply.more?.length ?? 0);
  return n > 1 ? n + " Messages" : null;
}

/** The tag of the next row: "2 of 3". */
export function nextTag(seq: MessageSequence): string {
  return seq.next + 1 + " of " + seq.messages.length;
}

/** The file name a picture is pasted under: the host offers it as that file. */
export function pasteName(mime: string | undefined): string {
  if (mime === "image/gif") return "lirra.gif";
  if (mime === "image/png") return "lirra.png";
  return "lirra.jpg";
}

/** What {clip} types: the newest clip without a picture, or null. */
export function latestClipText(clips: readonly Clip[]): string | null {
  const clip = clips.find((c) => !c.media);
  return clip ? clip.text ?? "" : null;
}

/** The line shown when the list is empty. */
export function emptyText(data: PickData): string {
  return data.lib.replies.length || data.clips.length
    ? "Nothing matches that. Try fewer\u00a0words."
    : "Your Library and Clips are empty. Open Lirra to add your first\u00a0reply.";
}
