// The main window's keyboard conventions: Ctrl+F searches the current tab,
// Ctrl+N adds a reply, Ctrl+, opens Settings. Escape closing the top sheet is
// the dialogs' own; Delete in select mode belongs to the Library.
import { openSheet } from "./screen_registry";
import { app, close, go } from "./state";
import { dialogOpen } from "../ui/sheet";

export type KeyAction = "search" | "new-reply" | "settings";

/** The action of a key press, or null; Ctrl (Cmd on a Mac) alone with the key. */
export function keyAction(e: Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey">): KeyAction | null {
  if (!(e.ctrlKey || e.metaKey) || e.altKey || e.shiftKey) return null;
  switch (e.key.toLowerCase()) {
    case "f": return "search";
    case "n": return "new-reply";
    case ",": return "settings";
    default: return null;
  }
}

function focusSearch(): boolean {
  const field = document.querySelector<HTMLInputElement>("main.screen .search-field");
  if (!field) return false;
  field.focus();
  field.select();
  return true;
}

function run(action: KeyAction): boolean {
  switch (action) {
    case "search":
      return focusSearch();
    case "new-reply":
      return openSheet("new-reply");
    case "settings":
      if (app.overlay) close();
      go("settings");
      return true;
  }
}

export function watchKeys(): void {
  document.addEventListener("keydown", (e) => {
    const action = keyAction(e);
    // A sheet on top keeps its own keys (and Ctrl+F in an editor stays put).
    if (!action || dialogOpen()) return;
    if (run(action)) e.preventDefault();
  });
}
