// The Library tab's own state: scope and sort (which survive in storage),
// the query, the mode and the selection. The tab and its sheets share it.
import { isSortMode, validScope, type Scope, type SortMode } from "./library";
import { app } from "../shell/state";
import { getLocal, getSession, setLocal, setSession } from "../storage/store";

export type Mode = "browse" | "select" | "arrange";

/** The most keys drawn at a time; more come as the list nears the screen's bottom. */
export const PAGE = 120;
/** The lowest a key can be (one line of preview), in pixels. */
const KEY_MIN_HEIGHT = 64;
/** The narrowest a key can be in a wide window, in pixels (the grid's column plus its gap). */
const KEY_MIN_WIDTH = 200;

/** The lowest key seen laid out in this window so far, in pixels (0: none yet). */
let lowestSeen = 0;

/**
 * Notes the height of a key laid out on screen. Keys drawn at a time follow
 * the lowest one seen: a library of three-line replies needs half the keys of
 * one-liners to fill the window, and each key left out is one a search
 * keystroke does not build, lay out and paint.
 */
export function noteKeyHeight(px: number): void {
  if (px > 0 && (!lowestSeen || px < lowestSeen)) lowestSeen = px;
}

/**
 * Keys drawn at a time: enough to fill the window once, so the first frame
 * of the tab and of each search builds only what shows; the rest comes a
 * screenful at a time as the list nears the screen's bottom. Until a key has
 * been laid out, keys are taken to be as low as they can be.
 */
export function pageSize(width: number = innerWidth, height: number = innerHeight, keyHeight: number = lowestSeen || KEY_MIN_HEIGHT): number {
  // Narrow windows lay the keys out in two columns (see library.css).
  const columns = width <= 480 ? 2 : Math.max(1, Math.floor(width / KEY_MIN_WIDTH));
  const rows = Math.ceil(height / keyHeight) + 1;
  return Math.min(PAGE, columns * rows);
}

export const view = {
  mode: "browse" as Mode,
  /** The query as typed. */
  query: "",
  /** The query the list was last filtered by (it follows typing after a short pause). */
  applied: "",
  selected: new Set<string>(),
  limit: PAGE,
};

export function currentScope(): Scope {
  return validScope(app.lib, getSession("lib.filter"));
}

export function setScope(scope: Scope): void {
  setSession("lib.filter", scope);
  view.limit = pageSize();
}

export function currentSort(): SortMode {
  const s = getLocal("lib.sort");
  return isSortMode(s) ? s : "manual";
}

export function setSort(sort: SortMode): void {
  setLocal("lib.sort", sort);
  view.limit = pageSize();
}

/** The folder new replies go to: the browsed folder, else the first folder, else none. */
export function defaultFolderId(): string {
  const scope = currentScope();
  if (app.lib.folders.some((f) => f.id === scope)) return scope;
  return app.lib.folders[0]?.id ?? "";
}
