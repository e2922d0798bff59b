// The Sync section of Settings and its dialogs, in the page with the fake
// host bridge, against the real lirra-sync. Devices in Node (engines as the
// app runs them) play the other side; failures come from routes that answer
// for the service.
import { readFileSync } from "node:fs";
import { describe, expect, test } from "vitest";
import { useService } from "../../service/tests/harness";
import { recoveryKitText, startLink, turnOn, type PendingLink } from "../../web/sync/accounts";
import type { SyncEngine } from "../../web/sync/engine";
import { formatRecoveryCode } from "../../web/sync/recovery_code";
import { keyringText } from "../../web/sync/stores";
import { deviceConfig, memoryStores } from "../sync/support";
import { doc, readDoc, storage, useHarness } from "./support/app";
import {
  actionButton,
  decodeShot,
  dialogTexts,
  expectToast,
  openDialogs,
  openSyncSettings,
  qrShot,
  refuse,
  toastText,
  topDialog,
  LINUX,
} from "./support/sync_page";

const h = useHarness();
const svc = useService();

const NBSP = "\u00a0";
const NOT_A_LINK = "That isn’t a Lirra code.";
const BUSY = "The sync server is busy. Try again later.";
const KEYRING_WAIT = `Waiting for the keyring… Lirra keeps this device’s sync keys there, and sync starts as soon as it opens. There’s nothing you need to${NBSP}do.`;
const OFF_FOOT = `Sync keeps your replies, GIFs and clips the same on every device you link. It’s end-to-end encrypted: the server stores sealed records it can’t${NBSP}open.`;

const open = (syncUrl = svc().url, options = {}) => openSyncSettings(h, syncUrl, options);
// The rows while sync is off: the three ways in, and the server they would use.
const OFF_ROWS = ["Turn On Sync", "Join From Another Device", "Recover With a Kit", "Sync Server"];
const rowLabels = (page: import("playwright-core").Page) => page.locator("section[data-section=sync] .pref-label").allTextContents();
const privacy = (page: import("playwright-core").Page) => page.locator(".privacy-text").textContent();

/** Turns sync on through the screen; answers the kit as the dialog shows it. */
async function turnOnHere(page: import("playwright-core").Page) {
  await page.locator("[data-act=sync-on]").click();
  await actionButton(page).click();
  const kit = topDialog(page);
  await kit.locator(".kit-code").waitFor({ timeout: 30000 });
  const accountId = (await kit.locator(".kit-account").textContent())!;
  const code = (await kit.locator(".kit-code").textContent())!;
  return { accountId, code, dialog: kit };
}

async function closeKit(page: import("playwright-core").Page) {
  await topDialog(page).locator("[data-act=saved]").click();
  await expect.poll(() => openDialogs(page)).toBe(0);
}

/** A device in Node waiting to join; answers its pending link and the engine it becomes. */
async function waitingDevice(name = "Chrome on Linux"): Promise<{ link: PendingLink; joined: Promise<SyncEngine> }> {
  const link = await startLink(deviceConfig(svc().url), memoryStores(), name, "web", { pollMs: 100 });
  const joined = link.wait();
  joined.catch(() => {});
  return { link, joined };
}

describe("the section while sync is off", () => {
  test.each([
    ["no off reason", undefined, null],
    ["the account deleted elsewhere", "deleted", `Sync turned off here because the sync account was deleted from another device. Your Library and Clips are still on this${NBSP}device.`],
    ["this device unlinked", "unlinked", `Sync turned off here because another device unlinked this one. Your Library and Clips are still on this${NBSP}device.`],
  ])("with %s", async (_, reason, note) => {
    const { page } = await open(svc().url, { storage: reason ? { "lirra.syncOffReason": reason } : {} });
    expect(await rowLabels(page)).toEqual(OFF_ROWS);
    expect(await page.locator("section[data-section=sync] .pref-foot").textContent()).toBe(OFF_FOOT);
    const shown = page.locator(".sync-off-note");
    if (note) expect(await shown.textContent()).toBe(note);
    else expect(await shown.count()).toBe(0);
    expect(await privacy(page)).toBe(
      `Everything stays on this computer. Lirra needs no account, and nothing leaves the device unless you turn on sync. Sync is end-to-end encrypted, and we never hold the${NBSP}key.`,
    );
  });
});

