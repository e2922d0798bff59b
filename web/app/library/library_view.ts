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

/** What the last look at the keys on screen found (see `noteKeys`). */
const seen = { lowestKey: 0, columns: 0, top: 0, width: 0 };

/**
 * Notes how the keys were laid out: their height, how many sit in a row, and
 * where the grid starts in the window. Keys drawn at a time follow it: a
 * library of three-line replies needs half the keys of one-liners to fill
 * the window, and each key left out is one a search keystroke does not
 * build, lay out and paint. The lowest key stays the lowest ever seen; the
 * rest holds while the window keeps its width.
 */
export function noteKeys(heights: readonly number[], columns: number, top: number, width: number = innerWidth): void {
  for (const px of heights) if (px > 0 && (!seen.lowestKey || px < seen.lowestKey)) seen.lowestKey = px;
  if (columns > 0) Object.assign(seen, { columns, top: Math.max(0, top), width });
}

/**
 * Keys drawn at a time: enough to fill the window once, so the first frame
 * of the tab and of each search builds only what shows; the rest comes a
 * screenful at a time as the list nears the screen's bottom. Until keys have
 * been laid out at this width, they are taken to be as low and as narrow as
 * they can be, from the top of the window.
 */
export function pageSize(width: number = innerWidth, height: number = innerHeight): number {
  const known = seen.columns > 0 && seen.width === width;
  // Narrow windows lay the keys out in two columns (see library.css).
  const columns = known ? seen.columns : width <= 480 ? 2 : Math.max(1, Math.floor(width / KEY_MIN_WIDTH));
  const below = known ? height - seen.top : height;
  // The lowest key is as low as any can be, so these rows reach the window's bottom.
  const rows = Math.max(1, Math.ceil(below / (seen.lowestKey || KEY_MIN_HEIGHT)));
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
