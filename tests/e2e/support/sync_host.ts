// The desktop program as a syncing device in end-to-end tests.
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