describe("turning sync on", () => {
  test("a failure keeps the dialog with its button; then the kit: its QR code, Copy Kit, Save as a File, and only I’ve Saved It closes it", async () => {
    const { page, bridge } = await open();
    await page.locator("[data-act=sync-on]").click();
    expect(await dialogTexts(page)).toEqual({
      title: "Turn On Sync",
      text: [
        `Your Library and Clips are sealed on this device before they leave it. The server only ever holds sealed records, so nobody at Tessel can read${NBSP}them.`,
        `Next you get a recovery kit. It’s the only way back in if you lose every linked device, so keep it somewhere${NBSP}safe.`,
      ],
      buttons: ["Turn On Sync", "Not Now"],
    });

    await refuse(page, svc().url + "/v1/accounts", "POST", 503, { error: "busy" });
    await actionButton(page).click();
    await expectToast(page, BUSY);
    expect(await topDialog(page).locator(".tray-title").textContent()).toBe("Turn On Sync");
    await expect.poll(() => actionButton(page).isEnabled()).toBe(true);
    await page.unrouteAll();

    await actionButton(page).click();
    const kit = topDialog(page);
    await kit.locator(".kit-code").waitFor({ timeout: 30000 });
    expect(await dialogTexts(page)).toEqual({
      title: "Your Recovery Kit",
      text: [`Save this now. Lirra shows it only once. Lose every linked device without this kit, and nobody can open your synced replies and clips, not even${NBSP}us.`],
      buttons: ["Copy Kit", "Save as a File", "I’ve Saved It"],
    });
    expect(await kit.locator("dt").allTextContents()).toEqual(["Account", "Recovery Code"]);
    const accountId = (await kit.locator(".kit-account").textContent())!;
    const code = (await kit.locator(".kit-code").textContent())!;
    expect(accountId).toMatch(/^[A-Za-z0-9_-]{22}$/);
    expect(code).toMatch(/^([0-9A-Z]{4}-){6}[0-9A-Z]{4}$/);
    const kitText = recoveryKitText({ accountId, code, qr: "" });

    // The QR code on screen reads back as the kit's code.
    expect(await decodeShot(page, await qrShot(page))).toBe(`lirra:recover:${accountId}:${code.replace(/-/g, "")}`);

    await kit.locator("[data-act=copy]").click();
    await expectToast(page, "Kit copied. Paste it into your password manager.");
    expect(await kit.locator("[data-act=copy]").textContent()).toBe("Copied");
    expect((await bridge.calls("clipboard_write")).map((c) => c.args)).toEqual([{ text: kitText }]);
    await expect.poll(() => kit.locator("[data-act=copy]").textContent(), { timeout: 5000 }).toBe("Copy Kit");

    const [download] = await Promise.all([page.waitForEvent("download"), kit.locator("[data-act=save]").click()]);
    expect(download.suggestedFilename()).toBe("lirra-recovery-kit.txt");
    expect(readFileSync((await download.path())!, "utf8")).toBe(kitText);

    // Escape does not lose the only copy.
    await page.keyboard.press("Escape");
    await page.waitForTimeout(300);
    expect(await openDialogs(page)).toBe(1);
    await closeKit(page);

    // The test service is not the built-in one, so the server in use is named.
    expect(await rowLabels(page)).toEqual(["Sync Is On", "Link a Device", "Devices", "Send Files", "Turn Off Sync on This Device", "Delete Sync Account", "Sync Server"]);
    await expect.poll(() => page.locator(".sync-status .pref-value").textContent(), { timeout: 20000 }).toBe("Synced just now");
    expect(await page.locator(".sync-lamp.lit").count()).toBe(1);
    expect(await privacy(page)).toBe(
      `Sync is end-to-end encrypted. Your replies and clips are sealed on your devices, and the server stores records it can’t open. No key is held by${NBSP}us.`,
    );
    // The identity went to the host's keyring as the Linux program's.
    const saved = JSON.parse(((await bridge.calls("identity_save")).at(-1)!.args as { json: string }).json);
    expect([saved.accountId, saved.name, saved.platform]).toEqual([accountId, "Lirra on Linux", "linux"]);
  });

  test("a keyring that can't keep the keys: nothing is made on the service, and the dialog says why until the next try", async () => {
    const { page, bridge } = await open(svc().url, { bridge: { ...LINUX, answers: { identity_check: { error: "The keyring is locked" } } } });
    const toService: string[] = [];
    page.on("request", (r) => void (r.url().startsWith(svc().url) && toService.push(`${r.method()} ${new URL(r.url()).pathname}`)));
    await page.locator("[data-act=sync-on]").click();
    await actionButton(page).click();
    const why = keyringText("The keyring is locked");
    await expectToast(page, why);
    expect(await topDialog(page).locator(".sync-problem").textContent()).toBe(why);
    expect(await topDialog(page).locator(".tray-title").textContent()).toBe("Turn On Sync");
    await expect.poll(() => actionButton(page).isEnabled()).toBe(true);
    expect(toService).toEqual([]);
    expect(await bridge.calls("identity_save")).toEqual([]);
    // Unlocked meanwhile: the next try goes through, and the note goes.
    await bridge.setAnswer("identity_check", { result: null });
    await actionButton(page).click();
    await topDialog(page).locator(".kit-code").waitFor({ timeout: 30000 });
    expect(toService).toContain("POST /v1/accounts");
  });

  test("a keyring that fails only when the keys are saved: the account just made is deleted again", async () => {
    const { page } = await open(svc().url, { bridge: { ...LINUX, answers: { identity_save: { error: "Lirra couldn't save its key in the keyring" } } } });
    const toService: string[] = [];
    page.on("request", (r) => void (r.url().startsWith(svc().url) && toService.push(`${r.method()} ${new URL(r.url()).pathname}`)));
    await page.locator("[data-act=sync-on]").click();
    await actionButton(page).click();
    await expectToast(page, keyringText("Lirra couldn't save its key in the keyring"));
    expect(await topDialog(page).locator(".tray-title").textContent()).toBe("Turn On Sync");
    await expect.poll(() => actionButton(page).isEnabled()).toBe(true);
    expect(await rowLabels(page)).toContain("Turn On Sync");
    expect(toService).toEqual(["POST /v1/accounts", "DELETE /v1/account"]);
  });

  test("while the keyring doesn't answer at start, the section waits and offers no new account; it opens when the host says so", async () => {
    const { page, bridge } = await open(svc().url, { bridge: { ...LINUX, answers: { identity_load: { error: "No keyring service is running" } } } });
    await expect.poll(() => page.locator(".sync-keyring").textContent()).toBe(KEYRING_WAIT);
    expect(await rowLabels(page)).toEqual([]);
    await bridge.setAnswer("identity_load", { result: null });
    await bridge.waitForListener("lirra://keyring");
    await bridge.emit("lirra://keyring", null);
    await expect.poll(() => rowLabels(page)).toEqual(OFF_ROWS);
    expect(await page.locator(".sync-keyring").count()).toBe(0);
  });

  test("while the service reports low capacity the status says so and the capacity note shows", async () => {
    const { page } = await onPage();
    await page.route(`${svc().url}/v1/log*`, async (route) => {
      const response = await route.fetch();
      await route.fulfill({ response, headers: { ...response.headers(), "lirra-capacity": "low" } });
    });
    // A run that was already under way may end on an answer from before the route.
    const runThenStatus = async () => {
      await page.evaluate(() => (globalThis as any).lirraSync.controller.run());
      return page.locator(".sync-status .pref-value").textContent();
    };
    await expect.poll(runThenStatus, { timeout: 20000, interval: 500 }).toBe("Server busy, will try again");
    expect(await page.locator(".sync-lamp.lit").count()).toBe(0);
    expect(await page.locator("section[data-section=sync] .pref-foot").textContent()).toBe(
      `The sync server is near its daily limit. Your devices keep working and catch up${NBSP}later.`,
    );
    await page.unrouteAll();
    await expect.poll(runThenStatus, { timeout: 20000, interval: 500 }).toBe("Synced just now");
    expect(await page.locator("section[data-section=sync] .pref-foot").count()).toBe(0);
  });

  test("Not Now closes without an account", async () => {
    const { page, bridge } = await open();
    await page.locator("[data-act=sync-on]").click();
    await topDialog(page).getByRole("button", { name: "Not Now" }).click();
    await expect.poll(() => openDialogs(page)).toBe(0);
    expect(await bridge.calls("identity_save")).toEqual([]);
    expect(await rowLabels(page)).toContain("Turn On Sync");
  });
});

