// The tray icon and its menu (with trayer as the tray host), the pause and
// start-at-login switches from the page and from the menu, and quitting.
import { afterEach, describe, expect, it } from "vitest";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { HostRun, makeDirs, runOnce, sleep } from "./support/host";
import { key, screenshot, waitUntil } from "./support/x11";
import { checkState, Helper, openTrayMenu, otherWindow, readProbe, TrayHost, waitProbe, type Probe } from "./desktop_support";

let host: HostRun | undefined;
let tray: TrayHost | undefined;
const helpers: Helper[] = [];

afterEach(async () => {
  await host?.stop();
  host = undefined;
  tray?.stop();
  tray = undefined;
  for (const helper of helpers.splice(0)) await helper.stop();
});

const MENU = [
  { id: "open", text: "Open Lirra", kind: "item" },
  { id: "pick", text: "Quick Pick", kind: "item" },
  { kind: "separator" },
  { id: "pause", text: "Pause Saving Clips", kind: "check" },
  { id: "login", text: "Start at Login", kind: "check" },
  { kind: "separator" },
  { id: "update", text: "Check for Updates", kind: "item" },
  { id: "quit", text: "Quit Lirra", kind: "item" },
];

async function launch(withTray = true) {
  if (withTray) tray = TrayHost.start();
  const dirs = makeDirs();
  const probe = join(dirs.root, "probe.json");
  host = await HostRun.launch({ dirs, args: ["--hidden"], env: { LIRRA_TEST_PROBE: probe } });
  const prefsFile = join(dirs.config, "sg.tessel.lirra.desktop", "prefs.json");
  const autostart = join(dirs.config, "autostart", "sg.tessel.lirra.desktop.desktop");
  return { dirs, probe, prefsFile, autostart, main: await host.page("main"), pick: await host.page("pick") };
}

/** Opens the menu with a right click and chooses the entry `downs` steps down (negative: from the bottom). */
async function choose(probe: string, steps: number): Promise<void> {
  await openTrayMenu(tray!, probe);
  const keys = steps > 0 ? Array(steps).fill("Down") : Array(-steps).fill("Up");
  await key(...keys, "Return");
  await waitProbe(probe, (p) => !p.trayMenuOpen, "the tray menu closed");
}

async function shot(name: string): Promise<void> {
  // Screenshots for a person to look at, kept only when asked for.
  const folder = process.env.LIRRA_E2E_SHOTS;
  if (folder) await screenshot(join(folder, name));
}

function entries(p: Probe) {
  return p.trayMenu.map(({ id, text, kind }) => (kind === "separator" ? { kind } : { id, text, kind }));
}

