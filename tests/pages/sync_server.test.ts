// Settings → Sync → Sync Server in a plain browser: an address is tested
// before it is stored, and each refusal says why in the sheet. (Inside the
// desktop program the same road also goes through the host and its page
// policy: tests/e2e/https_deploy.test.ts.)
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { describe, expect, test } from "vitest";
import { storage, useHarness } from "./support/app";
import { WEB_ROOT } from "./support/server";

const h = useHarness();
const SHOTS = join(WEB_ROOT, "..", "screenshots");
const CORS = { "access-control-allow-origin": "*" };
const INFO = { service: "lirra-sync", v: 1, shareUrl: null, stun: null };

/** Stand-ins for servers on the network: a Lirra service, an older one, a web site, and none. */
async function servers(page: Page): Promise<void> {
  await page.route("https://sync.example.org/v1/info", (r) => r.fulfill({ status: 200, contentType: "application/json", headers: CORS, body: JSON.stringify(INFO) }));
  await page.route("https://old.example.org/v1/info", (r) => r.fulfill({ status: 404, contentType: "application/json", headers: CORS, body: '{"error":"not-found"}' }));
  await page.route("https://old.example.org/v1/health", (r) => r.fulfill({ status: 200, contentType: "application/json", headers: CORS, body: '{"ok":true}' }));
  await page.route("https://www.example.org/**", (r) => r.fulfill({ status: 200, contentType: "text/html", headers: CORS, body: "<!doctype html><h1>Welcome</h1>" }));
  await page.route("https://nobody.example.org/**", (r) => r.abort("namenotresolved"));
}

async function openSheet(colorScheme: "light" | "dark" = "light") {
  const { page } = await h.open({ path: "/?tab=settings", bridge: false, colorScheme, viewport: { width: 460, height: 820 }, storage: { "lirra.setupDone": "1" } });
  await servers(page);
  await page.locator("[data-act=sync-server]").click();
  const sheet = page.locator("dialog.server-sheet[open]");
  await sheet.waitFor();
  return { page, sheet };
}

describe("choosing a sync server in Settings", () => {
  test.each([
    ["sync.example.org", "That isn’t a web address"],
    ["http://sync.example.org", "Use an https:// address. Plain http:// works only for a server on this\u00a0computer."],
    ["https://nobody.example.org", "Lirra can’t reach that server. Check the address, and that the server is\u00a0running."],
    ["https://www.example.org", "That address answers, but it isn’t a Lirra sync\u00a0server."],
  ])("%s is refused with the reason, and nothing is stored", async (address, reason) => {
    const { page, sheet } = await openSheet();
    await sheet.locator("#sync-server-url").fill(address);
    await sheet.getByRole("button", { name: "Use This Server" }).click();
    await expect.poll(() => sheet.locator(".server-problem").textContent()).toBe(reason);
    expect(await sheet.locator("#sync-server-url").getAttribute("class")).toContain("invalid");
    expect((await storage(page))["lirra.syncUrl"]).toBeUndefined();
    expect(await page.locator("[data-act=sync-server] .pref-value").textContent()).toBe("Built-In");
  });

  test.each([
    ["a service that answers its info", "https://sync.example.org/", "https://sync.example.org", "sync.example.org"],
    ["an older service without info", "https://old.example.org", "https://old.example.org", "old.example.org"],
  ])("%s is stored and shown; the built-in server comes back", async (_name, typed, stored, shown) => {
    const { page, sheet } = await openSheet();
    await sheet.locator("#sync-server-url").fill(typed);
    await sheet.locator("#sync-server-url").press("Enter");
    await page.locator(".toast", { hasText: "Sync server set" }).waitFor();
    await sheet.waitFor({ state: "detached" });
    expect((await storage(page))["lirra.syncUrl"]).toBe(stored);
    expect(await page.locator("[data-act=sync-server] .pref-value").textContent()).toBe(shown);

    await page.locator("[data-act=sync-server]").click();
    await page.locator("dialog.server-sheet[open]").getByRole("button", { name: "Use the Built-In Server" }).click();
    await page.locator(".toast", { hasText: "Using the built-in server" }).waitFor();
    expect((await storage(page))["lirra.syncUrl"]).toBeUndefined();
    expect(await page.locator("[data-act=sync-server] .pref-value").textContent()).toBe("Built-In");
  });

  test("screenshots of the setting and of a refusal", async () => {
    mkdirSync(SHOTS, { recursive: true });
    for (const colorScheme of ["light", "dark"] as const) {
      const { page, sheet } = await openSheet(colorScheme);
      await page.screenshot({ path: join(SHOTS, `sync-server-sheet-${colorScheme}.png`) });
      await sheet.locator("#sync-server-url").fill("https://www.example.org");
      await sheet.getByRole("button", { name: "Use This Server" }).click();
      await expect.poll(() => sheet.locator(".server-problem").textContent()).not.toBe("");
      await page.screenshot({ path: join(SHOTS, `sync-server-refused-${colorScheme}.png`) });
      await sheet.getByRole("button", { name: "Cancel" }).click();
      await sheet.waitFor({ state: "detached" });
      await page.locator("[data-section=sync]").screenshot({ path: join(SHOTS, `sync-server-row-${colorScheme}.png`) });
    }
  });
});
