// Settings with the real program: the "Save What You Copy" switch pauses
// capture for the whole program, the tray's check mark follows, and copies
// are no longer captured.
import { afterAll, beforeAll, expect, it } from "vitest";
import type { ChildProcess } from "node:child_process";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { HostRun, makeDirs, sleep } from "./support/host";
import { copyToClipboard, waitUntil } from "./support/x11";
import { checkState, TrayHost, waitProbe } from "./desktop_support";

let host: HostRun;
let tray: TrayHost;
let probe: string;
const owners: ChildProcess[] = [];

beforeAll(async () => {
  tray = TrayHost.start();
  const dirs = makeDirs();
  probe = join(dirs.root, "probe.json");
  host = await HostRun.launch({ dirs, env: { LIRRA_TEST_PROBE: probe } });
  const page = await host.page("main");
  await page.evaluate(`localStorage.setItem("lirra.setupDone", "1"); sessionStorage.setItem("lirra.tab", "settings"); location.reload()`);
  await sleep(300);
});

afterAll(async () => {
  for (const owner of owners) owner.kill();
  await host?.stop();
  tray?.stop();
});

it("turning Save What You Copy off checks Pause Saving Clips in the tray and stops capture", async () => {
  const page = await host.page("main");
  const capture = `document.querySelector('[data-act="capture"] input')`;
  await page.waitFor(`${capture} !== null && ${capture}.checked === true`, 15000);
  expect(checkState(await waitProbe(probe, (p) => p.trayMenu.length > 0, "the tray menu"), "pause")).toBe(false);

  await page.evaluate(`${capture}.click()`);
  await waitProbe(probe, (p) => checkState(p, "pause") === true, "Pause Saving Clips checked");
  await page.waitFor(`${capture}.checked === false`);
  const prefs = JSON.parse(readFileSync(join(host.dirs.config, "sg.tessel.lirra.desktop", "prefs.json"), "utf8"));
  expect(prefs.paused).toBe(true);

  await page.evaluate(`window.__clipsSeen = []; window.__LIRRA__.listen("lirra://clip", (c) => window.__clipsSeen.push(c))`);
  owners.push(copyToClipboard(`not for the history ${Date.now()}`));
  // Several watcher rounds (400 ms poll + 120 ms settle each).
  await sleep(2000);
  expect(await page.evaluate(`window.__clipsSeen.length`)).toBe(0);
});

it("saves an export into the Downloads folder without asking", async () => {
  const page = await host.page("main");
  await page.waitFor(`document.querySelector('[data-act="export-csv"]') !== null`);
  await page.evaluate(`document.querySelector('[data-act="export-csv"]').click()`);
  const downloads = join(host.dirs.home, "Downloads");
  const saved = await waitUntil(
    () => (existsSync(downloads) ? readdirSync(downloads).find((f) => /^lirra-replies-\d{4}-\d{2}-\d{2}\.csv$/.test(f)) : undefined),
    10000,
    "the exported table in Downloads",
  );
  expect(readFileSync(join(downloads, saved!), "utf8").startsWith("\uFEFF")).toBe(true);
});
