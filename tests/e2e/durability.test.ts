// Nothing the user saw saved is lost: with the real program, a clip shown in
// the list, a reply saved in the editor, an import and the first-run choice
// each survive the program being ended (SIGTERM, as at logout) or killed with
// its web processes (SIGKILL, as by a crash) a moment after the screen showed
// them. Also: a user of the older localStorage layout keeps everything.
import { afterAll, describe, expect, it } from "vitest";
import { execFileSync, spawn, type ChildProcess } from "node:child_process";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { HostRun, makeDirs, sleep, type IsolatedDirs } from "./support/host";
import type { CdpPage } from "./support/cdp";
import { storedItems } from "./support/store";
import { copyToClipboard } from "./support/x11";

const owners: ChildProcess[] = [];
const runs: HostRun[] = [];

afterAll(async () => {
  for (const owner of owners) owner.kill();
  for (const run of runs) await run.stop();
});

/** The program's process and every process below it (the web engine's). */
function processTree(root: number): number[] {
  const table = execFileSync("ps", ["-e", "-o", "pid=,ppid="], { encoding: "utf8" })
    .trim()
    .split("\n")
    .map((l) => l.trim().split(/\s+/).map(Number) as [number, number]);
  const out = [root];
  for (let i = 0; i < out.length; i++) for (const [pid, ppid] of table) if (ppid === out[i]) out.push(pid);
  return out;
}

/** Ends the program 100–500 ms from now, the way a logout (SIGTERM) or a crash (SIGKILL of all) would. */
async function endSoon(run: HostRun, signal: "SIGTERM" | "SIGKILL"): Promise<void> {
  await sleep(100 + Math.floor(Math.random() * 400));
  const pids = signal === "SIGKILL" ? processTree(run.child.pid!) : [run.child.pid!];
  for (const pid of pids) {
    try {
      process.kill(pid, signal);
    } catch {
      /* already gone */
    }
  }
  const timer = setTimeout(() => run.child.kill("SIGKILL"), 5000);
  await run.exited();
  clearTimeout(timer);
}

async function launch(dirs: IsolatedDirs, env: Record<string, string> = {}): Promise<{ run: HostRun; page: CdpPage }> {
  const run = await HostRun.launch({ dirs, env, waitForPages: false });
  // Kept for the clean-up even when it never comes up: a run left over would
  // take the next start's single-instance hand-over.
  runs.push(run);
  const page = await run.page("main", 90000);
  await page.waitFor(`document.documentElement.dataset.ready === "1"`, 20000);
  return { run, page };
}

const click = (selector: string, text: string) =>
  `[...document.querySelectorAll(${JSON.stringify(selector)})].find((e) => e.textContent.trim() === ${JSON.stringify(text)})`;

async function goTab(page: CdpPage, tab: string): Promise<void> {
  await page.waitFor(`document.querySelector('.dock-tab[data-tab="${tab}"]') !== null`, 15000);
  await page.evaluate(`document.querySelector('.dock-tab[data-tab="${tab}"]').click()`);
}

const CSV = "Title,Message,Folder\nParcel on its way,Your parcel left our studio today.,Orders\n";

