// Every screen and sheet of the app, in Light and in Dark, checked by axe-core
// against WCAG 2.2 AA (contrast, names, roles, states, landmarks): any
// violation fails with the rule, the element and what is wrong.
import type { Page } from "playwright-core";
import { describe, expect, test } from "vitest";
import { doc, useHarness, type OpenOptions } from "./support/app";
import { axeViolations } from "./support/axe";

const h = useHarness();
const SETUP_DONE = { "lirra.setupDone": "1" };

const reply = (id: string, folderId: string, title: string, extra: Record<string, unknown> = {}) => ({
  id, folderId, title, text: title + " text", kind: "text", createdAt: 1000, updatedAt: 1000, ...extra,
});

const LIBRARY = doc("library.json", {
  version: 2,
  folders: [
    { id: "f1", name: "Shop", color: "kopi" },
    { id: "f2", name: "Hiring", color: "sky" },
  ],
  replies: [
    reply("r1", "f1", "Hello", { text: "Hello {Name}, welcome!", shortcut: ";hi", pinned: true }),
    reply("r2", "f2", "Invite", { more: ["See you then."] }),
    reply("r3", "f1", "Sizes", { text: "We have {Size: S | M | L} in stock." }),
    reply("r4", "f2", "Offer", { shortcut: ";offer" }),
  ],
  updatedAt: 1,
});

const now = Date.now();
const HISTORY = doc("history.json", {
  version: 1,
  keepDays: 30,
  updatedAt: 1,
  clips: [
    { id: "c1", text: "Meet at seven", at: now - 60_000, source: "desktop", kind: "text" },
    { id: "c2", text: "https://example.com/order/42", at: now - 3_600_000, source: "phone", kind: "text", pinned: true },
  ],
});

const MAIN = { ...SETUP_DONE, ...LIBRARY, ...HISTORY };

interface Screen {
  name: string;
  open: OpenOptions;
  /** Brings the screen or sheet up from the opened page; resolves once it shows. */
  reach: (page: Page) => Promise<unknown>;
}

const screen = (page: Page, id: string) => page.locator(`main[data-screen=${id}]`).waitFor();

const SCREENS: Screen[] = [
  { name: "welcome", open: { path: "/" }, reach: (p) => p.getByRole("button", { name: "Start Here" }).waitFor() },
  { name: "Library", open: { path: "/?tab=library", storage: MAIN }, reach: (p) => screen(p, "library") },
  {
    name: "Library, empty",
    open: { path: "/?tab=library", storage: SETUP_DONE },
    reach: (p) => p.getByRole("button", { name: "Add Example Replies" }).waitFor(),
  },
  {
    name: "Library, select mode",
    open: { path: "/?tab=library", storage: MAIN },
    reach: async (p) => {
      await p.getByRole("button", { name: "Select", exact: true }).click();
      await p.locator(".select-bar").waitFor();
    },
  },
  {
    name: "Library, arrange",
    open: { path: "/?tab=library", storage: MAIN },
    reach: async (p) => {
      await p.getByRole("button", { name: "Arrange" }).click();
      await p.getByRole("button", { name: "Done" }).first().waitFor();
    },
  },
  {
    name: "Add sheet",
    open: { path: "/?tab=library", storage: MAIN },
    reach: async (p) => {
      await p.getByRole("button", { name: "Add", exact: true }).click();
      await p.locator("dialog[open] .sheet-row", { hasText: "New Reply" }).waitFor();
    },
  },
  {
    name: "reply editor",
    open: { path: "/?tab=library", storage: MAIN },
    reach: async (p) => {
      await p.locator(".reply-key", { hasText: "Hello" }).first().click();
      await p.locator("dialog.editor-sheet[open]").waitFor();
    },
  },
  {
    name: "Folders sheet",
    open: { path: "/?tab=library", storage: MAIN },
    reach: async (p) => {
      await p.getByRole("button", { name: "Folders" }).click();
      await p.locator("dialog[open]").waitFor();
    },
  },
  { name: "Clips", open: { path: "/?tab=clips", storage: MAIN }, reach: (p) => p.locator(".clip-row").first().waitFor() },
  {
    name: "Clips, empty",
    open: { path: "/?tab=clips", storage: SETUP_DONE },
    reach: (p) => screen(p, "clips"),
  },
  {
    name: "clip sheet",
    open: { path: "/?tab=clips", storage: MAIN },
    reach: async (p) => {
      await p.locator(".clip-row").first().getByRole("button", { name: "More" }).click();
      await p.locator("dialog[open]").waitFor();
    },
  },
  { name: "Settings", open: { path: "/?tab=settings", storage: MAIN }, reach: (p) => screen(p, "settings") },
  {
    name: "shortcut sheet",
    open: { path: "/?tab=settings", storage: MAIN },
    reach: async (p) => {
      await p.getByRole("button", { name: "Quick Pick Shortcut" }).click();
      await p.locator("dialog[open]").waitFor();
    },
  },
  {
    name: "Turn On Sync dialog",
    open: { path: "/?tab=settings", storage: MAIN },
    reach: async (p) => {
      await p.locator("[data-act=sync-on]").click();
      await p.locator("dialog[open]").waitFor();
    },
  },
  {
    name: "Join dialog",
    open: { path: "/?tab=settings", storage: MAIN },
    reach: async (p) => {
      await p.locator("[data-act=sync-join]").click();
      await p.locator("dialog[open]").waitFor();
    },
  },
  {
    name: "Recover dialog",
    open: { path: "/?tab=settings", storage: MAIN },
    reach: async (p) => {
      await p.locator("[data-act=sync-recover]").click();
      await p.locator("dialog[open]").waitFor();
    },
  },
  { name: "Keyboard", open: { path: "/?tab=keyboard", storage: MAIN }, reach: (p) => screen(p, "keyboard") },
  {
    name: "Files sheet, sync off",
    open: { path: "/?tab=clips&sheet=files", storage: MAIN },
    reach: (p) => p.getByRole("button", { name: "Open Sync Settings" }).waitFor(),
  },
  {
    name: "Shared Links sheet",
    open: { path: "/?tab=library&sheet=links", storage: MAIN },
    reach: (p) => p.locator("dialog[open]").waitFor(),
  },
  {
    name: "Add From a Link sheet",
    open: { path: "/?tab=library&sheet=add-link", storage: MAIN },
    reach: (p) => p.locator("dialog[open]").waitFor(),
  },
  {
    name: "Quick Pick",
    open: { storage: MAIN, bridge: { label: "pick" }, viewport: { width: 520, height: 560 } },
    reach: (p) => p.locator("[role=option]").first().waitFor(),
  },
  {
    name: "Quick Pick, nothing matches",
    open: { storage: MAIN, bridge: { label: "pick" }, viewport: { width: 520, height: 560 } },
    reach: async (p) => {
      await p.locator("[role=option]").first().waitFor();
      await p.keyboard.type("zzzz");
      await p.locator("[role=option]").first().waitFor({ state: "detached" });
    },
  },
  {
    name: "Quick Pick, choice question",
    open: { storage: MAIN, bridge: { label: "pick" }, viewport: { width: 520, height: 560 } },
    reach: async (p) => {
      await p.locator("[role=option]").first().waitFor();
      await p.keyboard.type("Sizes");
      await p.keyboard.press("Enter");
      await p.getByRole("heading", { name: "Choose the Size" }).waitFor();
    },
  },
  {
    name: "Quick Pick, fill-in question",
    open: { storage: MAIN, bridge: { label: "pick" }, viewport: { width: 520, height: 560 } },
    reach: async (p) => {
      await p.locator("[role=option]").first().waitFor();
      await p.keyboard.type("Hello");
      await p.keyboard.press("Enter");
      await p.getByRole("heading", { name: "Type the Name" }).waitFor();
    },
  },
  {
    name: "Diagnostics",
    open: { path: "/?tab=settings", storage: MAIN },
    reach: async (p) => {
      await p.locator("[data-act=diagnostics]").click();
      await screen(p, "lab");
    },
  },
];