describe("linking a device", () => {
  test("Link a Device: the code's edge list, a mismatch, then a code with spaces around is confirmed and linked", async () => {
    const { page } = await open();
    await turnOnHere(page);
    await closeKit(page);
    const b = await waitingDevice();
    const other = await waitingDevice("Someone Else");
    const [session, sealKey, signKey] = b.link.qr.slice("lirra:link:".length).split(":");

    await page.locator("[data-act=sync-link]").click();
    expect(await dialogTexts(page)).toEqual({
      title: "Link a Device",
      text: [`On the new device, open Lirra, Settings, Sync, Join From Another Device. Then scan the code it${NBSP}shows.`],
      buttons: ["Check Code", "Cancel"],
    });
    const field = topDialog(page).getByLabel("Paste the Code");
    expect(await field.getAttribute("placeholder")).toBe("lirra:link:…");

    // An empty field: nothing happens, nothing is said.
    await actionButton(page).click();
    await page.waitForTimeout(200);
    expect(await page.locator(".toast").count()).toBe(0);
    expect(await openDialogs(page)).toBe(1);

    const otherKeys = other.link.qr.split(":").slice(3).join(":");
    for (const [code, message] of [
      [`lirra:link:${session}:${sealKey.slice(1)}:${signKey}`, NOT_A_LINK],
      [`lirra:link:${session}:${sealKey}:${signKey.slice(1)}`, NOT_A_LINK],
      [`lirra:link:${"A".repeat(15)}:${sealKey}:${signKey}`, NOT_A_LINK],
      [`lirra:recover:${session}`, NOT_A_LINK],
      [`lirra:link:${session}:${otherKeys}`, "That code doesn’t match what the server holds, so it wasn’t approved."],
    ]) {
      await field.fill(code);
      await actionButton(page).click();
      await expectToast(page, message);
      expect(await topDialog(page).locator(".tray-title").textContent()).toBe("Link a Device");
      await expect.poll(() => actionButton(page).isEnabled()).toBe(true);
    }

    await field.fill(`  \n${b.link.qr}  \t`);
    await actionButton(page).click();
    await expect.poll(() => topDialog(page).locator(".tray-title").textContent()).toBe("Link Chrome on Linux?");
    expect(await dialogTexts(page)).toEqual({
      title: "Link Chrome on Linux?",
      text: [`Once linked, it can read and change your Library and Clips. Only link devices you${NBSP}own.`],
      buttons: ["Link It", "Cancel"],
    });
    await actionButton(page).click();
    await expectToast(page, "Chrome on Linux is linked");
    expect(await openDialogs(page)).toBe(0);
    const joined = await b.joined;
    expect(joined.accountId).toBeTruthy();

    // The same code again: already approved, which has no sentence of its own.
    await page.locator("[data-act=sync-link]").click();
    await topDialog(page).getByLabel("Paste the Code").fill(b.link.qr);
    await actionButton(page).click();
    await expectToast(page, "Sync didn’t work. Try again.");
    expect(await topDialog(page).locator(".tray-title").textContent()).toBe("Link a Device");
    other.link.cancel();
  });

  test("two pages: the joining page's QR screenshot, pasted as a picture into Link a Device, links it and the library arrives", async () => {
    const fromA = { id: "from-a", folderId: "", title: "From A", text: "Written on A", kind: "text", createdAt: 5, updatedAt: 5 };
    const a = await open(svc().url, { storage: doc("library.json", { version: 2, updatedAt: 1, folders: [], replies: [fromA] }) });
    await turnOnHere(a.page);
    await closeKit(a.page);

    const b = await open(svc().url, { storage: doc("library.json", { version: 2, updatedAt: 1, folders: [], replies: [] }) });
    await b.page.locator("[data-act=sync-join]").click();
    expect(await dialogTexts(b.page)).toEqual({
      title: "Join From Another Device",
      text: [`On a device where sync is on, open Settings, Sync, Link a Device, and scan this${NBSP}code.`],
      buttons: ["Copy Code as Text", "Cancel"],
    });
    expect(await topDialog(b.page).locator(".sync-wait").textContent()).toBe(`Waiting for the other device. The code works for five${NBSP}minutes.`);
    const shot = await qrShot(b.page);
    const code = (await topDialog(b.page).locator("svg.qr-code").getAttribute("data-code"))!;
    expect(code).toMatch(/^lirra:link:/);
    expect(await decodeShot(b.page, shot)).toBe(code);
    await topDialog(b.page).getByRole("button", { name: "Copy Code as Text" }).click();
    await expectToast(b.page, "Code copied");
    expect((await b.bridge.calls("clipboard_write")).map((c) => c.args)).toEqual([{ text: code }]);

    // A picture with no code in it, an unreadable clipboard, then the screenshot.
    await a.page.locator("[data-act=sync-link]").click();
    const paste = topDialog(a.page).getByRole("button", { name: "Paste" });
    const blank = await a.page.locator(".pref-heading").first().screenshot();
    await a.bridge.setAnswer("clipboard_read", { result: { text: null, png: blank.toString("base64") } });
    await paste.click();
    await expectToast(a.page, "There’s no code in that picture. Copy the code or a screenshot of it, then try again.");
    await a.bridge.setAnswer("clipboard_read", { error: "Lirra couldn't read the clipboard" });
    await paste.click();
    await expectToast(a.page, "Couldn’t read the clipboard");
    await a.bridge.setAnswer("clipboard_read", { result: { text: null, png: shot.toString("base64") } });
    await paste.click();
    await expect.poll(() => topDialog(a.page).getByLabel("Paste the Code").inputValue()).toBe(code);
    await actionButton(a.page).click();
    await expect.poll(() => topDialog(a.page).locator(".tray-title").textContent()).toBe(`Link Lirra on Linux?`);
    await actionButton(a.page).click();
    await expectToast(a.page, "Lirra on Linux is linked");

    await expectToast(b.page, "Linked. Your Library is syncing.");
    expect(await openDialogs(b.page)).toBe(0);
    await expect.poll(() => b.page.locator(".sync-status .pref-label").textContent(), { timeout: 20000 }).toBe("Sync Is On");
    await expect.poll(async () => (await readDoc(b.page, "library.json"))?.replies?.map((r: { id: string }) => r.id), { timeout: 30000 }).toEqual(["from-a"]);
  });

  test("Join: a failure shows in place of the waiting note; closing ends the wait and saves nothing; the welcome’s Link to My Phone opens it", async () => {
    const { page, bridge } = await open();
    await refuse(page, svc().url + "/v1/link", "POST", 503, { error: "busy" });
    await page.locator("[data-act=sync-join]").click();
    await expect.poll(() => topDialog(page).locator(".sync-wait").textContent(), { timeout: 20000 }).toBe(BUSY);
    expect(await topDialog(page).getByRole("button", { name: "Copy Code as Text" }).isDisabled()).toBe(true);
    await topDialog(page).getByRole("button", { name: "Cancel" }).click();
    await expect.poll(() => openDialogs(page)).toBe(0);
    await page.unrouteAll();

    // A wait closed before approval: the code no longer joins anything.
    await page.locator("[data-act=sync-join]").click();
    await topDialog(page).locator("svg.qr-code").waitFor();
    const code = (await topDialog(page).locator("svg.qr-code").getAttribute("data-code"))!;
    await page.keyboard.press("Escape");
    await expect.poll(() => openDialogs(page)).toBe(0);
    const { engine: a } = await turnOn(deviceConfig(svc().url), memoryStores(), "Lirra on Linux", "linux");
    await a.approveLink(code);
    await page.waitForTimeout(1500);
    expect(await bridge.calls("identity_save")).toEqual([]);
    expect(await rowLabels(page)).toContain("Join From Another Device");

    const welcome = await h.open({ path: "/", bridge: { desktopInfo: { os: "linux" } }, storage: { "lirra.syncUrl": svc().url } });
    await welcome.page.getByRole("button", { name: "Link to My Phone" }).click();
    await expect.poll(() => topDialog(welcome.page).locator(".tray-title").textContent()).toBe("Join From Another Device");
    await topDialog(welcome.page).locator("svg.qr-code").waitFor();
  });
});

