// The main flows walked with the keyboard alone: only Tab, arrows, Enter,
// Space, Escape and typing, never a click. Every stop on the way must show a
// focus ring, sheets take the focus when they open and give it back when they
// close.
import type { Page } from "playwright-core";
import { describe, expect, test } from "vitest";
import { doc, readDoc, useHarness } from "./support/app";

const h = useHarness();

const reply = (id: string, folderId: string, title: string, extra: Record<string, unknown> = {}) => ({
  id, folderId, title, text: title + " text", kind: "text", createdAt: 1000, updatedAt: 1000, ...extra,
});

const STORAGE = {
  "lirra.setupDone": "1",
  ...doc("library.json", {
    version: 2,
    folders: [
      { id: "f1", name: "Shop", color: "kopi" },
      { id: "f2", name: "Hiring", color: "sky" },
    ],
    replies: [
      reply("r1", "f1", "Hello", { text: "Hello {Name}, welcome!" }),
      reply("r2", "f2", "Invite"),
      reply("r3", "f1", "Sizes", { text: "We have {Size: S | M | L} in stock." }),
    ],
    updatedAt: 1,
  }),
  ...doc("history.json", {
    version: 1,
    keepDays: 30,
    updatedAt: 1,
    clips: [{ id: "c1", text: "Meet at seven", at: Date.now() - 60_000, source: "desktop", kind: "text" }],
  }),
};

/** What the focused element is called: its label, else its text, trimmed. */
function focusedName(page: Page): Promise<string> {
  return page.evaluate(() => {
    const el = document.activeElement as HTMLElement | null;
    if (!el || el === document.body) return "";
    const labelled = el.getAttribute("aria-labelledby");
    const byId = labelled ? document.getElementById(labelled)?.textContent : null;
    // The text a screen reader reads: what is hidden from it (counts drawn twice) left out.
    const spoken = (node: Node): string =>
      node.nodeType === Node.TEXT_NODE
        ? node.textContent ?? ""
        : node instanceof Element && node.getAttribute("aria-hidden") === "true"
          ? ""
          : [...node.childNodes].map(spoken).join(" ");
    return (el.getAttribute("aria-label") ?? byId ?? (el as HTMLInputElement).labels?.[0]?.textContent ?? spoken(el))
      .replace(/\s+/g, " ")
      .trim();
  });
}

/** Whether the focused element draws a focus indicator (an outline or a ring of box shadow). */
function focusShows(page: Page): Promise<boolean> {
  return page.evaluate(() => {
    const el = document.activeElement as HTMLElement | null;
    if (!el || el === document.body) return false;
    const style = getComputedStyle(el);
    const outline = style.outlineStyle !== "none" && parseFloat(style.outlineWidth) >= 1;
    return outline || (style.boxShadow !== "none" && el.matches(":focus-visible"));
  });
}

/**
 * Presses Tab (or Shift+Tab) until the focused element is called `name`,
 * checking that every stop on the way shows its focus. Fails after `max` presses.
 */
async function tabTo(page: Page, name: string | RegExp, options: { back?: boolean; max?: number } = {}): Promise<void> {
  const seen: string[] = [];
  for (let i = 0; i < (options.max ?? 40); i++) {
    await page.keyboard.press(options.back ? "Shift+Tab" : "Tab");
    const now = await focusedName(page);
    seen.push(now);
    if (now && !(await focusShows(page))) throw new Error(`no focus ring on "${now}"`);
    if (typeof name === "string" ? now === name : name.test(now)) return;
  }
  throw new Error(`never reached "${name}"; stops: ${seen.join(" | ")}`);
}

const openDialogs = (page: Page) => page.locator("dialog[open]").count();
const dialogHas = (page: Page) => page.evaluate(() => !!document.querySelector("dialog[open]")?.contains(document.activeElement));
const toastText = (page: Page) => page.locator(".toast .toast-text").textContent();

async function openMain(path: string) {
  const opened = await h.open({ path, storage: STORAGE, viewport: { width: 460, height: 820 } });
  await opened.page.locator("main.screen").waitFor();
  return opened;
}