const CASES = SCREENS.flatMap((s) => (["light", "dark"] as const).map((scheme) => [s.name, scheme, s] as const));

describe("axe-core finds nothing", () => {
  test.each(CASES)("%s in %s", async (_name, scheme, s) => {
    const { page } = await h.open({ ...s.open, colorScheme: scheme });
    await s.reach(page);
    expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe(scheme);
    expect((await axeViolations(page)).join("\n")).toBe("");
  });
});

describe("messages", () => {
  // The link is sent off as its sheet closes, and the answer (here: no
  // service at that address) comes back while the sheet is still closing.
  test("a message shown as its sheet closes outlives the sheet, stays its full time and is a polite status", async () => {
    const { page } = await h.open({
      path: "/?tab=library&sheet=add-link",
      storage: { ...MAIN, "lirra.syncUrl": "http://127.0.0.1:9" },
    });
    await page.locator("#add-link-field").waitFor();
    // Each frame, what the page shows: the toast's text and whether a sheet is up.
    await page.evaluate(() => {
      const w = window as unknown as { frames_: { t: number; toast: string | null; sheet: boolean; live: string | null }[] };
      w.frames_ = [];
      const tick = (t: number) => {
        const el = document.querySelector<HTMLElement>(".toast");
        w.frames_.push({
          t,
          toast: el?.isConnected && el.getClientRects().length > 0 ? el.querySelector(".toast-text")?.textContent ?? null : null,
          sheet: !!document.querySelector("dialog[open]"),
          live: el ? `${el.getAttribute("role")}/${el.getAttribute("aria-live")}` : null,
        });
        requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    });
    await page.locator("#add-link-field").fill("https://x.example/p#abcdEFGH." + "a".repeat(43));
    await page.keyboard.press("Enter");
    const frames = async () => page.evaluate(() => (window as any).frames_ as { t: number; toast: string | null; sheet: boolean; live: string | null }[]);
    // Wait until the toast has come and gone.
    await expect
      .poll(async () => {
        const f = await frames();
        const first = f.findIndex((x) => x.toast);
        return first >= 0 && f.slice(first).some((x) => !x.toast);
      }, { timeout: 20_000 })
      .toBe(true);
    const f = await frames();
    const shown = f.filter((x) => x.toast);
    expect(shown[0]!.toast).toBe("This link couldn’t be opened");
    expect(shown[0]!.live).toBe("status/polite");
    // The sheet was gone while the message still showed…
    expect(shown.some((x) => !x.sheet)).toBe(true);
    // …and the message showed without a break for its whole 2.6 s.
    const first = f.indexOf(shown[0]!);
    const gone = f.findIndex((x, i) => i > first && !x.toast);
    expect(f[gone]!.t - f[first]!.t).toBeGreaterThanOrEqual(2_500);
  });
});
