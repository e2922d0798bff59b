// The desktop program, and the web app in a browser, as syncing devices in
// end-to-end tests.
import type { BrowserContext, Page } from "playwright-core";
import { BLANK_PATH } from "../../pages/support/server";
import type { CdpPage } from "./cdp";
import { HostRun, type IsolatedDirs } from "./host";

/**
 * Starts the program with its first day behind it, its page on the Library
 * and pointed at the sync service at `syncUrl` (the page's address policy is
 * lifted for the test's random port), and waits for the sync operations.
 */
export async function launchSyncingHost(dirs: IsolatedDirs, env: Record<string, string>, syncUrl: string): Promise<{ host: HostRun; main: CdpPage }> {
  const host = await HostRun.launch({ dirs, env });
  const main = await host.page("main");
  await main.send("Page.setBypassCSP", { enabled: true });
  await main.evaluate(
    `localStorage.setItem("lirra.setupDone", "1"); localStorage.setItem("lirra.syncUrl", ${JSON.stringify(syncUrl)}); sessionStorage.setItem("lirra.tab", "library"); location.reload()`,
  );
  await main.waitFor(`document.documentElement.hasAttribute("data-ready") && !!globalThis.lirraSync`, 30000);
  return { host, main };
}

/**
 * Opens the built web app served at `origin` in a new page of `context`, with
 * its first day behind it and pointed at the sync service at `syncUrl`, on
 * `tab`; resolves once the page is ready.
 */
export async function openWebDevice(context: BrowserContext, origin: string, syncUrl: string, tab: string): Promise<Page> {
  const page = await context.newPage();
  await page.goto(origin + BLANK_PATH);
  await page.evaluate((url) => {
    localStorage.setItem("lirra.setupDone", "1");
    localStorage.setItem("lirra.syncUrl", url);
  }, syncUrl);
  await page.goto(`${origin}/?tab=${tab}`);
  await page.waitForSelector("html[data-ready]", { state: "attached" });
  return page;
}
