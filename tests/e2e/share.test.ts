// Share links end to end: desktop A (sync on, the real program) shares three
// replies, one a picture; Chromium with no app opens the link on lirra-sync's
// own /p page; desktop B (sync off) adds it through "Add From a Link"; A
// revokes it and both the page and B's dialog say it no longer opens.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser } from "playwright-core";
import { startService, type Service } from "../../service/tests/harness";
import { launchChromium } from "../pages/support/browser";
import type { CdpPage } from "./support/cdp";
import { HostRun, makeDirs, sleep } from "./support/host";
import { SecretService } from "./support/secret_service";
import { storedDoc } from "./support/store";

const REVOKED = "This link isn’t available. It may have expired or been revoked.";

let svc: Service;
let browser: Browser;
const hosts: HostRun[] = [];
const keyrings: SecretService[] = [];

/** A program with its own folders and keyring, on the test's service; the page policy lifted for its port. */
async function desktop(library: unknown | null): Promise<CdpPage> {
  const dirs = makeDirs();
  const keyring = await SecretService.start(dirs);
  keyrings.push(keyring);
  const host = await HostRun.launch({ dirs, env: keyring.env });
  hosts.push(host);
  const main = await host.page("main");
  await main.send("Page.setBypassCSP", { enabled: true });
  const lib = library ? `localStorage.setItem("lirra.file.library.json", ${JSON.stringify(JSON.stringify(library))});` : "";
  await main.evaluate(
    `${lib} localStorage.setItem("lirra.setupDone", "1"); localStorage.setItem("lirra.syncUrl", ${JSON.stringify(svc.url)}); sessionStorage.setItem("lirra.tab", "library"); location.reload()`,
  );
  await sleep(300);
  await main.waitFor(`document.documentElement.hasAttribute("data-ready") && !!globalThis.lirraSync && !!document.querySelector("main[data-screen=library]")`, 30000);
  return main;
}

const clickText = (page: CdpPage, selector: string, text: string) =>
  page.evaluate<boolean>(`(() => {
    const el = [...document.querySelectorAll(${JSON.stringify(selector)})].find((e) => e.textContent.trim() === ${JSON.stringify(text)});
    if (!el) return false; el.click(); return true; })()`);

async function clickWhenThere(page: CdpPage, selector: string, text: string): Promise<void> {
  await page.waitFor(`[...document.querySelectorAll(${JSON.stringify(selector)})].some((e) => e.textContent.trim() === ${JSON.stringify(text)})`, 20000);
  expect(await clickText(page, selector, text)).toBe(true);
}

const dialogTitleIs = (page: CdpPage, title: string) =>
  page.waitFor(`[...document.querySelectorAll("dialog[open] .tray-title")].at(-1)?.textContent === ${JSON.stringify(title)}`, 30000);

const toastIs = (page: CdpPage, text: string) =>
  page.waitFor(`document.querySelector(".toast .toast-text")?.textContent === ${JSON.stringify(text)}`, 30000);

const mediaBase64 = (page: CdpPage, name: string) =>
  page.evaluate<string | null>(`(async () => {
    const db = await new Promise((res) => { const q = indexedDB.open("lirra-media", 1); q.onsuccess = () => res(q.result); });
    const blob = await new Promise((res) => { const g = db.transaction("files").objectStore("files").get(${JSON.stringify(name)}); g.onsuccess = () => res(g.result); });
    db.close();
    if (!blob) return null;
    const bytes = new Uint8Array(await blob.arrayBuffer());
    return btoa(String.fromCharCode(...bytes));
  })()`);

async function addFromLink(page: CdpPage, link: string): Promise<void> {
  await page.evaluate(`document.querySelector("[data-act=add]").click()`);
  await clickWhenThere(page, ".sheet-row .sheet-row-title", "From a Shared Link");
  await dialogTitleIs(page, "Add From a Link");
  await page.evaluate(`(() => { const f = document.querySelector("#add-link-field"); f.value = ${JSON.stringify(link)}; f.dispatchEvent(new Event("input")); f.form.requestSubmit(); })()`);
}

beforeAll(async () => {
  svc = await startService();
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  for (const host of hosts) await host.stop();
  for (const keyring of keyrings) keyring.stop();
  await svc?.cleanup();
});

