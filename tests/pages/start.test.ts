// Start-up of the page in both windows, with the fake host bridge.
import { describe, expect, test } from "vitest";
import { doc, putStored, readDoc, storage, useHarness } from "./support/app";

const h = useHarness();
const SETUP_DONE = { "lirra.setupDone": "1" };

describe("start-up in the main window", () => {
  test("first start with empty storage writes library and settings, not the history, and shows the welcome", async () => {
    const { page, bridge, console } = await h.open({ bridge: { desktopInfo: { hotkey: "CmdOrCtrl+Alt+K" } } });
    await expect(page.locator("h1").textContent()).resolves.toBe("Say It Once. Lirra Repeats\u00a0It.");
    const stored = await storage(page);
    expect(JSON.parse(stored["lirra.file.library.json"]!)).toMatchObject({ version: 2, folders: [], replies: [] });
    expect(JSON.parse(stored["lirra.file.keyboard.json"]!)).toMatchObject({ version: 1, set: "lirra", sound: "click" });
    expect(stored["lirra.file.history.json"]).toBeUndefined();
    expect(stored["lirra.revealSeen"]).toBe("1");
    expect(await page.locator(".welcome-logo img.logo-light").getAttribute("src")).toBe("/brand/reveal.svg");
    expect(await page.locator(".welcome-logo img.logo-dark").getAttribute("src")).toBe("/brand/reveal-dark.svg");
    expect(await page.evaluate(() => document.documentElement.classList.contains("desktop"))).toBe(true);
    // No dock while the welcome shows.
    expect(await page.locator(".dock").count()).toBe(0);
    // The shortcut comes from desktop_info, shown as the key caps of the system.
    await page.getByText("Ctrl+Alt+K").waitFor();
    expect((await bridge.calls("desktop_info")).length).toBe(1);
    expect(console).toEqual([]);
  });

  test("lirra://prefs makes the page ask desktop_info again, and the shortcut shown follows", async () => {
    const { page, bridge } = await h.open();
    await page.getByText("Ctrl+Shift+V").waitFor();
    await bridge.waitForListener("lirra://prefs");
    await bridge.setAnswer("desktop_info", { result: { os: "windows", paused: true, hotkey: "Super+Alt+J", startAtLogin: false, computer: "PC", canPaste: true } });
    await bridge.emit("lirra://prefs", { paused: true, hotkey: "Super+Alt+J" });
    await page.getByText("Win+Alt+J").waitFor();
    expect((await bridge.calls("desktop_info")).length).toBe(2);
  });

  test("the welcome shows the still logo once it was seen, and Start Here opens the Library", async () => {
    const { page } = await h.open({ storage: { "lirra.revealSeen": "1" } });
    expect(await page.locator(".welcome-logo img.logo-light").getAttribute("src")).toBe("/brand/lockup.svg");
    await page.getByRole("button", { name: "Start Here" }).click();
    await page.locator("main[data-screen=library]").waitFor();
    expect((await storage(page))["lirra.setupDone"]).toBe("1");
    expect(await page.locator(".dock [aria-current=page]").textContent()).toContain("Library");
  });

  test.each([
    ["/?tab=clips", "clips"],
    ["/?tab=settings", "settings"],
    ["/?tab=bogus", "library"],
  ])("%s starts on the %s tab", async (path, tab) => {
    const { page } = await h.open({ path, storage: SETUP_DONE });
    await page.locator(`main[data-screen=${tab}]`).waitFor();
    expect(await page.evaluate(() => sessionStorage.getItem("lirra.tab"))).toBe(tab);
  });

  test("setup=show opens the welcome although setup is done; setup=done skips it", async () => {
    const shown = await h.open({ path: "/?setup=show", storage: SETUP_DONE });
    await shown.page.locator(".welcome").waitFor();
    const skipped = await h.open({ path: "/?setup=done" });
    await skipped.page.locator("main[data-screen=library]").waitFor();
    expect((await storage(skipped.page))["lirra.setupDone"]).toBe("1");
  });

  test("a version 1 library is upgraded with folder colours and saved as version 2", async () => {
    const v1 = { version: 1, folders: [{ id: "a", name: "A" }, { id: "b", name: "B" }], replies: [], updatedAt: 3 };
    const { page } = await h.open({ storage: { ...SETUP_DONE, ...doc("library.json", v1) } });
    const lib = await readDoc(page, "library.json");
    expect(lib.version).toBe(2);
    expect(lib.folders.map((f: { color: string }) => f.color)).toEqual(["kopi", "pandan"]);
  });

  test("the older lirra.library is read when library.json is missing", async () => {
    const older = { version: 2, folders: [{ id: "x", name: "Old", color: "sky" }], replies: [], updatedAt: 3 };
    const { page } = await h.open({ storage: { ...SETUP_DONE, "lirra.library": JSON.stringify(older) } });
    expect(await readDoc(page, "library.json")).toBeNull();
    // A version 2 document is used as it stands: nothing to write.
    const upgraded = await h.open({ storage: { ...SETUP_DONE, "lirra.library": JSON.stringify({ ...older, version: 1 }) } });
    expect((await readDoc(upgraded.page, "library.json")).folders[0].name).toBe("Old");
  });

  test("tabs switch from the dock and remember the tab for the session", async () => {
    const { page } = await h.open({ storage: SETUP_DONE });
    await page.getByRole("button", { name: "Clips" }).click();
    await page.locator("main[data-screen=clips]").waitFor();
    expect(await page.evaluate(() => sessionStorage.getItem("lirra.tab"))).toBe("clips");
    await page.reload();
    await page.locator("main[data-screen=clips]").waitFor();
  });

  test("in a plain browser the app runs without the desktop class and without listeners", async () => {
    const { page, console } = await h.open({ bridge: false, storage: SETUP_DONE, path: "/?tab=clips" });
    await page.locator("main[data-screen=clips]").waitFor();
    expect(await page.evaluate(() => document.documentElement.classList.contains("desktop"))).toBe(false);
    expect(console).toEqual([]);
  });

  test("the files sheet asked for by the query opens over the library (with sync off, it says how to turn it on)", async () => {
    const { page } = await h.open({ path: "/?sheet=files", storage: SETUP_DONE });
    await page.locator("main[data-screen=library]").waitFor();
    await expect.poll(() => page.locator("dialog[open] .tray-title").textContent()).toBe("Send Files");
    await expect.poll(() => page.locator("dialog[open] [data-act=sync-settings]").textContent()).toBe("Open Sync Settings");
  });

  test("?sheet=links opens Shared Links, which asks for sync while it is off", async () => {
    const { page } = await h.open({ path: "/?sheet=links", storage: SETUP_DONE });
    await expect.poll(() => page.locator("dialog[open] .tray-title").textContent()).toBe("Sharing Uses Sync");
  });

  test("the /add path with a good link marks setup done and opens it", async () => {
    const { page } = await h.open({ path: "/add#abcd.AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA" });
    expect(new URL(page.url()).pathname).toBe("/");
    await expect.poll(async () => (await storage(page))["lirra.setupDone"]).toBe("1");
    await expect.poll(() => page.locator(".welcome").count()).toBe(0);
  });

  test("the /add path replaces the address by / and leaves the welcome alone until a link sheet accepts it", async () => {
    const { page } = await h.open({ path: "/add#abcd.efgh" });
    expect(new URL(page.url()).pathname).toBe("/");
    await page.locator(".welcome").waitFor();
  });
});

