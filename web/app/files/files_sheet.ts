// The Files sheet: choose one of the account's other devices, add files,
// send, and follow every transfer; drops waiting for this device and the
// files received in this run are listed under them.
import { html, nothing, type TemplateResult } from "lit-html";
import type { FileSource } from "../../drops/channel_protocol";
import { sizeText } from "../../drops/file_names";
import type { TransferEntry } from "../../drops/files_module";
import { NBSP, percentDone, speedText, transferLabel } from "../../drops/files_text";
import { peekDrop, type DropRecord } from "../../drops/relay";
import { go } from "../shell/state";
import { registerSheet } from "../shell/screen_registry";
import { icons } from "../ui/icons";
import { sheet, type SheetHandle } from "../ui/sheet";
import { toast } from "../ui/toast";
import { files, handleDroppedFiles, pickedSource, revealReceived } from "./files_port";
import "../styles/files.css";

const RELOAD_MS = 5000;
const LISTED = 12;
const OFFLINE_TEXT = "Can’t reach the sync server. Check your connection.";

import type { ListedPeer as Device } from "../../drops/files_module";

interface OpenSheet {
  handle: SheetHandle;
  sources: FileSource[];
  devices: Device[] | null;
  selected: string | null;
  dragging: boolean;
  add(sources: FileSource[]): void;
}

let open: OpenSheet | null = null;

export interface SendOptions {
  files?: FileSource[];
  picked?: File[];
  to?: string;
}

function syncOffSheet(): void {
  const h = sheet({
    label: "Send Files",
    content: () => html`
      <h2 class="tray-title">Send Files</h2>
      <p class="tray-text">Send Files moves files between the devices you link with sync. Turn on sync here, or join from a device that already has${NBSP}it.</p>
      <div class="tray-actions">
        <button type="button" class="btn primary" data-act="sync-settings">Open Sync Settings</button>
        <button type="button" class="btn plain" data-act="close">Not Now</button>
      </div>`,
    onAct: (act) => {
      if (act === "sync-settings") {
        void h.close().then(() => go("settings"));
        return;
      }
      return act === "close";
    },
  });
}

export function openSendFiles(options: SendOptions = {}): void {
  const sources = [...(options.files ?? []), ...(options.picked ?? []).map(pickedSource)];
  if (!files.syncOn) return syncOffSheet();
  if (open) return open.add(sources);

  const state: OpenSheet = {
    handle: null as unknown as SheetHandle,
    sources,
    devices: null,
    selected: options.to ?? null,
    dragging: false,
    add(more) {
      state.sources.push(...more);
      redraw();
    },
  };
  open = state;
  const redraw = () => {
    const body = state.handle.dialog.querySelector(".tray-body");
    const top = body?.scrollTop ?? 0;
    state.handle.update();
    if (body) body.scrollTop = top;
  };

  let lastOnline = "";
  const loadDevices = async () => {
    try {
      const devices = await files.listDevices();
      const onlineKey = devices.filter((d) => d.online).map((d) => d.id).join(",");
      const first = state.devices === null;
      state.devices = devices;
      if (!devices.some((d) => d.id === state.selected)) {
        state.selected = devices.length === 1 ? devices[0].id : devices.find((d) => d.online)?.id ?? null;
      }
      if (first || onlineKey !== lastOnline) redraw();
      lastOnline = onlineKey;
    } catch {
      if (state.devices === null) toast(OFFLINE_TEXT);
    }
  };

  const pick = () => {
    const input = document.createElement("input");
    input.type = "file";
    input.multiple = true;
    input.onchange = () => state.add([...(input.files ?? [])].map(pickedSource));
    input.click();
  };

  const send = () => {
    const device = state.devices?.find((d) => d.id === state.selected);
    if (!device) return toast("Choose a device to send to");
    if (!state.sources.length) return toast("Add a file first");
    const chosen = state.sources.splice(0);
    redraw();
    void files.sendToDevice({ id: device.id, name: device.name }, chosen);
  };

  state.handle = sheet({
    label: "Send Files",
    className: "tall files-sheet",
    content: () => sheetContent(state),
    onAct: (act, target) => {
      if (act === "close") return true;
      if (act === "send") return void send();
      if (act === "choose") return void pick();
      if (act.startsWith("device:")) {
        state.selected = act.slice("device:".length);
        return void redraw();
      }
      if (act.startsWith("remove:")) {
        state.sources.splice(Number(act.slice("remove:".length)), 1);
        return void redraw();
      }
      const id = target.dataset.id ?? "";
      if (act === "cancel") {
        const entry = files.transfers.find((t) => t.id === id);
        if (entry) void files.cancelTransfer(entry);
      } else if (act === "receive") {
        const drop = files.incoming.find((d) => d.id === id);
        if (drop) void files.pickUp(drop);
      } else if (act === "delete-drop") {
        const drop = files.incoming.find((d) => d.id === id);
        if (drop) void files.declineDrop(drop);
      } else if (act === "reveal") {
        const entry = files.received.find((r) => r.id === id);
        if (entry) revealReceived(entry.path, entry.name);
      }
    },
    onClose: () => {
      clearInterval(timer);
      unsubscribe();
      open = null;
    },
  });

  // Files dropped on the sheet itself join its list.
  const dialog = state.handle.dialog;
  dialog.addEventListener("dragover", (event) => {
    if (!event.dataTransfer?.types.includes("Files")) return;
    event.preventDefault();
    if (!state.dragging) {
      state.dragging = true;
      redraw();
    }
  });
  dialog.addEventListener("dragleave", (event) => {
    if (event.target !== dialog && dialog.contains(event.relatedTarget as Node | null)) return;
    state.dragging = false;
    redraw();
  });
  dialog.addEventListener("drop", (event) => {
    event.preventDefault();
    state.dragging = false;
    state.add([...(event.dataTransfer?.files ?? [])].map(pickedSource));
  });

  const unsubscribe = files.subscribe(redraw);
  const timer = setInterval(() => void loadDevices(), RELOAD_MS);
  void files.refreshDrops();
  void loadDevices();
}

