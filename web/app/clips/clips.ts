// What happens to clips: the host's captures, the Paste button, copying,
// keeping one in the Library, pinning, deleting with undo and clearing.
// Screens call these; they save the history and ask the shell to redraw.
import { readClipboard, writeClipboardPicture, writeClipboardText } from "../bridge/clipboard";
import {
  acceptsCapturedText, addClip, clipMediaFiles, mimeForName, type Clip, type HistoryDoc,
} from "./history";
import type { MediaObject } from "../storage/media_object";
import { inHost, listen } from "../bridge/host";
import { newId, titleFromText } from "../text/ids";
import { folderNamed, type Reply } from "../library/library_doc";
import { deleteMediaFiles, getMedia } from "../storage/media";
import { pasteName } from "../pick/pick_rows";
import { base64Blob, clipboardPicture, PictureError, storePicture } from "../storage/pictures";
import { app, refresh, saveHistory, saveLibrary } from "../shell/state";
import { dialogOpen } from "../ui/sheet";
import { noteUser } from "../ui/desktop_note";
import { toast } from "../ui/toast";

/** Undo window of a deleted clip; its media files go only after it. */
export const DELETE_MEDIA_DELAY_MS = 5_500;

export interface ClipPayload {
  kind?: string | null;
  text?: string | null;
  base64?: string | null;
  name?: string | null;
}

/** Draws the Clips tab again when it is the screen showing. */
function redrawClips(): void {
  if (app.tab === "clips" && !app.overlay && !dialogOpen()) refresh();
}

/**
 * Handles one `lirra://clip` from the host. The host already skipped secrets,
 * codes and the program's own copies; the page checks codes again with the
 * same rule (other sources reach it too) and drops repeats of recent texts.
 */
export async function handleClipEvent(payload: ClipPayload | null | undefined, now = Date.now()): Promise<boolean> {
  if (!payload) return false;
  let clip: Clip | null = null;
  if (payload.kind === "text" && payload.text) {
    if (!acceptsCapturedText(app.history, payload.text)) return false;
    clip = { id: newId(), text: payload.text, at: now, source: "desktop", kind: "text" };
  } else if (payload.kind === "image" && payload.base64) {
    const name = payload.name || "clip.png";
    const type = mimeForName(name);
    // Captured while the user works elsewhere: its lists show the thumbnail,
    // and the clip sheet loads the picture when opened.
    const media = await storePicture(base64Blob(payload.base64, type), undefined, { showNow: false });
    clip = { id: newId(), text: "", at: now, source: "desktop", kind: type === "image/gif" ? "gif" : "image", media };
  }
  if (!clip) return false;
  const added = addClip(app.history, clip);
  // Shown only once it is on disk: a clip the user saw must survive a crash.
  await saveHistory([added.id]);
  redrawClips();
  return true;
}

/** Registers the clip listener in the main window of the desktop host. */
export function listenForClips(): void {
  if (!inHost()) return;
  listen("lirra://clip", (payload) => {
    handleClipEvent(payload as ClipPayload).catch((err) => console.warn("[lirra] clip not kept", err));
  }).catch((err) => console.warn("[lirra] cannot listen to clips", err));
  // The host keeps no text longer than a clip may be; the user hears why the
  // copy did not show up instead of wondering.
  listen("lirra://clip-too-long", (payload) => {
    const chars = (payload as { chars?: unknown } | null)?.chars;
    if (typeof chars === "number") void noteUser(tooLongNote(chars), "clips");
  }).catch((err) => console.warn("[lirra] cannot listen to long copies", err));
}

export function tooLongNote(chars: number): string {
  return `That copy was too long to keep: ${chars.toLocaleString("en-US")} characters`;
}

/** Copies a stored picture: the file as stored for the host, a PNG for the browser. */
export async function copyPicture(media: MediaObject): Promise<void> {
  const stored = await getMedia(media.file);
  if (!(stored instanceof Blob)) throw new PictureError("The picture is missing");
  await writeClipboardPicture(stored, pasteName(media.mime || stored.type), () => clipboardPicture(stored, media));
}

/** Copies a clip to the system clipboard, with the toast the user sees. */
export async function copyClip(clip: Clip): Promise<void> {
  try {
    if (clip.media) {
      await copyPicture(clip.media);
      toast("Copied. Paste it into any chat.");
    } else {
      await writeClipboardText(clip.text);
      toast("Copied");
    }
  } catch (err) {
    console.warn("[lirra] copy failed", err);
    toast("Couldn’t copy that");
  }
}

