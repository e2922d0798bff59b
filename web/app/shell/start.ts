// Start-up of the page in either window.
import { listenForDownloads } from "../bridge/downloads";
import { watchKeys } from "./keys";
import { inHost, watchPrefs, windowLabel } from "../bridge/host";
import { warmFormats } from "../text/format";
import { runIdleWork, runMainStart, runPageStart, runRefresh } from "./feature_hooks";
import { files, sync } from "./ports";
import { saveAtStart } from "./save_at_start";
import { watchResume } from "./resume";
import { isQuerySheet, isTabId, openSheet } from "./screen_registry";
import { whenIdle } from "../ui/idle";
import { attachShell } from "./shell";
import { app, close, go, loadDocuments, open } from "./state";
import { getLocal, setLocal, setSession } from "../storage/store";

export interface StartQuery {
  tab: string | null;
  setup: string | null;
  sheet: string | null;
}

export function readQuery(search: string = location.search): StartQuery {
  const q = new URLSearchParams(search);
  return { tab: q.get("tab"), setup: q.get("setup"), sheet: q.get("sheet") };
}

/** Opens the share-link sheet for a link; the page's global for deep links. */
function addLink(url: string): boolean {
  return openSheet("add-link", url);
}

/** A "/add" address carries a share link in its fragment. */
function handleAddPath(): void {
  const path = location.pathname.replace(/\/+$/, "");
  if (path !== "/add") return;
  const link = location.href;
  history.replaceState(null, "", "/");
  if (!addLink(link)) return;
  setLocal("setupDone", "1");
  if (app.overlay === "setup") close();
}

export type PickMount = (root: HTMLElement) => void;

/**
 * Starts the page. `mountPick` draws the Quick Pick page, the only thing the
 * pick window shows: it loads no app state, starts no sync and takes no clips.
 */
export function start(root: HTMLElement, mountPick: PickMount): void {
  if (inHost()) document.documentElement.classList.add("desktop");
  const query = readQuery();
  (window as unknown as { lirraOpenUrl: (url: string) => boolean }).lirraOpenUrl = addLink;

  runPageStart();
  if (windowLabel() === "pick") {
    watchPrefs();
    mountPick(root);
    return;
  }

  if (query.setup === "done") setLocal("setupDone", "1");
  if (isTabId(query.tab)) {
    app.tab = query.tab;
    setSession("tab", query.tab);
  }
  loadDocuments();
  saveAtStart("refresh", () => void runRefresh(false));
  sync().start();
  files().start();
  runMainStart();
  if (inHost()) {
    listenForDownloads();
    watchPrefs();
  }
  watchResume();
  watchKeys();
  attachShell(root);
  if (getLocal("setupDone") !== "1" || query.setup === "show") open("setup");
  else go(app.tab);
  if (isQuerySheet(query.sheet)) openSheet(query.sheet);
  handleAddPath();
  // Once the page has nothing else to do (soon after the first screen is shown).
  whenIdle(prepareScreens, { timeout: 2000, fallbackDelay: 200 });
}

// What the first drawing of a big screen would otherwise do itself: the
// locale's number formats, and what the features registered (the Library's
// scope counts and folded search texts).
function prepareScreens(): void {
  warmFormats();
  runIdleWork();
}