describe.each(["SIGTERM", "SIGKILL"] as const)("ended with %s a moment after the screen showed it", (signal) => {
  const dirs = makeDirs();
  const stamp = `${signal}-${Date.now()}`;

  it("the first-run choice", async () => {
    const { run, page } = await launch(dirs);
    await page.waitFor(`${click(".welcome button", "Start Here")} !== undefined`, 20000);
    await page.evaluate(`${click(".welcome button", "Start Here")}.click()`);
    await page.waitFor(`document.querySelector(".welcome") === null && document.querySelector(".dock") !== null`);
    await endSoon(run, signal);

    const next = await launch(dirs);
    await next.page.waitFor(`document.querySelector(".dock") !== null`, 20000);
    expect(await next.page.evaluate(`document.querySelector(".welcome") === null`)).toBe(true);
    await endSoon(next.run, signal);
  });

  it("a clip shown in the Clips list", async () => {
    const { run, page } = await launch(dirs);
    await goTab(page, "clips");
    const text = `Table for four at 7, name Okafor ${stamp}`;
    owners.push(copyToClipboard(text));
    await page.waitFor(`[...document.querySelectorAll(".clip-row .clip-text")].some((e) => e.textContent === ${JSON.stringify(text)})`, 10000);
    await endSoon(run, signal);

    const next = await launch(dirs);
    const history = JSON.parse((await storedItems(next.page))["lirra.file.history.json"] ?? "{}");
    expect(history.clips?.map((c: { text: string }) => c.text)).toContain(text);
    await endSoon(next.run, signal);
  });

  it("a reply saved in the editor", async () => {
    const { run, page } = await launch(dirs);
    await goTab(page, "library");
    const text = `See you at the studio at nine ${stamp}`;
    await page.waitFor(`${click("main button", "Add")} !== undefined`, 15000);
    await page.evaluate(`${click("main button", "Add")}.click()`);
    const newReply = `[...document.querySelectorAll(".sheet-row")].find((e) => e.textContent.includes("New Reply"))`;
    await page.waitFor(`${newReply} !== undefined`);
    await page.evaluate(`${newReply}.click()`);
    await page.waitFor(`document.querySelector("dialog.editor-sheet #reply-msg-0") !== null`);
    await page.evaluate(`(() => {
      const field = document.querySelector("dialog.editor-sheet #reply-msg-0");
      field.value = ${JSON.stringify(text)};
      field.dispatchEvent(new Event("input", { bubbles: true }));
    })()`);
    await page.evaluate(`${click("dialog.editor-sheet button", "Save")}.click()`);
    await page.waitFor(`[...document.querySelectorAll(".toast")].some((e) => e.textContent.startsWith("Added"))`, 10000);
    await endSoon(run, signal);

    const next = await launch(dirs);
    const lib = JSON.parse((await storedItems(next.page))["lirra.file.library.json"] ?? "{}");
    expect(lib.replies?.map((r: { text: string }) => r.text)).toContain(text);
    await endSoon(next.run, signal);
  });

  it("an import", async () => {
    const { run, page } = await launch(dirs);
    await goTab(page, "settings");
    // The file chooser is answered in the page: the next file input gets the table.
    await page.evaluate(`(() => {
      const click = HTMLInputElement.prototype.click;
      HTMLInputElement.prototype.click = function () {
        if (this.type !== "file") return click.call(this);
        const files = new DataTransfer();
        files.items.add(new File([${JSON.stringify(CSV)}], "replies.csv", { type: "text/csv" }));
        this.files = files.files;
        setTimeout(() => this.dispatchEvent(new Event("change")), 0);
      };
    })()`);
    await page.waitFor(`document.querySelector('[data-act="import"]') !== null`, 15000);
    await page.evaluate(`document.querySelector('[data-act="import"]').click()`);
    await page.waitFor(`[...document.querySelectorAll(".toast")].some((e) => /Imported|Added/.test(e.textContent))`, 10000);
    await endSoon(run, signal);

    const next = await launch(dirs);
    const lib = JSON.parse((await storedItems(next.page))["lirra.file.library.json"] ?? "{}");
    expect(lib.replies?.map((r: { title: string }) => r.title)).toContain("Parcel on its way");
    await next.run.stop();
  });
});

