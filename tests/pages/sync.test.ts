// The web app without the host (platform web) syncing with the real
// lirra-sync: its identity lives in IndexedDB "lirra-sync", and a device in
// Node (an engine, as the desktop program runs it) is the other device.
import { expect, test } from "vitest";
import { useService } from "../../service/tests/harness";
import { turnOn } from "../../web/sync/accounts";
import { deviceConfig, emptyLocal, memoryStores, reply, until } from "../sync/support";
import { readDoc, useHarness } from "./support/app";

const h = useHarness();
const svc = useService();

test("a browser joins by link code, keeps its identity in IndexedDB across a reload, and receives a reply live", async () => {
  const { engine: a } = await turnOn(deviceConfig(svc().url), memoryStores(), "Lirra on Linux", "linux");
  const la = emptyLocal();
  la.library.replies.push(reply("r1", "first"));
  await a.sync(la.library, la.history);

  const { page, console: messages } = await h.open({ bridge: false, storage: { "lirra.setupDone": "1", "lirra.syncUrl": svc().url } });
  const qr: string = await page.evaluate(async () => {
    const sync = (globalThis as any).lirraSync;
    const link = await sync.account.join();
    (globalThis as any).joined = link.wait().then(() => "joined", (e: Error) => e.message);
    return link.qr;
  });
  expect(qr).toMatch(/^lirra:link:/);
  expect((await a.inspectLink(qr)).name).toMatch(/ on /);
  await a.approveLink(qr);
  expect(await page.evaluate(() => (globalThis as any).joined)).toBe("joined");
  await expect.poll(async () => (await readDoc(page, "library.json"))?.replies?.some((r: any) => r.id === "r1"), { timeout: 30000 }).toBe(true);

  // The identity is in IndexedDB, never in localStorage.
  const stored = await page.evaluate(
    () =>
      new Promise<any>((resolve) => {
        const req = indexedDB.open("lirra-sync", 1);
        req.onsuccess = () => {
          const get = req.result.transaction("kv").objectStore("kv").get("identity");
          get.onsuccess = () => resolve(get.result);
        };
      }),
  );
  expect(stored.accountId).toBe(a.accountId);
  expect(await page.evaluate(() => Object.keys(localStorage).filter((k) => localStorage.getItem(k)!.includes("signSecret")))).toEqual([]);

  // After a reload sync is still on, and an edit on the other device arrives through the live channel.
  await page.reload();
  await page.waitForSelector("html[data-ready]", { state: "attached" });
  await page.waitForFunction(() => (globalThis as any).lirraSync.controller.status === "synced");
  await until(async () => (await a.devices()).length === 2);
  await new Promise((r) => setTimeout(r, 300));
  la.library.replies[0].text = "edited on A";
  await a.sync(la.library, la.history);
  // Within a few seconds means the live channel carried it, not a later run.
  await expect
    .poll(async () => (await readDoc(page, "library.json"))?.replies?.some((r: any) => r.text === "edited on A"), { timeout: 5000 })
    .toBe(true);
  expect(messages).toEqual([]);
});
