// The public share page as a receiver without the app sees it: Chromium opens
// a link on lirra-sync's own /p page, with the pack made by a device in Node.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import type { BrowserContext, Page } from "playwright-core";
import { startService, type Service } from "../../service/tests/harness";
import { turnOn } from "../../web/sync/accounts";
import { utf8Encode } from "../../web/sync/encoding";
import { sealPackBody } from "../../web/sync/envelope";
import { makePack, type LinkEntry } from "../../web/sync/packs";
import type { SyncEngine } from "../../web/sync/engine";
import { deviceConfig, memoryStores } from "../sync/support";
import { useHarness } from "./support/app";
import { WEB_ROOT } from "./support/server";

const h = useHarness();
const SHOTS = join(WEB_ROOT, "..", "screenshots");
let svc: Service;
let sender: SyncEngine;
let picture: Uint8Array;

const HELLO = "Hello! Thanks for reaching out.\nWe reply within a day.";

// A picture drawn by the browser itself, so the fixture is a real PNG.
async function drawPicture(): Promise<Uint8Array> {
  const context = await h.browser.newContext();
  const page = await context.newPage();
  const b64: string = await page.evaluate(async () => {
    const canvas = document.createElement("canvas");
    canvas.width = 240;
    canvas.height = 150;
    const ctx = canvas.getContext("2d")!;
    const g = ctx.createLinearGradient(0, 0, 240, 150);
    g.addColorStop(0, "#f2b10c");
    g.addColorStop(1, "#6fa5a0");
    ctx.fillStyle = g;
    ctx.fillRect(0, 0, 240, 150);
    const blob: Blob = await new Promise((r) => canvas.toBlob((b) => r(b!), "image/png"));
    const bytes = new Uint8Array(await blob.arrayBuffer());
    return btoa(String.fromCharCode(...bytes));
  });
  await context.close();
  return Uint8Array.from(Buffer.from(b64, "base64"));
}

async function share(title: string): Promise<LinkEntry> {
  return makePack(
    [
      { title: "Hello", text: HELLO, kind: "text", more: ["Is there anything else?", "Have a good day!"] },
      { title: "Opening hours", text: "Mon–Fri 9:00–18:00", kind: "text" },
      { title: "Our logo", text: "", kind: "image", media: { file: "logo.png", mime: "image/png", w: 240, h: 150 } },
    ],
    { title, days: 1 },
    sender.client,
    async () => picture,
  );
}

beforeAll(async () => {
  svc = await startService();
  sender = (await turnOn(deviceConfig(svc.url), memoryStores(), "Lirra on Linux", "linux")).engine;
  picture = await drawPicture();
});
afterAll(async () => {
  await svc?.cleanup();
});

async function openPage(fragment: string, options: { scheme?: "light" | "dark"; viewport?: { width: number; height: number } } = {}) {
  const context: BrowserContext = await h.browser.newContext({
    colorScheme: options.scheme ?? "light",
    viewport: options.viewport ?? { width: 900, height: 800 },
  });
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: svc.url });
  const page: Page = await context.newPage();
  const problems: string[] = [];
  page.on("console", (m) => {
    if (m.type() === "error" || m.type() === "warning") problems.push(m.text());
  });
  page.on("pageerror", (e) => problems.push(String(e)));
  page.on("response", (r) => {
    if (r.status() >= 400) problems.push(`${r.status()} ${r.url()}`);
  });
  const requests: string[] = [];
  page.on("request", (r) => requests.push(r.url() + " " + (r.headers()["referer"] ?? "")));
  await page.goto(`${svc.url}/p#${fragment}`);
  return { context, page, problems, requests };
}

const stateText = (page: Page) => page.locator(".state").textContent();

