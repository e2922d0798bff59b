// The account's dialogs: turning sync on and the recovery kit it gives,
// turning it off on this device, deleting the account, and coming back in
// with the kit when no linked device is left.
import { html } from "lit-html";
import { ref, createRef } from "lit-html/directives/ref.js";
import { recoveryKitText, type RecoveryKit } from "../../sync/accounts";
import { RECOVERY_PLACEHOLDER } from "../../sync/recovery_code";
import { writeClipboardText } from "../bridge/clipboard";
import { refresh } from "../shell/state";
import { saveFile } from "../transfer/transfer_io";
import { qrCode } from "../ui/qr";
import { sheet } from "../ui/sheet";
import { toast } from "../ui/toast";
import { readKit } from "./account_rules";
import { actionDialog, failureText } from "./action_dialog";
import { pastedCode } from "./code_paste";
import { syncAccount } from "./sync_port";

const NBSP = "\u00a0";
export const KIT_FILE = "lirra-recovery-kit.txt";
const COPIED_MS = 1600;

/** A success: its passing message, and the screen drawn again. */
function told(message: string): () => void {
  return () => {
    toast(message);
    refresh();
  };
}

export function openTurnOn(): void {
  let kit: RecoveryKit | null = null;
  actionDialog({
    title: "Turn On Sync",
    text: [
      `Your Library and Clips are sealed on this device before they leave it. The server only ever holds sealed records, so nobody at Tessel can read${NBSP}them.`,
      `Next you get a recovery kit. It’s the only way back in if you lose every linked device, so keep it somewhere${NBSP}safe.`,
    ],
    action: { label: "Turn On Sync" },
    cancel: "Not Now",
    async run() {
      kit = await syncAccount.turnOn();
    },
    done() {
      refresh();
      openKit(kit!);
    },
  });
}

/** Shown once, right after sync was turned on; only "I’ve Saved It" closes it. */
export function openKit(kit: RecoveryKit): void {
  const text = recoveryKitText(kit);
  let copied = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const handle = sheet({
    className: "sync-dialog kit",
    content: () => html`
      <h2 class="tray-title">Your Recovery Kit</h2>
      <p class="tray-text">Save this now. Lirra shows it only once. Lose every linked device without this kit, and nobody can open your synced replies and clips, not even${NBSP}us.</p>
      <div class="qr-frame">${qrCode(kit.qr, "Recovery kit code")}</div>
      <dl class="kit-fields">
        <div><dt>Account</dt><dd class="kit-account">${kit.accountId}</dd></div>
        <div><dt>Recovery Code</dt><dd class="kit-code">${kit.code}</dd></div>
      </dl>
      <div class="tray-actions">
        <button type="button" class="btn plain" data-act="copy">${copied ? "Copied" : "Copy Kit"}</button>
        <button type="button" class="btn plain" data-act="save">Save as a File</button>
        <button type="button" class="btn primary" data-act="saved">I’ve Saved It</button>
      </div>`,
    // Escape or a stray click must not lose the only copy.
    beforeDismiss: () => false,
    async onAct(act) {
      if (act === "saved") return true;
      if (act === "save") {
        saveFile(text, "text/plain", KIT_FILE);
        return;
      }
      if (act !== "copy") return;
      try {
        await writeClipboardText(text);
      } catch (err) {
        toast(failureText(err));
        return;
      }
      copied = true;
      handle.update();
      toast("Kit copied. Paste it into your password manager.");
      clearTimeout(timer);
      timer = setTimeout(() => {
        copied = false;
        handle.update();
      }, COPIED_MS);
    },
    onClose: () => clearTimeout(timer),
  });
}

export function openTurnOff(): void {
  actionDialog({
    title: "Turn Off Sync Here?",
    text: ["This device stops syncing and forgets its keys. Your Library and Clips stay on it, and your other devices keep syncing."],
    action: { label: "Turn Off", tone: "danger" },
    run: () => syncAccount.turnOffHere(),
    done: told("Sync is off on this device"),
  });
}

export function openDeleteAccount(): void {
  actionDialog({
    title: "Delete Sync Account?",
    text: [`This removes everything Lirra stored on the sync server for every linked device, and unlinks them all. Your Library and Clips stay on this device. This can’t be${NBSP}undone.`],
    action: { label: "Delete Sync Account", tone: "danger" },
    run: () => syncAccount.deleteAccount(),
    done: told("Sync account deleted. Sync is off."),
  });
}

export function openRecover(): void {
  const account = createRef<HTMLInputElement>();
  const code = createRef<HTMLInputElement>();
  const value = (r: typeof account) => r.value?.value.trim() ?? "";

  // The kit pasted whole (or its QR code's text) fills both fields.
  const fill = (text: string): boolean => {
    const kit = readKit(text);
    if (!kit || !account.value || !code.value) return false;
    account.value.value = kit.accountId;
    code.value.value = kit.code;
    dialog.update();
    return true;
  };
  const onPaste = (e: ClipboardEvent) => {
    const text = e.clipboardData?.getData("text/plain") ?? "";
    if (fill(text)) e.preventDefault();
  };
  const onKey = (e: KeyboardEvent) => {
    if (e.key === "Enter") dialog.submit();
  };

  const dialog = actionDialog({
    title: "Recover With a Kit",
    text: [`Use the kit you saved when you turned on sync. This device joins your account and downloads your Library and${NBSP}Clips.`],
    body: () => html`
      <div class="kit-form">
        <label class="field-label" for="kit-account">Account</label>
        <input ${ref(account)} id="kit-account" class="text-field" type="text" autocomplete="off" spellcheck="false"
          @input=${() => dialog.update()} @paste=${onPaste} @keydown=${onKey}>
        <label class="field-label" for="kit-code">Recovery Code</label>
        <input ${ref(code)} id="kit-code" class="text-field code" type="text" autocomplete="off" spellcheck="false"
          placeholder=${RECOVERY_PLACEHOLDER} @input=${() => dialog.update()} @paste=${onPaste} @keydown=${onKey}>
        <button type="button" class="btn plain small" data-act="paste">Paste the Kit</button>
      </div>`,
    action: { label: "Recover" },
    ready: () => !!value(account) && !!value(code),
    async run() {
      // The whole kit typed or pasted into one field still counts.
      if (!fill(value(account))) fill(value(code));
      await syncAccount.recover(value(account), value(code));
    },
    done: told("Recovered. Your Library is syncing."),
    async onAct(act) {
      if (act !== "paste") return;
      try {
        const text = await pastedCode();
        if (!fill(text)) toast("That isn’t a Lirra recovery kit.");
      } catch (err) {
        toast(failureText(err));
      }
    },
  });
  account.value?.focus();
}
