// The main window's own menu on desktops without a tray (the tray menu's
// entries, chosen through the host), Settings' words about the tray and
// updates, and notes that go to the desktop's notifications while the window
// is hidden.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { describe, expect, test } from "vitest";
import { useHarness, type OpenOptions } from "./support/app";
import type { FakeBridge } from "./support/fake-bridge";
import { WEB_ROOT } from "./support/server";

const h = useHarness();
const SHOTS = join(WEB_ROOT, "..", "screenshots");

const ENTRIES = [
  { id: "pick", text: "Quick Pick", kind: "item", enabled: true },
  { kind: "separator" },
  { id: "pause", text: "Pause Saving Clips", kind: "check", checked: false, enabled: true },
  { id: "login", text: "Start at Login", kind: "check", checked: true, enabled: true },
  { kind: "separator" },
  { id: "update", text: "Check for Updates", kind: "item", enabled: true },
  { id: "quit", text: "Quit Lirra", kind: "item", enabled: true },
];
const NO_TRAY = { tray: false, entries: ENTRIES, updates: "self" };

async function openApp(menu: unknown, options: OpenOptions = {}) {
  const path = options.path ?? "/?tab=settings";
  const opened = await h.open({
    ...options,
    path,
    viewport: { width: 460, height: 820 },
    bridge: { desktopInfo: { os: "linux" }, answers: { host_menu: { result: menu }, ...(options.bridge ? options.bridge.answers : {}) } },
    storage: { "lirra.setupDone": "1", ...options.storage },
  });
  if (path.includes("settings")) await opened.page.locator("[data-section=computer] .pref-foot").waitFor();
  return opened;
}

const menuItems = (page: Page) =>
  page.locator(".app-menu-item").evaluateAll((items) =>
    items.map((e) => [(e as HTMLElement).dataset.menu, e.querySelector(".app-menu-text")!.textContent, e.getAttribute("role"), e.getAttribute("aria-checked")]),
  );
const foot = (page: Page, section: string) => page.locator(`[data-section=${section}] .pref-foot`).textContent();

describe("the window's own menu", () => {
  test("with a tray there is none, and Settings speaks of the tray", async () => {
    const { page } = await openApp({ ...NO_TRAY, tray: true });
    expect(await foot(page, "computer")).toContain("Closing this window keeps Lirra running in the tray, and Quit is\u00a0there.");
    expect(await page.locator(".app-menu-button").count()).toBe(0);
    expect(await page.locator("[data-act=update] .pref-label").textContent()).toBe("Check for Updates");
  });

  test("without a tray it lists the tray's entries with their check marks, and each choice goes to the host by id", async () => {
    const { page, bridge } = await openApp(NO_TRAY);
    const button = page.locator(".app-menu-button");
    await button.waitFor();
    expect(await button.getAttribute("aria-expanded")).toBe("false");
    expect(await foot(page, "computer")).toContain("Closing this window keeps Lirra running in the background. Quit is in the menu at the top of this\u00a0window.");
    expect(await page.locator("[data-act=login] .pref-note").textContent()).toBe("Lirra waits in the background so the shortcut always\u00a0works");

    await button.click();
    expect(await menuItems(page)).toEqual([
      ["pick", "Quick Pick", "menuitem", null],
      ["pause", "Pause Saving Clips", "menuitemcheckbox", "false"],
      ["login", "Start at Login", "menuitemcheckbox", "true"],
      ["update", "Check for Updates", "menuitem", null],
      ["quit", "Quit Lirra", "menuitem", null],
    ]);
    expect(await page.locator(".app-menu-sep").count()).toBe(2);
    mkdirSync(SHOTS, { recursive: true });
    await page.screenshot({ path: join(SHOTS, "no-tray-menu.png") });
    // The keyboard moves through the entries; Escape closes the menu.
    expect(await page.evaluate(() => (document.activeElement as HTMLElement).dataset.menu)).toBe("pick");
    await page.keyboard.press("ArrowUp");
    expect(await page.evaluate(() => (document.activeElement as HTMLElement).dataset.menu)).toBe("quit");
    await page.keyboard.press("Escape");
    expect(await page.locator(".app-menu-list").count()).toBe(0);

    for (const id of ["pause", "login", "update", "quit", "pick"]) {
      await button.click();
      await page.locator(`.app-menu-item[data-menu=${id}]`).click();
      expect(await page.locator(".app-menu-list").count()).toBe(0);
    }
    expect((await bridge.calls("host_menu_choose")).map((c) => c.args)).toEqual(
      ["pause", "login", "update", "quit", "pick"].map((id) => ({ id })),
    );
  });

  test("a refusal from the host is said, not swallowed", async () => {
    const { page } = await openApp(NO_TRAY, { bridge: { answers: { host_menu_choose: { error: "Lirra can't do that here" } } } });
    await page.locator(".app-menu-button").click();
    await page.locator(".app-menu-item[data-menu=quit]").click();
    await expect.poll(() => page.locator(".toast .toast-text").last().textContent()).toBe("Lirra can't do that here");
  });

  test("the host's changes follow: a new update text in the menu and Settings, a tray that appears takes the menu away", async () => {
    const { page, bridge } = await openApp(NO_TRAY);
    await page.locator(".app-menu-button").waitFor();
    await bridge.waitForListener("lirra://host-menu");
    const ready = ENTRIES.map((e) => (e.id === "update" ? { ...e, text: "Restart to Update to 0.2.0" } : e));
    // The host answers what it announced from then on.
    await bridge.setAnswer("host_menu", { result: { ...NO_TRAY, entries: ready } });
    await bridge.emit("lirra://host-menu", { ...NO_TRAY, entries: ready });
    await expect.poll(() => page.locator("[data-act=update] .pref-label").textContent()).toBe("Restart to Update to 0.2.0");
    await page.locator(".app-menu-button").click();
    expect((await menuItems(page)).find(([id]) => id === "update")![1]).toBe("Restart to Update to 0.2.0");

    await bridge.emit("lirra://host-menu", { ...NO_TRAY, tray: true });
    await expect.poll(() => page.locator(".app-menu-button").count()).toBe(0);
    await expect.poll(() => foot(page, "computer")).toContain("running in the tray");
  });

  test.each([
    ["package", "Lirra is updated by your system’s package manager, like the other apps installed from\u00a0packages."],
    ["none", "This copy of Lirra doesn’t update itself. Newer versions come from where you got this\u00a0one."],
  ])("a copy whose updates come from %s offers no update and says where they come from", async (updates, text) => {
    const entries = ENTRIES.filter((e) => e.id !== "update");
    const { page } = await openApp({ tray: false, entries, updates });
    await expect.poll(() => foot(page, "about")).toBe(text);
    expect(await page.locator("[data-act=update]").count()).toBe(0);
    await page.locator(".app-menu-button").click();
    expect((await menuItems(page)).map(([id]) => id)).toEqual(["pick", "pause", "login", "quit"]);
  });
});

