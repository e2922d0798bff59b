// A new user's first day in the main window: nothing fails silently (a
// shortcut another app holds, paste through the host, long copies, buttons
// of features not in this version, paused capture, where exports went), the
// desktop's keys, the Appearance setting and a wide window.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { describe, expect, test } from "vitest";
import { doc, readDoc, storage, useHarness } from "./support/app";
import { WEB_ROOT } from "./support/server";

const h = useHarness();
const SETUP_DONE = { "lirra.setupDone": "1" };
const SHOTS = join(WEB_ROOT, "..", "screenshots");
const TAKEN = {
  hotkey: "CommandOrControl+Shift+V",
  shortcutHeld: null,
  shortcutProblem: "CommandOrControl+Shift+V is taken by another app",
  os: "linux",
};

function library() {
  const reply = (id: string, title: string, text: string) =>
    ({ id, folderId: "f1", title, text, kind: "text", updatedAt: 1, createdAt: 1 });
  return doc("library.json", {
    version: 2,
    updatedAt: 1,
    folders: [{ id: "f1", name: "Shop", color: "kopi" }],
    replies: [
      reply("r1", "Hello", "Hello {Name}, welcome!"),
      reply("r2", "Sizes", "We have {Size:S|M|L} in stock."),
      reply("r3", "A very long title that will never fit on one line of a key", "Thanks!"),
    ],
  });
}

function history(texts: string[]) {
  const now = Date.now();
  return doc("history.json", {
    version: 1, keepDays: 30, updatedAt: 1,
    clips: texts.map((text, i) => ({ id: "c" + i, text, at: now - i * 60_000, source: "desktop", kind: "text" })),
  });
}

const toastText = (page: Page) => page.locator(".toast .toast-text").textContent();

describe("the shortcut another app holds", () => {
  test("Settings says so and choosing another works", async () => {
    const { page, bridge } = await h.open({ path: "/?tab=settings", storage: SETUP_DONE, bridge: { desktopInfo: TAKEN } });
    const note = page.locator(".shortcut-note");
    await note.waitFor();
    expect(await note.locator("p").textContent()).toBe("Another app already uses Ctrl+Shift+V. Choose another shortcut to open Quick\u00a0Pick.");
    // No promise of a shortcut that does nothing.
    expect(await page.locator(".pref-foot").first().textContent()).not.toContain("Press");
    await note.getByRole("button", { name: "Choose Another Shortcut" }).click();
    const sheet = page.locator("dialog.shortcut-sheet");
    await sheet.waitFor();
    await page.keyboard.press("Control+Alt+K");
    await bridge.setAnswer("desktop_info", { result: { ...TAKEN, hotkey: "Ctrl+Alt+K", shortcutHeld: "Ctrl+Alt+K", shortcutProblem: null } });
    await sheet.getByRole("button", { name: "Save" }).click();
    await expect.poll(() => bridge.calls("set_hotkey")).toEqual([{ name: "set_hotkey", args: { hotkey: "Control+Alt+K" } }]);
    await expect.poll(() => page.locator(".shortcut-note").count()).toBe(0);
  });

  test("the welcome says so too, and names the fallback when one works", async () => {
    const { page } = await h.open({
      bridge: { desktopInfo: { ...TAKEN, hotkey: "Alt+K", shortcutHeld: "CommandOrControl+Shift+V", shortcutProblem: "Alt+K is taken by another app" } },
    });
    const note = page.locator(".welcome .shortcut-note");
    await note.waitFor();
    expect(await note.locator("p").textContent()).toBe("Another app already uses Alt+K. Quick Pick opens with Ctrl+Shift+V for now, or choose one you\u00a0like.");
    expect(await page.locator(".welcome-text kbd").textContent()).toBe("Ctrl+Shift+V");
  });
});

