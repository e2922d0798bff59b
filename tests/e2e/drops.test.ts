// Files between two devices of one account, each driven through its Files
// sheet: A is the real desktop program (Qt WebEngine's WebRTC, its files read
// and written by the host), B is the web app in Chromium. Both talk to the
// real lirra-sync on loopback. Straight across when both are open, through a
// relay drop when the direct path is switched off or B is away.
import { spawn, type ChildProcess } from "node:child_process";
import { createHash, randomBytes } from "node:crypto";
import { closeSync, existsSync, mkdirSync, openSync, readdirSync, readFileSync, writeSync } from "node:fs";
import { dirname, join } from "node:path";
import { pathToFileURL } from "node:url";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startService, type Service } from "../../service/tests/harness";
import { sizeText } from "../../web/drops/file_names";
import { launchChromium } from "../pages/support/browser";
import { serveWeb, type StaticServer } from "../pages/support/server";
import type { CdpPage } from "./support/cdp";
import { hostBinary, makeDirs, type HostRun, type IsolatedDirs } from "./support/host";
import { SecretService } from "./support/secret_service";
import { launchSyncingHost, openWebDevice } from "./support/sync_host";
import { programWindow, waitUntil } from "./support/x11";

const dragSource = join(dirname(hostBinary), "lirra_drag_source");
const recorderBinary = join(dirname(hostBinary), "lirra_file_manager_recorder");
const MIB = 1 << 20;
const BIG_MIB = 100;

let svc: Service;
let keyring: SecretService;
let dirs: IsolatedDirs;
let host: HostRun;
let a: CdpPage;
let web: StaticServer;
let browser: Browser;
let bContext: BrowserContext;
let b: Page;
let recorder: ChildProcess;
let showItems: string;
let aName: string;
let bName: string;

interface Sent {
  path: string;
  name: string;
  size: number;
  sha256: string;
}
let threeFiles: Sent[];

/** A file of `size` random bytes written in 1 MiB pieces, with its digest. */
function makeFile(folder: string, name: string, size: number): Sent {
  const path = join(folder, name);
  const hash = createHash("sha256");
  const fd = openSync(path, "w");
  for (let left = size; left > 0; left -= MIB) {
    const piece = randomBytes(Math.min(MIB, left));
    hash.update(piece);
    writeSync(fd, piece);
  }
  closeSync(fd);
  return { path, name, size, sha256: hash.digest("hex") };
}

const sha256Of = (path: string) => createHash("sha256").update(readFileSync(path)).digest("hex");

// ---- device A: the desktop program, driven through its page ----

const onA = <T = unknown>(expression: string) => a.evaluate<T>(expression);

/** Clicks the first element of `selector` whose trimmed text is `text`. */
async function clickOnA(selector: string, text: string): Promise<void> {
  await a.waitFor(`[...document.querySelectorAll(${JSON.stringify(selector)})].some((e) => e.textContent.trim() === ${JSON.stringify(text)})`, 30000);
  await onA(`[...document.querySelectorAll(${JSON.stringify(selector)})].find((e) => e.textContent.trim() === ${JSON.stringify(text)}).click()`);
}

const sheetOnA = (selector: string) => `document.querySelector("dialog.files-sheet[open] ${selector}")`;
const firstTransferOnA = () => onA<string>(`${sheetOnA(".files-transfer")}?.innerText ?? ""`);

/** Drops files on A's main window with a real XDND drag from another X client. */
async function dropOnA(paths: string[]): Promise<void> {
  const window = await programWindow("Lirra");
  const action = await new Promise<string>((done, fail) => {
    const child = spawn(dragSource, [window, ...paths], { stdio: ["ignore", "pipe", "pipe"] });
    let out = "";
    let err = "";
    child.stdout!.on("data", (d) => (out += d));
    child.stderr!.on("data", (d) => (err += d));
    child.on("exit", (code) => (code === 0 ? done(out.trim()) : fail(new Error(`drag source exited with ${code}: ${err}`))));
  });
  expect(action).toBe("copy");
  for (const path of paths) {
    const name = path.slice(path.lastIndexOf("/") + 1);
    await a.waitFor(`[...document.querySelectorAll("dialog.files-sheet[open] .files-row .files-name")].some((e) => e.textContent === ${JSON.stringify(name)})`, 20000);
  }
}

