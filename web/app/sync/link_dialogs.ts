// Linking devices: the new device shows its code and waits ("Join From
// Another Device"); a device where sync is on reads that code ("Link a
// Device"), names the device it belongs to and hands it the keys once the
// user confirms.
import { html } from "lit-html";
import { ref, createRef } from "lit-html/directives/ref.js";
import type { PendingLink } from "../../sync/accounts";
import type { DeviceObject } from "../../sync/identity";
import { writeClipboardText } from "../bridge/clipboard";
import { refresh } from "../shell/state";
import { qrCode } from "../ui/qr";
import { sheet } from "../ui/sheet";
import { toast } from "../ui/toast";
import { actionDialog, failureText } from "./action_dialog";
import { pastedCode } from "./code_paste";
import { syncAccount } from "./sync_port";

const NBSP = "\u00a0";
const WAITING = `Waiting for the other device. The code works for five${NBSP}minutes.`;

/** The new device's side: its link code, shown until another device approves it. */
export function openJoin(): void {
  let link: PendingLink | null = null;
  let note = WAITING;
  let failed = false;
  let closed = false;
  let linked = false;

  const giveUp = () => {
    closed = true;
    if (!linked) link?.cancel();
  };

  const handle = sheet({
    className: "sync-dialog join",
    content: () => html`
      <h2 class="tray-title">Join From Another Device</h2>
      <p class="tray-text">On a device where sync is on, open Settings, Sync, Link a Device, and scan this${NBSP}code.</p>
      <div class="qr-frame">${link ? qrCode(link.qr, "Link code") : html`<span class="qr-wait" aria-hidden="true"></span>`}</div>
      <p class="sync-wait ${failed ? "failed" : ""}" role="status">${note}</p>
      <div class="tray-actions">
        <button type="button" class="btn primary" data-act="copy" ?disabled=${!link}>Copy Code as Text</button>
        <button type="button" class="btn plain" data-act="close">Cancel</button>
      </div>`,
    async onAct(act) {
      if (act !== "copy" || !link) return;
      try {
        await writeClipboardText(link.qr);
        toast("Code copied");
      } catch (err) {
        toast(failureText(err));
      }
    },
    // Closing before the other device approved ends the wait at once, not
    // after the closing animation: an approval meanwhile joins nothing.
    beforeDismiss() {
      giveUp();
      return true;
    },
    onClose: giveUp,
  });

  const fail = (err: unknown) => {
    if (closed) return;
    failed = true;
    note = failureText(err);
    handle.update();
  };

  syncAccount.join().then((pending) => {
    if (closed) return pending.cancel();
    link = pending;
    handle.update();
    pending.wait().then(async () => {
      linked = true;
      await handle.close();
      toast("Linked. Your Library is syncing.");
      refresh();
    }, fail);
  }, fail);
}

/** The approving side: the code of the new device, pasted or read from a screenshot. */
export function openLinkDevice(): void {
  const field = createRef<HTMLInputElement>();
  const code = () => field.value?.value.trim() ?? "";
  let device: DeviceObject | null = null;
  let checked = "";

  const dialog = actionDialog({
    title: "Link a Device",
    text: [`On the new device, open Lirra, Settings, Sync, Join From Another Device. Then scan the code it${NBSP}shows.`],
    body: () => html`
      <label class="field-label" for="link-code">Paste the Code</label>
      <div class="code-field">
        <input ${ref(field)} id="link-code" class="text-field" type="text" autocomplete="off" spellcheck="false"
          placeholder="lirra:link:…" @keydown=${(e: KeyboardEvent) => e.key === "Enter" && dialog.submit()}>
        <button type="button" class="btn plain small" data-act="paste">Paste</button>
      </div>`,
    action: { label: "Check Code" },
    async run() {
      // An empty field is not a failure: the button waits for a code.
      if (!code()) {
        field.value?.focus();
        return false;
      }
      checked = code();
      device = await syncAccount.inspectLink(checked);
    },
    done: () => openConfirmLink(checked, device!),
    async onAct(act) {
      if (act !== "paste") return;
      try {
        const text = await pastedCode();
        if (field.value) field.value.value = text;
      } catch (err) {
        toast(failureText(err));
      }
    },
  });
  field.value?.focus();
}

function openConfirmLink(code: string, device: DeviceObject): void {
  actionDialog({
    title: `Link ${device.name}?`,
    text: [`Once linked, it can read and change your Library and Clips. Only link devices you${NBSP}own.`],
    action: { label: "Link It" },
    run: async () => {
      await syncAccount.approveLink(code);
    },
    done() {
      toast(`${device.name} is linked`);
      refresh();
    },
  });
}