function deviceRows(state: OpenSheet): TemplateResult {
  if (state.devices === null) return html`<p class="files-note">Finding your devices…</p>`;
  if (!state.devices.length) return html`<p class="files-note">No other devices are linked yet. Link one in Settings, Sync, Link a Device.</p>`;
  return html`<div role="radiogroup" aria-label="Send To" class="files-devices">
    ${state.devices.map(
      (d) => html`<button type="button" role="radio" class="files-device" aria-checked=${d.id === state.selected ? "true" : "false"} data-act=${"device:" + d.id}>
        <span class=${"lamp" + (d.online ? " lit" : "")} aria-hidden="true"></span>
        <span class="files-device-text"><span class="files-device-name">${d.name}</span>
        <span class="files-note">${d.online ? "Lirra is open, so files go straight across" : "Lirra isn’t open there, so files wait for it"}</span></span>
      </button>`,
    )}
  </div>`;
}

function fileRows(state: OpenSheet): TemplateResult {
  const any = state.sources.length > 0;
  return html`
    <ul class="files-list">
      ${state.sources.map(
        (s, i) => html`<li class="files-row"><span class="files-name">${s.name}</span><span class="files-size">${sizeText(s.size)}</span>
          <button type="button" class="icon-btn" aria-label=${"Remove " + s.name} data-act=${"remove:" + i}>${icons.close()}</button></li>`,
      )}
    </ul>
    <div class=${"files-drop" + (state.dragging ? " dragging" : "")}>
      <span>${any ? "Drop more files here, or" : "Drop files here, or"}</span>
      <button type="button" class="btn plain" data-act="choose">${any ? "Add Files" : "Choose Files"}</button>
    </div>`;
}

// When each moving transfer was first drawn moving, and how much it had then:
// its rate is what moved since.
const movingSince = new Map<string, { at: number; done: number }>();

function speedOf(t: TransferEntry, moving: boolean): string {
  if (!moving) {
    movingSince.delete(t.id);
    return "";
  }
  const now = Date.now();
  let start = movingSince.get(t.id);
  if (!start) movingSince.set(t.id, (start = { at: now, done: t.done }));
  return speedText(t.done - start.done, t.total - t.done, now - start.at);
}

