// Two devices on one account as a user has them: A is the real desktop
// program (its identity in a real Secret Service), B is the web app in
// Chromium without the host. Both talk to the real lirra-sync through a proxy
// that lets the test cut the service off or kill it mid-push. Everything a
// user does on either device goes through its screens.
import type { ChildProcess } from "node:child_process";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startService, type Service } from "../../service/tests/harness";
import { SyncEngine } from "../../web/sync/engine";
import type { Identity } from "../../web/sync/identity";
import { launchChromium } from "../pages/support/browser";
import { putStored, readDoc, storage } from "../pages/support/app";
import { serveWeb, type StaticServer } from "../pages/support/server";
import { deviceConfig, emptyLocal, memoryStores, reply } from "../sync/support";
import type { CdpPage } from "./support/cdp";
import { makeDirs, type HostRun, type IsolatedDirs } from "./support/host";
import { SecretService } from "./support/secret_service";
import { storedDoc } from "./support/store";
import { launchSyncingHost, openWebDevice } from "./support/sync_host";
import { SyncProxy } from "./support/sync_proxy";
import { copyToClipboard, waitUntil } from "./support/x11";

interface Reply {
  id: string;
  title: string;
  text: string;
  kind: string;
  media?: { file: string };
}
interface Clip {
  text: string;
  kind: string;
  media?: { file: string };
}

let svc: Service;
let proxy: SyncProxy;
let keyring: SecretService;
let dirs: IsolatedDirs;
let host: HostRun;
let a: CdpPage;
let web: StaticServer;
let browser: Browser;
let b: Page;
const owners: ChildProcess[] = [];

// ---- device A: the desktop program, driven through its page ----

async function launchA(): Promise<void> {
  ({ host, main: a } = await launchSyncingHost(dirs, keyring.env, proxy.url));
}

const onA = <T = unknown>(expression: string) => a.evaluate<T>(expression);
const statusOfA = () => onA<string>(`globalThis.lirraSync.controller.statusText()`);
const repliesOnA = async () => (await storedDoc<{ replies: Reply[] }>(a, "library.json"))?.replies ?? [];

/** Clicks the first element matching the selector whose text is `text` (or any, when not given). */
function clickOnA(selector: string, text?: string): Promise<boolean> {
  return onA<boolean>(`(() => {
    const want = ${JSON.stringify(text ?? null)};
    const el = [...document.querySelectorAll(${JSON.stringify(selector)})].find((e) => want === null || e.textContent.trim() === want);
    if (!el) return false;
    el.click();
    return true;
  })()`);
}

/** Writes the first message in A's open reply editor and saves it. */
async function saveEditorOnA(text: string): Promise<void> {
  await a.waitFor(`!!document.querySelector("dialog.editor-sheet #reply-msg-0")`, 10000);
  await onA(`(() => {
    const box = document.querySelector("dialog.editor-sheet #reply-msg-0");
    box.value = ${JSON.stringify(text)};
    box.dispatchEvent(new Event("input", { bubbles: true }));
  })()`);
  expect(await clickOnA("dialog.editor-sheet button", "Save")).toBe(true);
  await a.waitFor(`!document.querySelector("dialog.editor-sheet[open]")`, 10000);
}

async function editOnA(title: string, text: string): Promise<void> {
  expect(await onA(`(() => {
    const key = [...document.querySelectorAll(".reply-key")].find((k) => k.querySelector(".key-title")?.textContent.trim() === ${JSON.stringify(title)});
    if (!key) return false;
    key.click();
    return true;
  })()`)).toBe(true);
  await saveEditorOnA(text);
}

async function newReplyOnA(text: string): Promise<void> {
  expect(await clickOnA("main[data-screen=library] [data-act=add]")).toBe(true);
  await a.waitFor(`[...document.querySelectorAll(".sheet-row")].some((r) => r.textContent.includes("New Reply"))`, 10000);
  expect(await onA(`(() => {
    const row = [...document.querySelectorAll(".sheet-row")].find((r) => r.textContent.includes("New Reply"));
    row?.click();
    return !!row;
  })()`)).toBe(true);
  await saveEditorOnA(text);
}

