// A desktop that shows no tray icons (the tests' openbox has no tray, like
// stock GNOME): the main window offers the tray menu's entries itself, closing
// it says where Lirra went, Settings speaks of no tray, and notes the user
// must see while the window is hidden go to the desktop's notifications (a
// stand-in notification server on a private session bus).
import { afterEach, describe, expect, it } from "vitest";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { HostRun, makeDirs, runOnce } from "./support/host";
import { FakeNotifications } from "./support/notifications";
import { clipboardText, copyToClipboard, key, programWindow, screenshot, sh, waitUntil, windowInfo } from "./support/x11";
import { checkState, readProbe, TrayHost, waitProbe } from "./desktop_support";
import type { CdpPage } from "./support/cdp";

let host: HostRun | undefined;
let notifications: FakeNotifications | undefined;
let tray: TrayHost | undefined;
const clipboardOwners: { kill(): void }[] = [];

afterEach(async () => {
  await host?.stop();
  host = undefined;
  notifications?.stop();
  notifications = undefined;
  tray?.stop();
  tray = undefined;
  for (const owner of clipboardOwners.splice(0)) owner.kill();
});

async function launch(args: string[] = [], env: Record<string, string> = {}) {
  const dirs = makeDirs();
  notifications = await FakeNotifications.start(dirs.root);
  const probe = join(dirs.root, "probe.json");
  host = await HostRun.launch({
    dirs,
    args,
    env: { LIRRA_TEST_PROBE: probe, DBUS_SESSION_BUS_ADDRESS: notifications.address, ...env },
  });
  await waitProbe(probe, (p) => p.trayShown === false, "the program finding no tray");
  return {
    dirs,
    probe,
    prefsFile: join(dirs.config, "sg.tessel.lirra.desktop", "prefs.json"),
    autostart: join(dirs.config, "autostart", "sg.tessel.lirra.desktop.desktop"),
    main: await host.page("main"),
  };
}

/** The window's menu, opened: each entry's id, text and check state. */
async function openMenu(main: CdpPage): Promise<[string, string, string | null][]> {
  await main.waitFor(`!!document.querySelector(".app-menu-button")`, 15000);
  await main.evaluate(`document.querySelector(".app-menu-list") || document.querySelector(".app-menu-button").click(); true`);
  await main.waitFor(`!!document.querySelector(".app-menu-list .app-menu-item")`);
  return main.evaluate(
    `[...document.querySelectorAll(".app-menu-list .app-menu-item")].map((e) => [e.dataset.menu, e.textContent.trim().replace(/^✓\\s*/, ""), e.getAttribute("aria-checked")])`,
  );
}

async function choose(main: CdpPage, id: string): Promise<void> {
  await openMenu(main);
  await main.evaluate(`document.querySelector('.app-menu-item[data-menu="${id}"]').click(); true`);
}

async function shot(name: string): Promise<void> {
  const folder = process.env.LIRRA_E2E_SHOTS;
  if (folder) await screenshot(join(folder, name));
}

const settingsText = (main: CdpPage, selector: string) =>
  main.evaluate<string>(`document.querySelector(${JSON.stringify(selector)})?.textContent.trim() ?? ""`);

