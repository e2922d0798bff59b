// Without a usable keyring nothing is made on the service: turning sync on,
// joining and recovering ask the identity's store first. When the store fails
// only after the service made its side, that side is undone.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startService, type Service } from "../../service/tests/harness";
import { recover, startLink, turnOn } from "../../web/sync/accounts";
import { SyncClient } from "../../web/sync/sync_client";
import { KeyringError, isKeyringError, type SyncStores } from "../../web/sync/stores";
import { countingFetch, deviceConfig, memoryStores } from "./support";

let svc: Service;
beforeAll(async () => {
  svc = await startService();
});
afterAll(async () => {
  await svc?.stop();
});

/** Stores whose keyring refuses: at the check, or only when the identity is saved. */
function refusingStores(when: "check" | "save"): SyncStores & { saved: ReturnType<typeof memoryStores>["saved"] } {
  const stores = memoryStores();
  return {
    ...stores,
    identity: {
      ...stores.identity,
      check: async () => {
        if (when === "check") throw new KeyringError("The keyring is locked");
      },
      save: async () => {
        throw new KeyringError("The keyring went away");
      },
    },
  };
}

const KIT_CODE = "0000-0000-0000-0000-0000-0000-0000";

describe("a keyring that can't keep the identity", () => {
  it.each([
    ["Turn On Sync", (stores: SyncStores, fetchFn: typeof fetch) => turnOn(deviceConfig(svc.url, { fetch: fetchFn }), stores, "A", "windows")],
    ["Join", (stores: SyncStores, fetchFn: typeof fetch) => startLink(deviceConfig(svc.url, { fetch: fetchFn }), stores, "A", "windows")],
    ["Recover", (stores: SyncStores, fetchFn: typeof fetch) => recover(deviceConfig(svc.url, { fetch: fetchFn }), stores, "some-account", KIT_CODE, "A", "windows")],
  ] as const)("%s sends nothing to the service and says why", async (_name, operation) => {
    const counting = countingFetch();
    const stores = refusingStores("check");
    const failure = await operation(stores, counting.fetch as typeof fetch).then(
      () => null,
      (err: unknown) => err,
    );
    expect(isKeyringError(failure)).toBe(true);
    expect((failure as KeyringError).reason).toBe("The keyring is locked");
    expect((failure as Error).message).toContain("keyring");
    expect(counting.seen).toEqual([]);
  });

  it("Turn On Sync whose identity can't be saved after all deletes the account it made", async () => {
    const counting = countingFetch();
    const stores = refusingStores("save");
    const failure = await turnOn(deviceConfig(svc.url, { fetch: counting.fetch as typeof fetch }), stores, "A", "windows").catch((err: unknown) => err);
    expect(isKeyringError(failure)).toBe(true);
    expect(counting.seen).toContain("POST /v1/accounts");
    expect(counting.seen).toContain("DELETE /v1/account");
    expect(stores.saved.identity).toBeNull();
  });

  it("a usable store lets Turn On Sync through, and the account answers", async () => {
    const stores = memoryStores();
    let checked = 0;
    stores.identity.check = async () => void checked++;
    const { engine } = await turnOn(deviceConfig(svc.url), stores, "A", "windows");
    expect(checked).toBe(1);
    expect(stores.saved.identity?.accountId).toBe(engine.identity.accountId);
    const client = new SyncClient(deviceConfig(svc.url));
    client.use(stores.saved.identity!);
    expect(await client.devices()).toHaveLength(1);
    engine.stopLive();
  });
});