describe("nothing fails silently", () => {
  test("Clips → Paste reads the clipboard through the host", async () => {
    const { page, bridge } = await h.open({
      path: "/?tab=clips", storage: SETUP_DONE,
      bridge: { answers: { clipboard_read: { result: { text: "Copied in another app", png: null } } } },
    });
    await page.getByRole("button", { name: "Paste" }).click();
    await page.locator(".clip-row", { hasText: "Copied in another app" }).waitFor();
    expect((await readDoc(page, "history.json")).clips[0]).toMatchObject({ text: "Copied in another app", source: "app" });
    expect(await bridge.calls("clipboard_read")).toHaveLength(1);
  });

  test("Add → Paste From Clipboard reads through the host and says when it cannot", async () => {
    const { page, bridge } = await h.open({
      storage: { ...SETUP_DONE, ...library() },
      bridge: { answers: { clipboard_read: { result: { text: "A reply from the clipboard", png: null } } } },
    });
    const paste = async () => {
      await page.locator("[data-act=add]").click();
      await page.locator(".sheet-row", { hasText: "Paste From Clipboard" }).click();
    };
    await paste();
    const editor = page.locator("dialog textarea").first();
    await editor.waitFor();
    expect(await editor.inputValue()).toBe("A reply from the clipboard");
    await page.keyboard.press("Escape");
    await expect.poll(() => page.locator("dialog[open]").count()).toBe(0);
    await bridge.setAnswer("clipboard_read", { error: "Lirra couldn't read the clipboard" });
    await paste();
    await expect.poll(() => toastText(page)).toBe("Couldn’t read the clipboard");
  });

  test("a copy too long to keep gets a note", async () => {
    const { page, bridge } = await h.open({ path: "/?tab=clips", storage: SETUP_DONE });
    await bridge.waitForListener("lirra://clip-too-long");
    await bridge.emit("lirra://clip-too-long", { chars: 30000 });
    await expect.poll(() => toastText(page)).toBe("That copy was too long to keep: 30,000 characters");
  });

  test("paused capture shows a line in Clips, and Resume turns it back on", async () => {
    const { page, bridge } = await h.open({ path: "/?tab=clips", storage: SETUP_DONE, bridge: { desktopInfo: { paused: true } } });
    const banner = page.locator(".paused-banner");
    await banner.waitFor();
    expect(await banner.locator("span").textContent()).toBe("Saving what you copy is paused.");
    await bridge.setAnswer("desktop_info", { result: { os: "linux", paused: false, hotkey: "CommandOrControl+Shift+V", startAtLogin: false, computer: "PC", canPaste: true } });
    await banner.getByRole("button", { name: "Resume" }).click();
    await expect.poll(() => bridge.calls("set_capture_paused")).toEqual([{ name: "set_capture_paused", args: { paused: false } }]);
    await expect.poll(() => page.locator(".paused-banner").count()).toBe(0);
  });

  test("an export's note names the file and shows its folder", async () => {
    const { page, bridge } = await h.open({ path: "/?tab=settings", storage: SETUP_DONE });
    await bridge.waitForListener("lirra://download-saved");
    await bridge.emit("lirra://download-saved", { name: "lirra-backup-2026-12-13.json", folder: "Downloads" });
    await expect.poll(() => toastText(page)).toBe("Saved lirra-backup-2026-12-13.json in Downloads");
    await page.locator(".toast").getByRole("button", { name: "Show in Folder" }).click();
    await expect.poll(() => bridge.calls("show_download")).toEqual([{ name: "show_download", args: { name: "lirra-backup-2026-12-13.json" } }]);
  });
});

describe("desktop keys", () => {
  test("Ctrl+F searches the current tab, Ctrl+N adds a reply, Ctrl+, opens Settings, Delete removes the selection", async () => {
    const { page } = await h.open({ storage: { ...SETUP_DONE, ...library(), ...history(["one", "two"]) } });
    await page.locator("main[data-screen=library]").waitFor();
    await page.keyboard.press("Control+f");
    expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Search Library");
    await page.locator("[data-tab=clips]").click();
    await page.locator("main[data-screen=clips]").waitFor();
    await page.keyboard.press("Control+f");
    expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Search Clips");
    await page.keyboard.press("Control+,");
    await page.locator("main[data-screen=settings]").waitFor();
    await page.keyboard.press("Control+n");
    await page.locator("dialog[open] textarea").first().waitFor();
    await page.keyboard.press("Escape");
    await expect.poll(() => page.locator("dialog[open]").count()).toBe(0);

    await page.locator("[data-tab=library]").click();
    await page.getByRole("button", { name: "Select", exact: true }).click();
    await page.locator(".reply-key", { hasText: "Sizes" }).click();
    await page.keyboard.press("Delete");
    await expect.poll(() => toastText(page)).toBe("Deleted Sizes");
    expect((await readDoc(page, "library.json")).replies.map((r: { id: string }) => r.id)).toEqual(["r1", "r3"]);
  });
});

/** Where the Library's parts sit: the box of each, by its selector. */
async function libraryBoxes(page: Page) {
  return page.evaluate(() => {
    const box = (selector: string) => {
      const r = document.querySelector(selector)!.getBoundingClientRect();
      return { left: r.left, right: r.right, top: r.top, bottom: r.bottom };
    };
    const chips = [...document.querySelectorAll(".scopes .chip")].map((c) => c.getBoundingClientRect());
    return {
      search: box(".search"), scopes: box(".scopes"), keys: box(".key-grid"),
      chipTops: chips.map((c) => Math.round(c.top)),
      counts: [...document.querySelectorAll(".scopes .chip-count")].map((c) => (c as HTMLElement).offsetParent ? c.textContent : null),
    };
  });
}