describe("share links between two desktops and a browser", () => {
  it("A shares, a browser opens and copies, B adds, A revokes; a changed key is incomplete", async () => {
    const r = (id: string, title: string, extra: Record<string, unknown>) => ({ id, folderId: "f1", title, text: "", kind: "text", createdAt: 1, updatedAt: 1, ...extra });
    const a = await desktop({
      version: 2, updatedAt: 1, folders: [{ id: "f1", name: "Team", color: "kopi" }],
      replies: [
        r("r1", "Hello", { text: "Hello and welcome!" }),
        r("r2", "Hours", { text: "We open at 9." }),
        r("p1", "Logo", { kind: "image", media: { file: "m1.png", thumb: "m1.thumb.jpg", mime: "image/png", w: 2, h: 2, bytes: 75 } }),
      ],
    });
    // A real PNG, drawn by A's engine, stored as A's media.
    const PNG = await a.evaluate<string>(`(async () => {
      const canvas = document.createElement("canvas");
      canvas.width = 2; canvas.height = 2;
      const ctx = canvas.getContext("2d"); ctx.fillStyle = "#f2b10c"; ctx.fillRect(0, 0, 2, 1);
      const blob = await new Promise((res) => canvas.toBlob(res, "image/png"));
      const bytes = new Uint8Array(await blob.arrayBuffer());
      const db = await new Promise((res) => { const q = indexedDB.open("lirra-media", 1); q.onupgradeneeded = () => q.result.createObjectStore("files"); q.onsuccess = () => res(q.result); });
      const tx = db.transaction("files", "readwrite");
      tx.objectStore("files").put(blob, "m1.png");
      await new Promise((res) => (tx.oncomplete = res));
      db.close();
      return btoa(String.fromCharCode(...bytes));
    })()`);
    await a.evaluate(`globalThis.lirraSync.account.turnOn()`);
    await a.waitFor(`globalThis.lirraSync.controller.on`, 30000);

    // A: Select → Select All → Share, 1 day.
    await clickWhenThere(a, "button", "Select");
    await clickWhenThere(a, "button", "Select All");
    await clickWhenThere(a, ".select-bar button", "Share");
    await dialogTitleIs(a, "Share as a Link");
    await a.evaluate(`document.querySelector("dialog[open] input[name=share-days][value='1']").click()`);
    await clickWhenThere(a, "dialog[open] button", "Create Link");
    await dialogTitleIs(a, "Link Ready");
    const link = await a.evaluate<string>(`document.querySelector("dialog[open] .share-link").value`);
    expect(link).toMatch(new RegExp(`^${svc.url}/p#[A-Za-z0-9_-]{4,64}\\.[A-Za-z0-9_-]{43}$`));
    expect(await a.evaluate<string>(`[...document.querySelectorAll("dialog[open] .tray-text")].at(-1).textContent`)).toMatch(/^3 items in “Team”, until /);
    await clickWhenThere(a, "dialog[open] button", "Done");

    // A browser with no app opens the link on the service's /p page.
    const context = await browser.newContext();
    await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: svc.url });
    const page = await context.newPage();
    await page.goto(link);
    await page.locator(".pack h1").waitFor({ timeout: 30000 });
    expect(await page.locator(".pack h1").textContent()).toBe("Team");
    expect(await page.locator(".reply h2").allTextContents()).toEqual(["Hello", "Hours", "Logo"]);
    await page.waitForFunction(() => (document.querySelector("img.picture") as HTMLImageElement | null)?.naturalWidth === 2, null, { timeout: 30000 });
    await page.locator(".reply").first().locator(".copy").click();
    await page.waitForFunction(async () => (await navigator.clipboard.readText()) === "Hello and welcome!", null, { timeout: 10000 });

    // B, with sync off, adds the link through "Add From a Link".
    const b = await desktop(null);
    await addFromLink(b, link);
    await dialogTitleIs(b, "Team");
    await clickWhenThere(b, "dialog[open] button", "Add 3 Items");
    await toastIs(b, "Added 3 items to Team");
    const lib = await storedDoc(b, "library.json");
    const folder = lib.folders.find((f: { name: string }) => f.name === "Team");
    const added = lib.replies.filter((x: { folderId: string }) => x.folderId === folder.id);
    expect(added.map((x: { title: string }) => x.title)).toEqual(["Hello", "Hours", "Logo"]);
    expect(added[0].text).toBe("Hello and welcome!");
    expect(await mediaBase64(b, added[2].media.file)).toBe(PNG);

    // A changed key character: incomplete, on the page and in B.
    const [address, fragment] = link.split("#") as [string, string];
    const broken = `${address}#${fragment.slice(0, -3)}${fragment.at(-3) === "A" ? "B" : "A"}${fragment.slice(-2)}`;
    const brokenPage = await context.newPage();
    await brokenPage.goto(broken);
    await brokenPage.waitForFunction(() => document.querySelector(".state")?.textContent === "This link is incomplete. Ask for it again, copied in full.", null, { timeout: 30000 });
    await b.evaluate(`document.querySelector(".toast")?.remove()`);
    await addFromLink(b, broken);
    await toastIs(b, "This link is incomplete. Ask for it again, copied in full.");

    // A revokes it from Settings → Shared Links.
    await a.evaluate(`sessionStorage.setItem("lirra.tab", "settings"); location.reload()`);
    await sleep(300);
    await a.waitFor(`!!document.querySelector("[data-section=sharing]")`, 30000);
    await a.evaluate(`document.querySelector("[data-act=shared-links]").click()`);
    await clickWhenThere(a, "dialog[open] .link-row button", "Revoke");
    await dialogTitleIs(a, "Revoke This Link?");
    await clickWhenThere(a, "dialog[open] button", "Revoke Link");
    await toastIs(a, "Link revoked");

    await page.reload();
    await page.waitForFunction((text) => document.querySelector(".state")?.textContent === text, REVOKED, { timeout: 30000 });
    await b.evaluate(`document.querySelector(".toast")?.remove()`);
    await addFromLink(b, link);
    await toastIs(b, REVOKED);
    await context.close();
  });
});
