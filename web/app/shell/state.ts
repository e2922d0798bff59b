// The one app state of the main window and the operations every screen uses
// to change it: save a document, switch tabs, open and close overlays, draw
// again, and hear about returns to the front.
import { sync } from "./ports";
import { isTabId, type TabId } from "./screen_registry";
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

/**
 * The documents the features keep in `app`, each under its own key. A feature
 * adds its document here by declaration merging (`declare module
 * "../shell/state"`) and registers it with `registerDocument`, so the frame
 * never imports a feature.
 */
// eslint-disable-next-line @typescript-eslint/no-empty-object-type
export interface AppDocuments {}

export interface AppState extends AppDocuments {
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

// The features' documents are set by registerDocument, which each feature's
// module calls as it is imported, before anything reads them.
export const app = {
  usage: { version: 1, items: {} },
  status: null,
  added: null,
  tab: storedTab(),
  overlay: null,
} as AppState;

/** A document a feature keeps in `app`: where it is stored and how it loads. */
export interface DocumentEntry<K extends keyof AppDocuments> {
  /** Its name in the store ("library.json"). */
  file: string;
  /** Whether a save asks sync to push. */
  synced: boolean;
  /** Its value until the documents are loaded. */
  initial: AppDocuments[K];
  /** Reads it from the store into `app` by its load rules (saving it when they say so). */
  load(now: number): void;
}

const documents = new Map<keyof AppDocuments, DocumentEntry<keyof AppDocuments>>();

export function registerDocument<K extends keyof AppDocuments>(key: K, entry: DocumentEntry<K>): void {
  (app as AppDocuments)[key] = entry.initial;
  documents.set(key, entry as unknown as DocumentEntry<keyof AppDocuments>);
}

/** Loads the main window's documents, each by its feature's load rules. */
export function loadDocuments(now: number = Date.now()): void {
  for (const entry of documents.values()) entry.load(now);
}

// Each save changes what every reader sees at once and resolves when the
// document is on disk; a screen that tells the user something was saved waits
// for it. A failed write rejects (and is logged), the in-memory state keeps
// the change and the next save writes the whole document again.

function saveDocument(key: keyof AppDocuments, changed?: readonly string[]): Promise<void> {
  const entry = documents.get(key);
  const doc = app[key] as { updatedAt: number } | null;
  if (!entry || !doc) return Promise.resolve();
  doc.updatedAt = Date.now();
  const saved = changed ? writeDocItems(entry.file, doc, changed) : writeDoc(entry.file, doc);
  if (entry.synced) sync().schedulePush();
  return saved;
}

export function saveLibrary(): Promise<void> {
  return saveDocument("lib");
}

export function saveSettings(): Promise<void> {
  return saveDocument("settings");
}

/**
 * Saves the history. With `changed` (the ids of the clips added, changed or
 * removed) only those clips are written, which costs the same however many
 * clips are kept; without it the whole document is.
 */
export function saveHistory(changed?: readonly string[]): Promise<void> {
  return saveDocument("history", changed);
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
