// Settings with the real program: the "Save What You Copy" switch pauses
// capture for the whole program, the tray's check mark follows, and copies
// are no longer captured; an export lands in Downloads and says so, and
// "Import a File" opens its dialog in the user's home folder.
import { afterAll, beforeAll, expect, it } from "vitest";
import type { ChildProcess } from "node:child_process";
import { chmodSync, existsSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { HostRun, makeDirs, sleep } from "./support/host";
import { copyToClipboard, key, sh, waitUntil, windowsNamed } from "./support/x11";
import { storedDoc } from "./support/store";
import { checkState, TrayHost, waitProbe } from "./desktop_support";

let host: HostRun;
let tray: TrayHost;
let probe: string;
// What the program asked the desktop to open, one address a line.
let opened: string;
const owners: ChildProcess[] = [];

beforeAll(async () => {
  tray = TrayHost.start();
  const dirs = makeDirs();
  probe = join(dirs.root, "probe.json");
  opened = join(dirs.root, "opened.txt");
  const opener = join(dirs.root, "open-url.sh");
  writeFileSync(opener, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
  chmodSync(opener, 0o755);
  host = await HostRun.launch({ dirs, env: { LIRRA_TEST_PROBE: probe, LIRRA_URL_OPENER: opener } });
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
  // The note names the file, and "Show in Folder" opens Downloads.
  await page.waitFor(`document.querySelector(".toast .toast-text")?.textContent === ${JSON.stringify(`Saved ${saved} in Downloads`)}`, 10000);
  await page.evaluate(`[...document.querySelectorAll(".toast button")].find((b) => b.textContent.trim() === "Show in Folder").click()`);
  await waitUntil(() => existsSync(opened) && readFileSync(opened, "utf8").trim() === `file://${downloads}`, 10000, "Downloads opened");
});

it("opens the import dialog in the home folder, not the folder the program started in", async () => {
  const page = await host.page("main");
  // A backup in the home folder only: typing its bare name finds it only
  // when the dialog starts there.
  const backup = { version: 2, updatedAt: 1, folders: [], replies: [{ id: "h1", title: "From Home", text: "Imported from home", kind: "text", updatedAt: 1, createdAt: 1 }] };
  writeFileSync(join(host.dirs.home, "home-backup.json"), JSON.stringify(backup));
  expect(existsSync(join(process.cwd(), "home-backup.json"))).toBe(false);
  await page.waitFor(`document.querySelector('[data-act="import"]') !== null`);
  await page.evaluate(`document.querySelector('[data-act="import"]').click()`);
  const dialog = await waitUntil(async () => (await windowsNamed("Open"))[0] ?? (await windowsNamed("Open File"))[0], 15000, "the file dialog");
  await sh("xdotool", ["windowactivate", "--sync", dialog!]).catch(() => undefined);
  await sleep(500);
  await sh("xdotool", ["type", "--delay", "20", "home-backup.json"]);
  await key("Return");
  await waitUntil(async () => (await storedDoc(page, "library.json"))?.replies?.some((r: { title: string }) => r.title === "From Home"), 15000, "the backup from home imported");
});

it("Received Files shows the Downloads folder, keeps Ask Every Time in files.json, and asks for a folder in a dialog", async () => {
  const page = await host.page("main");
  const value = `document.querySelector('[data-act="files-folder"] .pref-value')`;
  await page.waitFor(`${value} !== null`, 15000);
  expect(await page.evaluate(`${value}.textContent`)).toBe("Downloads/Lirra");
  const folder = join(host.dirs.home, "Downloads", "Lirra");
  expect(await page.evaluate(`document.querySelector('[data-section="received-files"] .pref-foot').textContent`)).toBe(
    `Drag files onto this window to send them to your other devices. Files you receive go to ${folder}.`,
  );

  const ask = `document.querySelector('[data-act="files-ask"] input')`;
  expect(await page.evaluate(`${ask}.checked`)).toBe(false);
  await page.evaluate(`${ask}.click()`);
  const stored = join(host.dirs.config, "sg.tessel.lirra.desktop", "files.json");
  await waitUntil(() => existsSync(stored) && JSON.parse(readFileSync(stored, "utf8")).ask === true, 10000, "ask stored in files.json");
  await page.waitFor(`${ask}.checked === true`);

  // The folder row opens the system's folder picker; cancelling changes nothing.
  await page.evaluate(`document.querySelector('[data-act="files-folder"]').click()`);
  const dialog = await waitUntil(async () => (await windowsNamed("Save Received Files To"))[0], 15000, "the folder dialog");
  await sh("xdotool", ["windowactivate", "--sync", dialog!]).catch(() => undefined);
  await sleep(300);
  await key("Escape");
  await waitUntil(async () => (await windowsNamed("Save Received Files To")).length === 0, 10000, "the dialog closed");
  expect(await page.evaluate(`${value}.textContent`)).toBe("Downloads/Lirra");
  expect(JSON.parse(readFileSync(stored, "utf8")).folder).toBeNull();
});
