// Sheets: modal dialogs (class "tray") for every choice and editor, plus the
// two prompts built on them, confirm and ask-for-one-line.
import { html, render, nothing, type TemplateResult } from "lit-html";
import { ref, createRef } from "lit-html/directives/ref.js";

const CLOSE_MS = 160;
const openDialogs: HTMLDialogElement[] = [];

/** The topmost open sheet, where toasts go while a sheet is up. */
export function topDialog(): HTMLDialogElement | null {
  return openDialogs[openDialogs.length - 1] ?? null;
}

const removedListeners: ((dialog: HTMLDialogElement) => void)[] = [];

/**
 * Calls `fn` as each sheet leaves the page, after it is no longer the top
 * sheet and before its element goes: what lives in it for a while (a toast)
 * moves out and stays.
 */
export function onSheetRemoved(fn: (dialog: HTMLDialogElement) => void): void {
  removedListeners.push(fn);
}

/** Whether any sheet is open (the app does not redraw under an open dialog). */
export function dialogOpen(): boolean {
  return openDialogs.length > 0;
}

export type SheetHandler = (act: string, target: HTMLElement, event: Event) => boolean | void | Promise<boolean | void>;

export interface SheetOptions {
  /** The sheet's markup; called again by `update()`. */
  content: () => TemplateResult;
  /** Accessible name of the dialog (defaults to its first heading). */
  label?: string;
  /** Extra classes beside "tray". */
  className?: string;
  /** Called with the `data-act` of a clicked element; returning true closes the sheet. */
  onAct?: SheetHandler;
  /**
   * Asked before the user dismisses the sheet (backdrop, Escape, "close");
   * answering false keeps it open (for editors with unsaved changes).
   */
  beforeDismiss?: () => boolean | Promise<boolean>;
  /** Called once the sheet has closed, however that happened. */
  onClose?: () => void;
}

export interface SheetHandle {
  dialog: HTMLDialogElement;
  /** Draws the content again after a change. */
  update(): void;
  /** Closes the sheet (with its short animation); resolves once it is gone. */
  close(): Promise<void>;
  /** Resolves when the sheet has closed. */
  closed: Promise<void>;
}

const FOCUSABLE = "button, [href], input, select, textarea, summary, [tabindex]";

/** The elements of a sheet that Tab stops at, in order. */
function focusStops(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (el) =>
      el.tabIndex >= 0 &&
      !(el as HTMLButtonElement).disabled &&
      !el.closest("[inert], [hidden]") &&
      !(el instanceof HTMLInputElement && el.type === "hidden") &&
      el.getClientRects().length > 0,
  );
}

function reducedMotion(): boolean {
  return typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches;
}

export function sheet(options: SheetOptions): SheetHandle {
  const dialog = document.createElement("dialog");
  dialog.className = "tray" + (options.className ? " " + options.className : "");
  // showModal makes the dialog modal; saying so lets every screen reader keep to it.
  dialog.setAttribute("aria-modal", "true");
  if (options.label) dialog.setAttribute("aria-label", options.label);
  const body = document.createElement("div");
  body.className = "tray-body";
  dialog.appendChild(body);
  document.body.appendChild(dialog);

  // Keyboard users come back to the control that opened the sheet.
  const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
  let closing: Promise<void> | null = null;
  let resolveClosed!: () => void;
  const closed = new Promise<void>((r) => (resolveClosed = r));

  const update = () => render(options.content(), body);

  const close = (): Promise<void> => {
    if (closing) return closing;
    dialog.classList.add("closing");
    closing = new Promise<void>((resolve) => {
      setTimeout(() => {
        if (dialog.open) dialog.close();
        const i = openDialogs.indexOf(dialog);
        if (i >= 0) openDialogs.splice(i, 1);
        for (const fn of removedListeners) fn(dialog);
        dialog.remove();
        if (opener?.isConnected && !dialogOpen()) opener.focus({ preventScroll: true });
        options.onClose?.();
        resolveClosed();
        resolve();
      }, reducedMotion() ? 0 : CLOSE_MS);
    });
    return closing;
  };

  const dismiss = async () => {
    if (closing) return;
    if (options.beforeDismiss && !(await options.beforeDismiss())) return;
    void close();
  };

  // Tab and Shift+Tab go round the sheet's controls: past the last one the
  // browser would otherwise send the focus out of the page.
  dialog.addEventListener("keydown", (e) => {
    if (e.key !== "Tab" || e.altKey || e.ctrlKey || e.metaKey) return;
    const stops = focusStops(dialog);
    if (!stops.length) return;
    const first = stops[0]!;
    const last = stops[stops.length - 1]!;
    const at = document.activeElement;
    if (e.shiftKey ? at === first || !dialog.contains(at) : at === last) {
      e.preventDefault();
      (e.shiftKey ? last : first).focus();
    }
  });
  dialog.addEventListener("cancel", (e) => {
    e.preventDefault();
    void dismiss();
  });
  // A click on the dialog element itself (not its body) is a click on the backdrop.
  dialog.addEventListener("click", async (e) => {
    if (e.target === dialog) {
      void dismiss();
      return;
    }
    const target = (e.target as HTMLElement).closest<HTMLElement>("[data-act]");
    if (!target || !dialog.contains(target) || (target as HTMLButtonElement).disabled) return;
    const act = target.dataset.act!;
    if (act === "close") {
      void dismiss();
      return;
    }
    const result = await options.onAct?.(act, target, e);
    if (result === true) void close();
  });

  update();
  if (!options.label) {
    const heading = body.querySelector("h1, h2, h3");
    if (heading) {
      heading.id ||= "tray-h-" + Math.random().toString(36).slice(2, 8);
      dialog.setAttribute("aria-labelledby", heading.id);
    }
  }
  dialog.showModal();
  openDialogs.push(dialog);
  return { dialog, update, close, closed };
}

