// Share links between two browsers and the real lirra-sync: the sender (sync
// on) makes a link, a receiver with no account opens it and adds the pack,
// the sender revokes it. And the dialogs while sync is off.
import { describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { useService } from "../../service/tests/harness";
import { doc, putMedia, readDoc, storage, useHarness } from "./support/app";

const h = useHarness();
const svc = useService();

const PNG = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
const toastText = (page: Page) => page.locator(".toast .toast-text").textContent();
const dialogTitle = (page: Page) => page.locator("dialog[open] .tray-title").last().textContent();

function library() {
  const r = (id: string, title: string, extra: Record<string, unknown>) => ({
    id, folderId: "f1", title, text: "", kind: "text", createdAt: 1, updatedAt: 1, ...extra,
  });
  const more = Array.from({ length: 25 }, (_, i) => `follow-up ${i + 1}`);
  return doc("library.json", {
    version: 2,
    updatedAt: 1,
    folders: [{ id: "f1", name: "Team", color: "kopi" }],
    replies: [
      r("r1", "Hello", { text: "Hello and welcome!", more }),
      r("r2", "Hours", { text: "We open at 9." }),
      r("p1", "Logo", { kind: "image", media: { file: "m1.png", thumb: "m1.thumb.jpg", mime: "image/png", w: 1, h: 1, bytes: 70 } }),
    ],
  });
}

function putPicture(page: Page): Promise<void> {
  return putMedia(page, [{ name: "m1.png", base64: PNG, type: "image/png" }]);
}

async function mediaBase64(page: Page, name: string): Promise<string | null> {
  return page.evaluate(async (key) => {
    const db = await new Promise<IDBDatabase>((res) => {
      const q = indexedDB.open("lirra-media", 1);
      q.onsuccess = () => res(q.result);
    });
    const blob = await new Promise<Blob | undefined>((res) => {
      const get = db.transaction("files").objectStore("files").get(key);
      get.onsuccess = () => res(get.result);
    });
    db.close();
    if (!blob) return null;
    const bytes = new Uint8Array(await blob.arrayBuffer());
    return btoa(String.fromCharCode(...bytes));
  }, name);
}

async function addFromLink(page: Page, text: string): Promise<void> {
  await page.locator("[data-act=add]").click();
  await page.locator(".sheet-row", { hasText: "From a Shared Link" }).click();
  await expect.poll(() => dialogTitle(page)).toBe("Add From a Link");
  await page.locator("#add-link-field").fill(text);
  await page.keyboard.press("Enter");
}

describe("share links", () => {
  test("a link made on one device opens in another browser, adds a folder with the same picture, and stops after revoking", async () => {
    const settings = { "lirra.setupDone": "1", "lirra.syncUrl": svc().url };
    const a = await h.open({ path: "/?tab=library", bridge: false, storage: { ...settings, ...library() }, permissions: ["clipboard-read", "clipboard-write"] });
    await putPicture(a.page);
    await a.page.evaluate(() => (globalThis as any).lirraSync.account.turnOn());

    await a.page.getByRole("button", { name: "Select", exact: true }).click();
    await a.page.getByRole("button", { name: "Select All" }).click();
    await a.page.locator(".select-bar").getByRole("button", { name: "Share" }).click();
    await expect.poll(() => dialogTitle(a.page)).toBe("Share as a Link");
    expect(await a.page.locator("dialog[open] .tray-text").last().textContent()).toContain("read and copy these 3 items, and they don’t need an app.");
    expect(await a.page.locator("#share-name").inputValue()).toBe("Team");
    await a.page.locator("dialog[open] .segment", { hasText: "1 Day" }).click();
    await a.page.getByRole("button", { name: "Create Link" }).click();
    await expect.poll(() => dialogTitle(a.page), { timeout: 20000 }).toBe("Link Ready");
    expect(await a.page.locator("dialog[open] .tray-text").last().textContent()).toMatch(/^3 items in “Team”, until .+\. Anyone who has the link can read\u00a0them\.$/);
    const link = await a.page.locator("dialog[open] .share-link").inputValue();
    expect(link).toMatch(new RegExp(`^${svc().url}/p#[A-Za-z0-9_-]{4,64}\\.[A-Za-z0-9_-]{43}$`));
    await a.page.getByRole("button", { name: "Copy Link" }).click();
    await expect.poll(() => toastText(a.page)).toBe("Link copied");
    expect(await a.page.evaluate(() => navigator.clipboard.readText())).toBe(link);
    const kept = JSON.parse((await storage(a.page))["lirra.links"]!);
    expect(kept).toMatchObject([{ title: "Team", items: 3, media: true }]);
    expect(kept[0].expiresAt - kept[0].createdAt).toBeGreaterThan(86_000_000);
    expect(kept[0].expiresAt - kept[0].createdAt).toBeLessThan(87_000_000);
    await a.page.getByRole("button", { name: "Done" }).click();

    const b = await h.open({ path: "/?tab=library", bridge: false, storage: { "lirra.setupDone": "1", "lirra.syncUrl": svc().url } });
    // One character of the key changed: the body does not open.
    const [page, fragment] = link.split("#") as [string, string];
    const last = fragment.at(-1) === "A" ? "B" : "A";
    await addFromLink(b.page, `${page}#${fragment.slice(0, -1)}${last}`);
    await expect.poll(() => toastText(b.page)).toBe("This link is incomplete. Ask for it again, copied in full.");

    await addFromLink(b.page, `Here are our answers: ${link}.`);
    await expect.poll(() => dialogTitle(b.page)).toBe("Team");
    expect(await b.page.locator("dialog[open] .tray-text").last().textContent()).toMatch(/^3 items shared with Lirra, until .+\.$/);
    expect(await b.page.locator("dialog[open] .pack-titles li").allTextContents()).toEqual(["Hello", "Hours", "Logo"]);
    await b.page.getByRole("button", { name: "Add 3 Items" }).click();
    await expect.poll(() => toastText(b.page)).toBe("Added 3 items to Team");
    const lib = await readDoc(b.page, "library.json");
    const folder = lib.folders.find((f: { name: string }) => f.name === "Team");
    const added = lib.replies.filter((r: { folderId: string }) => r.folderId === folder.id);
    expect(added.map((r: { title: string }) => r.title)).toEqual(["Hello", "Hours", "Logo"]);
    expect(added[0].more).toHaveLength(20);
    expect(added[2]).toMatchObject({ kind: "image", media: { mime: "image/png", w: 1, h: 1 } });
    expect(await mediaBase64(b.page, added[2].media.file)).toBe(PNG);

    // Revoked from the sender's Settings, the link no longer opens.
    await a.page.goto(a.page.url().replace(/\?.*$/, "") + "?tab=settings");
    await a.page.waitForSelector("html[data-ready]", { state: "attached" });
    await a.page.getByRole("button", { name: "Shared Links" }).click();
    const row = a.page.locator("dialog[open] .link-row");
    await expect.poll(() => row.locator(".sheet-row-title").textContent(), { timeout: 20000 }).toBe("Team");
    expect(await row.locator(".sheet-row-note").textContent()).toMatch(/^3 items, made .+, until .+$/);
    await row.getByRole("button", { name: "Revoke" }).click();
    await expect.poll(() => dialogTitle(a.page)).toBe("Revoke This Link?");
    await a.page.getByRole("button", { name: "Revoke Link" }).click();
    await expect.poll(() => toastText(a.page)).toBe("Link revoked");
    await expect
      .poll(() => a.page.locator("dialog[open] .tray-text").last().textContent(), { timeout: 20000 })
      .toBe("No links are live. In the Library, tap Select, pick some replies and tap\u00a0Share.");
    expect((await storage(a.page))["lirra.links"]).toBe("[]");

    await b.page.keyboard.press("Escape");
    await addFromLink(b.page, link);
    await expect.poll(() => toastText(b.page)).toBe("This link isn’t available. It may have expired or been revoked.");
    expect(a.console.filter((m) => !m.includes("Failed to load resource"))).toEqual([]);
  });

  test("while sync is off, sharing explains itself and Turn On Sync opens turning sync on", async () => {
    const { page } = await h.open({ path: "/?tab=library", storage: { "lirra.setupDone": "1", ...library() } });
    await page.getByRole("button", { name: "Select", exact: true }).click();
    await page.locator(".reply-key").first().click();
    await page.locator(".select-bar").getByRole("button", { name: "Share" }).click();
    await expect.poll(() => dialogTitle(page)).toBe("Sharing Uses Sync");
    expect(await page.locator("dialog[open] .tray-text").textContent()).toBe(
      "A link is kept on Lirra’s server for the days you choose, encrypted so only people who have the link can read it. Turn on sync to make\u00a0one.",
    );
    await page.getByRole("button", { name: "Turn On Sync" }).click();
    await expect.poll(() => dialogTitle(page)).toBe("Turn On Sync");
    await page.getByRole("button", { name: "Not Now" }).click();
    await expect.poll(() => page.locator("dialog[open]").count()).toBe(0);
    await page.goto(h.server.origin + "/?tab=settings");
    await expect.poll(() => page.locator("[data-section=sharing] .pref-foot").textContent()).toBe(
      "Share replies as a link from the Library: tap Select, pick some, then Share. Each link is encrypted and expires on its\u00a0own.",
    );
    await page.getByRole("button", { name: "Shared Links" }).click();
    await expect.poll(() => dialogTitle(page)).toBe("Sharing Uses Sync");
  });

  test.each([
    ["a key of 42 characters", "https://x.example/p#abcdEFGH.aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"],
    ["plain words", "see you tomorrow"],
  ])("%s is not a full link", async (_name, text) => {
    const { page } = await h.open({ path: "/?sheet=add-link", storage: { "lirra.setupDone": "1" } });
    await expect.poll(() => dialogTitle(page)).toBe("Add From a Link");
    await page.locator("#add-link-field").fill(text);
    await page.getByRole("button", { name: "Open Link" }).click();
    await expect.poll(() => toastText(page)).toBe("That isn’t a full Lirra link");
    expect(await page.evaluate((t) => (window as any).lirraOpenUrl(t), text)).toBe(false);
  });
});