describe("a desktop without a tray", () => {
  it("the main window offers the tray menu's entries and they work; Settings says where Quit is; Quit ends the program", async () => {
    // An update address, but a copy run from the build folder cannot install
    // updates: nothing offers them.
    const { probe, prefsFile, autostart, main } = await launch([], { LIRRA_UPDATE_ENDPOINT: "https://127.0.0.1:9/desktop/latest.json" });

    expect(await openMenu(main)).toEqual([
      ["pick", "Quick Pick", null],
      ["pause", "Pause Saving Clips", "false"],
      ["login", "Start at Login", "false"],
      ["quit", "Quit Lirra", null],
    ]);
    expect(readProbe(probe).trayMenu.find((e) => e.id === "update")).toMatchObject({ visible: false });
    await shot("no-tray-menu.png");

    await choose(main, "pause");
    await waitProbe(probe, (p) => checkState(p, "pause") === true, "capture paused");
    expect(JSON.parse(readFileSync(prefsFile, "utf8"))).toMatchObject({ paused: true });
    expect((await openMenu(main)).find(([id]) => id === "pause")).toEqual(["pause", "Pause Saving Clips", "true"]);
    await shot("no-tray-menu-paused.png");

    await choose(main, "login");
    await waitUntil(() => existsSync(autostart), 10000, "the login item written");
    expect((await openMenu(main)).find(([id]) => id === "login")).toEqual(["login", "Start at Login", "true"]);
    await main.evaluate(`document.querySelector(".app-menu-button").click(); true`);

    await choose(main, "pick");
    await waitProbe(probe, (p) => p.pickVisible, "Quick Pick shown from the window's menu");
    await main.invoke("hide_pick");
    await waitProbe(probe, (p) => !p.pickVisible, "Quick Pick hidden");

    // Settings speaks of no tray, and of where updates come from.
    await main.evaluate(`document.querySelector('[data-tab="settings"]').click(); true`);
    await main.waitFor(`!!document.querySelector('[data-section="computer"] .pref-foot')`, 15000);
    const foot = await settingsText(main, '[data-section="computer"] .pref-foot');
    expect(foot).toContain("Quit is in the menu at the top of this\u00a0window.");
    expect(foot).not.toContain("tray");
    expect(await settingsText(main, '[data-act="login"] .pref-note')).toBe("Lirra waits in the background so the shortcut always\u00a0works");
    expect(await settingsText(main, '[data-section="about"] .pref-foot')).toBe(
      "This copy of Lirra doesn’t update itself. Newer versions come from where you got this\u00a0one.",
    );
    expect(await main.evaluate(`document.querySelector('[data-act="update"]') === null`)).toBe(true);

    // Closing the window says where Lirra went, once a run.
    const mainWindow = await programWindow("Lirra");
    await sh("wmctrl", ["-ic", mainWindow]);
    await waitUntil(async () => !(await windowInfo(mainWindow)).viewable, 10000, "the main window hidden");
    const told = await notifications!.next((n) => n.summary === "Lirra is still running", "the note on closing");
    expect(told.body).toBe("Press Ctrl+Shift+V to pick a reply or clip. To open this window again, start Lirra from the application menu.");
    expect(told.app).toBe("Lirra");
    expect(told.actions).toContain("default");
    expect(told.hints["desktop-entry"]).toBe("sg.tessel.lirra.desktop");
    await notifications!.click(told.id);
    await waitProbe(probe, (p) => p.mainVisible, "the window back after a click on the note");
    await sh("wmctrl", ["-ic", mainWindow]);
    await waitProbe(probe, (p) => !p.mainVisible, "the window hidden again");
    await main.invoke("open_main");
    await waitProbe(probe, (p) => p.mainVisible, "the window shown");
    expect(notifications!.sent.filter((n) => n.summary === "Lirra is still running")).toHaveLength(1);

    await choose(main, "quit").catch(() => undefined); // the page may go with the program
    expect(await host!.exited()).toBe(0);
  });

  it("when a tray appears, the window's menu goes and Settings speaks of the tray again", async () => {
    const { probe, main } = await launch();
    await main.waitFor(`!!document.querySelector(".app-menu-button")`, 15000);
    tray = TrayHost.start();
    await waitProbe(probe, (p) => p.trayShown === true, "the program finding the tray", 20000);
    await main.waitFor(`!document.querySelector(".app-menu-button")`);
    await main.evaluate(`document.querySelector('[data-tab="settings"]').click(); true`);
    await main.waitFor(`document.querySelector('[data-section="computer"] .pref-foot')?.textContent.includes("running in the tray, and Quit is")`, 15000);
    // And the tray's going brings the window's menu back.
    tray.stop();
    tray = undefined;
    await waitProbe(probe, (p) => p.trayShown === false, "the program missing the tray", 20000);
    await main.waitFor(`!!document.querySelector(".app-menu-button")`);
  });

  it("a note while the window is hidden goes to the desktop's notifications, and a click opens its place", async () => {
    const { probe, main } = await launch(["--hidden"]);
    await main.waitFor(`document.documentElement.dataset.ready === "1"`, 15000);
    clipboardOwners.push(copyToClipboard("x".repeat(25000)));
    const note = await notifications!.next((n) => n.body.startsWith("That copy was too long to keep"), "the too-long note", 0, 20000);
    expect(note.body).toBe("That copy was too long to keep: 25,000 characters");
    expect(note.summary).toBe("Lirra");
    expect(readProbe(probe).mainVisible).toBe(false);

    await notifications!.click(note.id);
    await waitProbe(probe, (p) => p.mainVisible, "the window shown by a click on the note");
    await main.waitFor(`document.querySelector("main")?.dataset.screen === "clips"`);

    // With the window shown, the page says it itself.
    const before = notifications!.sent.length;
    clipboardOwners.push(copyToClipboard("y".repeat(26000)));
    await main.waitFor(`[...document.querySelectorAll(".toast-text")].some((t) => t.textContent.includes("26,000 characters"))`, 20000);
    expect(notifications!.sent.length).toBe(before);
  });
});

describe("a start-up that cannot go on", () => {
  it("says why in a dialog as well as in the log when its data folder cannot be made", async () => {
    const dirs = makeDirs();
    const blocked = join(dirs.root, "not-a-folder");
    writeFileSync(blocked, "a file where the data folder should be");
    const finished = runOnce(dirs, [], { XDG_DATA_HOME: blocked }, 60000);
    // Started from the application menu there is no terminal: the reason is
    // shown in a dialog, whose text Ctrl+C copies as message boxes do.
    const dialog = (await waitUntil(() => programWindow("Lirra").catch(() => null), 30000, "the start-up failure dialog"))!;
    await waitUntil(async () => (await windowInfo(dialog)).viewable, 10000, "the dialog shown");
    await sh("xdotool", ["windowactivate", "--sync", dialog]);
    await shot("startup-failure.png");
    await key("ctrl+c");
    const copied = await waitUntil(async () => {
      const text = await clipboardText().catch(() => "");
      return text.includes("couldn't start") ? text : null;
    }, 10000, "the dialog's text on the clipboard");
    expect(copied).toContain("Lirra couldn't start");
    expect(copied).toContain(join(blocked, "sg.tessel.lirra.desktop"));
    await key("Return");
    const result = await finished;
    expect(result.code).toBe(1);
    expect(result.output).toContain("Lirra failed to start");
  });
});