function transferRow(t: TransferEntry): TemplateResult {
  const moving = t.state === "sending" || t.state === "uploading" || t.state === "receiving";
  const speed = speedOf(t, moving);
  const cancellable = moving || t.state === "connecting" || t.state === "waiting";
  const percent = percentDone(t);
  return html`<li class="files-transfer" data-state=${t.state}>
    <span class="files-label">${transferLabel(t)}</span>
    ${t.note ? html`<span class="files-note">${t.note}</span>` : nothing}
    ${moving
      ? html`<div class="files-bar" role="progressbar" aria-label=${transferLabel(t)} aria-valuemin="0" aria-valuemax="100" aria-valuenow=${percent} aria-valuetext=${`${percent} percent`}>
          <span style=${`width:${percent}%`}></span></div>`
      : nothing}
    ${speed ? html`<span class="files-note files-speed">${speed}</span>` : nothing}
    ${cancellable ? html`<button type="button" class="btn plain" data-act="cancel" data-id=${t.id}>Cancel</button>` : nothing}
  </li>`;
}

function dropRow(d: DropRecord): TemplateResult {
  const keys = files.keys;
  const peek = keys ? peekDrop(keys, d, (id) => files.nameOf(id)) : null;
  const count = d.files?.length ?? 0;
  const title = peek ? peek.files.map((f) => f.name).join(", ") : `${count} ${count === 1 ? "file" : "files"}`;
  const from = peek?.from ?? (files.names.get(d.from) || "another device");
  const until = new Intl.DateTimeFormat(undefined, { day: "numeric", month: "short" }).format(d.expiresAt);
  const failed = files.retry.has(d.id);
  return html`<li class="files-waiting">
    <span class="files-label">${title}</span>
    <span class="files-note">From ${from}, ${sizeText(d.bytes)}, until ${until}</span>
    <button type="button" class="btn primary" data-act="receive" data-id=${d.id}>${failed ? "Retry" : "Receive"}</button>
    <button type="button" class="btn plain" data-act="delete-drop" data-id=${d.id}>Delete</button>
  </li>`;
}

function sheetContent(state: OpenSheet): TemplateResult {
  const count = state.sources.length;
  const transfers = files.transfers.slice(0, LISTED);
  const received = files.received.slice(0, LISTED);
  return html`
    <h2 class="tray-title">Send Files</h2>
    <h3 class="files-heading">To</h3>
    ${deviceRows(state)}
    <h3 class="files-heading">Files</h3>
    ${fileRows(state)}
    <div class="tray-actions">
      <button type="button" class="btn primary" data-act="send">${count > 1 ? `Send ${count} Files` : "Send"}</button>
      <button type="button" class="btn plain" data-act="close">Done</button>
    </div>
    ${transfers.length
      ? html`<h3 class="files-heading">Transfers</h3><ul class="files-transfers">${transfers.map(transferRow)}</ul>`
      : nothing}
    ${files.incoming.length
      ? html`<h3 class="files-heading">Waiting for You</h3><ul class="files-waiting-list">${files.incoming.map(dropRow)}</ul>`
      : nothing}
    ${received.length
      ? html`<h3 class="files-heading">Received Here</h3>
          <ul class="files-received">
            ${received.map(
              (r) => html`<li class="files-row"><span class="files-name">${r.name}</span><span class="files-note">${sizeText(r.size)}, from ${r.from}</span>
                <button type="button" class="btn plain" data-act="reveal" data-id=${r.id}>Show in Folder</button></li>`,
            )}
          </ul>`
      : nothing}
    <p class="tray-fine">Files go straight to your other device while both have Lirra open, at any size. If it isn’t open, they wait for it, end-to-end encrypted, for up to 7 days and up to 100${NBSP}MB${NBSP}each.</p>`;
}

// The argument, when there is one, is the device to preselect (a Devices row's "Send Files").
registerSheet("files", (arg) => openSendFiles(arg ? { to: arg } : {}));

handleDroppedFiles((sources) => openSendFiles({ files: sources }));
