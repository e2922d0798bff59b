// The Quick Pick page in the "pick" window, with the fake host bridge and a
// clock that stands still unless a test moves it.
import type { Page } from "playwright-core";
import { describe, expect, test } from "vitest";
import { doc, putMedia, putStored, useHarness } from "./support/app";
import type { Answer, FakeBridge } from "./support/fake-bridge";

const h = useHarness();
const T0 = Date.UTC(2026, 11, 14, 9, 0); // a Monday morning

interface ReplySeed {
  id: string;
  title: string;
  text?: string;
  more?: string[];
  folderId?: string;
  pinned?: true;
  kind?: string;
  media?: unknown;
}

function library(replies: ReplySeed[], folders: { id: string; name: string; color?: string }[] = []) {
  return doc("library.json", {
    version: 2,
    folders,
    replies: replies.map((r) => ({ folderId: "", text: "", kind: "text", createdAt: 1, updatedAt: 1, ...r })),
    updatedAt: 1,
  });
}

function history(clips: { id: string; text: string; kind?: string; media?: unknown }[]) {
  return doc("history.json", {
    version: 1,
    keepDays: 30,
    updatedAt: 1,
    clips: clips.map((c, i) => ({ at: T0 - i * 1000, source: "desktop", kind: "text", ...c })),
  });
}

async function openPick(storage: Record<string, string>, answers: Record<string, Answer> = {}, beforeLoad?: (p: Page) => Promise<void>) {
  const opened = await h.open({
    storage,
    bridge: { label: "pick", answers },
    viewport: { width: 520, height: 560 },
    beforeLoad: async (p) => {
      await beforeLoad?.(p);
      await p.clock.install({ time: T0 });
      await p.clock.pauseAt(T0 + 1_000);
    },
  });
  await opened.bridge.waitForListener("lirra://pick-open");
  return opened;
}

const titles = (page: Page) => page.locator("[role=option] .pick-title").allInnerTexts();

async function pasted(bridge: FakeBridge): Promise<unknown[]> {
  return (await bridge.calls("pick_paste")).map((c) => c.args);
}

/** The host shows the window and tells the page (as the shortcut does). */
async function reopen(page: Page, bridge: FakeBridge): Promise<void> {
  await bridge.emit("lirra://pick-open", null);
  await page.locator("[role=listbox]").waitFor();
}

describe("Quick Pick list", () => {
  test("draws the search, the list and the footer with the shortcut; the field has the focus", async () => {
    const { page } = await openPick(library([{ id: "a", title: "Hello", text: "Hi {Name}, see you {day+1}", more: ["Bye"] }]));
    const field = page.getByRole("combobox", { name: "Search Replies and Clips" });
    expect(await field.getAttribute("placeholder")).toBe("Search Replies and Clips");
    expect(await field.getAttribute("spellcheck")).toBe("false");
    expect(await field.getAttribute("autocomplete")).toBe("off");
    expect(await page.evaluate(() => document.activeElement?.className)).toBe("pick-search");
    await page.getByRole("region", { name: "Quick Pick" }).waitFor();
    expect(await page.getByRole("listbox", { name: "Replies and Clips" }).count()).toBe(1);
    const row = page.getByRole("option");
    expect(await row.getAttribute("id")).toBe("pick-0");
    expect(await row.getAttribute("aria-selected")).toBe("true");
    expect(await field.getAttribute("aria-activedescendant")).toBe("pick-0");
    // The preview draws fill-ins as chips and dates as their value today.
    expect(await row.locator(".var-chip").allInnerTexts()).toEqual(["Name", "Tuesday"]);
    expect(await row.locator(".pick-tag").innerText()).toBe("2 Messages");
    await expect(page.locator(".pick-foot").innerText()).resolves.toMatch(/↑\s*↓\s+Choose\s+Enter\s+Paste\s+Esc\s+Close\s+Ctrl\+Shift\+V\s+Open/);
  });

  test("cafe finds a reply titled Café and a clip with CAFÉ; a folder name lists its replies", async () => {
    const { page } = await openPick({
      ...library(
        [
          { id: "a", title: "Café", text: "Our coffee" },
          { id: "b", title: "Hold", text: "I can hold it", folderId: "shop" },
          { id: "c", title: "Returns", text: "Send it back", folderId: "shop" },
          { id: "d", title: "Other", text: "Unrelated" },
        ],
        [{ id: "shop", name: "Online Shop", color: "teal" }],
      ),
      ...history([{ id: "k", text: "Meet at the CAFÉ at noon" }, { id: "l", text: "unrelated" }]),
    });
    await page.keyboard.type("cafe");
    expect(await titles(page)).toEqual(["Café", "Meet at the CAFÉ at noon"]);
    expect(await page.locator("[role=option] mark").allInnerTexts()).toEqual(["Café", "CAFÉ"]);
    await page.getByRole("combobox").fill("online shop");
    expect(await titles(page)).toEqual(["Hold", "Returns"]);
    await page.getByRole("combobox").fill("nothing like this");
    expect(await page.locator(".pick-empty").innerText()).toBe("Nothing matches that. Try fewer\u00a0words.");
  });

  test("80 replies and an empty query show 60 rows; ArrowUp on the first row selects the last, ArrowDown wraps back", async () => {
    const replies = Array.from({ length: 80 }, (_, i) => ({ id: "r" + i, title: "Reply " + i }));
    const { page } = await openPick({ ...library(replies), ...history([{ id: "k", text: "a clip" }]) });
    // The first screenful comes at once, the rest with the next frame.
    expect(await page.getByRole("option").count()).toBe(12);
    await page.clock.runFor(100);
    expect(await page.getByRole("option").count()).toBe(60);
    await page.keyboard.press("ArrowUp");
    expect(await page.locator("[aria-selected=true]").getAttribute("id")).toBe("pick-59");
    expect(await page.getByRole("combobox").getAttribute("aria-activedescendant")).toBe("pick-59");
    expect(await page.locator("#pick-59").isVisible()).toBe(true);
    await page.keyboard.press("ArrowDown");
    expect(await page.locator("[aria-selected=true]").getAttribute("id")).toBe("pick-0");
    // Typing resets the selection to the first row.
    await page.keyboard.press("ArrowDown");
    await page.keyboard.type("Reply 1");
    expect(await page.locator("[aria-selected=true]").getAttribute("id")).toBe("pick-0");
  });

  test("an empty library and history say so", async () => {
    const { page } = await openPick({});
    expect(await page.locator(".pick-empty").innerText()).toBe("Your Library and Clips are empty. Open Lirra to add your first\u00a0reply.");
  });

  test("each opening reads the documents again and empties the query", async () => {
    const { page, bridge } = await openPick(library([{ id: "a", title: "First", text: "one" }]));
    await page.keyboard.type("fir");
    await putStored(page, library([{ id: "b", title: "Second", text: "two" }]));
    await reopen(page, bridge);
    expect(await page.getByRole("combobox").inputValue()).toBe("");
    await expect.poll(() => titles(page)).toEqual(["Second"]);
  });

  test("a save by the main window while the list is open shows at the next opening", async () => {
    const { page, bridge, context } = await openPick(library([{ id: "a", title: "First", text: "one" }]));
    const other = await context.newPage();
    await other.goto(h.server.origin + "/__blank__");
    await putStored(other, library([{ id: "b", title: "Second", text: "two" }]));
    await page.clock.runFor(1_000);
    expect(await titles(page)).toEqual(["First"]);
    await reopen(page, bridge);
    await expect.poll(() => titles(page)).toEqual(["Second"]);
  });
});