/** A's Send button, once the sheet has chosen B and sees it connected (or not). */
async function sendOnA(count: number, bOnline: boolean): Promise<void> {
  await a.waitFor(`${sheetOnA(".files-device[aria-checked=true] .lamp")}?.classList.contains("lit") === ${bOnline}`, 30000);
  await clickOnA("dialog.files-sheet[open] .tray-actions button", count > 1 ? `Send ${count} Files` : "Send");
}

// ---- device B: the web app in Chromium, driven as a user would ----

async function openB(): Promise<void> {
  b = await bContext.newPage();
  await b.goto(web.origin + "/?tab=clips");
  await b.waitForSelector("html[data-ready]", { state: "attached" });
}

const sheetOfB = () => b.locator("dialog.files-sheet[open]");

async function openSheetOnB(): Promise<void> {
  if (await sheetOfB().count()) return;
  await b.getByRole("button", { name: "Send Files" }).click();
  await sheetOfB().waitFor();
}

/**
 * Watches B's transfers from inside the page: for each entry, the states it
 * went through and the largest share of its bytes seen while it moved.
 */
async function watchTransfersOnB(): Promise<void> {
  await b.evaluate(() => {
    const files = (globalThis as any).lirraFiles;
    const seen: Record<string, { states: string[]; moving: number; done: number; total: number }> = {};
    (globalThis as any).seenOnB = seen;
    const look = () => {
      for (const t of files.transfers) {
        const s = (seen[t.id] ??= { states: [], moving: 0, done: 0, total: t.total });
        if (s.states[s.states.length - 1] !== t.state) s.states.push(t.state);
        if (t.state === "receiving" && t.total) s.moving = Math.max(s.moving, t.done / t.total);
        s.done = t.done;
        s.total = t.total;
      }
    };
    // The percents B's open sheet showed on its progress bars.
    const bars: number[] = [];
    (globalThis as any).barsOnB = bars;
    const lookAtBars = () => {
      for (const bar of document.querySelectorAll("dialog.files-sheet[open] .files-bar[role=progressbar]")) {
        const p = Number(bar.getAttribute("aria-valuenow"));
        if (bars[bars.length - 1] !== p) bars.push(p);
      }
    };
    files.subscribe(look);
    setInterval(() => {
      look();
      lookAtBars();
    }, 20);
  });
}

/** The digest of every file B received (it keeps them in memory as downloads), by name, newest first. */
function receivedOnB(): Promise<{ name: string; size: number; from: string; sha256: string }[]> {
  return b.evaluate(async () => {
    const out = [];
    for (const r of (globalThis as any).lirraFiles.received) {
      const bytes = await (await fetch(r.path)).arrayBuffer();
      const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
      out.push({ name: r.name, size: bytes.byteLength, from: r.from, sha256: Array.from(digest, (x) => x.toString(16).padStart(2, "0")).join("") });
    }
    return out;
  });
}

const receivedCountOnB = () => b.evaluate(() => (globalThis as any).lirraFiles.received.length as number);

async function forgetReceivedOnB(): Promise<void> {
  await b.evaluate(() => {
    const files = (globalThis as any).lirraFiles;
    for (const r of files.received) URL.revokeObjectURL(r.path);
    files.received = [];
  });
}

const dropsOf = (page: "a" | "b") =>
  page === "a"
    ? onA<{ incoming: { id: string }[]; outgoing: { id: string }[] }>(`globalThis.lirraSync.controller.engine.client.listDrops()`)
    : (b.evaluate(() => (globalThis as any).lirraSync.controller.engine.client.listDrops()) as Promise<{ incoming: { id: string }[]; outgoing: { id: string }[] }>);

