// Accounts and devices through the screens of three real desktop programs,
// each with its own HOME, XDG folders and Secret Service, against the real
// lirra-sync on one X display (so they share its clipboard, as programs on
// one desktop would). A turns sync on and saves the kit; B joins by the code
// copied as text; A lists, unlinks and links B again from a screenshot of its
// QR code; C comes back in with the kit's text; A deletes the account.
import type { ChildProcess } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startService, type Service } from "../../service/tests/harness";
import { recoveryKitText } from "../../web/sync/accounts";
import type { CdpPage } from "./support/cdp";
import { HostRun, makeDirs, repoRoot, sleep } from "./support/host";
import { SecretService } from "./support/secret_service";
import { storedDoc } from "./support/store";
import { copyToClipboard, waitUntil } from "./support/x11";

const NBSP = "\u00a0";
const DIALOG = "dialog[open]:not(.closing)";
const SHOTS = join(repoRoot, "build", "screenshots");
const JSQR = readFileSync(createRequire(import.meta.url).resolve("jsqr/dist/jsQR.js"), "utf8");

interface Reply {
  id: string;
  [key: string]: unknown;
}

const reply = (id: string, title: string, extra: Record<string, unknown> = {}): Reply => ({
  id, folderId: "", title, text: `${title} text`, kind: "text", createdAt: 5, updatedAt: 5, ...extra,
});

/** One desktop program on the Settings tab, pointed at the service. */
class Program {
  private constructor(readonly host: HostRun, readonly main: CdpPage, private readonly keyring: SecretService) {}

  static async start(syncUrl: string, library: Reply[], folders: unknown[] = []): Promise<Program> {
    const dirs = makeDirs();
    const keyring = await SecretService.start(dirs);
    const host = await HostRun.launch({ dirs, env: keyring.env });
    const main = await host.page("main");
    // The page's address policy is lifted for the test service's random port.
    await main.send("Page.setBypassCSP", { enabled: true });
    const doc = JSON.stringify(JSON.stringify({ version: 2, updatedAt: Date.now(), folders, replies: library }));
    await main.evaluate(
      `localStorage.setItem("lirra.setupDone", "1"); localStorage.setItem("lirra.syncUrl", ${JSON.stringify(syncUrl)});` +
        `localStorage.setItem("lirra.file.library.json", ${doc}); sessionStorage.setItem("lirra.tab", "settings"); location.reload()`,
    );
    await main.waitFor(`document.documentElement.hasAttribute("data-ready") && !!document.querySelector("section[data-section=sync]")`, 30000);
    return new Program(host, main, keyring);
  }

  get home(): string {
    return this.host.dirs.home;
  }

  click(selector: string): Promise<unknown> {
    return this.main.evaluate(`(() => { const el = document.querySelector(${JSON.stringify(selector)}); if (!el) throw new Error("no ${selector.replace(/"/g, "'")}"); el.click(); })()`);
  }

  clickInDialog(selector: string): Promise<unknown> {
    return this.click(`${DIALOG} ${selector}`);
  }

  async waitFor(expression: string, what: string, timeoutMs = 30000): Promise<void> {
    await this.main.waitFor(expression, timeoutMs).catch((err) => {
      throw new Error(`${what}: ${String(err)}`);
    });
  }

  text(selector: string): Promise<string | null> {
    return this.main.evaluate(`document.querySelector(${JSON.stringify(selector)})?.textContent ?? null`);
  }

  dialogTitle(): Promise<string | null> {
    return this.main.evaluate(`[...document.querySelectorAll(${JSON.stringify(DIALOG + " .tray-title")})].pop()?.textContent ?? null`);
  }

  async waitForToast(text: string): Promise<void> {
    await this.waitFor(
      `[...document.querySelectorAll(".toast .toast-text")].some((t) => t.textContent === ${JSON.stringify(text)})`,
      `the message "${text}"`,
    );
  }

