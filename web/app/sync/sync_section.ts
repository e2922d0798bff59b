// The Sync section of Settings: what sync is doing now and every way into
// and out of an account, and the first-run offer to join from the phone.
import { html, nothing } from "lit-html";
import { CAPACITY_NOTE } from "../../sync/controller";
import { windowLabel } from "../bridge/host";
import { registerSettingsSection, setSyncOnCheck } from "../settings/settings_sections";
import { linkRow, section } from "../settings/settings_tab";
import { openSheet, registerSheet } from "../shell/screen_registry";
import { app, refresh } from "../shell/state";
import { dialogOpen } from "../ui/sheet";
import { openDeleteAccount, openRecover, openTurnOff, openTurnOn } from "./account_dialogs";
import { openDevices } from "./devices_dialog";
import { openJoin, openLinkDevice } from "./link_dialogs";
import { serverInUseRow, serverRow } from "./server_setting";
import { syncController } from "./sync_port";
import "../styles/sync.css";

const NBSP = "\u00a0";

export const OFF_NOTES: Readonly<Record<string, string>> = {
  deleted: `Sync turned off here because the sync account was deleted from another device. Your Library and Clips are still on this${NBSP}device.`,
  unlinked: `Sync turned off here because another device unlinked this one. Your Library and Clips are still on this${NBSP}device.`,
};

// "Synced 3 min ago" grows older while the screen stays up.
const TICK_MS = 30_000;

function onRows() {
  const synced = syncController.status === "synced";
  return html`
    <li><div class="pref-row static sync-status" data-act="sync-status">
      <span class="sync-lamp ${synced ? "lit" : ""}" aria-hidden="true"></span>
      <span class="pref-label">Sync Is On</span>
      <span class="pref-value">${syncController.statusText()}</span>
    </div></li>
    ${linkRow({ label: "Link a Device", act: "sync-link", onClick: openLinkDevice })}
    ${linkRow({ label: "Devices", act: "sync-devices", onClick: openDevices })}
    ${linkRow({ label: "Send Files", act: "sync-send", onClick: () => openSheet("files") })}
    ${linkRow({ label: "Turn Off Sync on This Device", act: "sync-off", onClick: openTurnOff })}
    ${linkRow({ label: "Delete Sync Account", act: "sync-delete", onClick: openDeleteAccount })}
    ${serverInUseRow()}`;
}

function offRows() {
  return html`
    ${linkRow({ label: "Turn On Sync", act: "sync-on", onClick: openTurnOn })}
    ${linkRow({ label: "Join From Another Device", act: "sync-join", onClick: openJoin })}
    ${linkRow({ label: "Recover With a Kit", act: "sync-recover", onClick: openRecover })}
    ${serverRow()}`;
}

export const KEYRING_WAIT_NOTE = `Waiting for the keyring… Lirra keeps this device’s sync keys there, and sync starts as soon as it opens. There’s nothing you need to${NBSP}do.`;

/** Said once waiting has gone on for long: what is wrong, and that sync still starts by itself once it is put right. */
export function keyringProblemNote(reason: string): string {
  const why = reason.trim().replace(/\.$/, "");
  return `Lirra can’t open the system keyring, where this device’s sync keys are kept${why ? ` (${why})` : ""}. Sync starts by itself once you unlock it or start${NBSP}it.`;
}

function syncSection() {
  if (syncController.on) {
    keepTicking();
    return section("sync", "Sync", onRows(), syncController.capacityLow ? CAPACITY_NOTE : undefined);
  }
  // Whether sync is on is not known until the keyring answers: no way into
  // a new account is offered meanwhile, since the keys may be there.
  const waiting = syncController.keyring === "waiting";
  const reason = syncController.offReason;
  const note = waiting
    ? KEYRING_WAIT_NOTE
    : syncController.keyring === "unavailable"
      ? keyringProblemNote(syncController.keyringReason)
      : reason ? OFF_NOTES[reason] ?? OFF_NOTES.unlinked : null;
  return html`<section class="pref-section" aria-labelledby="pref-sync" data-section="sync">
    <h2 class="pref-heading" id="pref-sync">Sync</h2>
    ${note ? html`<p class="pref-card sync-off-note ${syncController.keyring !== "ok" ? "sync-keyring" : ""}" role="status">${note}</p>` : nothing}
    ${waiting ? nothing : html`<ul class="pref-list">${offRows()}</ul>`}
    <p class="pref-foot">Sync keeps your replies, GIFs and clips the same on every device you link. It’s end-to-end encrypted: the server stores sealed records it can’t${NBSP}open.</p>
  </section>`;
}

function settingsShown(): boolean {
  return windowLabel() === "main" && app.tab === "settings" && !app.overlay && !dialogOpen();
}

registerSettingsSection("sync", syncSection);
setSyncOnCheck(() => syncController.on);
syncController.listen(() => {
  if (settingsShown()) refresh();
});
// The section's times ("2 min ago") move on while it is shown; the ticker
// stops at its first tick with nothing to show, so a page left elsewhere or
// hidden is not woken every half minute.
let ticker: ReturnType<typeof setInterval> | null = null;

function keepTicking(): void {
  if (ticker !== null) return;
  ticker = setInterval(() => {
    if (syncController.on && settingsShown() && document.visibilityState !== "hidden") {
      refresh();
    } else {
      clearInterval(ticker!);
      ticker = null;
    }
  }, TICK_MS);
}

// The welcome's "Link to My Phone": this computer joins the phone's account.
registerSheet("sync-join", () => {
  if (syncController.on) return false;
  openJoin();
});

// "Turn On Sync" from elsewhere (sharing asks for sync first).
registerSheet("sync-on", () => {
  if (syncController.on) return false;
  openTurnOn();
});
