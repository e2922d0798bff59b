// The sentences of file drops, in one place. User-facing text uses
// typographic apostrophes; a few sentences keep a non-breaking space between
// their last words so they do not end on a lone word.
import type { FileMeta } from "./channel_protocol";
import { sizeText } from "./file_names";

export const NBSP = "\u00a0";
export const SOME_DEVICE = "your other device";

export type TransferState = "connecting" | "sending" | "uploading" | "waiting" | "receiving" | "done" | "failed" | "cancelled";

export interface TransferView {
  dir: "in" | "out";
  peerName: string;
  files: FileMeta[];
  total: number;
  done: number;
  state: TransferState;
}

/** The file's name for one file, else the count and " files". */
export function filesPhrase(files: readonly FileMeta[]): string {
  return files.length === 1 ? files[0].name : `${files.length} files`;
}

function progress(t: TransferView): string {
  return t.total ? `${sizeText(t.done)} of ${sizeText(t.total)}` : "";
}

export function transferLabel(t: TransferView): string {
  const n = filesPhrase(t.files);
  switch (t.state) {
    case "connecting":
      return `Connecting to ${t.peerName}`;
    case "sending":
      return `Sending ${n}, ${progress(t)}`;
    case "uploading":
      return `Uploading ${n} for later, ${progress(t)}`;
    case "receiving":
      return `Receiving ${n} from ${t.peerName}, ${progress(t)}`;
    case "waiting":
      return `${n} waiting for ${t.peerName}`;
    case "done":
      return t.dir === "out" ? `${n} sent to ${t.peerName}` : `${n} from ${t.peerName}`;
    case "cancelled":
      return `${n} cancelled`;
    case "failed":
      return `${n} didn’t go through`;
  }
}

export function percentDone(t: { done: number; total: number }): number {
  return t.total ? Math.round((t.done / t.total) * 100) : 0;
}

export const NOTES = {
  straightAcross: "Straight across, checked on arrival.",
  cancelled: "Cancelled.",
  cancelledWaiting: "Cancelled. The files were deleted from the server.",
  declined: (name: string) => `${name} turned them down.`,
  keyChanged: (name: string) => `${name}’s key isn’t the one this device knows, so nothing was sent. Unlink it and link it again.`,
  rate: "That’s a lot of sending for now. Try again in a minute.",
  other: "That didn’t go through. Try again.",
  syncOff: (reason: string) => `${reason}, and sync is off here.`,
  tooBig: (reason: string, names: string[]) =>
    `${reason}. Files over 100 MB only go straight across, so send ${names.length === 1 ? names[0] : "the big ones"} while both devices have Lirra open.`,
  uploading: (reason: string, count: number) => `${reason}, so ${count === 1 ? "it goes" : "they go"} to the server, end-to-end encrypted, to wait.`,
  waiting: (reason: string, count: number, date: string) => `${reason}, so ${count === 1 ? "it waits" : "they wait"} on the server, end-to-end encrypted, until ${date}.`,
  uploadFailed: (reason: string) => `${reason}, and the upload didn’t finish. Try again.`,
  pickedUp: (name: string, count: number) => `${name} picked ${count === 1 ? "it" : "them"} up.`,
  stoppedPartWay: (name: string) => `The transfer from ${name} stopped part way.`,
  notKept: " A file didn’t match what was sent, so it wasn’t kept.",
  savedTo: (folder: string) => `Saved to ${folder}.`,
  pickupCancelled: "Stopped. The files are still waiting.",
  pickupHash: "A file didn’t match what was sent, so none were kept. Tap Retry to try again.",
  pickupKey: "This device can’t open these files. Tap Retry after it syncs, or delete them.",
  pickupOther: "Couldn’t fetch them. They’re still waiting; tap Retry.",
};

/** Why the files did not go straight across. */
export function reasonPhrase(code: string, name: string): string {
  if (code === "offline") return `${name} doesn’t have Lirra open`;
  if (code === "unsupported") return "This device can’t connect directly";
  return `Lirra couldn’t connect straight to ${name}`;
}

/** The notice for drops waiting here: `files` in all, the first from `firstSender`. */
export function waitingNotice(files: number, firstSender: string): string {
  return files === 1 ? `A file is waiting from ${firstSender}` : `${files} files are waiting for you`;
}

/** Below this much time moving, a rate says more about start-up than about the line. */
export const RATE_AFTER_MS = 1000;

/**
 * How fast a transfer moves and when it ends: "4.2 MB/s, about 12 s left".
 * `moved` bytes went in `elapsedMs` since it started moving. Empty while too
 * early to tell or when nothing has moved.
 */
export function speedText(moved: number, remaining: number, elapsedMs: number): string {
  if (elapsedMs < RATE_AFTER_MS || moved <= 0) return "";
  const perSecond = (moved * 1000) / elapsedMs;
  const seconds = Math.ceil(remaining / perSecond);
  const left = remaining <= 0 ? "" : seconds < 60 ? `, about ${seconds}${NBSP}s left` : `, about ${Math.ceil(seconds / 60)}${NBSP}min left`;
  return `${sizeText(Math.round(perSecond))}/s${left}`;
}
