// The toast: one polite status message at a time, optionally with "Undo".
import { html, render } from "lit-html";
import { onSheetRemoved, topDialog } from "./sheet";

const SHOW_MS = 2_600;
const SHOW_UNDO_MS = 5_000;

let current: { el: HTMLElement; timer: ReturnType<typeof setTimeout> } | null = null;

function hide(): void {
  if (!current) return;
  clearTimeout(current.timer);
  current.el.remove();
  current = null;
}

// A message often comes from a sheet that is closing (a link that failed to
// open, a copy made from a sheet): it moves to the sheet below, or the page,
// and keeps its full time there, so it is never gone before it is read.
onSheetRemoved((dialog) => {
  if (current && dialog.contains(current.el)) (topDialog() ?? document.body).appendChild(current.el);
});

/**
 * Shows a message. It sits in the topmost open dialog (a modal dialog makes
 * the rest of the page inert and hides anything behind it), else in the body,
 * and replaces any toast already showing.
 */
export function toast(message: string, options: { undo?: () => void; action?: { label: string; run: () => void } } = {}): void {
  hide();
  const el = document.createElement("div");
  el.className = "toast";
  el.setAttribute("role", "status");
  el.setAttribute("aria-live", "polite");
  // "Undo" is one kind of action; a toast has at most one button.
  const action = options.undo ? { label: "Undo", run: options.undo } : options.action;
  if (action) el.classList.add("has-undo");
  (topDialog() ?? document.body).appendChild(el);
  const onAction = () => {
    hide();
    action?.run();
  };
  render(
    html`<span class="toast-text">${message}</span>${action
      ? html`<button type="button" class="toast-undo" @click=${onAction}>${action.label}</button>`
      : null}`,
    el,
  );
  current = { el, timer: setTimeout(hide, action ? SHOW_UNDO_MS : SHOW_MS) };
}

/** Removes the toast at once (tests and screens that leave). */
export function hideToast(): void {
  hide();
}
