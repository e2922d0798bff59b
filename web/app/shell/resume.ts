// Return to the front. In a browser that is the page becoming visible; in the
// desktop host the page always counts as visible, so the main window being
// shown again (it gains the focus) counts too.
import { inHost } from "../bridge/host";
import { sync } from "./ports";
import { runRefresh } from "./feature_hooks";
import { app, refresh, runResumeCallbacks } from "./state";
import { reloadDocs } from "../storage/store";
import { dialogOpen } from "../ui/sheet";

// Showing a window can bring both a visibility change and a focus; one return
// should run the refresh once.
const COALESCE_MS = 400;
let lastResume = -Infinity;

function pageVisible(): boolean {
  return inHost() || document.visibilityState === "visible";
}

/** Documents another program writes (the phone keyboard), read from disk again on each return. */
const OUTSIDE_DOCS = ["inbox", "keyboard-status.json", "usage.json"];

export function resumeNow(): void {
  const now = Date.now();
  if (now - lastResume < COALESCE_MS) return;
  lastResume = now;
  reloadDocs(OUTSIDE_DOCS)
    .catch((err) => console.warn("[lirra] cannot read the documents", err))
    .then(() => resumeWith(now));
}

function resumeWith(now: number): void {
  let arrived = false;
  try {
    arrived = runRefresh(true, now);
  } catch (err) {
    // Storage full: what arrived stays in memory and shows; the next save retries.
    console.warn("[lirra] refresh failed", err);
  }
  runResumeCallbacks();
  if (arrived && !app.overlay && !dialogOpen()) refresh();
}

/** Starts watching for returns to the front (main window only). */
export function watchResume(): void {
  document.addEventListener("visibilitychange", () => {
    const visible = pageVisible();
    sync().visibility(visible);
    if (visible && document.visibilityState === "visible") resumeNow();
  });
  if (inHost()) window.addEventListener("focus", () => resumeNow());
}
