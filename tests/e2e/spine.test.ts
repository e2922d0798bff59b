// The program as a whole: start-up, its two windows, the single instance,
// hiding instead of closing, and a start-up that cannot go on.
import { afterEach, describe, expect, it } from "vitest";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { HostRun, makeDirs, runOnce, sleep } from "./support/host";
import { programWindow, waitUntil, windowInfo, sh } from "./support/x11";
import { COMMANDS, PLANNED_COMMANDS } from "../../web/app/bridge/commands";
import type { HostCommandInfo } from "../../web/app/bridge/host";

let host: HostRun | undefined;
afterEach(async () => {
  await host?.stop();
  host = undefined;
});

describe("start-up", () => {
  it("creates both windows from the table and each page knows its label", async () => {
    host = await HostRun.launch();
    const main = await programWindow("Lirra");
    const pick = await programWindow("Lirra Quick Pick");
    expect(await windowInfo(main)).toMatchObject({ width: 460, height: 820, viewable: true });
    expect(await windowInfo(pick)).toMatchObject({ width: 520, height: 560, viewable: false });

    const mainPage = await host.page("main");
    const pickPage = await host.page("pick");
    expect(await mainPage.evaluate("window.__LIRRA__.label")).toBe("main");
    expect(await pickPage.evaluate("window.__LIRRA__.label")).toBe("pick");
    expect(await mainPage.evaluate(`document.documentElement.classList.contains("desktop")`)).toBe(true);
    // Every page carries the policy with a nonce of its own.
    const policies = await Promise.all(
      [mainPage, pickPage].map((p) => p.evaluate<string>(`document.head.firstElementChild.getAttribute("content")`)),
    );
    for (const policy of policies) expect(policy).toMatch(/^default-src 'self'; .*'nonce-[A-Za-z0-9+/=]+'/);
    expect(policies[0]).not.toBe(policies[1]);
  });

  it("answers commands and rejects unknown ones by name", async () => {
    host = await HostRun.launch();
    const page = await host.page("main");
    expect(await page.invoke("ask_paste_permission")).toBeNull();
    await expect(page.invoke("no_such_command")).rejects.toThrow(/no_such_command/);
    await expect(page.invoke("set_capture_paused", { paused: "true" })).rejects.toThrow(/paused/);
    await expect(page.invoke("open_url", { url: "file:///etc/passwd" })).rejects.toThrow("Lirra only opens its own pages");
  });

  it("lists the same commands as the page's table, each with a handler", async () => {
    host = await HostRun.launch();
    const listed = await (await host.page("main")).evaluate<HostCommandInfo[]>("window.__LIRRA__.commands");
    expect(listed.filter((c) => !c.handled).map((c) => c.name)).toEqual([]);
    const hostNames = listed.map((c) => c.name).sort();
    // Every host command is either called by the page or planned, never both.
    expect([...Object.keys(COMMANDS), ...Object.keys(PLANNED_COMMANDS)].sort()).toEqual(hostNames);
    // And the page sends the arguments the host checks for.
    for (const [name, entry] of Object.entries(COMMANDS)) {
      const info = listed.find((c) => c.name === name)!;
      expect(Object.fromEntries(info.args.map((a) => [a.key, a.type + (a.optional ? "?" : "")])), name).toEqual(entry.args);
      expect(info.body, name).toBe("body" in entry ? entry.body : "json");
    }
  });

  it("carries 3 MiB of bytes through the bridge's byte road and back unchanged", async () => {
    host = await HostRun.launch({ env: { LIRRA_TEST_COMMANDS: "1" } });
    const page = await host.page("main");
    const same = await page.evaluate<boolean>(`(async () => {
      const sent = new Uint8Array(3 * 1024 * 1024);
      for (let at = 0; at < sent.length; at += 65536) crypto.getRandomValues(sent.subarray(at, at + 65536));
      await window.__LIRRA__.invoke("files_append", sent, { headers: { "Lirra-Handle": "1" } });
      const back = await window.__LIRRA__.invoke("files_read", { path: "/", offset: 0, length: sent.length });
      return back instanceof Uint8Array && back.length === sent.length && back.every((b, i) => b === sent[i]);
    })()`);
    expect(same).toBe(true);
  });

  it("answers a handler that throws with its error, on the UI thread and on a worker, and keeps running", async () => {
    host = await HostRun.launch({ env: { LIRRA_TEST_COMMANDS: "1" } });
    const page = await host.page("main");
    const answers = await page.evaluate<string[]>(`Promise.all([
      window.__LIRRA__.invoke("files_close", { handle: 1 }).then(() => "answered", (e) => String(e)),
      window.__LIRRA__.invoke("files_batch", { count: 1, from: "x" }).then(() => "answered", (e) => String(e)),
    ])`);
    expect(answers).toEqual([
      "Lirra couldn't finish that (files_close): thrown on the UI thread",
      "Lirra couldn't finish that (files_batch): thrown on a worker",
    ]);
    expect(host.running).toBe(true);
    expect(await page.evaluate(`window.__LIRRA__.invoke("desktop_info").then((info) => typeof info.os)`)).toBe("string");
    expect(host.output).toContain("command files_close failed: thrown on the UI thread");
  });

  it("keeps the main window hidden with --hidden", async () => {
    host = await HostRun.launch({ args: ["--hidden"] });
    expect((await windowInfo(await programWindow("Lirra"))).viewable).toBe(false);
  });

  it("hands a second launch over to the running program, which shows its main window", async () => {
    host = await HostRun.launch({ args: ["--hidden"] });
    const second = await runOnce(host.dirs, ["--hidden"]);
    expect(second.code).toBe(0);
    const main = await programWindow("Lirra");
    await waitUntil(async () => (await windowInfo(main)).viewable, 5000, "main window shown");
    // The second process made no windows of its own.
    expect((await sh("xdotool", ["search", "--name", "^Lirra$"])).split("\n").filter(Boolean).length).toBeLessThanOrEqual(2);
  });

  it("hides the main window on close and keeps running with the page state intact", async () => {
    host = await HostRun.launch();
    const page = await host.page("main");
    await page.evaluate(`window.__keptState = 42`);
    const main = await programWindow("Lirra");
    await sh("wmctrl", ["-ic", main]); // a polite close request, like the close button
    await waitUntil(async () => !(await windowInfo(main)).viewable, 5000, "main window hidden");
    await sleep(300);
    expect(host.running).toBe(true);
    expect(await runOnce(host.dirs)).toMatchObject({ code: 0 });
    await waitUntil(async () => (await windowInfo(main)).viewable, 5000, "main window shown again");
    expect(await page.evaluate(`window.__keptState`)).toBe(42);
  });

  it("fails to start with the reason when its data folder cannot be made", async () => {
    const dirs = makeDirs();
    const blocked = join(dirs.root, "not-a-folder");
    writeFileSync(blocked, "a file where the data folder should be");
    const result = await runOnce(dirs, [], { XDG_DATA_HOME: blocked });
    expect(result.code).not.toBe(0);
    expect(result.output).toContain("Lirra failed to start");
    expect(result.output).toContain("not-a-folder");
  });
});