/** A media file of either device, as base64 (IndexedDB "lirra-media"). */
const MEDIA_BASE64 = `(name) => new Promise((resolve, reject) => {
  const req = indexedDB.open("lirra-media", 1);
  req.onupgradeneeded = () => req.result.createObjectStore("files");
  req.onerror = () => reject(req.error);
  req.onsuccess = () => {
    const get = req.result.transaction("files", "readonly").objectStore("files").get(name);
    get.onerror = () => reject(get.error);
    get.onsuccess = async () => {
      req.result.close();
      if (!get.result) return resolve(null);
      const bytes = new Uint8Array(await get.result.arrayBuffer());
      let s = "";
      for (const x of bytes) s += String.fromCharCode(x);
      resolve(btoa(s));
    };
  };
})`;

const mediaOnA = (name: string) => onA<string | null>(`(${MEDIA_BASE64})(${JSON.stringify(name)})`);
const mediaOnB = (name: string) => b.evaluate(`(${MEDIA_BASE64})(${JSON.stringify(name)})`) as Promise<string | null>;

// ---- device B: the web app in Chromium, driven as a user would ----

async function openB(): Promise<void> {
  const context = await browser.newContext({ viewport: { width: 1000, height: 760 } });
  b = await openWebDevice(context, web.origin, proxy.url, "library");
}

const onB = <T>(fn: string) => b.evaluate(fn) as Promise<T>;
const statusOfB = () => onB<string>(`globalThis.lirraSync.controller.statusText()`);
const repliesOnB = async () => (await readDoc<{ replies: Reply[] }>(b, "library.json"))?.replies ?? [];
const clipsOnB = async () => (await readDoc<{ clips: Clip[] }>(b, "history.json"))?.clips ?? [];
const keyOnB = (title: string) =>
  b.locator(".reply-key", { has: b.locator(".key-title", { hasText: new RegExp(`^${title.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}$`) }) });

async function editOnB(title: string, text: string): Promise<void> {
  await keyOnB(title).first().click();
  const dialog = b.locator("dialog.editor-sheet");
  await dialog.locator("#reply-msg-0").fill(text);
  await dialog.getByRole("button", { name: "Save", exact: true }).click();
  await b.locator(".toast", { hasText: "Saved" }).waitFor();
}

async function newReplyOnB(text: string): Promise<void> {
  await b.getByRole("button", { name: "Add", exact: true }).click();
  await b.locator(".sheet-row", { hasText: "New Reply" }).click();
  const dialog = b.locator("dialog.editor-sheet");
  await dialog.locator("#reply-msg-0").fill(text);
  await dialog.getByRole("button", { name: "Save", exact: true }).click();
  await b.locator(".toast", { hasText: "Added" }).waitFor();
}

/** B's identity as its IndexedDB holds it (null once signed out). */
const identityOfB = () =>
  onB<Identity | null>(`new Promise((resolve, reject) => {
    const req = indexedDB.open("lirra-sync", 1);
    req.onerror = () => reject(req.error);
    req.onsuccess = () => {
      const get = req.result.transaction("kv").objectStore("kv").get("identity");
      get.onsuccess = () => { req.result.close(); resolve(get.result ?? null); };
      get.onerror = () => reject(get.error);
    };
  })`);

/** B joins A's account: B shows its code, A approves it. */
async function linkB(): Promise<void> {
  const code = await onB<string>(`(async () => {
    const link = await globalThis.lirraSync.account.join();
    globalThis.joined = link.wait().then(() => "joined", (e) => e.message);
    return link.qr;
  })()`);
  await onA(`globalThis.lirraSync.account.approveLink(${JSON.stringify(code)})`);
  expect(await onB(`globalThis.joined`)).toBe("joined");
  await b.waitForFunction(() => (globalThis as any).lirraSync.controller.status === "synced", undefined, { timeout: 30000 });
}

