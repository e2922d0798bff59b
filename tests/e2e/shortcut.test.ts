// The global shortcut: it toggles Quick Pick over the window in front and
// remembers that window as the paste target; a combination another program
// holds is refused and the old one keeps working; start-up falls back to the
// default when the stored one is taken.
import { afterEach, describe, expect, it } from "vitest";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { HostRun, makeDirs, sleep } from "./support/host";
import { activeWindow, key, programWindow, waitUntil, windowInfo } from "./support/x11";
import { activate, Helper, otherWindow, readProbe, waitProbe } from "./desktop_support";

let host: HostRun | undefined;
const helpers: Helper[] = [];

afterEach(async () => {
  await host?.stop();
  host = undefined;
  for (const helper of helpers.splice(0)) await helper.stop();
});

async function launch(options: { prefs?: string } = {}) {
  const dirs = makeDirs();
  const probe = join(dirs.root, "probe.json");
  if (options.prefs !== undefined) {
    mkdirSync(join(dirs.config, "sg.tessel.lirra.desktop"), { recursive: true });
    writeFileSync(join(dirs.config, "sg.tessel.lirra.desktop", "prefs.json"), options.prefs);
  }
  host = await HostRun.launch({ dirs, args: ["--hidden"], env: { LIRRA_TEST_PROBE: probe } });
  const main = await host.page("main");
  const pick = await host.page("pick");
  const pickWindow = await programWindow("Lirra Quick Pick");
  // Count the pick-open signals each page receives.
  for (const page of [main, pick])
    await page.evaluate(`window.__opens = 0; window.__LIRRA__.listen("lirra://pick-open", (p) => { if (p === null) window.__opens++; }); true`);
  const pickShown = async (shown: boolean, what: string) =>
    waitUntil(async () => (await windowInfo(pickWindow)).viewable === shown && readProbe(probe).pickVisible === shown, 10000, what);
  return { dirs, probe, main, pick, pickWindow, pickShown };
}

/** Whether a press of the shortcut leaves Quick Pick hidden for a while (nothing is grabbed). */
async function staysHidden(pickWindow: string): Promise<boolean> {
  await sleep(800);
  return !(await windowInfo(pickWindow)).viewable;
}

function rival(keyName: string, mods: string): Helper {
  const helper = Helper.start("grab", keyName, mods);
  helpers.push(helper);
  return helper;
}

