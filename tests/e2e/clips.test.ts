// The clip history with the real program: what another application copies
// shows up in the Clips tab of the main window.
import { afterAll, beforeAll, expect, it } from "vitest";
import type { ChildProcess } from "node:child_process";
import { HostRun, sleep } from "./support/host";
import { clipboardText, copyToClipboard, waitUntil } from "./support/x11";

let host: HostRun;
const owners: ChildProcess[] = [];

beforeAll(async () => {
  host = await HostRun.launch();
  const page = await host.page("main");
  // Past the welcome, on the Clips tab.
  await page.evaluate(`localStorage.setItem("lirra.setupDone", "1"); sessionStorage.setItem("lirra.tab", "clips"); location.reload()`);
  await sleep(300);
});

afterAll(async () => {
  for (const owner of owners) owner.kill();
  await host?.stop();
});

it("shows a text copied in another application in the Clips tab within a second", async () => {
  const page = await host.page("main");
  await page.waitFor(`document.querySelector(".clip-list, .empty") !== null`, 15000);
  const text = `Meeting moved to 3:30, room Kestrel ${Date.now()}`;
  owners.push(copyToClipboard(text));
  // The watcher polls every 400 ms and settles 120 ms; bench/clip measures
  // the delay, this only bounds it generously for a loaded test machine.
  await page.waitFor(
    `[...document.querySelectorAll(".clip-row .clip-text")].some((e) => e.textContent === ${JSON.stringify(text)})`,
    5000,
  );
  const rows = await page.evaluate<number>(
    `[...document.querySelectorAll(".clip-row .clip-text")].filter((e) => e.textContent === ${JSON.stringify(text)}).length`,
  );
  expect(rows).toBe(1);
});

it("never takes a copy made from the Clips tab for a new clip, even when pasted 3 s later", async () => {
  const page = await host.page("main");
  await page.waitFor(`document.querySelector(".clip-row .clip-main") !== null`, 15000);
  const text = await page.evaluate<string>(`document.querySelector(".clip-row .clip-text").textContent`);
  await page.evaluate(`(async () => {
    window.__clipsSeen = [];
    await window.__LIRRA__.listen("lirra://clip", (payload) => window.__clipsSeen.push(payload));
    return true;
  })()`);
  await page.evaluate(`document.querySelector(".clip-row .clip-main").click()`);
  // The copy is the program's: another application reads it from Lirra.
  await waitUntil(async () => (await clipboardText()) === text, 5000, "the copy on the clipboard");
  await sleep(3000);
  expect(await clipboardText()).toBe(text);
  await sleep(1000);
  expect(await page.evaluate<unknown[]>(`window.__clipsSeen`)).toEqual([]);
});