beforeAll(async () => {
  svc = await startService();
  dirs = makeDirs();
  keyring = await SecretService.start(dirs);
  web = await serveWeb();
  browser = await launchChromium();

  // The file manager, as the session bus of A sees it.
  showItems = join(dirs.root, "show-items.jsonl");
  recorder = spawn(recorderBinary, [showItems], { env: { ...process.env, ...keyring.env }, stdio: ["ignore", "pipe", "inherit"] });
  await new Promise<void>((ready, fail) => {
    recorder.stdout!.on("data", (d) => String(d).includes("ready") && ready());
    recorder.on("exit", (code) => fail(new Error(`the file manager stand-in exited with ${code}`)));
  });

  ({ host, main: a } = await launchSyncingHost(dirs, keyring.env, svc.url));
  await onA(`globalThis.lirraSync.account.turnOn()`);
  await a.waitFor(`globalThis.lirraSync.controller.status === "synced"`, 30000);

  bContext = await browser.newContext({ viewport: { width: 1000, height: 900 }, acceptDownloads: true });
  b = await openWebDevice(bContext, web.origin, svc.url, "clips");
  const code = await b.evaluate(async () => {
    const link = await (globalThis as any).lirraSync.account.join();
    (globalThis as any).joined = link.wait().then(() => "joined", (e: Error) => e.message);
    return link.qr as string;
  });
  await onA(`globalThis.lirraSync.account.approveLink(${JSON.stringify(code)})`);
  expect(await b.evaluate(() => (globalThis as any).joined)).toBe("joined");
  await b.waitForFunction(() => (globalThis as any).lirraSync.controller.engine?.liveOpen?.() ?? false, undefined, { timeout: 30000 });
  await a.waitFor(`globalThis.lirraSync.controller.engine?.liveOpen?.() ?? false`, 30000);
  aName = await onA<string>(`globalThis.lirraSync.controller.engine.filesKeys().name`);
  bName = await b.evaluate(() => (globalThis as any).lirraSync.controller.engine.filesKeys().name as string);

  const folder = join(dirs.root, "to-send");
  mkdirSync(folder, { recursive: true });
  threeFiles = [makeFile(folder, "empty.txt", 0), makeFile(folder, "one.bin", MIB), makeFile(folder, "big.bin", BIG_MIB * MIB)];
});

afterAll(async () => {
  recorder?.kill();
  await browser?.close();
  await web?.close();
  await host?.stop();
  keyring?.stop();
  await svc?.cleanup();
});

