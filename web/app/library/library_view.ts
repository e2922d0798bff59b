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

/**
 * Keys drawn at a time: enough to fill the window once, so the first frame
 * of the tab and of each search builds only what shows; the rest comes a
 * screenful at a time as the list nears the screen's bottom.
 */
export function pageSize(width: number = innerWidth, height: number = innerHeight): number {
  // Narrow windows lay the keys out in two columns (see library.css).
  const columns = width <= 480 ? 2 : Math.max(1, Math.floor(width / KEY_MIN_WIDTH));
  const rows = Math.ceil(height / KEY_MIN_HEIGHT) + 1;
  return Math.min(PAGE, Math.max(24, columns * rows));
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