/** A second page that joins A's account through the page's own operations (the dialogs are tested above). */
async function joinedPage(a: import("playwright-core").Page) {
  const b = await open();
  const code: string = await b.page.evaluate(async () => {
    const sync = (globalThis as any).lirraSync;
    const link = await sync.account.join();
    (globalThis as any).joined = link.wait();
    return link.qr;
  });
  await a.evaluate((c) => (globalThis as any).lirraSync.account.approveLink(c), code);
  await b.page.evaluate(() => (globalThis as any).joined);
  await expect.poll(() => b.page.locator(".sync-status .pref-label").textContent(), { timeout: 20000 }).toBe("Sync Is On");
  return b;
}

async function onPage() {
  const a = await open();
  await turnOnHere(a.page);
  await closeKit(a.page);
  return a;
}

describe("devices", () => {
  test("rows with the badge and platform labels, Send Files, and Unlink with a failure first; the unlinked page says so", async () => {
    const a = await onPage();
    const b = await joinedPage(a.page);
    const web = await h.open({ bridge: false, storage: { "lirra.setupDone": "1", "lirra.syncUrl": svc().url } });
    const browser = await (async () => {
      const link = await web.page.evaluate(async () => {
        const link = await (globalThis as any).lirraSync.account.join();
        (globalThis as any).joined = link.wait();
        return link.qr;
      });
      await a.page.evaluate((c) => (globalThis as any).lirraSync.account.approveLink(c), link);
      await web.page.evaluate(() => (globalThis as any).joined);
      return link;
    })();
    expect(browser).toMatch(/^lirra:link:/);

    await a.page.locator("[data-act=sync-devices]").click();
    const dialog = topDialog(a.page);
    await dialog.locator(".device-row").nth(2).waitFor();
    expect(await dialog.locator(".tray-title").textContent()).toBe("Devices");
    expect(await dialog.locator(".tray-text").textContent()).toBe(
      `Unlinking a device stops it syncing at once and changes the key, so it can’t read anything written${NBSP}afterwards.`,
    );
    const rows = await dialog.locator(".device-row").evaluateAll((els) =>
      els.map((el) => ({
        name: el.querySelector(".device-title")!.textContent,
        badge: el.querySelector(".badge")?.textContent ?? null,
        line: el.querySelector(".device-line")!.textContent,
        buttons: [...el.querySelectorAll("button")].map((b) => b.textContent),
      })),
    );
    expect(rows).toHaveLength(3);
    expect(rows.filter((r) => r.badge === "This Device")).toHaveLength(1);
    const self = rows.find((r) => r.badge)!;
    expect(self).toEqual({ name: "Lirra on Linux", badge: "This Device", line: "Linux, last seen just now", buttons: [] });
    const others = rows.filter((r) => !r.badge);
    expect(others).toContainEqual({ name: "Lirra on Linux", badge: null, line: "Linux, last seen just now", buttons: ["Send Files", "Unlink"] });
    expect(others).toContainEqual({ name: "Chrome on Linux", badge: null, line: "Browser, last seen just now", buttons: ["Send Files", "Unlink"] });
    expect(await dialog.locator(".tray-actions button").allTextContents()).toEqual(["Done"]);

    // Send Files hands the chosen device to the Files sheet.
    const bId = await b.page.evaluate(() => (globalThis as any).lirraSync.account.deviceId());
    await dialog.locator(`[data-device="${bId}"] [data-act^=send]`).click();
    await expect.poll(() => topDialog(a.page).locator(".tray-title").first().textContent()).toBe("Send Files");
    await expect.poll(() => topDialog(a.page).locator('.files-device[aria-checked="true"]').getAttribute("data-act")).toBe(`device:${bId}`);
    await a.page.keyboard.press("Escape");
    await expect.poll(() => topDialog(a.page).locator(".tray-title").textContent()).toBe("Devices");

    await dialog.locator(`[data-device="${bId}"] [data-act^=unlink]`).click();
    expect(await dialogTexts(a.page)).toEqual({ title: "Unlink Lirra on Linux?", text: ["It stops syncing now. What it already has stays on it."], buttons: ["Unlink", "Cancel"] });
    await refuse(a.page, `${svc().url}/v1/devices/*`, "DELETE", 429, { error: "busy" });
    await actionButton(a.page).click();
    await expectToast(a.page, BUSY);
    await expect.poll(() => actionButton(a.page).isEnabled()).toBe(true);
    await a.page.unrouteAll();
    await actionButton(a.page).click();
    await expectToast(a.page, "Lirra on Linux is unlinked");
    await expect.poll(() => topDialog(a.page).locator(".device-row").count(), { timeout: 20000 }).toBe(2);
    expect(await topDialog(a.page).locator(`[data-device="${bId}"]`).count()).toBe(0);
    await topDialog(a.page).getByRole("button", { name: "Done" }).click();
    await expect.poll(() => openDialogs(a.page)).toBe(0);

    // The unlinked page turns itself off with the note, and keeps its library.
    await expect.poll(() => b.page.locator(".sync-off-note").count(), { timeout: 30000 }).toBe(1);
    expect(await b.page.locator(".sync-off-note").textContent()).toBe(
      `Sync turned off here because another device unlinked this one. Your Library and Clips are still on this${NBSP}device.`,
    );
  });
});

