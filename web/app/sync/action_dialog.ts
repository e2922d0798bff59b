// The shape every account and device dialog shares: a title, a text, an
// optional body, one action button and a way out. The action's button is
// disabled while it works; a failure becomes a passing message and leaves
// the dialog open with its button enabled again, so the user can try again.
import { html, nothing, type TemplateResult } from "lit-html";
import { isKeyringError } from "../../sync/stores";
import { syncErrorText } from "../../sync/sync_error";
import { sheet, type SheetHandle } from "../ui/sheet";
import { toast } from "../ui/toast";

/**
 * The sentence for a failed account operation: the host's own text when the
 * host refused (its keyring sentences reach the user unchanged), else the one
 * mapping of sync errors.
 */
export function failureText(err: unknown): string {
  return typeof err === "string" && err ? err : syncErrorText(err);
}

export interface ActionDialogOptions {
  title: string;
  /** One paragraph per entry. */
  text: (string | TemplateResult)[];
  /** Drawn between the text and the buttons (fields, codes). */
  body?: () => TemplateResult | typeof nothing;
  action: { label: string; tone?: "primary" | "danger" };
  /** The button that closes without acting. */
  cancel?: string;
  /** Whether the action can run now; false disables its button (both fields of a form filled). */
  ready?: () => boolean;
  /** The work. Resolving closes the dialog, unless with false (nothing to do yet); throwing keeps it open. */
  run(): Promise<void | false>;
  /** After the dialog closed on success (the passing message, the next dialog). */
  done?: () => void;
  className?: string;
  /** Acts of the body's own buttons. */
  onAct?: (act: string, target: HTMLElement) => void;
}

export interface ActionDialog extends SheetHandle {
  /** Runs the action as its button would (Enter in a field). */
  submit(): void;
}

export function actionDialog(options: ActionDialogOptions): ActionDialog {
  let working = false;
  // A keyring that can't be used takes more than a passing message to put
  // right: its sentence stays in the dialog until the next try.
  let problem = "";
  const ready = () => !working && (options.ready?.() ?? true);
  const submit = async () => {
    if (!ready()) return;
    working = true;
    problem = "";
    handle.update();
    let result: void | false;
    try {
      result = await options.run();
    } catch (err) {
      working = false;
      if (isKeyringError(err)) problem = failureText(err);
      handle.update();
      toast(failureText(err));
      return;
    }
    if (result === false) {
      working = false;
      handle.update();
      return;
    }
    await handle.close();
    options.done?.();
  };
  const handle = sheet({
    className: "sync-dialog" + (options.className ? " " + options.className : ""),
    content: () => html`
      <h2 class="tray-title">${options.title}</h2>
      ${options.text.map((p) => html`<p class="tray-text">${p}</p>`)}
      ${options.body ? options.body() : nothing}
      ${problem ? html`<p class="tray-text sync-problem" role="alert">${problem}</p>` : nothing}
      <div class="tray-actions">
        <button type="button" class="btn ${options.action.tone ?? "primary"}" data-act="run" ?disabled=${!ready()}>${options.action.label}</button>
        <button type="button" class="btn plain" data-act="close" ?disabled=${working}>${options.cancel ?? "Cancel"}</button>
      </div>`,
    // What is under way finishes first: a closed dialog would hide its outcome.
    beforeDismiss: () => !working,
    onAct(act, target) {
      if (act === "run") void submit();
      else options.onAct?.(act, target);
    },
  });
  return { ...handle, submit: () => void submit() };
}
