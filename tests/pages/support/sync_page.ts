// Helpers of the Sync settings' page tests: the app opened on Settings with
// a sync service, its dialogs and messages, and QR codes read back from what
// the screen shows.
import { createRequire } from "node:module";
import type { Locator, Page } from "playwright-core";
import { expect } from "vitest";
import type { Harness, OpenOptions } from "./app";

const JSQR = createRequire(import.meta.url).resolve("jsqr/dist/jsQR.js");

export const LINUX = { desktopInfo: { os: "linux" } };

/** The app on the Settings tab, its sync service at `syncUrl`. */
export async function openSyncSettings(h: Harness, syncUrl: string, options: OpenOptions = {}) {
  const opened = await h.open({
    path: "/?tab=settings",
    bridge: LINUX,
    viewport: { width: 600, height: 900 },
    ...options,
    storage: { "lirra.setupDone": "1", "lirra.syncUrl": syncUrl, ...options.storage },
  });
  await opened.page.locator("section[data-section=sync]").waitFor();
  return opened;
}

/** The topmost open dialog. */
export const topDialog = (page: Page): Locator => page.locator("dialog[open]:not(.closing)").last();

export const openDialogs = (page: Page) => page.locator("dialog[open]:not(.closing)").count();

export const toastText = (page: Page) => page.locator(".toast .toast-text").last().textContent();

/** Waits for the passing message. */
export async function expectToast(page: Page, text: string): Promise<void> {
  await expect.poll(() => toastText(page), { timeout: 20000 }).toBe(text);
}

/** Title, paragraphs and buttons of the topmost dialog. */
export async function dialogTexts(page: Page) {
  const dialog = topDialog(page);
  await dialog.locator(".tray-title").waitFor();
  return {
    title: await dialog.locator(".tray-title").textContent(),
    text: await dialog.locator(".tray-text").allTextContents(),
    buttons: (await dialog.locator(".tray-actions button").allTextContents()).map((t) => t.trim()),
  };
}

/** The dialog's action button ("run"). */
export const actionButton = (page: Page) => topDialog(page).locator("[data-act=run]");

/**
 * Reads a QR code out of a screenshot with the decoder library loaded into
 * the page, apart from the app's own code.
 */
export async function decodeShot(page: Page, png: Buffer): Promise<string | null> {
  if (!(await page.evaluate(() => "jsQR" in window))) await page.addScriptTag({ path: JSQR });
  return page.evaluate(async (base64) => {
    const blob = await (await fetch("data:image/png;base64," + base64)).blob();
    const bitmap = await createImageBitmap(blob);
    const canvas = document.createElement("canvas");
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    const context = canvas.getContext("2d")!;
    context.drawImage(bitmap, 0, 0);
    const pixels = context.getImageData(0, 0, bitmap.width, bitmap.height);
    const lib = (window as unknown as { jsQR: unknown }).jsQR as ((d: Uint8ClampedArray, w: number, h: number) => { data: string } | null) | { default: (d: Uint8ClampedArray, w: number, h: number) => { data: string } | null };
    const decode = typeof lib === "function" ? lib : lib.default;
    return decode(pixels.data, pixels.width, pixels.height)?.data ?? null;
  }, png.toString("base64"));
}

/** The QR code of the topmost dialog as a PNG screenshot, once drawn. */
export async function qrShot(page: Page): Promise<Buffer> {
  const code = topDialog(page).locator(".qr-frame svg.qr-code");
  await code.waitFor();
  // The dialog's entry animation scales it; wait until it stands still.
  await page.waitForTimeout(300);
  return topDialog(page).locator(".qr-frame").screenshot();
}

/** Answers the service's requests that match with a status, as a busy or failing service would. */
export async function refuse(page: Page, url: string, method: string, status: number, body: Record<string, unknown> = {}): Promise<void> {
  await page.route(url, (route) => {
    const request = route.request();
    if (request.method() === "OPTIONS") {
      return route.fulfill({
        status: 204,
        headers: {
          "Access-Control-Allow-Origin": "*",
          "Access-Control-Allow-Methods": "GET, POST, PUT, DELETE",
          "Access-Control-Allow-Headers": "Authorization, Content-Type",
        },
      });
    }
    if (request.method() !== method) return route.fallback();
    return route.fulfill({ status, contentType: "application/json", headers: { "Access-Control-Allow-Origin": "*" }, body: JSON.stringify(body) });
  });
}
