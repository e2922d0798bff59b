// The Settings tab: this computer's switches and shortcut, import and
// export through downloads and the file picker, the about links.
import { mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { describe, expect, test } from "vitest";
import { doc, mediaKeys, readDoc, useHarness, type OpenOptions } from "./support/app";
import { WEB_ROOT } from "./support/server";

const h = useHarness();
const SHOTS = join(WEB_ROOT, "..", "screenshots");
const LINUX = { desktopInfo: { os: "linux" } };

function library(replies: unknown[], folders: unknown[] = [{ id: "f1", name: "Shop", color: "kopi" }]) {
  return doc("library.json", { version: 2, updatedAt: 1, folders, replies });
}

const reply = (id: string, title: string, text: string, extra: Record<string, unknown> = {}) => ({
  id, folderId: "f1", title, text, kind: "text", createdAt: 1, updatedAt: 1, ...extra,
});

async function openSettings(options: OpenOptions = {}) {
  const opened = await h.open({
    path: "/?tab=settings",
    bridge: LINUX,
    viewport: { width: 460, height: 820 },
    ...options,
    storage: { "lirra.setupDone": "1", ...options.storage },
  });
  await opened.page.locator("main[data-screen=settings] .screen-title").waitFor();
  return opened;
}

const toastText = (page: Page) => page.locator(".toast .toast-text").last().textContent();

/** The local date as the page sees it, as the export names carry it. */
const pageDate = (page: Page) =>
  page.evaluate(() => {
    const d = new Date();
    return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
  });

async function download(page: Page, act: string) {
  const [file] = await Promise.all([page.waitForEvent("download"), page.locator(`[data-act=${act}]`).click()]);
  const path = await file.path();
  return { name: file.suggestedFilename(), bytes: readFileSync(path!) };
}

async function importBytes(page: Page, name: string, mimeType: string, buffer: Buffer) {
  const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.locator("[data-act=import]").click()]);
  expect(chooser.isMultiple()).toBe(false);
  await chooser.setFiles({ name, mimeType, buffer });
}

/** Stores a small PNG in the media store under `name` (drawn in the page). */
function putPicture(page: Page, name: string): Promise<void> {
  return page.evaluate(async (key) => {
    const c = document.createElement("canvas");
    c.width = 30;
    c.height = 20;
    c.getContext("2d")!.fillRect(0, 0, 30, 20);
    const blob = await new Promise<Blob>((r) => c.toBlob((b) => r(b!), "image/png"));
    await new Promise<void>((resolve, reject) => {
      const req = indexedDB.open("lirra-media", 1);
      req.onupgradeneeded = () => req.result.createObjectStore("files");
      req.onsuccess = () => {
        const tx = req.result.transaction("files", "readwrite");
        tx.objectStore("files").put(blob, key);
        tx.oncomplete = () => resolve();
        tx.onerror = () => reject(tx.error);
      };
    });
  }, name);
}