interface Walk {
  path: string;
  walk: () => Promise<void>;
}

const WALKS: Walk[] = [
  {
    path: "Library: folder tabs by arrow keys, a reply opened, edited and saved, focus back on its key",
    walk: async () => {
      const { page } = await openMain("/?tab=library");
      await tabTo(page, "All");
      await page.keyboard.press("ArrowRight");
      await page.keyboard.press("ArrowRight");
      await expect.poll(() => focusedName(page)).toBe("Hiring");
      await expect.poll(() => page.locator(".reply-key .key-title").allTextContents()).toEqual(["Invite"]);
      await page.keyboard.press("Home");
      await expect.poll(() => page.locator(".reply-key").count()).toBe(3);
      await tabTo(page, /^Hello/);
      await page.keyboard.press("Enter");
      await expect.poll(() => dialogHas(page)).toBe(true);
      await tabTo(page, /Message/);
      await page.keyboard.press("End");
      await page.keyboard.type(" Glad you came.");
      await tabTo(page, "Save");
      await page.keyboard.press("Enter");
      await expect.poll(() => toastText(page)).toContain("Saved");
      await expect.poll(() => openDialogs(page)).toBe(0);
      await expect.poll(() => focusedName(page)).toMatch(/^Hello/);
      const lib = await readDoc(page, "library.json");
      expect(lib.replies.find((r: { id: string }) => r.id === "r1").text).toBe("Hello {Name}, welcome! Glad you came.");
    },
  },
  {
    path: "Library: Escape closes the Add sheet and gives the focus back to Add",
    walk: async () => {
      const { page } = await openMain("/?tab=library");
      await tabTo(page, "Add");
      await page.keyboard.press("Enter");
      await expect.poll(() => dialogHas(page)).toBe(true);
      await page.keyboard.press("Escape");
      await expect.poll(() => openDialogs(page)).toBe(0);
      await expect.poll(() => focusedName(page)).toBe("Add");
    },
  },
  {
    path: "Library: select mode, two replies chosen with Space, deleted from the bar, brought back with Undo",
    walk: async () => {
      const { page } = await openMain("/?tab=library");
      await tabTo(page, "Select");
      await page.keyboard.press("Enter");
      await tabTo(page, /^Hello/);
      await page.keyboard.press("Space");
      await tabTo(page, /^Invite/);
      await page.keyboard.press("Space");
      await expect.poll(() => page.locator(".reply-key[aria-pressed=true]").count()).toBe(2);
      await tabTo(page, "Delete");
      await page.keyboard.press("Enter");
      await expect.poll(() => page.locator(".reply-key").count()).toBe(1);
      await tabTo(page, "Undo", { max: 60 });
      await page.keyboard.press("Enter");
      await expect.poll(() => page.locator(".reply-key").count()).toBe(3);
    },
  },
  {
    path: "Library: Arrange moves a reply down with the arrow keys on its handle",
    walk: async () => {
      const { page } = await openMain("/?tab=library");
      await tabTo(page, "Arrange");
      await page.keyboard.press("Enter");
      await tabTo(page, "Move Hello");
      await page.keyboard.press("ArrowDown");
      await expect.poll(async () => (await readDoc(page, "library.json")).replies.map((r: { id: string }) => r.id)).toEqual(["r2", "r1", "r3"]);
    },
  },
  {
    path: "Library: Folders sheet, a new folder named and saved",
    walk: async () => {
      const { page } = await openMain("/?tab=library");
      await tabTo(page, "Folders");
      await page.keyboard.press("Enter");
      await expect.poll(() => dialogHas(page)).toBe(true);
      await tabTo(page, /New Folder|Add Folder/);
      await page.keyboard.press("Enter");
      await expect.poll(() => page.evaluate(() => document.activeElement?.tagName)).toBe("INPUT");
      await page.keyboard.type("Support");
      await page.keyboard.press("Enter");
      await expect.poll(async () => (await readDoc(page, "library.json")).folders.map((f: { name: string }) => f.name)).toContain("Support");
    },
  },
  {
    path: "Tab dock: Clips reached by Tab, a clip copied with Enter and the toast heard",
    walk: async () => {
      const { page, bridge } = await openMain("/?tab=library");
      await tabTo(page, "Clips", { back: true });
      await page.keyboard.press("Enter");
      await page.locator("main[data-screen=clips]").waitFor();
      await tabTo(page, /Meet at seven/);
      await page.keyboard.press("Enter");
      await expect.poll(() => page.getByRole("status").filter({ hasText: "Copied" }).count()).toBe(1);
      expect((await bridge.calls("clipboard_write")).map((c) => c.args)).toEqual([{ text: "Meet at seven" }]);
    },
  },
  {
    path: "Settings: a switch turned with Space, the shortcut sheet opened and left with Escape",
    walk: async () => {
      const { page, bridge } = await openMain("/?tab=settings");
      await tabTo(page, /Start at Login/);
      await page.keyboard.press("Space");
      await expect.poll(async () => (await bridge.calls("set_start_at_login")).length).toBe(1);
      await tabTo(page, /Quick Pick Shortcut/, { back: true });
      await page.keyboard.press("Enter");
      await expect.poll(() => dialogHas(page)).toBe(true);
      await page.keyboard.press("Escape");
      await expect.poll(() => openDialogs(page)).toBe(0);
      await expect.poll(() => focusedName(page)).toMatch(/Quick Pick Shortcut/);
    },
  },
  {
    path: "Settings: Turn On Sync dialog reached, the focus kept inside it, left with Escape",
    walk: async () => {
      const { page } = await openMain("/?tab=settings");
      await tabTo(page, "Turn On Sync");
      await page.keyboard.press("Enter");
      await expect.poll(() => dialogHas(page)).toBe(true);
      for (let i = 0; i < 8; i++) {
        await page.keyboard.press("Tab");
        expect(await dialogHas(page)).toBe(true);
      }
      await page.keyboard.press("Escape");
      await expect.poll(() => focusedName(page)).toBe("Turn On Sync");
    },
  },
  {
    path: "Clips: Send Files sheet with sync off, Open Sync Settings by keyboard",
    walk: async () => {
      const { page } = await openMain("/?tab=clips");
      await tabTo(page, "Send Files");
      await page.keyboard.press("Enter");
      await expect.poll(() => dialogHas(page)).toBe(true);
      await tabTo(page, "Open Sync Settings");
      await page.keyboard.press("Enter");
      await page.locator("main[data-screen=settings]").waitFor();
    },
  },
];

