// A new user's first day with the real program: a shortcut another program
// holds, Paste through the host, a copy too long to keep, paused capture,
// Ctrl+F, the Appearance setting in both windows, and screenshots of the
// main window narrow and wide, light and dark.
import { afterEach, describe, expect, it } from "vitest";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { ChildProcess } from "node:child_process";
import type { CdpPage } from "./support/cdp";
import { HostRun, makeDirs, repoRoot, sleep } from "./support/host";
import { copyToClipboard, key, programWindow, sh, waitUntil, windowInfo } from "./support/x11";
import { Helper, waitProbe } from "./desktop_support";
import { storedDoc } from "./support/store";

let host: HostRun | undefined;
const helpers: Helper[] = [];
const owners: ChildProcess[] = [];

afterEach(async () => {
  for (const owner of owners.splice(0)) owner.kill();
  await host?.stop();
  host = undefined;
  for (const helper of helpers.splice(0)) await helper.stop();
});

async function launch(tab?: string) {
  const dirs = makeDirs();
  const probe = join(dirs.root, "probe.json");
  host = await HostRun.launch({ dirs, env: { LIRRA_TEST_PROBE: probe } });
  const main = await host.page("main");
  const pick = await host.page("pick");
  if (tab) {
    await main.evaluate(`localStorage.setItem("lirra.setupDone", "1"); sessionStorage.setItem("lirra.tab", ${JSON.stringify(tab)}); location.reload()`);
    await sleep(300);
    await main.waitFor(`document.querySelector("main[data-screen=${tab}]") !== null`, 15000);
  }
  return { main, pick, probe };
}

const click = (page: CdpPage, selector: string) =>
  page.evaluate(`(() => { const el = document.querySelector(${JSON.stringify(selector)}); if (!el) return false; el.click(); return true; })()`);

const toastIs = (page: CdpPage, text: string) =>
  page.waitFor(`document.querySelector(".toast .toast-text")?.textContent === ${JSON.stringify(text)}`, 10000);