describe("This Computer", () => {
  test("the section follows desktop_info; the switches call their commands with the opposite value", async () => {
    const { page, bridge } = await openSettings();
    const capture = page.locator("[data-act=capture] input");
    const login = page.locator("[data-act=login] input");
    await capture.waitFor();
    expect(await page.locator("[data-section=computer] .pref-heading").textContent()).toBe("This Computer");
    expect(await capture.isChecked()).toBe(true);
    expect(await login.isChecked()).toBe(false);
    expect(await page.locator("[data-section=computer] .pref-foot").textContent()).toBe(
      "Press Ctrl+Shift+V in any app to search your replies and clips, then Enter to paste. Closing this window keeps Lirra running in the tray, and Quit is\u00a0there.",
    );
    expect(await page.locator("[data-act=paste-permission]").count()).toBe(0);

    const asked = (await bridge.calls("desktop_info")).length;
    await bridge.setAnswer("desktop_info", { result: { os: "linux", paused: true, hotkey: "CommandOrControl+Shift+V", startAtLogin: false, computer: "x", canPaste: true } });
    await capture.click();
    await expect.poll(() => capture.isChecked()).toBe(false);
    expect((await bridge.calls("set_capture_paused")).map((c) => c.args)).toEqual([{ paused: true }]);
    expect((await bridge.calls("desktop_info")).length).toBeGreaterThan(asked);

    await login.click();
    await expect.poll(async () => (await bridge.calls("set_start_at_login")).map((c) => c.args)).toEqual([{ on: true }]);
  });

  test("a refused Start at Login says so and shows the host's state again", async () => {
    const { page, bridge } = await openSettings({ bridge: { ...LINUX, answers: { set_start_at_login: { error: "no autostart folder" } } } });
    const login = page.locator("[data-act=login] input");
    await login.click();
    await page.locator(".toast", { hasText: "Lirra couldn’t change that. Try again?" }).waitFor();
    await expect.poll(() => login.isChecked()).toBe(false);
    expect(await bridge.calls("set_start_at_login")).toHaveLength(1);
  });

  test("outside the host, or when desktop_info fails, the section is left out", async () => {
    const { page } = await openSettings({ bridge: false });
    await page.locator("[data-section=import]").waitFor();
    expect(await page.locator("[data-section=computer]").count()).toBe(0);
    const failing = await openSettings({ bridge: { answers: { desktop_info: { error: "broken" } } } });
    await failing.page.locator("[data-section=import]").waitFor();
    await failing.page.waitForTimeout(100);
    expect(await failing.page.locator("[data-section=computer]").count()).toBe(0);
  });

  test("Allow Quick Pick to Paste shows only when pasting is not allowed", async () => {
    const { page, bridge } = await openSettings({ bridge: { desktopInfo: { os: "linux", canPaste: false } } });
    const row = page.locator("[data-act=paste-permission]");
    await row.waitFor();
    expect(await row.locator(".pref-value").textContent()).toBe("Needs a Look");
    await row.click();
    await expect.poll(async () => (await bridge.calls("ask_paste_permission")).length).toBe(1);
  });
});

