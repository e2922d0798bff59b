// The one app state of the main window and the operations every screen uses
// to change it: save a document, switch tabs, open and close overlays, draw
// again, and hear about returns to the front.
import { newHistory, type HistoryDoc } from "../clips/history";
import { emptyLibrary, type LibraryDoc } from "../library/library_doc";
import { sync } from "./ports";
import { isTabId, type TabId } from "./screen_registry";
import type { SettingsDoc } from "../settings/settings_doc";
import { getSession, setSession, writeDoc, writeDocItems } from "../storage/store";

export interface UsageDoc {
  version: 1;
  items: Record<string, { n: number; at: number }>;
}

export interface KeyboardStatus {
  columns?: number;
  columnsAt?: number;
  [key: string]: unknown;
}

export interface AppState {
  lib: LibraryDoc;
  settings: SettingsDoc | null;
  history: HistoryDoc;
  usage: UsageDoc;
  status: KeyboardStatus | null;
  added: boolean | null;
  tab: TabId;
  /** The overlay shown instead of a tab ("setup", "lab"), or null. */
  overlay: string | null;
}

function storedTab(): TabId {
  const t = getSession("tab");
  return isTabId(t) ? t : "library";
}

export const app: AppState = {
  lib: emptyLibrary(0),
  settings: null,
  history: { ...newHistory(0) },
  usage: { version: 1, items: {} },
  status: null,
  added: null,
  tab: storedTab(),
  overlay: null,
};

// Each save changes what every reader sees at once and resolves when the
// document is on disk; a screen that tells the user something was saved waits
// for it. A failed write rejects (and is logged), the in-memory state keeps
// the change and the next save writes the whole document again.

export function saveLibrary(): Promise<void> {
  app.lib.updatedAt = Date.now();
  const saved = writeDoc("library.json", app.lib);
  sync().schedulePush();
  return saved;
}

export function saveSettings(): Promise<void> {
  if (!app.settings) return Promise.resolve();
  app.settings.updatedAt = Date.now();
  return writeDoc("keyboard.json", app.settings);
}

/**
 * Saves the history. With `changed` (the ids of the clips added, changed or
 * removed) only those clips are written, which costs the same however many
 * clips are kept; without it the whole document is.
 */
export function saveHistory(changed?: readonly string[]): Promise<void> {
  app.history.updatedAt = Date.now();
  const saved = changed ? writeDocItems("history.json", app.history, changed) : writeDoc("history.json", app.history);
  sync().schedulePush();
  return saved;
}

// The shell registers how to draw; the state only asks for it, so this module
// stays free of markup and screens.
let renderer: (enter: boolean) => void = () => {};

export function setRenderer(fn: (enter: boolean) => void): void {
  renderer = fn;
}

/** Shows a tab with the entry animation, closing any overlay. */
export function go(tab: TabId): void {
  if (!isTabId(tab)) return;
  app.tab = tab;
  app.overlay = null;
  setSession("tab", tab);
  renderer(true);
}

/** Shows an overlay screen instead of the tabs (no tab dock). */
export function open(overlay: string): void {
  app.overlay = overlay;
  renderer(true);
}

/** Closes the overlay and shows the current tab. */
export function close(): void {
  app.overlay = null;
  renderer(true);
}

/** Draws the current screen again, without the entry animation. */
export function refresh(): void {
  renderer(false);
}

const resumeCallbacks = new Set<() => void>();

/** Runs `fn` after each return of the window to the front; returns the remover. */
export function onResume(fn: () => void): () => void {
  resumeCallbacks.add(fn);
  return () => resumeCallbacks.delete(fn);
}

export function runResumeCallbacks(): void {
  for (const fn of [...resumeCallbacks]) {
    try {
      fn();
    } catch (err) {
      console.warn("[lirra] resume callback failed", err);
    }
  }
}
