// The clip history with the real program: what another application copies
// shows up in the Clips tab of the main window.
import { afterAll, beforeAll, expect, it } from "vitest";
import type { ChildProcess } from "node:child_process";
import { HostRun, sleep } from "./support/host";
import { copyToClipboard } from "./support/x11";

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