describe("leaving", () => {
  test("Turn Off Sync on This Device: a failure keeps the dialog; then sync is off with no note", async () => {
    const { page, bridge } = await onPage();
    await page.locator("[data-act=sync-off]").click();
    expect(await dialogTexts(page)).toEqual({
      title: "Turn Off Sync Here?",
      text: ["This device stops syncing and forgets its keys. Your Library and Clips stay on it, and your other devices keep syncing."],
      buttons: ["Turn Off", "Cancel"],
    });
    await page.route(`${svc().url}/v1/devices/*`, (route) => route.abort());
    await actionButton(page).click();
    await expectToast(page, "Can’t reach the sync server. Check your connection.");
    await expect.poll(() => actionButton(page).isEnabled()).toBe(true);
    await page.unrouteAll();
    await actionButton(page).click();
    await expectToast(page, "Sync is off on this device");
    expect(await rowLabels(page)).toEqual(OFF_ROWS);
    expect(await page.locator(".sync-off-note").count()).toBe(0);
    // The keyring forgets the identity; the live channel's own word of the unlink may say so a second time.
    expect((await bridge.calls("identity_clear")).length).toBeGreaterThan(0);
    expect((await storage(page))["lirra.syncOffReason"] ?? "").toBe("");
  });

  test("Delete Sync Account: a failure keeps the dialog; then the account is gone and the other page shows the deleted note", async () => {
    const a = await onPage();
    const b = await joinedPage(a.page);
    await a.page.locator("[data-act=sync-delete]").click();
    expect(await dialogTexts(a.page)).toEqual({
      title: "Delete Sync Account?",
      text: [`This removes everything Lirra stored on the sync server for every linked device, and unlinks them all. Your Library and Clips stay on this device. This can’t be${NBSP}undone.`],
      buttons: ["Delete Sync Account", "Cancel"],
    });
    await refuse(a.page, `${svc().url}/v1/account`, "DELETE", 500, { error: "oops", message: "The server fell over" });
    await actionButton(a.page).click();
    await expectToast(a.page, "The server fell over");
    await expect.poll(() => actionButton(a.page).isEnabled()).toBe(true);
    await a.page.unrouteAll();
    await actionButton(a.page).click();
    await expectToast(a.page, "Sync account deleted. Sync is off.");
    expect(await rowLabels(a.page)).toContain("Turn On Sync");
    expect(await a.page.locator(".sync-off-note").count()).toBe(0);
    await expect.poll(() => b.page.locator(".sync-off-note").textContent(), { timeout: 30000 }).toBe(
      `Sync turned off here because the sync account was deleted from another device. Your Library and Clips are still on this${NBSP}device.`,
    );
  });
});

