// Start-up of the page in either window.
import { watchAppearance } from "../settings/appearance";
import { listenForClips } from "../clips/clips";
import { listenForDownloads } from "../bridge/downloads";
import { watchKeys } from "./keys";
import { loadHistory } from "../clips/history";
import { inHost, watchPrefs, windowLabel } from "../bridge/host";
import { loadLibrary } from "../library/library_doc";
import { scopeCounts, warmSearch } from "../library/library";
import { warmFormats } from "../text/format";
import { files, sync } from "./ports";
import { runRefresh } from "./refresh";
import { watchResume } from "./resume";
import { isQuerySheet, isTabId, openSheet } from "./screen_registry";
import { whenIdle } from "../ui/idle";
import { loadSettings } from "../settings/settings_doc";
import { attachShell } from "./shell";
import { app, close, go, open, saveLibrary, saveSettings } from "./state";
import { getLocal, readDoc, setLocal, setSession } from "../storage/store";

export interface StartQuery {
  tab: string | null;
  setup: string | null;
  sheet: string | null;
}

export function readQuery(search: string = location.search): StartQuery {
  const q = new URLSearchParams(search);
  return { tab: q.get("tab"), setup: q.get("setup"), sheet: q.get("sheet") };
}

// A full storage must not keep the app from opening: the documents stay in
// memory and the next save tries again.
function saveAtStart(what: string, save: () => unknown): void {
  try {
    Promise.resolve(save()).catch((err) => console.warn("[lirra] " + what + " failed at start", err));
  } catch (err) {
    console.warn("[lirra] " + what + " failed at start", err);
  }
}

/** Loads the three documents of the main window by their load rules. */
export function loadDocuments(now: number = Date.now()): void {
  const storedLib = readDoc("library.json") ?? (() => {
    try {
      const older = getLocal("library");
      return older ? JSON.parse(older) : null;
    } catch {
      return null;
    }
  })();
  const lib = loadLibrary(storedLib, now);
  app.lib = lib.lib;
  if (lib.save) saveAtStart("library", saveLibrary);

  const settings = loadSettings(readDoc("keyboard.json"), now);
  app.settings = settings.settings;
  if (settings.save) saveAtStart("settings", saveSettings);

  // A new history is saved only when something changes in it.
  app.history = loadHistory(readDoc("history.json"), now);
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

  watchAppearance();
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
  if (inHost()) {
    listenForClips();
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

// What the first drawing of a big Library would otherwise do itself: the
// locale's number formats, the scope counts and the folded search texts.
function prepareScreens(): void {
  warmFormats();
  scopeCounts(app.lib);
  warmSearch(app.lib.replies);
}