describe("a first day with the real program", () => {
  it("says when another program holds Ctrl+Shift+V, and choosing another shortcut works", async () => {
    const rival = Helper.start("grab", "v", "ctrl+shift");
    helpers.push(rival);
    expect(await rival.firstLine()).toBe("grabbed");
    const { main, probe } = await launch();
    // The welcome: the note, and no promise of a shortcut that does nothing.
    await main.waitFor(`document.querySelector(".welcome .shortcut-note") !== null`, 15000);
    expect(await main.evaluate(`document.querySelector(".welcome-text kbd")`)).toBeNull();
    expect(await main.invoke("desktop_info")).toMatchObject({
      shortcutHeld: null, shortcutProblem: "CommandOrControl+Shift+V is taken by another app",
    });
    // Settings shows it too; the note's button opens the shortcut sheet.
    await main.evaluate(`localStorage.setItem("lirra.setupDone", "1"); sessionStorage.setItem("lirra.tab", "settings"); location.reload()`);
    await sleep(300);
    await main.waitFor(`document.querySelector("main[data-screen=settings] .shortcut-note") !== null`, 15000);
    expect(await click(main, "[data-act=choose-shortcut]")).toBe(true);
    await main.waitFor(`document.querySelector("dialog.shortcut-sheet[open]") !== null`);
    await main.evaluate(`document.querySelector("dialog.shortcut-sheet").dispatchEvent(new KeyboardEvent("keydown", { key: "j", code: "KeyJ", altKey: true, shiftKey: true, bubbles: true }))`);
    await main.waitFor(`document.querySelector(".shortcut-big")?.dataset.shortcut === "Alt+Shift+J"`);
    expect(await click(main, "dialog.shortcut-sheet [data-act=save]")).toBe(true);
    await main.waitFor(`document.querySelector(".shortcut-note") === null`, 10000);
    expect(await main.invoke("desktop_info")).toMatchObject({ hotkey: "Alt+Shift+J", shortcutHeld: "Alt+Shift+J", shortcutProblem: null });
    await key("alt+shift+j");
    await waitProbe(probe, (p) => p.pickVisible, "the new shortcut opens Quick Pick");
  });

  it("shows and lifts a pause, pastes what another program copied, and notes a copy too long to keep", async () => {
    const { main, probe } = await launch("clips");
    // Paused from the page: the line shows in Clips and the tray icon greys.
    await main.invoke("set_capture_paused", { paused: true });
    await main.waitFor(`document.querySelector(".paused-banner") !== null`, 10000);
    await waitProbe(probe, (p) => p.trayPaused === true, "the paused tray icon");

    // While paused the watcher keeps nothing; Paste reads the clipboard
    // through the host.
    owners.push(copyToClipboard("Copied in another program"));
    await sleep(800);
    expect(await main.evaluate(`document.querySelectorAll(".clip-row").length`)).toBe(0);
    expect(await click(main, "[data-act=paste]")).toBe(true);
    await main.waitFor(`[...document.querySelectorAll(".clip-row .clip-text")].some((e) => e.textContent === "Copied in another program")`, 10000);
    await waitUntil(async () => (await storedDoc(main, "history.json"))?.clips[0]?.source === "app", 10000, "the pasted clip saved as the app's own");

    expect(await click(main, ".paused-banner [data-act=resume]")).toBe(true);
    await main.waitFor(`document.querySelector(".paused-banner") === null`, 10000);
    await waitProbe(probe, (p) => p.trayPaused === false, "the normal tray icon");
    expect(await main.invoke("desktop_info")).toMatchObject({ paused: false });

    owners.push(copyToClipboard("a".repeat(30000)));
    await toastIs(main, "That copy was too long to keep: 30,000 characters");
  });

  it("Ctrl+F focuses the search, and Dark changes both windows at once", async () => {
    const { main, pick } = await launch();
    // A library with one reply, so that the tab has its search field.
    const library = { version: 2, updatedAt: 1, folders: [{ id: "f1", name: "Shop", color: "kopi" }],
      replies: [{ id: "r1", folderId: "f1", title: "Hello", text: "Hello!", kind: "text", updatedAt: 1, createdAt: 1 }] };
    await main.evaluate(`localStorage.setItem("lirra.file.library.json", ${JSON.stringify(JSON.stringify(library))}); localStorage.setItem("lirra.setupDone", "1"); sessionStorage.setItem("lirra.tab", "library"); location.reload()`);
    await sleep(300);
    await main.waitFor(`document.querySelector("main[data-screen=library] .search-field") !== null`, 15000);
    // The key goes to the page as the browser engine delivers it.
    await main.send("Input.dispatchKeyEvent", { type: "rawKeyDown", key: "f", code: "KeyF", modifiers: 2, windowsVirtualKeyCode: 70 });
    await main.send("Input.dispatchKeyEvent", { type: "keyUp", key: "f", code: "KeyF", modifiers: 2, windowsVirtualKeyCode: 70 });
    await main.waitFor(`document.activeElement?.getAttribute("aria-label") === "Search Library"`, 5000);

    await main.evaluate(`localStorage.setItem("lirra.setupDone", "1"); sessionStorage.setItem("lirra.tab", "settings"); location.reload()`);
    await sleep(300);
    await main.waitFor(`document.querySelector("[data-section=appearance] input[value=dark]") !== null`, 15000);
    expect(await click(main, "[data-section=appearance] input[value=dark]")).toBe(true);
    await main.waitFor(`document.documentElement.dataset.theme === "dark"`, 5000);
    await pick.waitFor(`document.documentElement.dataset.theme === "dark"`, 5000);
    expect(await pick.evaluate(`getComputedStyle(document.documentElement).getPropertyValue("--bg").trim()`)).toBe("#141210");
    expect(await click(main, "[data-section=appearance] input[value=light]")).toBe(true);
    await pick.waitFor(`document.documentElement.dataset.theme === "light"`, 5000);
  });

  it("screenshots of the main window at 460 and 1200 px, light and dark", async () => {
    const { main } = await launch("clips");
    owners.push(copyToClipboard("Meeting moved to 3:30, room Kestrel"));
    await main.waitFor(`document.querySelectorAll(".clip-row").length === 1`, 10000);
    const reply = (id: string, folderId: string, title: string, text: string, pinned = false) =>
      ({ id, folderId, title, text, kind: "text", updatedAt: 1, createdAt: 1, pinned });
    const library = {
      version: 2, updatedAt: 1,
      folders: [{ id: "f1", name: "Shop", color: "kopi" }, { id: "f2", name: "Deliveries and Returns", color: "pandan" }],
      replies: [
        reply("r1", "f1", "Welcome", "Hello {Name}, welcome to the shop! How can I help?", true),
        reply("r2", "f1", "Sizes in stock", "We have {Size:S|M|L} in stock today."),
        reply("r3", "f2", "Tracking number", "Your parcel is on its way: {Tracking number}."),
        reply("r4", "f2", "Returns within 30 days, unworn and with the tags still attached", "Returns are free within 30 days."),
        reply("r5", "f1", "Thanks", "Thank you, {Name}! Talk soon."),
      ],
    };
    await main.evaluate(`localStorage.setItem("lirra.file.library.json", ${JSON.stringify(JSON.stringify(library))}); true`);
    const mainWindow = await programWindow("Lirra");
    const shots = join(repoRoot, "build", "screenshots");
    mkdirSync(shots, { recursive: true });
    for (const width of [460, 1200]) {
      await sh("xdotool", ["windowsize", "--sync", mainWindow, String(width), "820"]);
      await waitUntil(async () => (await windowInfo(mainWindow)).width === width, 5000, `the window ${width} px wide`);
      for (const theme of ["light", "dark"]) {
        for (const [tab, ready] of [["clips", ".clip-row"], ["library", ".reply-key"]]) {
          await main.evaluate(`localStorage.setItem("lirra.appearance", ${JSON.stringify(theme)}); sessionStorage.setItem("lirra.tab", "${tab}"); location.reload()`);
          await sleep(300);
          await main.waitFor(`document.documentElement.dataset.theme === ${JSON.stringify(theme)} && document.querySelector("${ready}") !== null`, 15000);
          expect(await main.evaluate(`document.documentElement.scrollWidth <= window.innerWidth`)).toBe(true);
          // The Library shows its scopes beside the keys only when there is room.
          if (tab === "library") {
            expect(await main.evaluate(`getComputedStyle(document.querySelector(".lib-body")).display`)).toBe(width >= 900 ? "grid" : "flex");
            // A long title stays inside its key (cut with an ellipsis) in the program's own engine.
            expect(await main.evaluate(`[...document.querySelectorAll(".key-head")].every((h) => h.getBoundingClientRect().right <= h.closest(".reply-key").getBoundingClientRect().right)`)).toBe(true);
          }
          await sleep(300);  // the tab's entrance animation
          writeFileSync(join(shots, `e2e-main-${tab}-${width}-${theme}.png`), await main.screenshot());
        }
      }
    }
  });
});