export interface ConfirmButton {
  act: string;
  label: string;
  /** "primary" for the main choice, "danger" for a destructive one. */
  tone?: "primary" | "danger" | "plain";
}

/** Asks a question; resolves with the chosen button's act, or null when closed otherwise. */
export function confirmSheet(options: { title: string; text?: string; buttons: ConfirmButton[] }): Promise<string | null> {
  return new Promise((resolve) => {
    let chosen: string | null = null;
    sheet({
      className: "confirm",
      content: () => html`
        <h2 class="tray-title">${options.title}</h2>
        ${options.text ? html`<p class="tray-text">${options.text}</p>` : nothing}
        <div class="tray-actions">
          ${options.buttons.map(
            (b) => html`<button type="button" class="btn ${b.tone ?? "plain"}" data-act=${"choose:" + b.act}>${b.label}</button>`,
          )}
        </div>`,
      onAct: (act) => {
        if (!act.startsWith("choose:")) return;
        chosen = act.slice("choose:".length);
        return true;
      },
      onClose: () => resolve(chosen),
    });
  });
}

export interface AskOptions {
  title: string;
  /** Visible label of the field (the title labels it when absent). */
  label?: string;
  placeholder?: string;
  value?: string;
  /** The submit button's label. */
  button?: string;
  maxLength?: number;
}

/** Asks for one line of text; resolves with it trimmed, or null when closed. Empty text does not close. */
export function askLine(options: AskOptions): Promise<string | null> {
  return new Promise((resolve) => {
    let answer: string | null = null;
    const input = createRef<HTMLInputElement>();
    const fieldId = "ask-" + Math.random().toString(36).slice(2, 8);
    const submit = (): boolean => {
      const text = input.value?.value.trim() ?? "";
      if (!text) {
        input.value?.focus();
        input.value?.classList.add("invalid");
        return false;
      }
      answer = text;
      return true;
    };
    const handle = sheet({
      className: "ask",
      content: () => html`
        <form class="ask-form" @submit=${(e: Event) => {
          e.preventDefault();
          if (submit()) void handle.close();
        }}>
          <h2 class="tray-title">${options.title}</h2>
          <label class=${options.label ? "field-label" : "visually-hidden"} for=${fieldId}>${options.label ?? options.title}</label>
          <input ${ref(input)} id=${fieldId} class="text-field" type="text" autocomplete="off"
            maxlength=${options.maxLength ?? 40} placeholder=${options.placeholder ?? ""} .value=${options.value ?? ""}
            @input=${() => input.value?.classList.remove("invalid")}>
          <div class="tray-actions">
            <button type="submit" class="btn primary">${options.button ?? "Save"}</button>
            <button type="button" class="btn plain" data-act="close">Cancel</button>
          </div>
        </form>`,
      onClose: () => resolve(answer),
    });
    input.value?.focus();
    input.value?.select();
  });
}