/** The Paste button: whatever the clipboard holds becomes a clip, codes included. */
export async function pasteClip(): Promise<void> {
  let added: Clip | null = null;
  try {
    const content = await readClipboard();
    if (content.picture) {
      const type = content.picture.type;
      const media = await storePicture(content.picture);
      added = addClip(app.history, {
        id: newId(), text: "", at: Date.now(), source: "app", kind: type === "image/gif" ? "gif" : "image", media,
      });
    } else if (content.text?.trim()) {
      added = addClip(app.history, { id: newId(), text: content.text, at: Date.now(), source: "app", kind: "text" });
    }
  } catch (err) {
    console.warn("[lirra] paste failed", err);
    toast("Lirra couldn’t read the clipboard");
    return;
  }
  if (!added) {
    toast("The clipboard is empty");
    return;
  }
  saveHistory([added.id]);
  refresh();
}

/** Moves a clip into the Library's "Saved" folder as a new reply. */
export function keepInLibrary(clip: Clip): void {
  const folder = folderNamed(app.lib, "Saved");
  const now = Date.now();
  const picture = clip.kind === "gif" || clip.kind === "image";
  const reply: Reply = {
    id: newId(),
    folderId: folder.id,
    title: picture ? (clip.kind === "gif" ? "GIF" : "Picture") : titleFromText(clip.text),
    text: picture ? "" : clip.text,
    kind: clip.kind ?? "text",
    updatedAt: now,
    createdAt: now,
  };
  if (clip.media) reply.media = clip.media;
  app.lib.replies.unshift(reply);
  app.history.clips = app.history.clips.filter((c) => c.id !== clip.id);
  saveLibrary();
  saveHistory([clip.id]);
  toast("Kept in " + folder.name);
  refresh();
}

export function togglePin(clip: Clip): void {
  const found = app.history.clips.find((c) => c.id === clip.id);
  if (!found) return;
  if (found.pinned) delete found.pinned;
  else found.pinned = true;
  saveHistory([found.id]);
  refresh();
}

/**
 * Deletes a clip with "Undo". Undo puts the clip back in its place; clips
 * that arrived in the meantime stay (putting back the old list as a whole
 * would silently lose them). The clip's pictures are deleted only when no
 * undo came in time.
 */
export function deleteClip(clip: Clip): void {
  const index = app.history.clips.findIndex((c) => c.id === clip.id);
  if (index < 0) return;
  const removed = app.history.clips[index]!;
  app.history.clips = app.history.clips.filter((c) => c.id !== clip.id);
  saveHistory([removed.id]);
  refresh();
  let undone = false;
  toast("Clip deleted", {
    undo: () => {
      undone = true;
      restoreClip(app.history, removed, index);
      saveHistory([removed.id]);
      refresh();
    },
  });
  setTimeout(() => {
    if (undone || stillReferenced(clip)) return;
    void deleteMediaFiles(clipMediaFiles(clip));
  }, DELETE_MEDIA_DELAY_MS);
}

/** Puts a deleted clip back at its former index, or in time order when the list changed meanwhile. */
export function restoreClip(history: HistoryDoc, clip: Clip, index: number): void {
  if (history.clips.some((c) => c.id === clip.id)) return;
  history.clips.splice(Math.min(index, history.clips.length), 0, clip);
  history.clips.sort((a, b) => b.at - a.at);
}

// A clip's pictures may have come back through undo or sync meanwhile; only
// files nothing points at are removed.
function stillReferenced(clip: Clip): boolean {
  const files = new Set(clipMediaFiles(clip));
  if (!files.size) return true;
  const uses = (m?: { file: string; thumb: string }) => !!m && (files.has(m.file) || files.has(m.thumb));
  return app.history.clips.some((c) => uses(c.media)) || app.lib.replies.some((r) => uses(r.media));
}

/** Keeps only pinned clips and deletes the pictures of the others. */
export function clearUnpinned(history: HistoryDoc): string[] {
  const removed = history.clips.filter((c) => !c.pinned);
  history.clips = history.clips.filter((c) => c.pinned);
  return removed.flatMap(clipMediaFiles);
}