describe("keyboard alone", () => {
  test.each(WALKS.map((w) => [w.path, w] as const))("%s", async (_path, w) => {
    await w.walk();
  });
});

describe("Quick Pick by keyboard", () => {
  test.each([
    ["a reply found by typing and pasted with Enter", ["Invite", "Enter"], { text: "Invite text" }],
    ["a choice answered with its number", ["Sizes", "Enter", "2"], { text: "We have M in stock." }],
    ["a fill-in typed and submitted with Enter", ["Hello", "Enter", "Ana", "Enter"], { text: "Hello Ana, welcome!" }],
    ["a fill-in left with Escape, then another reply found", ["Hello", "Enter", "Escape", "Invite", "Enter"], { text: "Invite text" }],
    ["the list walked down with the arrows", ["ArrowDown", "Enter"], { text: "Invite text" }],
    ["the list walked up past the top to the last clip", ["ArrowUp", "Enter"], { text: "Meet at seven" }],
  ])("%s", async (_name, steps, pasted) => {
    const { page, bridge } = await h.open({ storage: STORAGE, bridge: { label: "pick" }, viewport: { width: 520, height: 560 } });
    await bridge.waitForListener("lirra://pick-open");
    await page.locator("[role=option]").first().waitFor();
    for (const step of steps) {
      if (/^(Enter|Escape|Arrow\w+|\d)$/.test(step)) await page.keyboard.press(step);
      else {
        await page.keyboard.press("Control+A");
        await page.keyboard.type(step);
      }
    }
    await expect.poll(async () => (await bridge.calls("pick_paste")).map((c) => c.args)).toEqual([pasted]);
  });
});
