// SyncClient against the real lirra-sync: sessions, the repeat after an
// unknown session, files, capacity and the daily limit.
import { afterAll, beforeAll, expect, it } from "vitest";
import { startService, type Service } from "../../service/tests/harness";
import { turnOn } from "../../web/sync/accounts";
import { SyncClient } from "../../web/sync/sync_client";
import { countingFetch, deviceConfig, memoryStores } from "./support";

let svc: Service;
beforeAll(async () => {
  svc = await startService({ accountDaily: 10 });
});
afterAll(async () => {
  await svc?.cleanup();
});

it("creates an account, lists its device, and opens a new session once after an unknown token", async () => {
  const counting = countingFetch();
  const { engine } = await turnOn(deviceConfig(svc.url, { fetch: counting.fetch }), memoryStores(), "Lirra on Windows", "windows");
  const client = engine.client;
  expect((await client.devices()).map((d) => [d.id, d.name, d.platform])).toEqual([[engine.deviceId, "Lirra on Windows", "windows"]]);
  client.token = "A".repeat(43); // the service never issued it
  counting.seen.length = 0;
  expect(await client.devices()).toHaveLength(1);
  expect(counting.seen).toEqual(["GET /v1/devices", "POST /v1/session", "GET /v1/devices"]);
});

it("answers nothing for a missing file and the sealed bytes for a stored one", async () => {
  const { engine } = await turnOn(deviceConfig(svc.url), memoryStores(), "A", "windows");
  expect(await engine.client.getFile("nothing_png")).toBeUndefined();
  const bytes = new Uint8Array(70000).map((_, i) => i % 251);
  await engine.client.putFile("some_png", bytes);
  expect(await engine.client.getFile("some_png")).toEqual(bytes);
});

it("reports low capacity near the daily limit, then 429 with Retry-After", async () => {
  const { engine } = await turnOn(deviceConfig(svc.url), memoryStores(), "A", "windows");
  const client: SyncClient = engine.client;
  let err: any;
  const lows: boolean[] = [];
  for (let i = 0; i < 12 && !err; i++) {
    try {
      await client.devices();
      lows.push(client.capacityLow);
    } catch (e) {
      err = e;
    }
  }
  expect(lows.slice(0, 3)).toEqual([false, false, false]);
  expect(lows.at(-1)).toBe(true);
  expect(err).toMatchObject({ name: "SyncError", status: 429, code: "busy" });
  expect(err.retryAfter).toBeGreaterThan(0);
});

it("fails with the service's code and message for a refused session", async () => {
  const stores = memoryStores();
  const { engine } = await turnOn(deviceConfig(svc.url), stores, "A", "windows");
  const stranger = new SyncClient(deviceConfig(svc.url));
  stranger.use({ ...engine.identity, accountId: "A".repeat(22) });
  await expect(stranger.devices()).rejects.toMatchObject({ status: 404, code: "no-account" });
});