describe("tray", () => {
  it("without a tray host the program keeps running, and a second launch still opens the main window", async () => {
    const { dirs, probe } = await launch(false);
    await sleep(1500);
    expect(host!.running).toBe(true);
    const second = await runOnce(dirs, ["--hidden"]);
    expect(second.code).toBe(0);
    await waitProbe(probe, (p) => p.mainVisible, "the main window shown by the second launch");
    expect(host!.running).toBe(true);
  });

  it("right click opens the eight entries in order and not the window; left click opens the window; Quick Pick stores the window in front", async () => {
    const { probe } = await launch();
    const other = await otherWindow("Lirra Test Notes");
    helpers.push(other.helper);

    await tray!.click(3);
    const open = await waitProbe(probe, (p) => p.trayMenuOpen, "the tray menu open");
    expect(entries(open)).toEqual(MENU);
    // This build names no update address, so the update entry is not offered.
    expect(open.trayMenu.find((e) => e.id === "update")?.visible).toBe(false);
    expect(open.trayMenu.filter((e) => e.kind !== "separator" && e.visible).every((e) => e.enabled)).toBe(true);
    expect([checkState(open, "pause"), checkState(open, "login")]).toEqual([false, false]);
    await shot("tray-menu.png");
    await sleep(300);
    expect(readProbe(probe).mainVisible).toBe(false);

    // "Quick Pick" from the menu: the window in front at that moment is the target.
    await key("Down", "Down", "Return");
    await waitProbe(probe, (p) => p.pickVisible && !p.trayMenuOpen, "Quick Pick shown from the menu");
    expect(readProbe(probe).pasteTarget).toBe(other.id);
    await key("ctrl+shift+v");
    await waitProbe(probe, (p) => !p.pickVisible, "Quick Pick hidden");

    await tray!.click(1);
    await waitProbe(probe, (p) => p.mainVisible, "the main window shown by a left click");
    await sleep(300);
    expect(readProbe(probe).trayMenuOpen).toBe(false);
  });

  it("pausing from the page and from the menu writes prefs.json, sets the check mark and tells both pages", async () => {
    const { probe, prefsFile, main, pick } = await launch();
    await tray!.icon();
    for (const page of [main, pick])
      await page.evaluate(`window.__prefs = []; window.__LIRRA__.listen("lirra://prefs", (p) => window.__prefs.push(p)); true`);
    expect(existsSync(prefsFile)).toBe(false);

    expect(await main.invoke("set_capture_paused", { paused: true })).toBeNull();
    expect(readFileSync(prefsFile, "utf8")).toBe('{\n  "paused": true,\n  "hotkey": "CommandOrControl+Shift+V"\n}');
    await waitProbe(probe, (p) => checkState(p, "pause") === true, "the pause check mark set");
    for (const page of [main, pick])
      await page.waitFor(`JSON.stringify(window.__prefs) === '[{"paused":true,"hotkey":"CommandOrControl+Shift+V"}]'`);

    await tray!.click(3);
    await waitProbe(probe, (p) => p.trayMenuOpen, "the tray menu open");
    await shot("tray-menu-paused.png");
    await key("Down", "Down", "Down", "Return");
    await waitProbe(probe, (p) => checkState(p, "pause") === false && !p.trayMenuOpen, "the pause check mark cleared");
    expect(readFileSync(prefsFile, "utf8")).toBe('{\n  "paused": false,\n  "hotkey": "CommandOrControl+Shift+V"\n}');
    for (const page of [main, pick])
      await page.waitFor(`JSON.stringify(window.__prefs.map((p) => p.paused)) === "[true,false]" && Object.keys(window.__prefs[1]).join() === "paused,hotkey"`);
    expect(await main.invoke("desktop_info")).toMatchObject({ paused: false });
  });

  it("Start at Login: the page's switch leaves the check mark, the menu's item twice leaves the entry as it was; Quit Lirra exits 0", async () => {
    const { probe, autostart, main } = await launch();
    await tray!.icon();

    expect(await main.invoke("set_start_at_login", { on: true })).toBeNull();
    const entry = readFileSync(autostart, "utf8");
    expect(entry).toMatch(/^\[Desktop Entry\]\n/);
    expect(entry).toMatch(/\nExec="[^"\n]*\/lirra" --hidden\n/);
    expect(await main.invoke("desktop_info")).toMatchObject({ startAtLogin: true });
    await sleep(200);
    expect(checkState(readProbe(probe), "login")).toBe(false);

    await choose(probe, 4);
    await waitProbe(probe, (p) => checkState(p, "login") === false, "the login check mark after the first choice");
    expect(existsSync(autostart)).toBe(false);
    await choose(probe, 4);
    await waitProbe(probe, (p) => checkState(p, "login") === true, "the login check mark after the second choice");
    expect(readFileSync(autostart, "utf8")).toBe(entry);
    expect(await main.invoke("desktop_info")).toMatchObject({ startAtLogin: true });

    expect(await main.invoke("set_start_at_login", { on: false })).toBeNull();
    expect(existsSync(autostart)).toBe(false);
    await sleep(200);
    expect(checkState(readProbe(probe), "login")).toBe(true);

    await choose(probe, -1).catch(() => undefined);  // the probe may vanish with the program
    expect(await waitUntil(async () => !host!.running, 10000, "the program to end")).toBe(true);
    expect(await host!.exited()).toBe(0);
  });
});