describe("choosing and pasting", () => {
  test("a reply with two follow-ups pastes one message per choice through the Next row", async () => {
    const { page, bridge } = await openPick(
      library([
        { id: "a", title: "Welcome", text: "Hello {Name}", more: ["Second {Name}", "Third part"] },
        { id: "b", title: "Other", text: "Plain" },
      ]),
    );
    await page.keyboard.press("Enter");
    await page.getByRole("heading", { name: "Type the Name" }).waitFor();
    await page.keyboard.type("Sam");
    await page.keyboard.press("Enter");
    await expect.poll(() => pasted(bridge)).toEqual([{ text: "Hello Sam" }]);

    await reopen(page, bridge);
    expect(await titles(page)).toEqual(["Next: Welcome", "Welcome", "Other"]);
    expect(await page.locator("#pick-0 .pick-tag").innerText()).toBe("2 of 3");
    expect(await page.locator("#pick-0 .pick-sub").innerText()).toBe("Second Sam");
    // Typing hides the row; clearing the query brings it back.
    await page.keyboard.type("wel");
    expect(await titles(page)).toEqual(["Welcome"]);
    await page.getByRole("combobox").fill("");
    await page.keyboard.press("Enter");
    await expect.poll(() => pasted(bridge)).toEqual([{ text: "Hello Sam" }, { text: "Second Sam" }]);

    await reopen(page, bridge);
    expect(await page.locator("#pick-0 .pick-tag").innerText()).toBe("3 of 3");
    await page.locator("#pick-0").click();
    await expect.poll(async () => (await pasted(bridge)).length).toBe(3);
    expect((await pasted(bridge))[2]).toEqual({ text: "Third part" });

    await reopen(page, bridge);
    expect(await titles(page)).toEqual(["Welcome", "Other"]);
  });

  test("the Next row is gone 120 s after the last paste", async () => {
    const { page, bridge } = await openPick(library([{ id: "a", title: "Steps", text: "one", more: ["two"] }]));
    await page.keyboard.press("Enter");
    await expect.poll(() => pasted(bridge)).toEqual([{ text: "one" }]);
    await page.clock.runFor(119_000);
    await reopen(page, bridge);
    expect(await titles(page)).toEqual(["Next: Steps", "Steps"]);
    await page.clock.runFor(1_000);
    await reopen(page, bridge);
    expect(await titles(page)).toEqual(["Steps"]);
  });

  test("{Size: S | M | L} asks Choose the Size and key 2 pastes M", async () => {
    const { page, bridge } = await openPick(library([{ id: "a", title: "Size Guide", text: "Take size {Size: S | M | L}, {Name}." }]));
    await page.keyboard.press("Enter");
    await page.getByRole("region", { name: "Fill In Size Guide" }).waitFor();
    expect(await page.locator(".pick-fill-for").innerText()).toBe("Size Guide, 1 of 2");
    await page.getByRole("heading", { name: "Choose the Size" }).waitFor();
    expect(await page.locator(".pick-option").allInnerTexts()).toEqual(["1\nS", "2\nM", "3\nL"]);
    await page.keyboard.press("7"); // no seventh option: nothing happens
    await page.keyboard.press("2");
    await page.getByRole("heading", { name: "Type the Name" }).waitFor();
    expect(await page.getByRole("button", { name: "Paste" }).count()).toBe(1);
    // Back returns to the choice; the next answer replaces the first.
    await page.getByRole("button", { name: "Back" }).click();
    await page.keyboard.press("2");
    await page.keyboard.type("Ana");
    await page.keyboard.press("Enter");
    await expect.poll(() => pasted(bridge)).toEqual([{ text: "Take size M, Ana." }]);
    await page.getByRole("region", { name: "Quick Pick" }).waitFor();
  });

  test("a fill-in left blank pastes its label", async () => {
    const { page, bridge } = await openPick(library([{ id: "a", title: "Order", text: "Order {Order Number} is on its way" }]));
    await page.keyboard.press("Enter");
    await page.keyboard.type("   ");
    await page.getByRole("button", { name: "Paste" }).click();
    await expect.poll(() => pasted(bridge)).toEqual([{ text: "Order Order Number is on its way" }]);
  });

  test("Escape in the fill-in view returns to the list; a second Escape calls hide_pick", async () => {
    const { page, bridge } = await openPick(library([{ id: "a", title: "Ask", text: "Hi {Name}" }]));
    await page.keyboard.type("as");
    await page.keyboard.press("Enter");
    await page.getByRole("heading", { name: "Type the Name" }).waitFor();
    await page.keyboard.press("Escape");
    await page.getByRole("listbox").waitFor();
    expect(await page.getByRole("combobox").inputValue()).toBe("as");
    expect(await bridge.calls("hide_pick")).toEqual([]);
    await page.keyboard.press("Escape");
    await expect.poll(async () => (await bridge.calls("hide_pick")).length).toBe(1);
    expect(await bridge.calls("pick_paste")).toEqual([]);
  });

  test("a text clip is pasted as stored, variables and all; a picture clip as lirra.png", async () => {
    const png = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
    const media = { file: "p1.png", thumb: "p1.thumb.jpg", mime: "image/png", w: 1, h: 1, bytes: 68 };
    const { page, bridge } = await openPick(
      history([{ id: "t", text: "Keep {Name} literal" }, { id: "p", text: "", kind: "image", media }]),
      {},
      (p) =>
        putMedia(p, [
          { name: "p1.png", base64: png, type: "image/png" },
          { name: "p1.thumb.jpg", base64: png, type: "image/jpeg" },
        ]),
    );
    expect(await titles(page)).toEqual(["Keep {Name} literal", "Picture"]);
    await page.locator("#pick-1 .pick-thumb img").waitFor();
    await page.keyboard.press("Enter");
    await expect.poll(() => pasted(bridge)).toEqual([{ text: "Keep {Name} literal" }]);
    await reopen(page, bridge);
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    await expect.poll(async () => (await pasted(bridge)).length).toBe(2);
    expect((await pasted(bridge))[1]).toEqual({ base64: png, name: "lirra.png" });
  });

  test("a rejection shows the host's text in the footer until a paste goes through, and the Next row stays on the same message", async () => {
    const { page, bridge } = await openPick(library([{ id: "a", title: "Two", text: "first", more: ["second"] }]));
    await page.keyboard.press("Enter");
    await expect.poll(() => pasted(bridge)).toEqual([{ text: "first" }]);
    await reopen(page, bridge);
    await bridge.setAnswer("pick_paste", { error: "Lirra couldn't use the clipboard" });
    await page.keyboard.press("Enter");
    await page.getByRole("alert").getByText("Lirra couldn't use the clipboard").waitFor();
    expect(await page.locator(".pick-foot kbd").count()).toBe(0);
    expect(await titles(page)).toEqual(["Next: Two", "Two"]);
    // The host hid the window before it failed: the next opening still tells why.
    await reopen(page, bridge);
    await page.getByRole("alert").getByText("Lirra couldn't use the clipboard").waitFor();
    expect(await page.locator("#pick-0 .pick-tag").innerText()).toBe("2 of 2");
    // Trying again sends the same message.
    await bridge.setAnswer("pick_paste", { result: true });
    await page.keyboard.press("Enter");
    await expect.poll(async () => (await pasted(bridge)).length).toBe(3);
    expect((await pasted(bridge)).slice(1)).toEqual([{ text: "second" }, { text: "second" }]);
    await reopen(page, bridge);
    expect(await titles(page)).toEqual(["Two"]);
    expect(await page.locator(".pick-foot").innerText()).toContain("Paste");
  });
});