describe("Received Files", () => {
  const HOME = "/home/ana/Downloads/Lirra";
  const prefs = (folder: string, ask = false) => ({ result: { folder, defaultFolder: HOME, ask } });
  const group = (page: Page) => page.locator("[data-section=received-files]");

  test("shows where files go and changes it through the host, reading the preferences again after each", async () => {
    const { page, bridge } = await openSettings({ bridge: { ...LINUX, answers: { files_prefs: prefs(HOME) } } });
    await group(page).waitFor();
    expect(await group(page).locator(".pref-heading").textContent()).toBe("Received Files");
    expect(await page.locator("[data-act=files-folder] .pref-label").textContent()).toBe("Save Received Files To");
    expect(await page.locator("[data-act=files-folder] .pref-value").textContent()).toBe("Downloads/Lirra");
    expect(await group(page).locator(".pref-foot").textContent()).toBe(
      `Drag files onto this window to send them to your other devices. Files you receive go to ${HOME}.`,
    );
    // The default folder offers no way back to itself.
    expect(await page.locator("[data-act=files-folder-reset]").count()).toBe(0);
    expect(await page.locator("[data-act=files-ask] input").isChecked()).toBe(false);

    // Choosing a folder: the group shows the host's new view.
    const reads = (await bridge.calls("files_prefs")).length;
    await bridge.setAnswer("files_choose_folder", prefs("/media/usb/Inbox"));
    await bridge.setAnswer("files_prefs", prefs("/media/usb/Inbox"));
    await page.locator("[data-act=files-folder]").click();
    await expect.poll(() => page.locator("[data-act=files-folder] .pref-value").textContent()).toBe("usb/Inbox");
    expect(await bridge.calls("files_choose_folder")).toHaveLength(1);
    expect((await bridge.calls("files_prefs")).length).toBeGreaterThan(reads);

    // Away from the default, the way back appears and keeps the ask setting.
    const reset = page.locator("[data-act=files-folder-reset]");
    expect(await reset.textContent()).toContain("Use the Downloads Folder Again");
    await bridge.setAnswer("files_prefs", prefs(HOME));
    await reset.click();
    await expect.poll(() => reset.count()).toBe(0);
    expect((await bridge.calls("files_set_prefs")).map((c) => c.args)).toEqual([{ ask: false, reset: true }]);

    // The switch sends the opposite of what it showed, without touching the folder.
    await bridge.setAnswer("files_prefs", prefs(HOME, true));
    await page.locator("[data-act=files-ask]").click();
    await expect.poll(() => page.locator("[data-act=files-ask] input").isChecked()).toBe(true);
    expect((await bridge.calls("files_set_prefs")).map((c) => c.args)).toEqual([{ ask: false, reset: true }, { ask: true, reset: false }]);
    expect(await page.locator("[data-act=files-ask] .pref-note").textContent()).toBe(
      "Lirra asks where to save whenever files arrive from your other\u00a0devices",
    );
  });

  test("a refused change shows the host's words and the host's state again", async () => {
    const { page, bridge } = await openSettings({
      bridge: { ...LINUX, answers: { files_prefs: prefs(HOME), files_set_prefs: { error: "Permission denied" } } },
    });
    const ask = page.locator("[data-act=files-ask] input");
    await ask.waitFor();
    const reads = (await bridge.calls("files_prefs")).length;
    await page.locator("[data-act=files-ask]").click();
    await page.locator(".toast", { hasText: "Permission denied" }).waitFor();
    await expect.poll(() => ask.isChecked()).toBe(false);
    expect((await bridge.calls("files_prefs")).length).toBeGreaterThan(reads);
  });

  test("left out when the host has no preferences to give, and outside the host", async () => {
    for (const answer of [{ error: "broken" }, { result: null }]) {
      const { page, bridge } = await openSettings({ bridge: { ...LINUX, answers: { files_prefs: answer } } });
      await page.locator("[data-section=computer]").waitFor();
      await expect.poll(async () => (await bridge.calls("files_prefs")).length).toBeGreaterThan(0);
      await page.waitForTimeout(100);
      expect(await group(page).count()).toBe(0);
    }
    const { page } = await openSettings({ bridge: false });
    await page.locator("[data-section=import]").waitFor();
    expect(await group(page).count()).toBe(0);
  });
});

describe("shortcut sheet", () => {
  test("Shift+A captures nothing, Ctrl+Alt+F5 is captured and saved", async () => {
    const { page, bridge } = await openSettings();
    await page.locator("[data-act=shortcut]").click();
    const sheet = page.locator("dialog.shortcut-sheet");
    await sheet.waitFor();
    expect(await sheet.locator(".tray-text").textContent()).toBe(
      "Press the keys you want, such as Ctrl+Shift+V. Use at least one of Ctrl, Alt or Win with a letter or number.",
    );
    await sheet.locator("[data-act=save]").click();
    expect(await sheet.locator(".toast").textContent()).toBe("Press a shortcut first");
    await page.keyboard.press("Shift+A");
    expect(await sheet.locator(".shortcut-big").getAttribute("data-shortcut")).toBe("CommandOrControl+Shift+V");
    await page.keyboard.press("Control+Alt+F5");
    expect(await sheet.locator(".shortcut-big").getAttribute("data-shortcut")).toBe("Control+Alt+F5");
    expect(await sheet.locator(".shortcut-big").innerText()).toMatch(/Ctrl\s*Alt\s*F5/);

    await bridge.setAnswer("set_hotkey", { error: "Control+Alt+F5 is taken by another app" });
    await sheet.locator("[data-act=save]").click();
    await sheet.locator(".toast", { hasText: "Control+Alt+F5 is taken by another app" }).waitFor();
    expect(await sheet.isVisible()).toBe(true);

    await bridge.setAnswer("set_hotkey", { result: null });
    await bridge.setAnswer("desktop_info", { result: { os: "linux", paused: false, hotkey: "Control+Alt+F5", startAtLogin: false, computer: "x", canPaste: true } });
    await sheet.locator("[data-act=save]").click();
    await page.locator("body > .toast", { hasText: "Quick Pick is now Ctrl+Alt+F5" }).waitFor();
    await sheet.waitFor({ state: "detached" });
    expect((await bridge.calls("set_hotkey")).map((c) => c.args)).toEqual([{ hotkey: "Control+Alt+F5" }, { hotkey: "Control+Alt+F5" }]);
    await expect.poll(() => page.locator("[data-act=shortcut] .shortcut").textContent()).toBe("Ctrl+Alt+F5");
  });
});

