// Quitting by every road at random moments: the tray's Quit Lirra, SIGTERM
// (a logout), SIGINT (Ctrl+C), SIGHUP (the terminal closing), each during
// start-up or while clips are being captured, many times over one profile.
// Every quit must end the program with status 0, with no crash and none of
// the web engine's warnings about its profile, and every clip that was saved
// before the quit must be there after a restart.
//
// LIRRA_QUIT_ROUNDS sets the number of quits (a few in `make test`; `make
// test-quit` runs many); LIRRA_QUIT_SEED repeats a run's random choices.
import type { ChildProcess } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, expect, it } from "vitest";
import { checkState, openTrayMenu, TrayHost, waitProbe } from "./desktop_support";
import type { CdpPage } from "./support/cdp";
import { HostRun, makeDirs, sleep } from "./support/host";
import { storedItems } from "./support/store";
import { copyToClipboard, key, waitUntil } from "./support/x11";

const ROUNDS = Number(process.env.LIRRA_QUIT_ROUNDS ?? 5);
let seed = Number(process.env.LIRRA_QUIT_SEED ?? Date.now() % 1_000_000);
const firstSeed = seed;
/** A small seeded generator, so a failing run can be repeated. */
function random(): number {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  return seed / 2147483648;
}

type Road = "tray" | "SIGTERM" | "SIGINT" | "SIGHUP";
const ROADS: readonly Road[] = ["tray", "SIGTERM", "SIGINT", "SIGHUP"];
const SIGNALS = { SIGTERM: 15, SIGINT: 2, SIGHUP: 1 } as const;
/** What must never be printed: a crash, or the engine's profile released under a live page. */
const TROUBLE = /Segmentation fault|core dumped|Expect troubles|Received signal \d+|WebEnginePage still not deleted|Aborted/;

const dirs = makeDirs();
const probe = join(dirs.root, "probe.json");
const tray = TrayHost.start();
const owners: ChildProcess[] = [];
const runs: HostRun[] = [];
/** Every clip the profile held on disk just before some quit. */
const saved = new Set<string>();

afterAll(async () => {
  for (const owner of owners) owner.kill();
  for (const run of runs) await run.stop();
  tray.stop();
});

/** Whether the process handles (or holds) the signal yet: before that, it is not Lirra's start-up but the loader's. */
function hears(pid: number, signal: number): boolean {
  try {
    const status = readFileSync(`/proc/${pid}/status`, "utf8");
    const bit = 1n << BigInt(signal - 1);
    return ["SigBlk", "SigCgt"].some((field) => {
      const m = new RegExp(`^${field}:\\s*([0-9a-f]+)$`, "m").exec(status);
      return !!m && (BigInt("0x" + m[1]) & bit) !== 0n;
    });
  } catch {
    return false;
  }
}

async function clipsOnDisk(page: CdpPage): Promise<string[]> {
  const history = JSON.parse((await storedItems(page))["lirra.file.history.json"] ?? "{}");
  return (history.clips ?? []).map((c: { text: string }) => c.text);
}

/** Copies a clip as another application would and waits until the profile holds it on disk. */
async function captureSaved(page: CdpPage, text: string): Promise<void> {
  owners.push(copyToClipboard(text));
  await waitUntil(async () => (await clipsOnDisk(page)).includes(text), 20000, `clip "${text}" saved`);
  saved.add(text);
}

/** Goes the road; answers once the program has ended, with what it printed. */
async function quit(run: HostRun, road: Road): Promise<{ code: number | null; signal: NodeJS.Signals | null }> {
  if (road === "tray") {
    await openTrayMenu(tray, probe);
    await key("Up", "Return");
  } else {
    run.child.kill(road);
  }
  const timer = setTimeout(() => run.child.kill("SIGKILL"), 20000);
  await run.exited();
  clearTimeout(timer);
  return { code: run.child.exitCode, signal: run.child.signalCode };
}

it(`quits ${ROUNDS} times by every road at random moments, with no crash and nothing lost (seed ${firstSeed})`, async () => {
  for (let round = 0; round < ROUNDS; round++) {
    // Each road in turn, so even a short run goes every one; the moment is random.
    const road = ROADS[round % ROADS.length]!;
    const moment = road === "tray" || random() < 0.5 ? "work" : "start-up";
    const what = `round ${round + 1}: ${road} during ${moment} (seed ${firstSeed})`;
    const run = await HostRun.launch({ dirs, args: ["--hidden"], env: { LIRRA_TEST_PROBE: probe }, waitForPages: false });
    runs.push(run);

    if (moment === "start-up") {
      await waitUntil(() => hears(run.child.pid!, SIGNALS.SIGTERM) || !run.running, 20000, "the program's start");
      await sleep(Math.floor(random() * 2500));
    } else {
      const page = await run.page("main", 90000);
      await page.waitFor(`document.documentElement.dataset.ready === "1"`, 30000);
      // Clips taken and saved before the quit, then more coming in while it happens.
      await captureSaved(page, `saved before quit ${round}-a`);
      await captureSaved(page, `saved before quit ${round}-b`);
      if (road === "tray") await waitProbe(probe, (p) => checkState(p, "pause") !== undefined, "the tray menu built", 15000);
      for (let i = 0; i < 3; i++) owners.push(copyToClipboard(`copied during quit ${round}-${i}`));
      await sleep(Math.floor(random() * 400));
    }
    const { code, signal } = await quit(run, road);
    expect(run.output, what).not.toMatch(TROUBLE);
    expect({ code, signal }, `${what}\n${run.output}`).toEqual({ code: 0, signal: null });
    for (const owner of owners.splice(0)) owner.kill();
  }

  // A last start: everything saved before any of the quits is there.
  const last = await HostRun.launch({ dirs, args: ["--hidden"] });
  runs.push(last);
  const page = await last.page("main", 90000);
  await page.waitFor(`document.documentElement.dataset.ready === "1"`, 30000);
  const kept = new Set(await clipsOnDisk(page));
  expect([...saved].filter((text) => !kept.has(text))).toEqual([]);
  expect(saved.size).toBeGreaterThan(0);
}, (ROUNDS + 2) * 60000);