  async waitForDialog(title: string): Promise<void> {
    await this.waitFor(`[...document.querySelectorAll(${JSON.stringify(DIALOG + " .tray-title")})].pop()?.textContent === ${JSON.stringify(title)}`, `the dialog "${title}"`);
  }

  async waitForNoDialog(): Promise<void> {
    await this.waitFor(`document.querySelectorAll("dialog[open]").length === 0`, "every dialog closed");
  }

  async replyIds(): Promise<string[]> {
    const lib = await storedDoc<{ replies: Reply[] }>(this.main, "library.json");
    return (lib?.replies ?? []).map((r) => r.id).sort();
  }

  rows(): Promise<string[]> {
    return this.main.evaluate(`[...document.querySelectorAll("section[data-section=sync] .pref-label")].map((e) => e.textContent)`);
  }

  /**
   * Screenshots of the window in light and dark (the theme switched in place,
   * so the open dialog stays), to look at; answers what a QR decoder reads in
   * each, apart from the app's own code.
   */
  async shoot(name: string): Promise<(string | null)[]> {
    mkdirSync(SHOTS, { recursive: true });
    await sleep(400); // the dialog's entrance
    const theme = await this.main.evaluate<string>(`document.documentElement.dataset.theme`);
    const read: (string | null)[] = [];
    for (const next of ["light", "dark"]) {
      await this.main.evaluate(`document.documentElement.dataset.theme = ${JSON.stringify(next)}`);
      await sleep(150);
      const png = await this.main.screenshot();
      writeFileSync(join(SHOTS, `e2e-sync-${name}-${next}.png`), png);
      read.push(await this.decode(png));
    }
    await this.main.evaluate(`document.documentElement.dataset.theme = ${JSON.stringify(theme)}`);
    return read;
  }

  private async decode(png: Buffer): Promise<string | null> {
    if (!(await this.main.evaluate(`"jsQR" in window`))) await this.main.evaluate(`${JSQR}; true`);
    return this.main.evaluate(`(async () => {
      const blob = await (await fetch("data:image/png;base64,${png.toString("base64")}")).blob();
      const bitmap = await createImageBitmap(blob);
      const canvas = document.createElement("canvas");
      canvas.width = bitmap.width;
      canvas.height = bitmap.height;
      const context = canvas.getContext("2d");
      context.drawImage(bitmap, 0, 0);
      const pixels = context.getImageData(0, 0, bitmap.width, bitmap.height);
      const decode = typeof window.jsQR === "function" ? window.jsQR : window.jsQR.default;
      return decode(pixels.data, pixels.width, pixels.height)?.data ?? null;
    })()`);
  }

  async stop(): Promise<void> {
    await this.host.stop();
    this.keyring.stop();
  }
}

let svc: Service;
let a: Program;
let b: Program;
let c: Program;
let kitText = "";
const owners: ChildProcess[] = [];
const fromA = [reply("a1", "Opening hours"), reply("a2", "Directions")];
const onB = [reply("b1", "Written on B")];

beforeAll(async () => {
  svc = await startService();
  [a, b] = await Promise.all([Program.start(svc.url, fromA), Program.start(svc.url, onB)]);
});

afterAll(async () => {
  for (const owner of owners) owner.kill();
  await Promise.all([a?.stop(), b?.stop(), c?.stop()]);
  await svc?.cleanup();
});

/** B opens "Join From Another Device"; answers its link code once shown. */
async function bShowsCode(): Promise<string> {
  await b.click("[data-act=sync-join]");
  await b.waitFor(`!!document.querySelector(${JSON.stringify(DIALOG + " svg.qr-code")})`, "B's link code");
  return (await b.main.evaluate<string>(`document.querySelector(${JSON.stringify(DIALOG + " svg.qr-code")}).dataset.code`))!;
}