describe("notes while the window is hidden", () => {
  async function tooLong(bridge: FakeBridge, chars: number) {
    await bridge.waitForListener("lirra://clip-too-long");
    await bridge.emit("lirra://clip-too-long", { chars });
  }

  test("a note the desktop takes shows no toast; one the host hands back is a toast", async () => {
    const { page, bridge } = await openApp({ tray: true, entries: [] }, { path: "/?tab=clips" });
    await bridge.setAnswer("notify", { result: true });
    await tooLong(bridge, 25000);
    await expect.poll(async () => (await bridge.calls("notify")).map((c) => c.args)).toEqual([
      { text: "That copy was too long to keep: 25,000 characters", place: "clips" },
    ]);
    expect(await page.locator(".toast").count()).toBe(0);

    await bridge.setAnswer("notify", { result: false });
    await tooLong(bridge, 26000);
    await expect.poll(() => page.locator(".toast .toast-text").last().textContent()).toBe("That copy was too long to keep: 26,000 characters");
  });

  test.each([
    ["clips", "main[data-screen=clips]"],
    ["sync", "main[data-screen=settings]"],
    ["update", "main[data-screen=settings]"],
  ])("a click on a note about %s opens that place", async (place, selector) => {
    const { page, bridge } = await openApp({ tray: true, entries: [] }, { path: "/?tab=library" });
    await bridge.waitForListener("lirra://notification-open");
    await bridge.emit("lirra://notification-open", { place });
    await page.locator(selector).waitFor();
  });

  test("an update ready is a note with Restart, which asks the host to install it", async () => {
    const { page, bridge } = await openApp({ tray: true, entries: [] });
    await bridge.waitForListener("lirra://update-ready");
    await bridge.emit("lirra://update-ready", "0.2.0");
    await expect.poll(() => page.locator(".toast .toast-text").last().textContent()).toBe("Lirra 0.2.0 is ready. Restart Lirra to update.");
    expect((await bridge.calls("notify")).map((c) => c.args)).toEqual([{ text: "Lirra 0.2.0 is ready. Restart Lirra to update.", place: "update" }]);
    await page.locator(".toast button").click();
    await expect.poll(async () => (await bridge.calls("restart_to_update")).length).toBe(1);
  });
});