describe("global shortcut", () => {
  it("shows Quick Pick over the active window and stores it; a second press hides it and keeps the target; another window hides it", async () => {
    const { probe, main, pick, pickWindow, pickShown } = await launch();
    // Quick Pick is readied for its first press after its page loads, but
    // nothing of it shows: the window never maps and no page hears it open.
    for (const until = Date.now() + 1500; Date.now() < until; await sleep(50)) {
      expect((await windowInfo(pickWindow)).viewable).toBe(false);
      expect(readProbe(probe).pickVisible).toBe(false);
    }
    expect(await pick.evaluate(`window.__opens`)).toBe(0);
    await pick.evaluate(`window.__heard = []; document.addEventListener("visibilitychange", () => window.__heard.push(document.visibilityState)); true`);
    // Whatever is in front becomes the target (nothing, on a fresh display),
    // but never the Quick Pick the window manager may still name just after
    // it was hidden.
    for (const round of [1, 2]) {
      const before = await activeWindow();
      const expected = before && Number(before) !== Number(pickWindow) ? Number(before) : null;
      await key("ctrl+shift+v");
      await pickShown(true, `Quick Pick shown over what was in front (${round})`);
      expect(readProbe(probe).pasteTarget).toBe(expected);
      expect(readProbe(probe).pasteTarget).not.toBe(Number(pickWindow));
      await pick.evaluate(`window.__heard = []; true`);
      await key("ctrl+shift+v");
      await pickShown(false, `Quick Pick hidden (${round})`);
      // After a real showing the page hears it was hidden, then stays awake
      // (visible to itself) while its window is off the screen, so the next
      // press draws at once.
      await waitUntil(async () => (await pick.evaluate(`window.__heard.join()`)) === "hidden,visible", 5000, "the page woken after hiding");
      expect((await windowInfo(pickWindow)).viewable).toBe(false);
    }
    await pick.evaluate("window.__opens = 0");

    const other = await otherWindow("Lirra Test Editor");
    helpers.push(other.helper);

    await key("ctrl+shift+v");
    await pickShown(true, "Quick Pick shown by the first press");
    expect(readProbe(probe).pasteTarget).toBe(other.id);
    // Its page knows it is showing and got lirra://pick-open; main did not.
    await pick.waitFor(`document.visibilityState === "visible" && window.__opens === 1`);
    expect(await main.evaluate("window.__opens")).toBe(0);

    await key("ctrl+shift+v");
    await pickShown(false, "Quick Pick hidden by the second press");
    expect(readProbe(probe).pasteTarget).toBe(other.id);
    expect(await pick.evaluate("window.__opens")).toBe(1);

    // Shown again, then the user switches to another window: focus loss hides it.
    await activate(other.id);
    await key("ctrl+shift+v");
    await pickShown(true, "Quick Pick shown again");
    await activate(other.id);
    await pickShown(false, "Quick Pick hidden by focus loss");

    // The next press stores the window in front at that moment.
    const second = await otherWindow("Lirra Test Mail");
    helpers.push(second.helper);
    await key("ctrl+shift+v");
    await pickShown(true, "Quick Pick shown over the second window");
    await waitProbe(probe, (p) => p.pasteTarget === second.id, "the second window stored as the target");
  });

  it("refuses a combination another program holds and keeps the old one; takes a free one and saves it", async () => {
    const { dirs, main, pickWindow, pickShown } = await launch();
    expect(await rival("k", "ctrl+alt").firstLine()).toBe("grabbed");

    await expect(main.invoke("set_hotkey", { hotkey: "Ctrl+Alt+K" })).rejects.toThrow("Ctrl+Alt+K is taken by another app");
    await expect(main.invoke("set_hotkey", { hotkey: "Ctrl+Shift+Banana" })).rejects.toThrow(
      "Lirra can't use Ctrl+Shift+Banana as a shortcut",
    );
    expect(await main.invoke("desktop_info")).toMatchObject({ hotkey: "CommandOrControl+Shift+V" });
    const prefsFile = join(dirs.config, "sg.tessel.lirra.desktop", "prefs.json");
    expect(() => readFileSync(prefsFile)).toThrow();  // refusals write nothing

    await key("ctrl+shift+v");
    await pickShown(true, "the old shortcut still opens Quick Pick");
    await key("ctrl+shift+v");
    await pickShown(false, "and closes it");

    expect(await main.invoke("set_hotkey", { hotkey: "alt+shift+j" })).toBeNull();
    expect(readFileSync(prefsFile, "utf8")).toBe('{\n  "paused": false,\n  "hotkey": "alt+shift+j"\n}');
    expect(await main.invoke("desktop_info")).toMatchObject({ hotkey: "alt+shift+j" });
    await key("ctrl+shift+v");
    expect(await staysHidden(pickWindow)).toBe(true);
    await key("alt+shift+j");
    await pickShown(true, "the new shortcut opens Quick Pick");
  });

  it("at start-up falls back to the default when the stored shortcut is taken, and still reports the stored one", async () => {
    expect(await rival("k", "ctrl+alt").firstLine()).toBe("grabbed");
    const stored = '{"paused": true, "hotkey": "Ctrl+Alt+K", "theme": "dark"}';
    const { dirs, main, pickShown, probe } = await launch({ prefs: stored });
    const info = await main.invoke<Record<string, unknown>>("desktop_info");
    expect(Object.keys(info)).toEqual([
      "os", "paused", "hotkey", "startAtLogin", "computer", "canPaste", "shortcutHeld", "shortcutProblem", "colorScheme",
    ]);
    expect(info).toMatchObject({
      os: "linux", paused: true, hotkey: "Ctrl+Alt+K", startAtLogin: false, canPaste: true,
      shortcutHeld: "CommandOrControl+Shift+V", shortcutProblem: "Ctrl+Alt+K is taken by another app",
    });
    expect(typeof info.computer).toBe("string");
    await waitProbe(probe, (p) => p.trayMenu.find((e) => e.id === "pause")?.checked === true, "the loaded pause shown in the menu");

    await key("ctrl+shift+v");
    await pickShown(true, "the default shortcut opens Quick Pick");
    // Start-up read the file and did not rewrite it.
    expect(readFileSync(join(dirs.config, "sg.tessel.lirra.desktop", "prefs.json"), "utf8")).toBe(stored);
  });
});
