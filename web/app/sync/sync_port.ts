// The web app's sync controller: one per main page. It plugs into start-up,
// saving and returns to the front through the sync port, writes the library
// and history when a run changed them, and offers the account operations the
// Sync settings call.
import { recover as recoverAccount, startLink, turnOn as createAccount, type PendingLink, type RecoveryKit } from "../../sync/accounts";
import { SyncController, type EngineLike } from "../../sync/controller";
import { SyncEngine } from "../../sync/engine";
import type { DeviceObject } from "../../sync/identity";
import { webSocketConnect, type OffReason } from "../../sync/live_channel";
import type { SyncedHistory, SyncedLibrary } from "../../sync/records";
import type { ClientConfig, ListedDevice, SyncClient } from "../../sync/sync_client";
import { inHost, listen, windowLabel } from "../bridge/host";
import { setSyncPort } from "../shell/ports";
import { app, refresh } from "../shell/state";
import { getLocal, setLocal, writeDoc } from "../storage/store";
import { syncServerUrl } from "../bridge/sync_server";
import { noteUser } from "../ui/desktop_note";
import { dialogOpen } from "../ui/sheet";
import { deviceLabel } from "./device_name";
import { removeUntouchedStarters } from "./starters";
import { serverStart } from "./server_setting";
import { pageStores } from "./stores";

const OFF_REASON = "syncOffReason";

function config(): ClientConfig {
  return { baseUrl: syncServerUrl(), connect: webSocketConnect };
}

function local(): { library: SyncedLibrary; history: SyncedHistory } {
  return { library: app.lib as unknown as SyncedLibrary, history: app.history as unknown as SyncedHistory };
}

// Written directly, not through saveLibrary/saveHistory: those ask for a run,
// and what a run itself brought needs none.
async function writeChanged(what: { library: boolean; history: boolean }): Promise<void> {
  if (what.library) {
    app.lib.updatedAt = Date.now();
    await writeDoc("library.json", app.lib);
  }
  if (what.history) {
    app.history.updatedAt = Date.now();
    await writeDoc("history.json", app.history);
  }
  if (!dialogOpen()) refresh();
}

function pageVisible(): boolean {
  return inHost() || typeof document === "undefined" || document.visibilityState === "visible";
}

const OFF_TEXTS: Readonly<Record<string, string>> = {
  deleted: "Sync turned off here because the sync account was deleted from another device.",
  unlinked: "Sync turned off here because another device unlinked this one.",
};

export const syncController = new SyncController({
  open: () => SyncEngine.open(config(), pageStores()),
  local,
  changed: writeChanged,
  readOffReason: () => getLocal(OFF_REASON) || null,
  writeOffReason: (reason: OffReason | null) => {
    setLocal(OFF_REASON, reason ?? "");
    // Another device turned sync off here: the user hears it even with the window hidden.
    if (reason) void noteUser(OFF_TEXTS[reason] ?? OFF_TEXTS.unlinked, "sync");
  },
  writeStatusFile: (status) => void writeDoc("sync.json", status),
  baseUrl: syncServerUrl,
  visible: pageVisible,
  keepLiveWhenHidden: inHost(),
});

function engine(): SyncEngine {
  const e = syncController.engine as (EngineLike & Partial<SyncEngine>) | null;
  if (!e || !(e instanceof SyncEngine)) throw new Error("Sync is off on this device.");
  return e;
}

export const KEYS_FOUND_TEXT = "This device’s sync keys were in the keyring after all, so sync is on\u00a0again.";

/**
 * A keyring that was not answering is asked once more before a new account
 * or a join: keys it held after all mean sync is simply on again.
 */
async function keysNotFoundAfterAll(): Promise<void> {
  if (await syncController.settleKeyring()) throw new Error(KEYS_FOUND_TEXT);
}

/** The account operations behind the Sync settings. Each failure is for syncErrorText. */
export const syncAccount = {
  async turnOn(): Promise<RecoveryKit> {
    await keysNotFoundAfterAll();
    const { name, platform } = deviceLabel();
    const { engine: made, kit } = await createAccount(config(), pageStores(), name, platform);
    await syncController.install(made);
    return kit;
  },

  async join(): Promise<PendingLink> {
    await keysNotFoundAfterAll();
    const { name, platform } = deviceLabel();
    const link = await startLink(config(), pageStores(), name, platform);
    const wait = link.wait;
    return {
      ...link,
      async wait() {
        const joined = await wait();
        if (removeUntouchedStarters(app.lib)) await writeChanged({ library: true, history: false });
        await syncController.install(joined);
        return joined;
      },
    };
  },

  async recover(accountId: string, code: string): Promise<void> {
    await keysNotFoundAfterAll();
    const { name, platform } = deviceLabel();
    const joined = await recoverAccount(config(), pageStores(), accountId, code, name, platform);
    if (removeUntouchedStarters(app.lib)) await writeChanged({ library: true, history: false });
    await syncController.install(joined);
  },

  inspectLink: (code: string): Promise<DeviceObject> => engine().inspectLink(code),

  async approveLink(code: string): Promise<DeviceObject> {
    const device = await engine().approveLink(code);
    void syncController.run();
    return device;
  },

  devices: (): Promise<ListedDevice[]> => engine().devices(),

  /** The signed-in client, for the share links this account makes. */
  client: (): SyncClient => engine().client,

  deviceId: (): string => engine().deviceId,

  async unlink(deviceId: string): Promise<void> {
    const e = engine();
    await e.unlink(deviceId);
    if (deviceId === e.deviceId) syncController.dropped();
  },

  async turnOffHere(): Promise<void> {
    const e = engine();
    await e.unlink(e.deviceId);
    syncController.dropped();
  },

  async deleteAccount(): Promise<void> {
    await engine().deleteAccount();
    syncController.dropped();
  },
};

setSyncPort({
  start() {
    if (windowLabel() !== "main") return;
    // A keyring that starts after Lirra, or is unlocked later, is tried at once.
    if (inHost()) listen("lirra://keyring", () => syncController.keyringChanged()).catch(() => undefined);
    serverStart();
    void syncController.start();
  },
  schedulePush: () => syncController.runSoon(),
  pushNow: () => void syncController.run(),
  visibility: (visible) => syncController.visibility(visible),
});

// The Sync settings (sync_section.ts) call the operations directly; tests
// reach them here too, from the page's console.
(globalThis as unknown as { lirraSync?: unknown }).lirraSync = { controller: syncController, account: syncAccount };