describe("import and export", () => {
  test("Back Up Everything downloads the backup with its pictures under the dated name", async () => {
    const { page } = await openSettings({
      storage: library([
        reply("r1", "Hi", "Hello, world", { shortcut: ";hi" }),
        reply("r2", "Picture", "", { kind: "image", media: { file: "p1.png", thumb: "p1.thumb.jpg", mime: "image/png", w: 30, h: 20, bytes: 90 } }),
      ]),
    });
    await putPicture(page, "p1.png");
    expect(await page.locator("[data-act=backup] .pref-value").textContent()).toBe("2 Items");
    const { name, bytes } = await download(page, "backup");
    expect(name).toBe(`lirra-backup-${await pageDate(page)}.json`);
    const backup = JSON.parse(bytes.toString("utf8"));
    expect(Object.keys(backup)).toEqual(["app", "kind", "version", "exportedAt", "library", "media"]);
    expect(backup).toMatchObject({ app: "Lirra", kind: "backup", version: 1 });
    expect(backup.library).toEqual(await readDoc(page, "library.json"));
    expect(Buffer.from(backup.media["p1.png"], "base64").subarray(1, 4).toString()).toBe("PNG");
    expect(await toastText(page)).toBe("Backed up 2 items in 1 folder");
  });

  test("a backup with a picture imports into an empty library with new picture ids", async () => {
    const source = await openSettings({
      storage: library([reply("r2", "Logo", "", { kind: "image", media: { file: "p1.png", thumb: "p1.thumb.jpg", mime: "image/png", w: 30, h: 20, bytes: 90 } })]),
    });
    await putPicture(source.page, "p1.png");
    const { bytes } = await download(source.page, "backup");

    const { page } = await openSettings();
    await importBytes(page, "lirra-backup.json", "application/json", bytes);
    await page.locator(".toast", { hasText: "Imported 1 item" }).waitFor();
    const lib = await readDoc(page, "library.json");
    expect(lib.folders).toEqual([{ id: "f1", name: "Shop", color: "kopi" }]);
    expect(lib.replies[0]).toMatchObject({ id: "r2", title: "Logo", kind: "image", media: { mime: "image/png", w: 30, h: 20 } });
    const file = lib.replies[0].media.file;
    expect(file).not.toBe("p1.png");
    expect(await mediaKeys(page)).toEqual([file, file.replace(/\.png$/, ".thumb.jpg")].sort());
    expect(await page.locator("[data-act=backup] .pref-value").textContent()).toBe("1 Item");
  });

  test("Export Replies as CSV downloads the table; importing it back adds nothing", async () => {
    const { page } = await openSettings({
      storage: library([
        reply("r1", "Hi", "Hello, world", { more: ["Second"], pinned: true }),
        reply("r2", "Quote", 'Say "yes"'),
        reply("r3", "GIF", "", { kind: "gif" }),
      ]),
    });
    const { name, bytes } = await download(page, "export-csv");
    expect(name).toBe(`lirra-replies-${await pageDate(page)}.csv`);
    expect(bytes.toString("utf8")).toBe(
      "\uFEFFTitle,Message,Folder,Shortcut,Next Messages,Pinned\r\n" +
        'Hi,"Hello, world",Shop,,Second,Yes\r\n' +
        'Quote,"Say ""yes""",Shop,,,\r\n',
    );
    expect(await toastText(page)).toBe("Exported 2 replies (GIFs and pictures go in a backup, not a spreadsheet)");
    await importBytes(page, name, "text/csv", bytes);
    await page.locator(".toast", { hasText: "Nothing new: 2 duplicates skipped" }).waitFor();
    expect((await readDoc(page, "library.json")).replies).toHaveLength(3);
  });

  test("plain text and a table without a Message column give their messages", async () => {
    const { page } = await openSettings();
    await importBytes(page, "notes.txt", "text/plain", Buffer.from("First one.\n\nSecond one.\n\nThird one."));
    await page.locator(".toast", { hasText: "Imported 3 items" }).waitFor();
    expect((await readDoc(page, "library.json")).folders.map((f: { name: string }) => f.name)).toEqual(["Imported"]);
    await importBytes(page, "notes.csv", "text/csv", Buffer.from("Title,Notes\nA,B\n"));
    await page.locator(".toast", { hasText: "Couldn’t find a Message column in that file" }).waitFor();
    expect(await page.locator("[data-act=backup] .pref-value").textContent()).toBe("3 Items");
  });
});

