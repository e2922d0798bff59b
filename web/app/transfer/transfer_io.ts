// The page side of import and export: the three actions of the Settings tab,
// files offered as downloads, the file picker, and reading pictures out of
// and into the media store.
import { mimeForName } from "../clips/history";
import { newId } from "../text/ids";
import { getMedia } from "../storage/media";
import { base64Blob, blobBase64, storePicture } from "../storage/pictures";
import { saveLibrary, type AppState } from "../shell/state";
import {
  backupFileName, backupMessage, buildBackup, csvFileName, csvMessage, importText, repliesCsv,
} from "./transfer";

/** How long the download link's object URL lives; the browser has read the blob by then. */
const REVOKE_MS = 4_000;

export const IMPORT_ACCEPT = ".json,.csv,.tsv,.txt,application/json,text/csv,text/plain,text/tab-separated-values";

/** Offers a text as a download with the given name, through a temporary link. */
export function saveFile(content: string | string[], type: string, name: string): void {
  const url = URL.createObjectURL(new Blob(typeof content === "string" ? [content] : content, { type }));
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  link.style.display = "none";
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), REVOKE_MS);
}

async function readMediaBase64(name: string): Promise<string | undefined> {
  const blob = await getMedia(name);
  return blob instanceof Blob ? blobBase64(blob) : undefined;
}

/**
 * Lets the user pick one file; resolves null when the picker closes without
 * one. Older engines send no "cancel" event, so the window getting the focus
 * back with no file chosen soon after also counts as cancelled.
 */
export function pickFile(accept: string): Promise<File | null> {
  return new Promise((resolve) => {
    const input = document.createElement("input");
    input.type = "file";
    input.accept = accept;
    input.style.display = "none";
    document.body.appendChild(input);
    let done = false;
    const finish = (file: File | null) => {
      if (done) return;
      done = true;
      window.removeEventListener("focus", onFocus);
      input.remove();
      resolve(file);
    };
    const onFocus = () => setTimeout(() => finish(input.files?.[0] ?? null), 600);
    input.addEventListener("change", () => finish(input.files?.[0] ?? null));
    input.addEventListener("cancel", () => finish(null));
    window.addEventListener("focus", onFocus);
    input.click();
  });
}

export async function backupLibrary(app: AppState): Promise<string> {
  const now = Date.now();
  const { parts, unread } = await buildBackup(app.lib, readMediaBase64, now);
  saveFile(parts, "application/json", backupFileName(new Date(now)));
  return backupMessage(app.lib, unread);
}

export async function exportCsv(app: AppState): Promise<string> {
  const { text, rows, hasPictures } = repliesCsv(app.lib);
  saveFile(text, "text/csv", csvFileName(new Date()));
  return csvMessage(rows, hasPictures);
}

export async function importFile(app: AppState, pick: (accept: string) => Promise<File | null> = pickFile): Promise<string> {
  const file = await pick(IMPORT_ACCEPT);
  if (!file) return "Nothing imported";
  const text = await file.text();
  const outcome = await importText(app.lib, file.name, text, {
    now: Date.now(),
    newId: () => newId(),
    storePicture: (name, base64) => storePicture(base64Blob(base64, mimeForName(name))),
  });
  if (outcome.lib) {
    app.lib = outcome.lib;
    await saveLibrary();
  }
  return outcome.message;
}