describe("return to the front", () => {
  test("the host window gaining focus imports the inbox, prunes and shows a toast", async () => {
    const now = Date.now();
    const history = {
      version: 1, keepDays: 1, updatedAt: 1,
      clips: [{ id: "old", text: "two days old", at: now - 2 * 86_400_000, source: "desktop", kind: "text" }],
    };
    const { page, bridge } = await h.open({ path: "/?tab=clips", storage: { ...SETUP_DONE, ...doc("history.json", history) } });
    // The start-up refresh already dropped the old clip, silently.
    expect((await readDoc(page, "history.json")).clips).toEqual([]);
    await bridge.waitForListener("lirra://clip");
    await putStored(page, doc("inbox", [
      JSON.stringify({ id: "k1", at: now, text: "From the phone", source: "keyboard", kind: "text" }),
      JSON.stringify({ id: "k2", at: now + 1, text: "Also from the phone", source: "keyboard", kind: "text" }),
    ]));
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await page.getByRole("status").getByText("2 new clips").waitFor();
    await page.locator(".clip-row", { hasText: "Also from the phone" }).waitFor();
    expect(await readDoc(page, "inbox")).toBeNull();
    expect((await readDoc(page, "history.json")).clips.map((c: { id: string }) => c.id)).toEqual(["k2", "k1"]);
  });

  test("a library entry in the inbox is saved into the Saved folder with its toast", async () => {
    const { page } = await h.open({ storage: SETUP_DONE });
    await putStored(page, doc("inbox", [JSON.stringify({ id: "r1", at: 5, lane: "library", text: "Thanks for your order" })]));
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await page.getByRole("status").getByText("Saved 1 item to your Library").waitFor();
    const lib = await readDoc(page, "library.json");
    expect(lib.replies[0]).toMatchObject({ id: "r1", title: "Thanks for your order" });
    expect(lib.folders[0].name).toBe("Saved");
  });
});

describe("the keyboard's report", () => {
  test("a later grid choice of the phone keyboard is taken over at start and saved", async () => {
    const { page } = await h.open({
      storage: {
        ...SETUP_DONE,
        ...doc("keyboard.json", { version: 1, replyColumns: 3, replyColumnsAt: 100 }),
        ...doc("keyboard-status.json", { columns: 4.6, columnsAt: 200 }),
      },
    });
    expect(await readDoc(page, "keyboard.json")).toMatchObject({ replyColumns: 4, replyColumnsAt: 200 });
  });
});

describe("the Quick Pick window", () => {
  test("mounts only its page: no welcome, no documents written, no clip listener", async () => {
    const { page } = await h.open({ bridge: { label: "pick" } });
    await page.getByRole("combobox", { name: "Search Replies and Clips" }).waitFor({ state: "attached" });
    expect(await page.evaluate(() => document.documentElement.classList.contains("pick-window"))).toBe(true);
    expect(await page.locator(".welcome").count()).toBe(0);
    expect(Object.keys(await storage(page)).filter((k) => k.startsWith("lirra.file."))).toEqual([]);
    const listening = await page.evaluate(() => Object.keys((window as any).__fakeLirra.state.listeners));
    expect(listening).not.toContain("lirra://clip");
  });
});
