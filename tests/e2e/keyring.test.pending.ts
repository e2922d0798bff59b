// The keyring with the real program: started at login before the Secret
// Service, Lirra waits for it (and says so in Settings) instead of deciding
// that sync is off; once the keyring appears sync comes on by itself with the
// account it had. Without a usable keyring, Turn On Sync makes no account on
// the service and says why.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startService, type Service } from "../../service/tests/harness";
import type { CdpPage } from "./support/cdp";
import { makeDirs, repoRoot, type HostRun, type IsolatedDirs } from "./support/host";
import { SecretService } from "./support/secret_service";
import { launchSyncingHost } from "./support/sync_host";
import { SyncProxy } from "./support/sync_proxy";

const SHOTS = join(repoRoot, "build", "screenshots");

let svc: Service;
let proxy: SyncProxy;
const keyrings: SecretService[] = [];
const hosts: HostRun[] = [];

beforeAll(async () => {
  svc = await startService();
  proxy = await SyncProxy.start(svc.port);
});

afterAll(async () => {
  for (const host of hosts) await host.stop();
  for (const keyring of keyrings) keyring.stop();
  await proxy?.stop();
  await svc?.cleanup();
});

async function launch(dirs: IsolatedDirs, keyring: SecretService): Promise<{ host: HostRun; main: CdpPage }> {
  const run = await launchSyncingHost(dirs, keyring.env, proxy.url);
  hosts.push(run.host);
  return run;
}

const controller = (main: CdpPage, what: string) => main.evaluate(`globalThis.lirraSync.controller.${what}`);

async function settingsSyncText(main: CdpPage): Promise<string> {
  return main.evaluate<string>(`document.querySelector("section[data-section=sync]")?.innerText ?? ""`);
}

async function showSettings(main: CdpPage): Promise<void> {
  await main.waitFor(`document.querySelector('.dock-tab[data-tab="settings"]') !== null`, 15000);
  await main.evaluate(`document.querySelector('.dock-tab[data-tab="settings"]').click()`);
  await main.waitFor(`document.querySelector("section[data-section=sync]") !== null`, 15000);
}

describe("a keyring that starts after Lirra", () => {
  it("Settings says Lirra waits; when the keyring appears sync comes on with its account, no restart and no new account", async () => {
    const dirs = makeDirs();
    const keyring = await SecretService.start(dirs);
    keyrings.push(keyring);
    // A first run turns sync on; its identity stays in the keyring.
    const first = await launch(dirs, keyring);
    const kit = await first.main.evaluate<{ accountId: string }>(`globalThis.lirraSync.account.turnOn()`);
    await first.main.waitFor(`globalThis.lirraSync.controller.status === "synced"`, 30000);
    await first.host.stop({ keepDirs: true });

    // At the next login Lirra starts first; the keyring is not there yet.
    await keyring.stopKeyring();
    const accountsBefore = proxy.seen.filter((s) => s === "POST /v1/accounts").length;
    const { main } = await launch(dirs, keyring);
    await main.waitFor(`globalThis.lirraSync.controller.keyring === "waiting"`, 30000);
    await showSettings(main);
    const waiting = await settingsSyncText(main);
    expect(waiting).toContain("Waiting for the keyring…");
    // Nothing offers a new account while the keys may be there.
    expect(waiting).not.toContain("Turn On Sync");
    mkdirSync(SHOTS, { recursive: true });
    writeFileSync(join(SHOTS, "e2e-keyring-waiting.png"), await main.screenshot());

    await keyring.startKeyring();
    await main.waitFor(`globalThis.lirraSync.controller.on && globalThis.lirraSync.controller.status === "synced"`, 30000);
    expect(await controller(main, "engine.identity.accountId")).toBe(kit.accountId);
    expect(await controller(main, "keyring")).toBe("ok");
    await main.waitFor(`document.querySelector("section[data-section=sync]")?.innerText.includes("Sync Is On")`, 15000);
    expect(proxy.seen.filter((s) => s === "POST /v1/accounts").length).toBe(accountsBefore);
  });
});

describe("no usable keyring", () => {
  it("Turn On Sync makes no account on the service and says why", async () => {
    const dirs = makeDirs();
    const keyring = await SecretService.start(dirs, { keyring: false });
    keyrings.push(keyring);
    const { main } = await launch(dirs, keyring);
    await main.waitFor(`globalThis.lirraSync.controller.keyring === "waiting"`, 30000);
    const before = proxy.seen.length;
    const failure = await main.evaluate<string>(`globalThis.lirraSync.account.turnOn().then(() => "turned on", (err) => err.name + ": " + err.message)`);
    expect(failure).toMatch(/^KeyringError: Lirra keeps this device’s sync keys in the system keyring and can’t use it now \(.+\)\. /);
    expect(proxy.seen.slice(before)).toEqual([]);
    expect(await controller(main, "on")).toBe(false);
  });
});