describe("About", () => {
  test("the links go through open_url; Diagnostics opens and returns", async () => {
    const { page, bridge } = await openSettings();
    // The version of the build, as the host's build and the package carry it.
    const version = (JSON.parse(readFileSync(new URL("../../contract/product.json", import.meta.url), "utf8")) as { version: string }).version;
    expect(await page.locator("[data-section=about] .pref-value").textContent()).toBe(version);
    for (const act of ["support", "privacy-policy", "terms"]) await page.locator(`[data-act=${act}]`).click();
    await expect.poll(async () => (await bridge.calls("open_url")).map((c) => (c.args as { url: string }).url)).toEqual([
      `mailto:support@lirra.app?subject=Lirra%20Support%20(${version}%2C%20Linux)&body=%0A%0A%0ALirra%20${version}%20on%20Linux`,
      "https://lirra.app/privacy",
      "https://lirra.app/terms",
    ]);
    await page.locator("[data-act=diagnostics]").click();
    await page.locator("main[data-screen=lab]").waitFor();
    await page.locator("[data-act=back]").click();
    await page.locator("main[data-screen=settings]").waitFor();
    expect(await page.locator(".dock").count()).toBe(1);
  });

  test("a refused address shows the host's text", async () => {
    const { page } = await openSettings({ bridge: { ...LINUX, answers: { open_url: { error: "Lirra only opens its own pages" } } } });
    await page.locator("[data-act=terms]").click();
    await page.locator(".toast", { hasText: "Lirra only opens its own pages" }).waitFor();
  });
});

describe("screenshots", () => {
  test.each(["light", "dark"] as const)("Settings in %s", async (colorScheme) => {
    mkdirSync(SHOTS, { recursive: true });
    const { page } = await openSettings({ colorScheme, storage: library([reply("r1", "Hi", "Hello")]) });
    await page.locator("[data-act=capture] input").waitFor();
    await page.screenshot({ path: join(SHOTS, `settings-${colorScheme}.png`), fullPage: true });
    await page.locator("[data-act=shortcut]").click();
    await page.locator("dialog.shortcut-sheet").waitFor();
    await page.keyboard.press("Control+Alt+K");
    await page.waitForTimeout(250);
    await page.screenshot({ path: join(SHOTS, `shortcut-sheet-${colorScheme}.png`) });
  });
});
