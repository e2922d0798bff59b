// The Appearance setting with the real program: "System" follows the
// desktop's colour-scheme preference as the desktop portal announces it, live
// and in both windows; "Dark" and "Light" hold whatever the desktop prefers.
import { afterEach, describe, expect, it } from "vitest";
import type { CdpPage } from "./support/cdp";
import { HostRun, makeDirs } from "./support/host";
import { FakePortal, SCHEME } from "./support/portal";

let host: HostRun | undefined;
let portal: FakePortal | undefined;

afterEach(async () => {
  await host?.stop();
  host = undefined;
  portal?.stop();
  portal = undefined;
});

const DARK_BG = "#141210";
const LIGHT_BG = "#f6f2ea";

/** Both windows show this theme: the mark the style sheets key off, and its colours. */
async function bothShow(pages: CdpPage[], theme: "light" | "dark") {
  for (const page of pages) {
    await page.waitFor(`document.documentElement.dataset.theme === ${JSON.stringify(theme)}`, 10000);
    expect(await page.evaluate(`getComputedStyle(document.documentElement).getPropertyValue("--bg").trim()`))
      .toBe(theme === "dark" ? DARK_BG : LIGHT_BG);
  }
}

const click = (page: CdpPage, selector: string) =>
  page.evaluate(`(() => { const el = document.querySelector(${JSON.stringify(selector)}); if (!el) return false; el.click(); return true; })()`);

describe("appearance from the desktop", () => {
  it("System follows the portal's colour scheme live in both windows; Dark and Light hold against it", async () => {
    const dirs = makeDirs();
    portal = await FakePortal.start(dirs.root, SCHEME.dark);
    host = await HostRun.launch({ dirs, env: { DBUS_SESSION_BUS_ADDRESS: portal.address } });
    const main = await host.page("main");
    const pick = await host.page("pick");
    const windows = [main, pick];

    // The desktop prefers dark from the start.
    await bothShow(windows, "dark");
    expect(await main.invoke("desktop_info")).toMatchObject({ colorScheme: "dark" });

    // The user switches the desktop to light, then to no preference (the
    // browser engine's own, light here), then back to dark: both follow.
    await portal.setScheme(SCHEME.light);
    await bothShow(windows, "light");
    expect(await main.invoke("desktop_info")).toMatchObject({ colorScheme: "light" });
    await portal.setScheme(SCHEME.none);
    expect(await main.invoke("desktop_info")).toMatchObject({ colorScheme: null });
    await portal.setScheme(SCHEME.dark);
    await bothShow(windows, "dark");

    // Settings → Appearance → Light, then Dark, in the main window: both
    // windows change at once, and the desktop's own changes no longer move them.
    await main.evaluate(`localStorage.setItem("lirra.setupDone", "1"); sessionStorage.setItem("lirra.tab", "settings"); location.reload()`);
    await main.waitFor(`document.querySelector("[data-section=appearance] input[value=light]") !== null`, 15000);
    expect(await click(main, "[data-section=appearance] input[value=light]")).toBe(true);
    await bothShow(windows, "light");
    await portal.setScheme(SCHEME.light);
    expect(await click(main, "[data-section=appearance] input[value=dark]")).toBe(true);
    await bothShow(windows, "dark");
    await portal.setScheme(SCHEME.dark);
    await portal.setScheme(SCHEME.light);
    await bothShow(windows, "dark");

    // Back to System: both take the desktop's light again.
    expect(await click(main, "[data-section=appearance] input[value=system]")).toBe(true);
    await bothShow(windows, "light");
  });
});