/** A reads the clipboard in "Link a Device", checks and confirms the code. */
async function aLinksFromClipboard(code: string, shots = false): Promise<void> {
  await a.click("[data-act=sync-link]");
  await a.waitForDialog("Link a Device");
  await a.clickInDialog("[data-act=paste]");
  await a.waitFor(`document.querySelector("#link-code")?.value === ${JSON.stringify(code)}`, "the code in A's field");
  if (shots) await a.shoot("link-a-device");
  await a.clickInDialog("[data-act=run]");
  await a.waitForDialog("Link Lirra on Linux?");
  if (shots) await a.shoot("confirm-link");
  await a.clickInDialog("[data-act=run]");
  await a.waitForToast("Lirra on Linux is linked");
}

describe("accounts and devices between three programs", () => {
  it("A turns sync on; the kit saved as a file in Downloads has the kit's exact text", async () => {
    await a.click("[data-act=sync-on]");
    await a.waitForDialog("Turn On Sync");
    await a.shoot("turn-on");
    await a.clickInDialog("[data-act=run]");
    await a.waitForDialog("Your Recovery Kit");
    const accountId = (await a.text(`${DIALOG} .kit-account`))!;
    const code = (await a.text(`${DIALOG} .kit-code`))!;
    kitText = recoveryKitText({ accountId, code, qr: "" });
    const qr = `lirra:recover:${accountId}:${code.replace(/-/g, "")}`;
    expect(await a.shoot("kit")).toEqual([qr, qr]);
    await a.clickInDialog("[data-act=save]");
    const file = join(a.home, "Downloads", "lirra-recovery-kit.txt");
    await waitUntil(() => existsSync(file) && readFileSync(file, "utf8") === kitText, 15000, "the kit file in A's Downloads");
    await a.clickInDialog("[data-act=saved]");
    await a.waitForNoDialog();
    await a.waitFor(`document.querySelector(".sync-status .pref-value")?.textContent === "Synced just now"`, "A synced");
  });

  it("B joins with the code copied as text into A's Link a Device; B says it is linked and gets A's library", async () => {
    const code = await bShowsCode();
    expect(await b.shoot("join")).toEqual([code, code]);
    await b.clickInDialog("[data-act=copy]");
    await b.waitForToast("Code copied");
    await aLinksFromClipboard(code, true);
    await b.waitForToast("Linked. Your Library is syncing.");
    await b.waitForNoDialog();
    await waitUntil(async () => (await b.replyIds()).join() === ["a1", "a2", "b1"].join(), 30000, "A's replies on B");
    expect(await b.rows()).toContain("Sync Is On");
  });

  it("A's Devices lists both, This Device on A; A unlinks B and B keeps its library with the unlinked note", async () => {
    await a.click("[data-act=sync-devices]");
    await a.waitFor(`document.querySelectorAll(${JSON.stringify(DIALOG + " .device-row")}).length === 2`, "two devices");
    const rows = await a.main.evaluate<{ id: string; name: string; badge: string | null; line: string }[]>(
      `[...document.querySelectorAll(${JSON.stringify(DIALOG + " .device-row")})].map((el) => ({ id: el.dataset.device, name: el.querySelector(".device-title").textContent, badge: el.querySelector(".badge")?.textContent ?? null, line: el.querySelector(".device-line").textContent }))`,
    );
    const self = rows.filter((r) => r.badge === "This Device");
    const others = rows.filter((r) => r.badge === null);
    expect(self.map((r) => [r.name, r.line])).toEqual([["Lirra on Linux", "Linux, last seen just now"]]);
    expect(others.map((r) => [r.name, r.line])).toEqual([["Lirra on Linux", "Linux, last seen just now"]]);
    await a.shoot("devices");
    const bId = rows.find((r) => !r.badge)!.id;
    await a.clickInDialog(`[data-device="${bId}"] [data-act^=unlink]`);
    await a.waitForDialog("Unlink Lirra on Linux?");
    await a.shoot("confirm-unlink");
    await a.clickInDialog("[data-act=run]");
    await a.waitForToast("Lirra on Linux is unlinked");
    await a.waitFor(`document.querySelectorAll(${JSON.stringify(DIALOG + " .device-row")}).length === 1`, "one device left");
    await a.clickInDialog("[data-act=close]");

    await b.waitFor(
      `document.querySelector(".sync-off-note")?.textContent === ${JSON.stringify(`Sync turned off here because another device unlinked this one. Your Library and Clips are still on this${NBSP}device.`)}`,
      "the unlinked note on B",
    );
    expect(await b.replyIds()).toEqual(["a1", "a2", "b1"]);
  });

  it("a screenshot of B's QR code on the clipboard as a picture is accepted by A's Link a Device", async () => {
    const code = await bShowsCode();
    // Let the dialog's entry animation finish before the picture is taken.
    await new Promise((r) => setTimeout(r, 400));
    const box = await b.main.evaluate<{ x: number; y: number; width: number; height: number }>(
      `(() => { const r = document.querySelector(${JSON.stringify(DIALOG + " .qr-frame")}).getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height }; })()`,
    );
    const shot = await b.main.send<{ data: string }>("Page.captureScreenshot", { format: "png", clip: { ...box, scale: 1 } });
    owners.push(copyToClipboard(Buffer.from(shot.data, "base64"), "image/png"));
    await aLinksFromClipboard(code);
    await b.waitForToast("Linked. Your Library is syncing.");
    await b.waitFor(`document.querySelector(".sync-status .pref-label")?.textContent === "Sync Is On"`, "B on again");
  });

  it("a third program recovers with the kit's text: its untouched examples go and A's library arrives", async () => {
    const example = reply("ex1", "Example", { folderId: "fx", starter: "shop", createdAt: 9, updatedAt: 9 });
    c = await Program.start(svc.url, [example, reply("c1", "Kept on C", { createdAt: 3, updatedAt: 4 })], [{ id: "fx", name: "Examples" }]);
    owners.push(copyToClipboard(kitText));
    await c.click("[data-act=sync-recover]");
    await c.waitForDialog("Recover With a Kit");
    await c.shoot("recover-empty");
    await c.clickInDialog("[data-act=paste]");
    await c.waitFor(`document.querySelector("#kit-code")?.value !== "" && document.querySelector("#kit-account")?.value !== ""`, "the kit in C's fields");
    await c.shoot("recover-filled");
    await c.clickInDialog("[data-act=run]");
    await c.waitForToast("Recovered. Your Library is syncing.");
    await waitUntil(async () => (await c.replyIds()).join() === ["a1", "a2", "b1", "c1"].join(), 30000, "A's library on C without the example");
    const lib = await storedDoc<{ folders: { id: string }[] }>(c.main, "library.json");
    expect(lib!.folders.map((f) => f.id)).not.toContain("fx");
  });

  it("A deletes the account; B and C turn off with the deleted note", async () => {
    await a.click("[data-act=sync-off]");
    await a.waitForDialog("Turn Off Sync Here?");
    await a.shoot("turn-off");
    await a.clickInDialog("[data-act=close]");
    await a.waitForNoDialog();
    await a.main.evaluate(`document.querySelector("section[data-section=sync]").scrollIntoView({ block: "center" })`);
    await a.shoot("section-on");
    await a.click("[data-act=sync-delete]");
    await a.waitForDialog("Delete Sync Account?");
    await a.shoot("delete-account");
    await a.clickInDialog("[data-act=run]");
    await a.waitForToast("Sync account deleted. Sync is off.");
    expect(await a.rows()).toContain("Turn On Sync");
    const note = `Sync turned off here because the sync account was deleted from another device. Your Library and Clips are still on this${NBSP}device.`;
    for (const other of [b, c]) await other.waitFor(`document.querySelector(".sync-off-note")?.textContent === ${JSON.stringify(note)}`, "the deleted note");
    await b.main.evaluate(`document.querySelector("section[data-section=sync]").scrollIntoView({ block: "center" })`);
    await b.shoot("section-deleted-note");
  });
});
