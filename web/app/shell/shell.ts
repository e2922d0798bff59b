// The page frame of the main window: one `main` element holding the current
// tab or overlay, and the tab dock under it. Screens come from the registry.
import { html, render } from "lit-html";
import { classMap } from "lit-html/directives/class-map.js";
import { overlayDef, tabDef, TAB_IDS, type Cleanup, type TabId } from "./screen_registry";
import { app, go, setRenderer } from "./state";

let cleanup: Cleanup | null = null;

function dock(current: TabId) {
  const click = (id: TabId) => () => {
    if (id === app.tab && !app.overlay) window.scrollTo({ top: 0, behavior: "smooth" });
    else go(id);
  };
  return html`<nav class="dock" aria-label="Sections">
    <div class="dock-inner">
      ${TAB_IDS.map((id) => {
        const def = tabDef(id);
        if (!def) return null;
        const active = id === current;
        return html`<button type="button" class=${classMap({ "dock-tab": true, active })} data-tab=${id}
          aria-current=${active ? "page" : "false"} @click=${click(id)}>
          ${def.icon()}<span class="dock-label">${def.label}</span>
        </button>`;
      })}
    </div>
  </nav>`;
}

/** Replaces the page with the current screen (and the dock unless an overlay shows). */
export function renderApp(root: HTMLElement, enter: boolean): void {
  if (cleanup) {
    const done = cleanup;
    cleanup = null;
    try {
      done();
    } catch (err) {
      console.warn("[lirra] screen clean-up failed", err);
    }
  }
  const main = document.createElement("main");
  main.className = "screen" + (enter ? " enter" : "");
  const overlay = app.overlay ? overlayDef(app.overlay) : undefined;
  main.dataset.screen = overlay ? app.overlay! : app.tab;
  root.replaceChildren(main);
  if (!overlay) {
    const nav = document.createElement("div");
    nav.className = "dock-host";
    root.appendChild(nav);
    render(dock(app.tab), nav);
  }
  const screen = overlay ?? tabDef(app.tab);
  const result = screen?.mount(main);
  cleanup = typeof result === "function" ? result : null;
  // A new screen starts at the top; drawing the same screen again (after a
  // pin, a delete, a clip arriving) keeps the reader's place.
  if (enter) window.scrollTo(0, 0);
}

/** Makes the state's go/open/close/refresh draw into `root`. */
export function attachShell(root: HTMLElement): void {
  setRenderer((enter) => renderApp(root, enter));
}