describe("files between the desktop program and the web app", () => {
  it("three files dropped on A go straight across to B: identical bytes, B's progress moves to the end", async () => {
    const total = threeFiles.reduce((n, f) => n + f.size, 0);
    await openSheetOnB();
    await watchTransfersOnB();
    const started = Date.now();
    await dropOnA(threeFiles.map((f) => f.path));
    await sendOnA(3, true);

    // B has never taken files from A: it asks, and is told to always accept.
    const question = b.locator("dialog.confirm[open]");
    await expect.poll(() => question.locator(".tray-title").textContent(), { timeout: 30000 }).toBe(`Files From ${aName}?`);
    expect(await question.locator(".tray-text").textContent()).toBe(`${aName} is sending 3 files (${sizeText(total)}).`);
    await question.getByRole("button", { name: `Always Accept From ${aName}` }).click();

    await a.waitFor(`(${sheetOnA(".files-transfer")}?.innerText ?? "").includes("3 files sent to ${bName}")`, 240000);
    const seconds = (Date.now() - started) / 1000;
    console.log(`[drops] ${total / MIB} MiB straight across from the desktop to the browser in ${seconds.toFixed(1)} s`);
    expect(await firstTransferOnA()).toContain("Straight across, checked on arrival.");

    await expect.poll(() => sheetOfB().locator(".files-transfer").first().textContent(), { timeout: 20000 }).toContain(`3 files from ${aName}`);
    const seen = Object.values(await b.evaluate(() => (globalThis as any).seenOnB)) as { states: string[]; moving: number; done: number; total: number }[];
    expect(seen).toHaveLength(1);
    expect(seen[0].states).toEqual(["receiving", "done"]);
    expect(seen[0].total).toBe(total);
    expect(seen[0].done).toBe(seen[0].total);
    // The bar on B's sheet moved while the bytes came.
    expect(seen[0].moving).toBeGreaterThan(0);
    const bars = (await b.evaluate(() => (globalThis as any).barsOnB)) as number[];
    expect(bars.some((p) => p > 0 && p < 100)).toBe(true);

    const got = await receivedOnB();
    expect(got.map((f) => [f.name, f.size, f.sha256, f.from]).sort()).toEqual(threeFiles.map((f) => [f.name, f.size, f.sha256, aName]).sort());
    await expect.poll(() => sheetOfB().locator(".files-received .files-name").allTextContents()).toEqual(expect.arrayContaining(["empty.txt", "one.bin", "big.bin"]));
    await forgetReceivedOnB();
  }, 300000); // 100 MiB on a busy machine

  it("with the direct path switched off on A the same files go through a relay drop and arrive identical", async () => {
    await onA(`globalThis.lirraFiles.host.local.set("filesTest", "no-direct")`);
    try {
      await dropOnA(threeFiles.map((f) => f.path));
      await sendOnA(3, true);
      await a.waitFor(`(${sheetOnA(".files-transfer")}?.innerText ?? "").includes("3 files waiting for ${bName}")`, 240000);
      expect(await firstTransferOnA()).toMatch(new RegExp(`Lirra couldn’t connect straight to ${bName}, so they wait on the server, end-to-end encrypted, until `));
    } finally {
      await onA(`globalThis.lirraFiles.host.local.set("filesTest", "")`);
    }

    // B trusts A now, but a browser keeps nothing on its own: it shows the
    // drop in its open sheet, and the user takes it.
    const waiting = sheetOfB().locator(".files-waiting");
    await expect.poll(() => waiting.locator(".files-label").textContent(), { timeout: 30000 }).toBe("empty.txt, one.bin, big.bin");
    await waiting.getByRole("button", { name: "Receive" }).click();
    await expect.poll(() => receivedCountOnB(), { timeout: 240000 }).toBe(3);
    expect(await sheetOfB().locator(".files-transfer").first().textContent()).toContain(`3 files from ${aName}`);
    const got = await receivedOnB();
    expect(got.map((f) => [f.name, f.size, f.sha256]).sort()).toEqual(threeFiles.map((f) => [f.name, f.size, f.sha256]).sort());
    await forgetReceivedOnB();

    // Picked up means cleared from the service, and A hears of it.
    expect(await dropsOf("b")).toEqual({ incoming: [], outgoing: [] });
    await onA(`globalThis.lirraFiles.refreshDrops()`);
    await a.waitFor(`(${sheetOnA(".files-transfer")}?.innerText ?? "").includes("3 files sent to ${bName}")`, 20000);
    expect(await firstTransferOnA()).toContain(`${bName} picked them up.`);
  }, 300000); // 100 MiB on a busy machine

  it("while B is away A's file waits as a drop, and B gets it when it comes back", async () => {
    await b.close();
    await a.waitFor(`${sheetOnA(".files-device .lamp")} && !${sheetOnA(".files-device .lamp")}.classList.contains("lit")`, 30000);
    const away = makeFile(join(dirs.root, "to-send"), "while you were away.pdf", 300_000);
    await dropOnA([away.path]);
    await sendOnA(1, false);
    await a.waitFor(`(${sheetOnA(".files-transfer")}?.innerText ?? "").includes("while you were away.pdf waiting for ${bName}")`, 60000);
    expect(await firstTransferOnA()).toContain(`${bName} doesn’t have Lirra open, so it waits on the server`);
    expect((await dropsOf("a")).outgoing).toHaveLength(1);

    await openB();
    await expect.poll(() => b.locator(".toast .toast-text").textContent(), { timeout: 30000 }).toBe(`A file is waiting from ${aName}`);
    await b.locator(".toast").getByRole("button", { name: "Open" }).click();
    await sheetOfB().locator(".files-waiting", { hasText: "while you were away.pdf" }).getByRole("button", { name: "Receive" }).click();
    await expect.poll(() => receivedCountOnB(), { timeout: 30000 }).toBe(1);
    expect(await sheetOfB().locator(".files-transfer").first().textContent()).toContain(`while you were away.pdf from ${aName}`);
    expect((await receivedOnB()).map((f) => [f.name, f.sha256])).toEqual([[away.name, away.sha256]]);
    await forgetReceivedOnB();
    await onA(`globalThis.lirraFiles.refreshDrops()`);
    await a.waitFor(`(${sheetOnA(".files-transfer")}?.innerText ?? "").includes("${bName} picked it up.")`, 20000);
    expect((await dropsOf("a")).outgoing).toEqual([]);
  });

  it("a file sent from B lands under ~/Downloads/Lirra on A, and Show in Folder asks the file manager", async () => {
    const fromWeb = makeFile(join(dirs.root, "to-send"), "from the browser.bin", 3 * MIB + 17);
    await openSheetOnB();
    await expect.poll(() => sheetOfB().locator(".files-device[aria-checked=true] .lamp.lit").count(), { timeout: 30000 }).toBe(1);
    const chooser = b.waitForEvent("filechooser");
    await sheetOfB().getByRole("button", { name: "Choose Files" }).click();
    await (await chooser).setFiles(fromWeb.path);
    await sheetOfB().getByRole("button", { name: "Send", exact: true }).click();

    // A has not taken files from B before: it asks once.
    await a.waitFor(`document.querySelector("dialog.confirm[open] .tray-title")?.textContent === ${JSON.stringify(`Files From ${bName}?`)}`, 30000);
    await clickOnA("dialog.confirm[open] button", "Accept");
    const saved = join(dirs.home, "Downloads", "Lirra", fromWeb.name);
    await waitUntil(() => existsSync(saved) && sha256Of(saved) === fromWeb.sha256, 60000, "the file from B in A's Downloads");
    await expect.poll(() => sheetOfB().locator(".files-transfer").first().textContent(), { timeout: 30000 }).toContain(`${fromWeb.name} sent to ${aName}`);

    await a.waitFor(`[...document.querySelectorAll(".toast")].some((t) => t.innerText.includes(${JSON.stringify(`${fromWeb.name} from ${bName}`)}))`, 30000);
    await clickOnA(".toast button", "Show in Folder");
    const calls = await waitUntil(
      () => existsSync(showItems) && readFileSync(showItems, "utf8").trim().split("\n").map((l) => JSON.parse(l)),
      10000,
      "the file manager's ShowItems call",
    );
    expect(calls).toEqual([{ uris: [pathToFileURL(saved).href], startupId: "" }]);
  });

  it("a cancelled transfer leaves no part file on A and no drop on the service", async () => {
    const downloads = join(dirs.home, "Downloads", "Lirra");
    const before = readdirSync(downloads).sort();
    const big = threeFiles[2];

    // Straight across, A cancels while the bytes come in.
    await openSheetOnB();
    let chooser = b.waitForEvent("filechooser");
    await sheetOfB().getByRole("button", { name: "Choose Files" }).click();
    await (await chooser).setFiles(big.path);
    await sheetOfB().getByRole("button", { name: "Send", exact: true }).click();
    await a.waitFor(`document.querySelector("dialog.confirm[open] .tray-title")?.textContent === ${JSON.stringify(`Files From ${bName}?`)}`, 30000);
    await clickOnA("dialog.confirm[open] button", `Always Accept From ${bName}`);
    await a.waitFor(`globalThis.lirraFiles.transfers.some((t) => t.dir === "in" && t.state === "receiving" && t.done > 0)`, 60000);
    expect(readdirSync(downloads).length).toBe(before.length + 1); // the part file being written
    await onA(`${sheetOnA('.files-transfer[data-state=receiving] [data-act=cancel]')}.click()`);
    await a.waitFor(`(${sheetOnA(".files-transfer")}?.innerText ?? "").includes("big.bin cancelled")`, 20000);
    await expect.poll(() => sheetOfB().locator(".files-transfer").first().textContent(), { timeout: 20000 }).toContain("big.bin cancelled");
    await waitUntil(() => readdirSync(downloads).sort().join("\n") === before.join("\n"), 10000, "the part file gone from A's Downloads");

    // Through the relay, B cancels its upload half way: the partial drop is discarded.
    await b.evaluate(() => (globalThis as any).lirraFiles.host.local.set("filesTest", "no-direct"));
    chooser = b.waitForEvent("filechooser");
    await sheetOfB().getByRole("button", { name: "Choose Files" }).click();
    await (await chooser).setFiles(big.path);
    await sheetOfB().getByRole("button", { name: "Send", exact: true }).click();
    await b.waitForFunction(() => (globalThis as any).lirraFiles.transfers.some((t: any) => t.state === "uploading" && t.done > 0), undefined, { timeout: 60000 });
    // The half-made drop is on the service while its chunks go up.
    expect((await dropsOf("b")).outgoing).toEqual([expect.objectContaining({ ready: false })]);
    // The sheet redraws with every step of the upload; the press goes to the button as it is now.
    await sheetOfB().locator(".files-transfer[data-state=uploading]").getByRole("button", { name: "Cancel" }).dispatchEvent("click");
    await expect.poll(() => sheetOfB().locator(".files-transfer").first().textContent(), { timeout: 20000 }).toContain("big.bin cancelled");
    await expect.poll(() => dropsOf("b"), { timeout: 20000 }).toEqual({ incoming: [], outgoing: [] });
    expect(await dropsOf("a")).toEqual({ incoming: [], outgoing: [] });
    expect(readdirSync(downloads).sort()).toEqual(before);
  });
});
