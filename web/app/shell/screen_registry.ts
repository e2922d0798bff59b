// The registry of screens. The shell draws whatever is registered here, so a
// new tab, overlay or named sheet plugs in by registering itself from its own
// module (imported once by main.ts); the services never import screens.
import type { TemplateResult } from "lit-html";

export type TabId = "library" | "clips" | "keyboard" | "settings";
export const TAB_IDS: readonly TabId[] = ["library", "clips", "keyboard", "settings"];

export function isTabId(value: unknown): value is TabId {
  return typeof value === "string" && (TAB_IDS as readonly string[]).includes(value);
}

/** A clean-up function that a screen returns; called before the next screen mounts. */
export type Cleanup = () => void;

export interface ScreenDef {
  /**
   * Draw the screen into `host` (an empty element inside the page's main
   * element) and return what must run when it goes away (listeners, timers).
   */
  mount(host: HTMLElement): Cleanup | void;
}

export interface TabDef extends ScreenDef {
  id: TabId;
  /** Label in the tab dock. */
  label: string;
  /** Icon in the tab dock. */
  icon: () => TemplateResult | unknown;
}

const tabs = new Map<TabId, TabDef>();
const overlays = new Map<string, ScreenDef>();

/** Registers (or replaces) the screen of a tab. */
export function registerTab(def: TabDef): void {
  tabs.set(def.id, def);
}

export function tabDef(id: TabId): TabDef | undefined {
  return tabs.get(id);
}

/** Registers a full-page overlay shown instead of a tab, such as "setup" or "lab". */
export function registerOverlay(id: string, def: ScreenDef): void {
  overlays.set(id, def);
}

export function overlayDef(id: string): ScreenDef | undefined {
  return overlays.get(id);
}

/**
 * Sheets and flows opened by name from places that do not own them: the
 * `sheet` query ("links", "add-link", "files"), the "/add" path and the
 * share-link function ("add-link", given the link text), the welcome's
 * "Link to My Phone" ("sync-join"), the Clips tab's "Send Files" ("files").
 * A handler may return false to say it did not open (a link that is not good).
 */
export type SheetName = "links" | "add-link" | "files" | "sync-join" | "sync-on" | (string & {});
export type SheetHook = (arg?: string) => boolean | void;

const sheetHooks = new Map<SheetName, SheetHook>();

export function registerSheet(name: SheetName, hook: SheetHook): void {
  sheetHooks.set(name, hook);
}

/** Whether a module has registered the named sheet. */
export function hasSheet(name: SheetName): boolean {
  return sheetHooks.has(name);
}

/** The sheets that the page's `sheet` query may ask for. */
export function isQuerySheet(value: unknown): value is "links" | "add-link" | "files" {
  return value === "links" || value === "add-link" || value === "files";
}

/** Opens a named sheet; answers false when nothing handles it or the handler refused. */
export function openSheet(name: SheetName, arg?: string): boolean {
  const hook = sheetHooks.get(name);
  if (!hook) {
    console.warn("[lirra] no sheet registered for", name);
    return false;
  }
  return hook(arg) !== false;
}
