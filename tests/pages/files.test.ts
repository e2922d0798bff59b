// The Files sheet in the browser (platform web) against the real lirra-sync:
// a device in Node (an engine, as another desktop runs it) and the page are
// two devices of one account. Node has no WebRTC, so files between them wait
// on the service as drops: the path every device falls back to.
import { createHash } from "node:crypto";
import { readFileSync } from "node:fs";
import { afterAll, beforeAll, expect, test } from "vitest";
import { startService, type Service } from "../../service/tests/harness";
import { turnOn } from "../../web/sync/accounts";
import type { FileSource } from "../../web/drops/channel_protocol";
import { downloadDrop, uploadDrop } from "../../web/drops/relay";
import { memorySink } from "../../web/drops/test_channel";
import { deviceConfig, memoryStores, until } from "../sync/support";
import { useHarness } from "./support/app";

const h = useHarness();
let svc: Service;
beforeAll(async () => {
  svc = await startService();
});
afterAll(async () => {
  await svc?.cleanup();
});

const sha = (b: Uint8Array) => createHash("sha256").update(b).digest("hex");
function source(name: string, bytes: Uint8Array): FileSource {
  return { name, size: bytes.length, type: "application/octet-stream", read: async (o, l) => bytes.slice(o, o + l) };
}

test("with sync off, Send Files explains itself and leads to the settings", async () => {
  const { page } = await h.open({ path: "/?tab=clips", bridge: false, storage: { "lirra.setupDone": "1" } });
  await page.getByRole("button", { name: "Send Files" }).click();
  const dialog = page.locator("dialog[open]");
  await expect.poll(() => dialog.textContent()).toContain("Send Files moves files between the devices you link with sync.");
  await dialog.getByRole("button", { name: "Open Sync Settings" }).click();
  await expect.poll(() => page.locator("dialog[open]").count()).toBe(0);
  await expect.poll(() => page.evaluate(() => document.querySelector("[aria-current=page], .tab.active")?.textContent ?? "")).toContain("Settings");
});

test("a drop from the other device waits in the sheet and is received; a file sent from the page waits for the other device, which gets it intact", async () => {
  const { engine: a } = await turnOn(deviceConfig(svc.url), memoryStores(), "Lirra on Linux", "linux");
  const { page } = await h.open({ bridge: false, storage: { "lirra.setupDone": "1", "lirra.syncUrl": svc.url } });
  const qr: string = await page.evaluate(async () => {
    const link = await (globalThis as any).lirraSync.account.join();
    (globalThis as any).joined = link.wait().then(() => "joined", (e: Error) => e.message);
    return link.qr;
  });
  await a.approveLink(qr);
  expect(await page.evaluate(() => (globalThis as any).joined)).toBe("joined");
  await until(async () => (await a.devices()).length === 2);
  const pageId = (await a.devices()).find((d) => d.id !== a.deviceId)!.id;
  await a.refreshKeys();

  // A drop from Node to the page: the page is told and offers it in the sheet.
  const incoming = new Uint8Array(300_000).map((_, i) => (i * 7) & 0xff);
  await uploadDrop(a.client, a.filesKeys(), [pageId], [source("report.pdf", incoming)]);
  await expect.poll(() => page.locator(".toast .toast-text").textContent(), { timeout: 20000 }).toBe("A file is waiting from Lirra on Linux");
  await page.locator(".toast").getByRole("button", { name: "Open" }).click();
  const sheet = page.locator("dialog.files-sheet");
  await sheet.locator(".files-waiting", { hasText: "report.pdf" }).waitFor();
  await expect.poll(() => sheet.locator(".files-waiting .files-note").textContent()).toMatch(/^From Lirra on Linux, 293 KB, until /);
  await sheet.getByRole("button", { name: "Receive" }).click();
  await sheet.locator(".files-received", { hasText: "report.pdf" }).waitFor({ timeout: 20000 });
  // In the browser, Show in Folder saves the received file as a download.
  const download = page.waitForEvent("download");
  await sheet.locator(".files-received").getByRole("button", { name: "Show in Folder" }).click();
  const saved = await (await download).path();
  expect(sha(new Uint8Array(readFileSync(saved!)))).toBe(sha(incoming));
  expect(await sheet.locator(".files-transfer").first().textContent()).toContain("report.pdf from Lirra on Linux");
  expect((await a.client.listDrops()).outgoing).toEqual([]);

  // The page sends a file to Node, which is not connected: it waits as a drop.
  await expect.poll(() => sheet.locator(".files-device").count()).toBe(1);
  expect(await sheet.locator(".files-device").getAttribute("aria-checked")).toBe("true");
  const outgoing = Buffer.from(Array.from({ length: 5000 }, (_, i) => (i * 13) & 0xff));
  const chooser = page.waitForEvent("filechooser");
  await sheet.getByRole("button", { name: "Choose Files" }).click();
  await (await chooser).setFiles([{ name: "notes.txt", mimeType: "text/plain", buffer: outgoing }]);
  await sheet.locator(".files-row", { hasText: "notes.txt" }).waitFor();
  await sheet.getByRole("button", { name: "Send", exact: true }).click();
  await expect
    .poll(() => sheet.locator(".files-transfer").first().textContent(), { timeout: 30000 })
    .toMatch(/notes\.txt waiting for Lirra on Linux\s+Lirra on Linux doesn’t have Lirra open, so it waits on the server, end-to-end encrypted, until \w+ \w+\./);

  const { incoming: waiting } = await a.client.listDrops();
  expect(waiting).toHaveLength(1);
  const sink = memorySink();
  const got = await downloadDrop(a.client, a.filesKeys(), waiting[0], sink.factory);
  expect(got.files.map((f) => f.meta.name)).toEqual(["notes.txt"]);
  expect(sha(sink.bytes(0))).toBe(sha(outgoing));
  // The page learns on its next look that the drop was picked up.
  await page.evaluate(() => (globalThis as any).lirraFiles.refreshDrops());
  await expect.poll(() => sheet.locator(".files-transfer").first().textContent()).toContain("notes.txt sent to Lirra on Linux");
  await sheet.getByRole("button", { name: "Done" }).click();
});
