// Every screen of the main window draws in the program's own web engine (an
// older Chromium than the page tests use) without a script error.
import { afterAll, beforeAll, expect, it } from "vitest";
import { HostRun, sleep } from "./support/host";
import type { CdpPage } from "./support/cdp";

let host: HostRun;
let page: CdpPage;
const errors: string[] = [];

beforeAll(async () => {
  host = await HostRun.launch();
  page = await host.page("main");
  await page.onException((text) => errors.push(text));
  await page.evaluate(`localStorage.setItem("lirra.setupDone", "1"); location.reload()`);
  await sleep(300);
  await page.waitFor(`document.querySelector("nav") !== null`, 15000);
});

afterAll(async () => {
  await host?.stop();
});

it.each(["library", "clips", "keyboard", "settings"])("draws the %s tab", async (tab) => {
  await page.evaluate(`sessionStorage.setItem("lirra.tab", ${JSON.stringify(tab)}); location.reload()`);
  await sleep(300);
  await page.waitFor(`document.querySelector("main .screen-title, main h1") !== null`, 15000);
  const title = await page.evaluate<string>(`document.querySelector("main .screen-title, main h1").textContent`);
  expect(title.toLowerCase()).toContain(tab === "clips" ? "clips" : tab === "library" ? "library" : tab);
  expect(errors).toEqual([]);
});

it("adds example replies and opens one in the editor", async () => {
  await page.evaluate(`sessionStorage.setItem("lirra.tab", "library"); location.reload()`);
  await sleep(300);
  const addExamples = `[...document.querySelectorAll("main button")].find((b) => b.textContent.trim() === "Add Example Replies")`;
  await page.waitFor(`${addExamples} !== undefined`, 15000);
  await page.evaluate(`${addExamples}.click()`);
  await page.waitFor(`document.querySelector("dialog.examples-sheet[open]") !== null`);
  await page.evaluate(`[...document.querySelectorAll("dialog.examples-sheet button")].find((b) => /^Add /.test(b.textContent.trim())).click()`);
  await page.waitFor(`document.querySelectorAll(".reply-key").length === 6`);
  await page.evaluate(`document.querySelector(".reply-key").click()`);
  await page.waitFor(`document.querySelector("main input, main textarea, dialog[open] textarea") !== null`);
  expect(errors).toEqual([]);
});