/**
 * A narrow window keeps the phone's column: the search, a row of chips, the
 * keys below. A wide one shows the scopes as a sidebar left of the search and
 * the keys, each scope with its count.
 */
async function libraryLayout(page: Page, expected: "sidebar" | "chips") {
  const b = await libraryBoxes(page);
  if (expected === "sidebar") {
    expect(b.scopes.right).toBeLessThan(b.search.left);
    expect(b.scopes.right).toBeLessThan(b.keys.left);
    expect(Math.abs(b.scopes.top - b.search.top)).toBeLessThan(4);
    // One scope a line, going down: All, then the folder, then Folders.
    expect(b.chipTops).toEqual([...b.chipTops].sort((x, y) => x - y));
    expect(new Set(b.chipTops).size).toBe(b.chipTops.length);
    expect(b.counts).toEqual(["3", "3"]);
  } else {
    expect(b.search.bottom).toBeLessThanOrEqual(b.scopes.top);
    expect(b.scopes.bottom).toBeLessThanOrEqual(b.keys.top);
    expect(new Set(b.chipTops).size).toBe(1);
    expect(b.counts).toEqual([null, null]);
  }
}

describe("appearance and layout", () => {
  test("the Library's scopes move between a sidebar and a row of chips as the window is resized", async () => {
    const { page } = await h.open({ storage: { ...SETUP_DONE, ...library() }, viewport: { width: 1200, height: 820 } });
    await page.locator(".key-grid").waitFor();
    await libraryLayout(page, "sidebar");
    // Choosing from the sidebar narrows the keys as the chips do.
    await page.locator(".scopes .chip", { hasText: "Shop" }).click();
    await expect.poll(() => page.locator(".scopes .chip[aria-selected=true] .chip-label").textContent()).toBe("Shop");
    await page.setViewportSize({ width: 460, height: 820 });
    await libraryLayout(page, "chips");
    expect(await page.locator(".scopes .chip[aria-selected=true] .chip-label").textContent()).toBe("Shop");
    await page.setViewportSize({ width: 1000, height: 820 });
    await libraryLayout(page, "sidebar");
  });

  test("Dark, Light and System: the page follows the choice at once", async () => {
    const { page } = await h.open({ path: "/?tab=settings", storage: SETUP_DONE, colorScheme: "light" });
    const theme = () => page.evaluate(() => document.documentElement.dataset.theme);
    expect(await theme()).toBe("light");
    await page.locator("[data-section=appearance] label", { hasText: "Dark" }).click();
    expect(await theme()).toBe("dark");
    expect(await page.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe("rgb(20, 18, 16)");
    await expect.poll(async () => (await storage(page))["lirra.appearance"]).toBe("dark");
    await page.locator("[data-section=appearance] label", { hasText: "System" }).click();
    expect(await theme()).toBe("light");
  });

  test("System follows the desktop's preference as the host reports it", async () => {
    const { page, bridge } = await h.open({ storage: SETUP_DONE, colorScheme: "light", bridge: { desktopInfo: { colorScheme: "dark" } } });
    await expect.poll(() => page.evaluate(() => document.documentElement.dataset.theme)).toBe("dark");
    await bridge.waitForListener("lirra://appearance");
    await bridge.emit("lirra://appearance", { colorScheme: "light" });
    expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe("light");
  });

  test.each([460, 1200])("the main window at %i px, light and dark", async (width) => {
    mkdirSync(SHOTS, { recursive: true });
    for (const scheme of ["light", "dark"] as const) {
      for (const tab of ["library", "clips"]) {
        const { page } = await h.open({
          path: "/?tab=" + tab,
          storage: { ...SETUP_DONE, ...library(), ...history(["Meeting moved to 3pm", "https://example.com/order/1234", "Thanks, talk soon!", "Address: 12 Jalan Besar", "A much longer clip that goes on and on to show how rows wrap in the wide layout"]) },
          viewport: { width, height: 820 },
          colorScheme: scheme,
        });
        await page.locator(`main[data-screen=${tab}]`).waitFor();
        // Nothing spills sideways, however wide the window.
        expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBeLessThanOrEqual(width);
        if (tab === "clips") {
          const columns = await page.evaluate(() => getComputedStyle(document.querySelector(".two-col")!).gridTemplateColumns);
          expect(columns.split(" ").length).toBe(width >= 900 ? 2 : 1);
        } else {
          await libraryLayout(page, width >= 900 ? "sidebar" : "chips");
        }
        await page.screenshot({ path: join(SHOTS, `main-${tab}-${width}-${scheme}.png`) });
      }
    }
  });
});
