// The Library tab's own state: scope and sort (which survive in storage),
// the query, the mode and the selection. The tab and its sheets share it.
import { isSortMode, validScope, type Scope, type SortMode } from "./library";
import { app } from "../shell/state";
import { getLocal, getSession, setLocal, setSession } from "../storage/store";

export type Mode = "browse" | "select" | "arrange";

/** Keys drawn at a time; more come as the list nears the screen's bottom. */
export const PAGE = 120;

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
  view.limit = PAGE;
}

export function currentSort(): SortMode {
  const s = getLocal("lib.sort");
  return isSortMode(s) ? s : "manual";
}

export function setSort(sort: SortMode): void {
  setLocal("lib.sort", sort);
  view.limit = PAGE;
}

/** The folder new replies go to: the browsed folder, else the first folder, else none. */
export function defaultFolderId(): string {
  const scope = currentScope();
  if (app.lib.folders.some((f) => f.id === scope)) return scope;
  return app.lib.folders[0]?.id ?? "";
}
