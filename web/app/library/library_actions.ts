// What the Library's screens do to the library: delete with undo, duplicate,
// move, pin, and folder changes. Each saves the whole document at once and
// asks the Library tab (when it is showing) to draw again.
import { countPhrase } from "../text/format";
import {
  duplicateIn, orphanMedia, removeReplies, restoreReplies, type Removed,
} from "./library";
import type { Folder, Reply } from "./library_doc";
import { deleteMediaFiles } from "../storage/media";
import { app, saveLibrary } from "../shell/state";
import { toast } from "../ui/toast";

/** How long a deletion can be undone before unused pictures are deleted. */
export const UNDO_MS = 6_000;

let redrawHook: (() => void) | null = null;

/** The Library tab registers how to draw itself while it is mounted. */
export function setLibraryRedraw(fn: (() => void) | null): void {
  redrawHook = fn;
}

/** Draws the Library tab again if it is showing. */
export function libraryChanged(): void {
  redrawHook?.();
}

/**
 * Deletes replies with "Undo". Undo puts each back at its former index, runs
 * the caller's own undo step (a folder coming back, say) and saves. Without
 * undo, the pictures of the deleted replies that nothing refers to any more
 * are deleted once the undo time is over.
 */
export function deleteReplies(ids: Iterable<string>, label?: string, undoStep?: () => void): Removed[] {
  const removed = removeReplies(app.lib, ids);
  if (!removed.length && !label) return removed;
  saveLibrary();
  libraryChanged();
  const message =
    label ??
    (removed.length === 1
      ? "Deleted " + (removed[0]!.reply.title || "reply")
      : "Deleted " + countPhrase(removed.length, "item", "items"));
  let undone = false;
  toast(message, {
    undo: () => {
      undone = true;
      undoStep?.();
      restoreReplies(app.lib, removed);
      saveLibrary();
      libraryChanged();
    },
  });
  setTimeout(() => {
    if (undone) return;
    const files = orphanMedia(
      removed.map((r) => r.reply),
      app.lib,
      app.history,
    );
    if (files.length) void deleteMediaFiles(files);
  }, UNDO_MS);
  return removed;
}

/** Copies the replies, each right after its original; answers the copies. */
export function duplicateReplies(ids: Iterable<string>): Reply[] {
  const copies = duplicateIn(app.lib, ids);
  if (copies.length) {
    saveLibrary();
    libraryChanged();
  }
  return copies;
}

export function moveReplies(ids: Iterable<string>, folder: Folder): number {
  const wanted = new Set(ids);
  const now = Date.now();
  let n = 0;
  for (const r of app.lib.replies) {
    if (!wanted.has(r.id)) continue;
    r.folderId = folder.id;
    r.updatedAt = now;
    n++;
  }
  saveLibrary();
  libraryChanged();
  return n;
}

/** Pins or unpins; pinning is arrangement, not an edit, so `updatedAt` stays. */
export function setPinned(ids: Iterable<string>, pinned: boolean): number {
  const wanted = new Set(ids);
  let n = 0;
  for (const r of app.lib.replies) {
    if (!wanted.has(r.id)) continue;
    if (pinned) r.pinned = true;
    else delete r.pinned;
    n++;
  }
  saveLibrary();
  libraryChanged();
  return n;
}