it("a user of the older localStorage layout keeps every document and flag after upgrading", async () => {
  const dirs = makeDirs();
  const older = {
    "lirra.file.library.json": JSON.stringify({
      version: 2, updatedAt: 1,
      folders: [{ id: "f1", name: "Orders", color: "sky" }],
      replies: [{ id: "r1", folderId: "f1", title: "Refunds", text: "Refunds take 5 days.", kind: "text", createdAt: 1, updatedAt: 1 }],
    }),
    "lirra.file.history.json": JSON.stringify({ version: 1, keepDays: 30, updatedAt: Date.now(), clips: [{ id: "c1", text: "Gate code 4412", at: Date.now(), source: "desktop", kind: "text" }] }),
    "lirra.setupDone": "1",
    "lirra.lib.sort": "az",
  };
  // An older version writes its localStorage and is quit (stopped cleanly so it reaches the disk).
  const first = await launch(dirs);
  await first.page.evaluate(`(() => { const o = ${JSON.stringify(older)}; for (const k in o) localStorage.setItem(k, o[k]); })()`);
  await sleep(6000);
  await first.run.stop({ keepDirs: true });

  // The new version moves them; a crash right after loses nothing.
  const second = await launch(dirs);
  await second.page.waitFor(`document.querySelector(".dock") !== null && document.querySelector(".welcome") === null`, 20000);
  await endSoon(second.run, "SIGKILL");

  const third = await launch(dirs);
  const now = await storedItems(third.page);
  for (const key of ["lirra.file.library.json", "lirra.setupDone", "lirra.lib.sort"]) expect(now[key]).toBe(older[key as keyof typeof older]);
  expect(JSON.parse(now["lirra.file.history.json"]!).clips[0].text).toBe("Gate code 4412");
  expect(await third.page.evaluate(`Object.keys(localStorage).filter((k) => k.startsWith("lirra."))`)).toEqual([]);
  await third.run.stop();
});

describe("asked to end by the system", () => {
  it.each(["SIGTERM", "SIGINT", "SIGHUP"] as const)("%s quits with status 0 within 2 s, freeing the instance socket; the next start is normal", async (signal) => {
    const dirs = makeDirs();
    const { run } = await launch(dirs);
    const socket = join(dirs.runtime, "sg.tessel.lirra.desktop.instance");
    expect(existsSync(socket)).toBe(true);
    const sent = Date.now();
    run.child.kill(signal);
    const code = await Promise.race([run.exited(), sleep(5000).then(() => "still running")]);
    const took = Date.now() - sent;
    expect(code).toBe(0);
    expect(took).toBeLessThan(2000);
    expect(existsSync(socket)).toBe(false);

    // A normal start: both pages come up and the program keeps running.
    const next = await launch(dirs);
    await next.run.page("pick", 90000);
    expect(next.run.running).toBe(true);
    await next.run.stop();
  });
});

/** A display of its own (numbers above those scripts/with-display.sh uses), so it can be taken away. */
async function ownDisplay(): Promise<{ display: string; stop: () => Promise<void> }> {
  let n = 141;
  while (n < 190 && (existsSync(`/tmp/.X11-unix/X${n}`) || existsSync(`/tmp/.X${n}-lock`))) n++;
  const server = spawn("Xvfb", [`:${n}`, "-screen", "0", "1280x800x24", "-nolisten", "tcp"], { stdio: "ignore" });
  for (let i = 0; i < 100 && !existsSync(`/tmp/.X11-unix/X${n}`); i++) await sleep(50);
  return {
    display: `:${n}`,
    stop: async () => {
      const gone = new Promise((r) => server.once("exit", r));
      server.kill("SIGKILL");
      await gone;
    },
  };
}

it("the X server going away (the session ending) loses no saved write", async () => {
  const dirs = makeDirs();
  const first = await ownDisplay();
  const { run, page } = await launch(dirs, { DISPLAY: first.display });
  await page.waitFor(`${click(".welcome button", "Start Here")} !== undefined`, 20000);
  await page.evaluate(`${click(".welcome button", "Start Here")}.click()`);
  await page.waitFor(`document.querySelector(".welcome") === null && document.querySelector(".dock") !== null`);
  await sleep(100 + Math.floor(Math.random() * 400));
  const tree = processTree(run.child.pid!);
  await first.stop();
  const timer = setTimeout(() => run.child.kill("SIGKILL"), 10000);
  await run.exited();
  clearTimeout(timer);
  // Web processes the program left behind would hold the profile.
  for (const pid of tree.slice(1)) {
    try {
      process.kill(pid, "SIGKILL");
    } catch {
      /* gone with the program */
    }
  }

  const second = await ownDisplay();
  try {
    const { run: next, page: nextPage } = await launch(dirs, { DISPLAY: second.display });
    await nextPage.waitFor(`document.querySelector(".dock") !== null`, 20000);
    expect(await nextPage.evaluate(`document.querySelector(".welcome") === null`)).toBe(true);
    await next.stop();
  } finally {
    await second.stop();
  }
});