describe("the share page", () => {
  test("shows the pack's title, expiry, replies and picture; Copy puts a reply on the clipboard; no request carries the key", async () => {
    const entry = await share("Team answers");
    const { context, page, problems, requests } = await openPage(`${entry.id}.${entry.key}`);
    try {
      await page.locator(".pack h1").waitFor();
      expect(await page.locator(".pack h1").textContent()).toBe("Team answers");
      expect(await page.locator(".meta").textContent()).toMatch(/^3 items · until .+\d{4}$/);
      expect(await page.locator(".reply h2").allTextContents()).toEqual(["Hello", "Opening hours", "Our logo"]);
      expect(await page.locator(".reply-text").first().textContent()).toBe(HELLO);
      expect(await page.locator(".more p").allTextContents()).toEqual(["Is there anything else?", "Have a good day!"]);
      await expect.poll(() => page.locator("img.picture").evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth), { timeout: 15000 }).toBe(240);
      expect(await page.locator(".note").textContent()).toBe("Lirra users can add the whole set to their library with “Add From a Link”.");

      await page.locator(".reply").first().locator(".reply-head .copy").click();
      await expect.poll(() => page.evaluate(() => navigator.clipboard.readText())).toBe(HELLO);
      expect(await page.locator(".reply").first().locator(".reply-head .copy").textContent()).toBe("Copied");
      await page.locator(".reply").nth(1).locator(".copy").click();
      await expect.poll(() => page.evaluate(() => navigator.clipboard.readText())).toBe("Mon–Fri 9:00–18:00");

      expect(problems).toEqual([]);
      expect(requests.filter((r) => r.includes(entry.key))).toEqual([]);
      expect(requests.some((r) => r.includes(`/v1/p/${entry.id}/f/`))).toBe(true);
    } finally {
      await context.close();
    }
  });

  test.each([
    ["one character of the key changed", (e: LinkEntry) => `${e.id}.${e.key.slice(0, 20)}${e.key[20] === "A" ? "B" : "A"}${e.key.slice(21)}`],
    ["a key one character short", (e: LinkEntry) => `${e.id}.${e.key.slice(0, 42)}`],
    ["no fragment at all", () => ""],
  ])("%s: the link is incomplete", async (_name, fragment) => {
    const entry = await share("Broken");
    const { context, page, problems } = await openPage(fragment(entry));
    try {
      await expect.poll(() => stateText(page)).toBe("This link is incomplete. Ask for it again, copied in full.");
      expect(problems.filter((p) => !p.includes("Failed to load resource"))).toEqual([]);
    } finally {
      await context.close();
    }
  });

  test("a picture whose file is gone says so; the rest still shows", async () => {
    const made = await sender.client.createPack({ days: 1, items: 2, media: true });
    const key = crypto.getRandomValues(new Uint8Array(32));
    const pack = {
      v: 1, title: "Half there", createdAt: Date.now(),
      items: [
        { title: "Text", text: "Still here", kind: "text" },
        { title: "Lost", text: "", kind: "image", media: { file: "neverUploaded", mime: "image/png", w: 10, h: 10, bytes: 5 } },
      ],
    };
    await sender.client.putPack(`${made.id}/body`, sealPackBody(key, made.id, utf8Encode(JSON.stringify(pack))));
    const { context, page } = await openPage(`${made.id}.${Buffer.from(key).toString("base64url")}`);
    try {
      await expect.poll(() => page.locator(".picture-gone").textContent().catch(() => null), { timeout: 15000 }).toBe("This picture is no longer available.");
      expect(await page.locator(".reply-text").textContent()).toBe("Still here");
    } finally {
      await context.close();
    }
  });

  test("a revoked link says it is no longer available", async () => {
    const entry = await share("Soon gone");
    await sender.client.revokePack(entry.id);
    const { context, page } = await openPage(`${entry.id}.${entry.key}`);
    try {
      await expect.poll(() => stateText(page)).toBe("This link isn’t available. It may have expired or been revoked.");
    } finally {
      await context.close();
    }
  });

  test("looks right on a phone and a desktop, light and dark", async () => {
    mkdirSync(SHOTS, { recursive: true });
    const entry = await share("Shop replies");
    for (const [name, viewport] of [["phone", { width: 390, height: 844 }], ["desktop", { width: 1280, height: 860 }]] as const) {
      for (const scheme of ["light", "dark"] as const) {
        const { context, page } = await openPage(`${entry.id}.${entry.key}`, { scheme, viewport });
        try {
          await expect.poll(() => page.locator("img.picture").evaluate((img: HTMLImageElement) => img.naturalWidth), { timeout: 15000 }).toBe(240);
          const overflow = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
          expect(overflow).toBe(0);
          await page.screenshot({ path: join(SHOTS, `share-page-${name}-${scheme}.png`), fullPage: true });
        } finally {
          await context.close();
        }
      }
    }
  });
});