describe("recovering with the kit", () => {
  const starter = { id: "ex1", folderId: "fx", title: "Example", text: "An example", kind: "text", starter: "shop", createdAt: 7, updatedAt: 7 };
  const mine = { id: "mine", folderId: "", title: "Mine", text: "My own", kind: "text", createdAt: 3, updatedAt: 3 };

  test("fields, typo and wrong code, the kit pasted whole or as its QR picture; recovering removes the untouched examples", async () => {
    const a = await open(svc().url, {
      storage: doc("library.json", { version: 2, updatedAt: 1, folders: [], replies: [{ id: "from-a", folderId: "", title: "From A", text: "Written on A", kind: "text", createdAt: 5, updatedAt: 5 }] }),
    });
    const kit = await turnOnHere(a.page);
    const kitShot = await qrShot(a.page);
    await closeKit(a.page);
    const kitText = recoveryKitText({ accountId: kit.accountId, code: kit.code, qr: "" });

    const c = await open(svc().url, { storage: doc("library.json", { version: 2, updatedAt: 1, folders: [{ id: "fx", name: "Examples" }], replies: [starter, mine] }) });
    const { page, bridge } = c;
    await page.locator("[data-act=sync-recover]").click();
    expect(await dialogTexts(page)).toEqual({
      title: "Recover With a Kit",
      text: [`Use the kit you saved when you turned on sync. This device joins your account and downloads your Library and${NBSP}Clips.`],
      buttons: ["Recover", "Cancel"],
    });
    const account = topDialog(page).getByLabel("Account");
    const code = topDialog(page).getByLabel("Recovery Code");
    expect(await code.getAttribute("placeholder")).toBe("XXXX-XXXX-XXXX-XXXX-XXXX-XXXX-XXXX");
    expect(await actionButton(page).isDisabled()).toBe(true);
    await account.fill(kit.accountId);
    expect(await actionButton(page).isDisabled()).toBe(true);

    const wrong = kit.code.replace(/^./, (ch) => (ch === "0" ? "1" : "0"));
    for (const [typed, message] of [
      [wrong, "That recovery code has a typo"],
      [kit.code.slice(0, -2), "A recovery code has 28 characters"],
      // A well-formed code of another secret: the service refuses its proof.
      [formatRecoveryCode(new Uint8Array(16).fill(7)), "That recovery code doesn’t match this account."],
    ]) {
      await code.fill(typed);
      await actionButton(page).click();
      await expectToast(page, message);
      await expect.poll(() => actionButton(page).isEnabled()).toBe(true);
    }
    expect(await bridge.calls("identity_save")).toEqual([]);

    // The whole kit pasted into one field fills both.
    await account.fill("");
    await code.fill("");
    await account.evaluate((el, text) => {
      const data = new DataTransfer();
      data.setData("text/plain", text);
      el.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
    }, kitText);
    expect([await account.inputValue(), await code.inputValue()]).toEqual([kit.accountId, kit.code]);

    // The kit's QR picture from the clipboard does too.
    await account.fill("");
    await code.fill("");
    await bridge.setAnswer("clipboard_read", { result: { text: null, png: kitShot.toString("base64") } });
    await topDialog(page).getByRole("button", { name: "Paste the Kit" }).click();
    await expect.poll(() => account.inputValue()).toBe(kit.accountId);
    expect(await code.inputValue()).toBe(kit.code);

    // The service pauses the account's recovery for a moment after a wrong
    // code and says it is busy meanwhile; the dialog stays for another try.
    await code.fill(kit.code.toLowerCase());
    for (;;) {
      await actionButton(page).click();
      await expect.poll(() => toastText(page), { timeout: 20000 }).toMatch(/^(Recovered\. Your Library is syncing\.|The sync server is busy\. Try again later\.)$/);
      if ((await toastText(page)) !== BUSY) break;
      expect(await topDialog(page).locator(".tray-title").textContent()).toBe("Recover With a Kit");
      await expect.poll(() => actionButton(page).isEnabled()).toBe(true);
      await page.locator(".toast").evaluateAll((els) => els.forEach((el) => el.remove()));
      await page.waitForTimeout(500);
    }
    expect(await toastText(page)).toBe("Recovered. Your Library is syncing.");
    await expect.poll(async () => (await readDoc(page, "library.json"))?.replies?.map((r: { id: string }) => r.id).sort(), { timeout: 30000 }).toEqual(["from-a", "mine"]);
    expect((await readDoc(page, "library.json"))!.folders).toEqual([]);
    expect(await rowLabels(page)).toContain("Sync Is On");
  }, 120000);
});
