// The account's devices: who is in, when each was last seen, and the way to
// send one files or take it out (which changes the key, so it cannot read
// what is written afterwards).
import { html, nothing } from "lit-html";
import type { ListedDevice } from "../../sync/sync_client";
import { openSheet } from "../shell/screen_registry";
import { refresh } from "../shell/state";
import { sheet } from "../ui/sheet";
import { toast } from "../ui/toast";
import { deviceLine, devicesInOrder } from "./account_rules";
import { actionDialog, failureText } from "./action_dialog";
import { syncAccount } from "./sync_port";

const NBSP = "\u00a0";

export function openDevices(): void {
  let devices: ListedDevice[] | null = null;
  let failure = "";
  let self = "";

  const row = (d: ListedDevice) => html`<li class="device-row" data-device=${d.id}>
    <div class="device-text">
      <span class="device-name"><span class="device-title">${d.name}</span>${d.id === self ? html` <span class="badge">This Device</span>` : nothing}</span>
      <span class="device-line">${deviceLine(d)}</span>
    </div>
    ${d.id === self
      ? nothing
      : html`<div class="device-actions">
          <button type="button" class="btn plain small" data-act=${"send:" + d.id}>Send Files</button>
          <button type="button" class="btn danger-outline small" data-act=${"unlink:" + d.id}>Unlink</button>
        </div>`}
  </li>`;

  const handle = sheet({
    className: "sync-dialog devices",
    content: () => html`
      <h2 class="tray-title">Devices</h2>
      ${devices
        ? html`<ul class="device-list">${devicesInOrder(devices).map(row)}</ul>`
        : html`<p class="sync-wait ${failure ? "failed" : ""}" role="status">${failure || "Loading…"}</p>`}
      <p class="tray-text">Unlinking a device stops it syncing at once and changes the key, so it can’t read anything written${NBSP}afterwards.</p>
      <div class="tray-actions end">
        <button type="button" class="btn primary" data-act="close">Done</button>
      </div>`,
    onAct(act) {
      const [what, id] = [act.slice(0, act.indexOf(":")), act.slice(act.indexOf(":") + 1)];
      const device = devices?.find((d) => d.id === id);
      if (!device) return;
      if (what === "send") openSheet("files", device.id);
      if (what === "unlink") openConfirmUnlink(device, load);
    },
    onClose: () => refresh(),
  });

  async function load(): Promise<void> {
    try {
      self = syncAccount.deviceId();
      devices = await syncAccount.devices();
      failure = "";
    } catch (err) {
      failure = failureText(err);
      toast(failure);
    }
    handle.update();
  }
  void load();
}

function openConfirmUnlink(device: ListedDevice, reload: () => Promise<void>): void {
  actionDialog({
    title: `Unlink ${device.name}?`,
    text: ["It stops syncing now. What it already has stays on it."],
    action: { label: "Unlink", tone: "danger" },
    run: () => syncAccount.unlink(device.id),
    done() {
      toast(`${device.name} is unlinked`);
      void reload();
    },
  });
}