/** A little PNG of its own (a real one, so A's clipboard keeps its bytes as they are). */
async function png(seed: number): Promise<Buffer> {
  const base64 = await b.evaluate((n) => {
    const c = document.createElement("canvas");
    c.width = 40 + n;
    c.height = 30;
    const g = c.getContext("2d")!;
    for (let x = 0; x < c.width; x += 4) {
      g.fillStyle = `rgb(${(x * 7 + n) % 256}, ${(x * 3) % 256}, ${n % 256})`;
      g.fillRect(x, 0, 4, 30);
    }
    return c.toDataURL("image/png").split(",")[1]!;
  }, seed);
  return Buffer.from(base64, "base64");
}

function elapsedSince(start: number): number {
  return Date.now() - start;
}

beforeAll(async () => {
  svc = await startService();
  proxy = await SyncProxy.start(svc.port);
  dirs = makeDirs();
  keyring = await SecretService.start(dirs);
  web = await serveWeb();
  browser = await launchChromium();
  await launchA();
  await openB();
});

afterAll(async () => {
  for (const owner of owners) owner.kill();
  await browser?.close();
  await web?.close();
  await host?.stop();
  keyring?.stop();
  await proxy?.stop();
  await svc?.cleanup();
});

describe("the desktop program and the web app on one account", () => {
  it("B joins by a code A approves and gets A's library; an edit and a copy on A reach B live", async () => {
    for (const text of ["Thanks for your order", "See you at the studio", "Back on Monday"]) await newReplyOnA(text);
    await onA(`globalThis.lirraSync.account.turnOn()`);
    await a.waitFor(`globalThis.lirraSync.controller.status === "synced"`, 30000);
    const onAFirst = await repliesOnA();
    expect(onAFirst).toHaveLength(3);

    await linkB();
    // B's own untouched examples made way for A's library.
    await expect.poll(async () => (await repliesOnB()).map((r) => r.id).sort(), { timeout: 30000 }).toEqual(onAFirst.map((r) => r.id).sort());
    await b.waitForFunction(() => (globalThis as any).lirraSync.controller.engine?.liveOpen?.() ?? false, undefined, { timeout: 10000 });

    // Live means well before any timer of B's would run: the notice asks B to pull.
    const edited = onAFirst[0];
    let start = Date.now();
    await editOnA(edited.title, "Edited on the desktop");
    await expect.poll(async () => (await repliesOnB()).find((r) => r.id === edited.id)?.text, { timeout: 10000, interval: 50 }).toBe("Edited on the desktop");
    console.log(`[sync_web] a reply edited on A showed on B after ${elapsedSince(start)} ms`);

    await b.locator("[data-tab=clips]").click();
    start = Date.now();
    owners.push(copyToClipboard("copied on the desktop"));
    await b.locator("main[data-screen=clips]", { hasText: "copied on the desktop" }).waitFor({ timeout: 10000 });
    console.log(`[sync_web] a clip copied on A showed in B's Clips after ${elapsedSince(start)} ms`);
    await b.locator("[data-tab=library]").click();
  });

  it("pictures arrive with identical bytes both ways, and a delete on B removes the reply on A", async () => {
    // A picture copied on A becomes a picture clip on B.
    const copied = await png(1);
    owners.push(copyToClipboard(copied, "image/png"));
    const clip = (await waitUntil(async () => (await clipsOnB()).find((c) => c.kind === "image" && c.media), 30000, "the picture clip on B"))!;
    const clipBytes = (await waitUntil(() => mediaOnB(clip.media!.file), 30000, "the clip's picture on B"))!;
    expect(Buffer.from(clipBytes, "base64")).toEqual(copied);

    // A picture reply made on B arrives on A byte for byte.
    const picture = await png(2);
    await b.getByRole("button", { name: "Add", exact: true }).click();
    const chooser = b.waitForEvent("filechooser");
    await b.locator(".sheet-row", { hasText: "GIF or Picture" }).click();
    await (await chooser).setFiles([{ name: "stripes.png", mimeType: "image/png", buffer: picture }]);
    const editor = b.locator("dialog.media-editor");
    await editor.locator("#media-title").fill("Stripes");
    await editor.getByRole("button", { name: "Save", exact: true }).click();
    await b.locator(".toast", { hasText: "Saved" }).waitFor();
    const made = (await repliesOnB()).find((r) => r.title === "Stripes")!;
    expect(made.kind).toBe("image");
    const arrived = (await waitUntil(async () => (await repliesOnA()).find((r) => r.id === made.id), 30000, "the picture reply on A"))!;
    expect(arrived.media?.file).toBe(made.media!.file);
    const bytesOnA = (await waitUntil(() => mediaOnA(made.media!.file), 30000, "the picture's bytes on A"))!;
    expect(Buffer.from(bytesOnA, "base64")).toEqual(picture);
    expect(await mediaOnB(made.media!.file)).toBe(bytesOnA);
    await a.waitFor(`document.querySelector("main[data-screen=library]")?.innerText.includes("Stripes")`, 30000);

    // Deleted on B, gone from A's library and from its screen.
    await b.getByRole("button", { name: "Select", exact: true }).click();
    await keyOnB("Stripes").click();
    await b.locator(".select-bar").getByRole("button", { name: "Delete" }).click();
    await b.locator(".toast", { hasText: "Deleted" }).waitFor();
    await b.keyboard.press("Escape");
    await waitUntil(async () => !(await repliesOnA()).some((r) => r.id === made.id), 30000, "the reply gone from A");
    await a.waitFor(`!document.querySelector("main[data-screen=library]")?.innerText.includes("Stripes")`, 30000);
  });

  it("edits made on both while the service is down meet when it is back: newest wins, nothing twice", async () => {
    const target = (await repliesOnA())[1];
    await svc.stop();
    await editOnA(target.title, "A's edit, made first");
    await newReplyOnA("Written on A while offline");
    await waitUntil(async () => (await statusOfA()) === "Offline, will sync when back", 30000, "A offline");
    // B's edit is later, so it is the one both keep.
    await new Promise((r) => setTimeout(r, 50));
    await editOnB(target.title, "B's edit, made last");
    await newReplyOnB("Written on B while offline");
    await waitUntil(async () => (await statusOfB()) === "Offline, will sync when back", 30000, "B offline");

    await svc.restart();
    const settled = async () => {
      const [ra, rb] = [await repliesOnA(), await repliesOnB()];
      const same = JSON.stringify(ra.map((r) => [r.id, r.text]).sort()) === JSON.stringify(rb.map((r) => [r.id, r.text]).sort());
      return same && ra.some((r) => r.text === "Written on B while offline") && rb.some((r) => r.text === "Written on A while offline") ? ra : null;
    };
    const both = (await waitUntil(settled, 60000, "both devices holding the same library"))!;
    expect(both.find((r) => r.id === target.id)?.text).toBe("B's edit, made last");
    for (const text of ["Written on A while offline", "Written on B while offline"]) expect(both.filter((r) => r.text === text)).toHaveLength(1);
    expect(new Set(both.map((r) => r.id)).size).toBe(both.length);
    await waitUntil(async () => (await statusOfA()) === "Synced just now" && (await statusOfB()) === "Synced just now", 30000, "both synced");
  });

  it("the service killed while it takes B's push loses nothing and doubles nothing after its restart", async () => {
    // 250 new replies land in B's store; its run at start pushes them in
    // batches, and the service dies right after storing the first.
    const library = (await readDoc<{ replies: Reply[] }>(b, "library.json"))!;
    const added = Array.from({ length: 250 }, (_, i) => reply(`bulk-${i}`, `bulk reply ${i}`, { title: `Bulk ${i}`, createdAt: Date.now(), updatedAt: Date.now() }));
    proxy.hold = (method, path) => method === "POST" && path === "/v1/log";
    await putStored(b, { "lirra.file.library.json": JSON.stringify({ ...library, replies: [...library.replies, ...added], updatedAt: Date.now() }) });
    await b.reload();
    await waitUntil(() => proxy.held.length > 0, 30000, "B's first batch at the service");
    await proxy.held[0].answered;
    await svc.kill9();
    proxy.dropConnections();
    proxy.hold = null;
    await waitUntil(async () => (await statusOfB()) === "Offline, will sync when back", 30000, "B offline");

    await svc.restart();
    const bulkOnA = async () => (await repliesOnA()).filter((r) => r.id.startsWith("bulk-"));
    await waitUntil(async () => (await bulkOnA()).length === 250, 90000, "every bulk reply on A");
    const ids = (await repliesOnA()).map((r) => r.id);
    expect(new Set(ids).size).toBe(ids.length);
    expect((await bulkOnA()).find((r) => r.id === "bulk-249")?.text).toBe("bulk reply 249");
    await waitUntil(async () => (await statusOfB()) === "Synced just now", 30000, "B synced");
    expect((await repliesOnB()).filter((r) => r.id.startsWith("bulk-"))).toHaveLength(250);
  });

  it("unlinked from A, B is signed out and keeps its library; A's key moves on and B's old one opens nothing new", async () => {
    const before = await identityOfB();
    expect(before?.kv).toBe(1);
    const kept = (await repliesOnB()).length;
    await onA(`globalThis.lirraSync.account.unlink(${JSON.stringify(before!.deviceId)})`);
    expect(await onA(`globalThis.lirraSync.controller.engine.identity.kv`)).toBe(2);

    await b.waitForFunction(() => (globalThis as any).lirraSync.controller.offReason === "unlinked", undefined, { timeout: 30000 });
    expect(await onB(`globalThis.lirraSync.controller.on`)).toBe(false);
    await waitUntil(async () => (await identityOfB()) === null, 10000, "B's identity cleared");
    expect((await repliesOnB()).length).toBe(kept);

    // What A writes next is sealed with key 2; B's old identity is refused and holds key 1 only.
    await newReplyOnA("After B left");
    await waitUntil(async () => (await statusOfA()) === "Synced just now", 30000, "A synced");
    const stores = memoryStores();
    stores.saved.identity = before;
    const old = (await SyncEngine.open(deviceConfig(svc.url), stores))!;
    const local = emptyLocal();
    await expect(old.sync(local.library, local.history)).rejects.toMatchObject({ code: "unlinked" });
    expect(local.library.replies.some((r) => r.text === "After B left")).toBe(false);
    expect(Object.keys(before!.vaultKeys)).toEqual(["1"]);
  });

  it("after B joins again, deleting the account on A turns B off with the deleted reason", async () => {
    await linkB();
    await b.waitForFunction(() => (globalThis as any).lirraSync.controller.engine?.liveOpen?.() ?? false, undefined, { timeout: 10000 });
    const kept = (await repliesOnB()).length;
    await onA(`globalThis.lirraSync.account.deleteAccount()`);
    expect(await onA(`globalThis.lirraSync.controller.on`)).toBe(false);
    await b.waitForFunction(() => (globalThis as any).lirraSync.controller.offReason === "deleted", undefined, { timeout: 30000 });
    expect(await onB(`globalThis.lirraSync.controller.on`)).toBe(false);
    expect((await repliesOnB()).length).toBe(kept);
    expect(Object.keys(await storage(b)).length).toBeGreaterThan(0);
  });
});
