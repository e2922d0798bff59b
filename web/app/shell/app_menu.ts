// The tray menu's entries in the main window, for desktops that show no tray
// icons (stock GNOME, for one): a menu button at the window's top right, with
// the entries the tray menu holds (Quick Pick, Pause Saving Clips, Start at
// Login, Check for Updates, Quit Lirra), chosen through the same host actions.
// The host says whether a tray exists and tells the page when that or an
// entry changes.
import { html, nothing, render } from "lit-html";
import { inHost, invoke, listen, windowLabel } from "../bridge/host";
import type { HostMenu, HostMenuEntry } from "../bridge/commands";
import { icons } from "../ui/icons";
import { toast } from "../ui/toast";
import "../styles/app_menu.css";

let menu: HostMenu | null = null;
let frame: HTMLElement | null = null;
let expanded = false;
const listeners = new Set<() => void>();

/** The host's menu as last heard, or null before it answered (or outside the desktop app). */
export function hostMenu(): HostMenu | null {
  return menu;
}

/** Whether a tray shows Lirra's icon. Until the host has answered, the tray is assumed. */
export function trayShown(): boolean {
  return menu?.tray ?? true;
}

/** Calls `fn` whenever the menu or the tray's presence changes; returns the remover. */
export function onHostMenu(fn: () => void): () => void {
  listeners.add(fn);
  return () => listeners.delete(fn);
}

/** Chooses a tray menu entry by id, as the tray would; failures become a toast. */
export async function chooseHostEntry(id: string): Promise<void> {
  try {
    await invoke("host_menu_choose", { id });
  } catch (err) {
    toast(typeof err === "string" && err ? err : "That didn’t work. Try again?");
  }
}

function take(next: HostMenu | null): void {
  if (!next || typeof next !== "object" || !Array.isArray(next.entries)) return;
  menu = next;
  if (menu.tray) expanded = false;
  draw();
  for (const fn of [...listeners]) fn();
}

function items(): HTMLElement[] {
  return [...(frame?.querySelectorAll<HTMLElement>(".app-menu-item:not([disabled])") ?? [])];
}

function setExpanded(on: boolean, focus: "first" | "button" | null = null): void {
  expanded = on;
  draw();
  if (focus === "first") items()[0]?.focus();
  if (focus === "button") frame?.querySelector<HTMLElement>(".app-menu-button")?.focus();
}

function onKey(event: KeyboardEvent): void {
  const list = items();
  const at = list.indexOf(document.activeElement as HTMLElement);
  const move = (to: number) => {
    event.preventDefault();
    list[(to + list.length) % list.length]?.focus();
  };
  if (event.key === "Escape") {
    event.preventDefault();
    setExpanded(false, "button");
  } else if (event.key === "ArrowDown") move(at + 1);
  else if (event.key === "ArrowUp") move(at < 0 ? -1 : at - 1);
  else if (event.key === "Home") move(0);
  else if (event.key === "End") move(-1);
  else if (event.key === "Tab") setExpanded(false);
}

function entryView(entry: HostMenuEntry) {
  if (entry.kind === "separator") return html`<div class="app-menu-sep" role="separator"></div>`;
  const check = entry.kind === "check";
  return html`<button type="button" class="app-menu-item" role=${check ? "menuitemcheckbox" : "menuitem"}
    aria-checked=${check ? String(!!entry.checked) : nothing} data-menu=${entry.id ?? ""} ?disabled=${entry.enabled === false}
    @click=${() => {
      setExpanded(false, "button");
      void chooseHostEntry(entry.id ?? "");
    }}>
    <span class="app-menu-mark" aria-hidden="true">${check && entry.checked ? "✓" : ""}</span>
    <span class="app-menu-text">${entry.text}</span>
  </button>`;
}

function toggle(): void {
  if (expanded) return setExpanded(false);
  setExpanded(true, "first");
  // Start at Login may have changed in Settings meanwhile: ask again.
  invoke("host_menu").then(take, () => {});
}

function draw(): void {
  if (!frame) return;
  const shown = !!menu && !menu.tray && menu.entries.length > 0;
  document.body.classList.toggle("has-app-menu", shown);
  render(
    shown
      ? html`<button type="button" class="app-menu-button" aria-label="Lirra Menu" aria-haspopup="menu"
            aria-expanded=${String(expanded)} title="Lirra Menu"
            @click=${toggle}>${icons.menu()}</button>
          ${expanded
            ? html`<div class="app-menu-list" role="menu" aria-label="Lirra" @keydown=${onKey}>${menu!.entries.map(entryView)}</div>`
            : nothing}`
      : nothing,
    frame,
  );
}

/** Asks the host for its menu and keeps it current; the main window only. */
export function startAppMenu(): void {
  if (!inHost() || windowLabel() !== "main" || frame) return;
  frame = document.createElement("div");
  frame.className = "app-menu";
  document.body.appendChild(frame);
  // A click anywhere else closes the menu, as menus do.
  document.addEventListener("pointerdown", (event) => {
    if (expanded && frame && !frame.contains(event.target as Node)) setExpanded(false);
  });
  listen("lirra://host-menu", (payload) => take(payload as HostMenu)).catch((err) =>
    console.warn("[lirra] cannot listen to the host menu", err),
  );
  invoke("host_menu").then(take, (err) => console.warn("[lirra] cannot read the host menu", err));
}
