// The Library tab in the main window: creating, editing, copying, deleting
// with undo, arranging, selecting, folders, and the editor's checks.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { describe, expect, test } from "vitest";
import { doc, mediaKeys, putMedia, readDoc, storage, useHarness } from "./support/app";
import { WEB_ROOT } from "./support/server";

const h = useHarness();
const SETUP_DONE = { "lirra.setupDone": "1" };
const SHOTS = join(WEB_ROOT, "..", "screenshots");

interface R {
  id: string;
  folderId: string;
  title: string;
  text: string;
  kind: string;
  shortcut?: string;
  pinned?: true;
  starter?: string;
  more?: string[];
  media?: Record<string, unknown>;
  createdAt: number;
  updatedAt: number;
}

const r = (id: string, folderId: string, title: string, extra: Partial<R> = {}): R => ({
  id, folderId, title, text: title + " text", kind: "text", createdAt: 1000, updatedAt: 1000, ...extra,
});

function fixture() {
  return {
    version: 2,
    folders: [
      { id: "f1", name: "Shop", color: "kopi" },
      { id: "f2", name: "Hiring", color: "sky" },
    ],
    replies: [
      r("r1", "f1", "Hello", { text: "Hello {Name}, welcome!", shortcut: ";hi" }),
      r("r2", "f2", "Invite"),
      r("r3", "f1", "Thanks", { starter: "sellers" }),
      r("r4", "f2", "Offer", { shortcut: ";offer" }),
      r("r5", "f1", "Bye"),
      r("r6", "f2", "Reject"),
    ],
    updatedAt: 1,
  };
}

async function openLibrary(lib: unknown = fixture(), options: Parameters<typeof h.open>[0] = {}) {
  const storage = { ...SETUP_DONE, ...(lib ? doc("library.json", lib) : {}), ...options.storage };
  const opened = await h.open({ viewport: { width: 460, height: 820 }, ...options, storage });
  await opened.page.locator("main[data-screen=library]").waitFor();
  return opened;
}

const titles = (page: Page) => page.locator(".reply-key .key-title").allTextContents();
const order = async (page: Page) => (await readDoc(page, "library.json")).replies.map((x: R) => x.id);
const key = (page: Page, title: string) => page.locator(".reply-key", { has: page.locator(".key-title", { hasText: new RegExp(`^${title}$`) }) });

describe("replies", () => {
  test("create: a new reply goes to the front of the browsed folder, titled from its text", async () => {
    const { page } = await openLibrary();
    await page.getByRole("tab", { name: "Hiring" }).click();
    await page.getByRole("button", { name: "Add", exact: true }).click();
    await page.locator(".sheet-row", { hasText: "New Reply" }).click();
    const dialog = page.locator("dialog.editor-sheet");
    await dialog.getByRole("heading", { name: "New Reply" }).waitFor();
    await expect(dialog.locator("#reply-title").getAttribute("placeholder")).resolves.toBe("Optional");
    await dialog.locator("#reply-msg-0").fill("See you at the studio tomorrow   ");
    await expect(dialog.locator("#reply-title").getAttribute("placeholder")).resolves.toBe("See you at the studio");
    await dialog.getByRole("button", { name: "Save" }).click();
    await page.locator(".toast", { hasText: "Added See you at the studio" }).waitFor();
    const lib = await readDoc(page, "library.json");
    expect(lib.replies[0]).toMatchObject({
      folderId: "f2", title: "See you at the studio", text: "See you at the studio tomorrow", kind: "text",
    });
    expect(lib.replies[0].more).toBeUndefined();
    expect(lib.replies[0].createdAt).toBe(lib.replies[0].updatedAt);
    expect((await titles(page))[0]).toBe("See you at the studio");
  });

  test("a blank first message is refused with a toast", async () => {
    const { page } = await openLibrary();
    await page.getByRole("button", { name: "Add", exact: true }).click();
    await page.locator(".sheet-row", { hasText: "New Reply" }).click();
    const dialog = page.locator("dialog.editor-sheet");
    await dialog.locator("#reply-msg-0").fill("   ");
    await dialog.getByRole("button", { name: "Save" }).click();
    expect(await dialog.locator(".toast").textContent()).toBe("Write the message first");
    expect((await readDoc(page, "library.json")).replies).toHaveLength(6);
  });

  test("edit: saving removes the example mark; follow-ups keep only non-blank messages", async () => {
    const { page } = await openLibrary();
    await key(page, "Thanks").click();
    const dialog = page.locator("dialog.editor-sheet");
    await dialog.getByRole("heading", { name: "Edit Reply" }).waitFor();
    await dialog.locator("#reply-msg-0").fill("Thank you so much!");
    await dialog.getByRole("button", { name: "Add Next Message" }).click();
    await dialog.getByRole("button", { name: "Add Next Message" }).click();
    await dialog.locator("#reply-msg-2").fill("Come again soon.");
    await expect(dialog.locator(".preview-key .badge").textContent()).resolves.toBe("3 Messages");
    await dialog.getByRole("button", { name: "Save" }).click();
    await page.locator(".toast", { hasText: "Saved" }).waitFor();
    const saved = (await readDoc(page, "library.json")).replies.find((x: R) => x.id === "r3");
    expect(saved).toMatchObject({ text: "Thank you so much!", more: ["Come again soon."], title: "Thanks" });
    expect(saved.starter).toBeUndefined();
    expect(saved.updatedAt).toBeGreaterThan(1000);
    await expect(key(page, "Thanks").locator(".badge").allTextContents()).resolves.toEqual(["2 Messages"]);
  });

  test("duplicate from the editor: right after the original, Copy in the title, no shortcut", async () => {
    const { page } = await openLibrary();
    await key(page, "Hello").click();
    await page.locator("dialog.editor-sheet").getByRole("button", { name: "Duplicate" }).click();
    await page.locator(".toast", { hasText: "Made a copy of Hello" }).waitFor();
    const lib = await readDoc(page, "library.json");
    expect(lib.replies[1]).toMatchObject({ title: "Hello Copy", text: "Hello {Name}, welcome!", folderId: "f1" });
    expect(lib.replies[1].shortcut).toBeUndefined();
    expect(lib.replies[1].id).not.toBe("r1");
  });

  test("shortcut clash: the hint turns into the message and Save is refused", async () => {
    const { page } = await openLibrary();
    await key(page, "Hello").click();
    const dialog = page.locator("dialog.editor-sheet");
    const field = dialog.locator("#reply-shortcut");
    await field.fill(";OFFER");
    expect(await dialog.locator("#reply-shortcut-hint").textContent()).toBe(";OFFER already calls up Offer.");
    await field.fill(";my offer");
    expect(await dialog.locator("#reply-shortcut-hint").textContent()).toBe("A shortcut can’t have spaces.");
    await field.fill(";Offer");
    await dialog.locator("#reply-msg-0").focus();
    await dialog.getByRole("button", { name: "Save" }).click();
    await expect(page.evaluate(() => document.activeElement?.id)).resolves.toBe("reply-shortcut");
    expect(await dialog.isVisible()).toBe(true);
    expect((await readDoc(page, "library.json")).replies[0].shortcut).toBe(";hi");
    await field.fill(";hello");
    expect(await dialog.locator("#reply-shortcut-hint").textContent()).toBe("Type it on Lirra’s keyboard and this reply comes\u00a0up.");
  });

  test("discard confirmation: Keep Editing keeps the sheet, Discard drops the change", async () => {
    const { page } = await openLibrary();
    await key(page, "Bye").click();
    const dialog = page.locator("dialog.editor-sheet");
    await dialog.locator("#reply-msg-0").fill("Changed");
    await page.keyboard.press("Escape");
    const ask = page.locator("dialog.confirm");
    await ask.getByRole("heading", { name: "Discard Your Changes?" }).waitFor();
    await ask.getByRole("button", { name: "Keep Editing" }).click();
    await ask.waitFor({ state: "detached" });
    expect(await dialog.locator("#reply-msg-0").inputValue()).toBe("Changed");
    await dialog.getByRole("button", { name: "Cancel" }).click();
    await ask.getByRole("button", { name: "Discard" }).click();
    await dialog.waitFor({ state: "detached" });
    expect((await readDoc(page, "library.json")).replies.find((x: R) => x.id === "r5").text).toBe("Bye text");
  });

  test("closing an unchanged editor asks nothing", async () => {
    const { page } = await openLibrary();
    await key(page, "Bye").click();
    await page.keyboard.press("Escape");
    await page.locator("dialog.editor-sheet").waitFor({ state: "detached" });
    expect(await page.locator("dialog.confirm").count()).toBe(0);
  });
});

describe("variable bar", () => {
  test("buttons keep the focus, insert at the caret with the spacing rule, askers validate", async () => {
    const { page } = await openLibrary();
    await page.getByRole("button", { name: "Add", exact: true }).click();
    await page.locator(".sheet-row", { hasText: "New Reply" }).click();
    const dialog = page.locator("dialog.editor-sheet");
    const msg = dialog.locator("#reply-msg-0");
    await msg.fill("see you on");
    const bar = dialog.getByRole("toolbar", { name: "Insert a Variable" });
    await bar.getByRole("button", { name: "Date", exact: true }).click();
    expect(await msg.inputValue()).toBe("see you on {date}");
    await expect(page.evaluate(() => document.activeElement?.id)).resolves.toBe("reply-msg-0");
    await bar.getByRole("button", { name: "Cursor" }).click();
    expect(await msg.inputValue()).toBe("see you on {date}{cursor}");
    // Into the middle, at the caret.
    await msg.evaluate((el: HTMLTextAreaElement) => el.setSelectionRange(3, 3));
    await bar.getByRole("button", { name: "In a Week" }).click();
    expect(await msg.inputValue()).toBe("see {date+7} you on {date}{cursor}");
    await bar.getByRole("button", { name: "Choice" }).click();
    const ask = page.locator("dialog.ask");
    await ask.locator("input").fill("Size S M");
    await ask.getByRole("button", { name: "Insert" }).click();
    await page.locator(".toast", { hasText: "Give it a name and at least two options, like Size: S | M | L" }).waitFor();
    await bar.getByRole("button", { name: "Choice" }).click();
    await ask.locator("input").fill("Size: S, M / L");
    await ask.getByRole("button", { name: "Insert" }).click();
    await ask.waitFor({ state: "detached" });
    expect(await msg.inputValue()).toBe("see {date+7} {Size: S | M | L} you on {date}{cursor}");
    await bar.getByRole("button", { name: "Fill-In" }).click();
    await ask.locator("input").fill("{Na}me");
    await ask.locator("input").press("Enter");
    await ask.waitFor({ state: "detached" });
    expect(await msg.inputValue()).toBe("see {date+7} {Size: S | M | L} {Name} you on {date}{cursor}");
    expect(await dialog.locator(".kb-preview .hint").textContent()).toBe("The keyboard asks for Size and Name before typing\u00a0it.");
    await expect(dialog.locator(".preview-text .var-chip.choice").allTextContents()).resolves.toEqual(["Size"]);
    await expect(dialog.locator(".preview-text .var-chip.fill").allTextContents()).resolves.toEqual(["Name"]);
    expect(await dialog.locator(".preview-text .var-caret").getAttribute("title")).toBe("Cursor");
  });
});

describe("select mode and deleting", () => {
  test("delete three and Undo: they come back at their old positions", async () => {
    const { page } = await openLibrary();
    await page.getByRole("button", { name: "Select", exact: true }).click();
    expect(await page.locator(".lib-count").textContent()).toBe("Tap items to select them");
    for (const t of ["Invite", "Offer", "Reject"]) await key(page, t).click();
    expect(await page.locator(".lib-count").textContent()).toBe("3 items selected");
    await page.locator(".select-bar").getByRole("button", { name: "Delete" }).click();
    await page.locator(".toast", { hasText: "Deleted 3 items" }).waitFor();
    expect(await order(page)).toEqual(["r1", "r3", "r5"]);
    expect(await titles(page)).toEqual(["Hello", "Thanks", "Bye"]);
    await page.locator(".toast").getByRole("button", { name: "Undo" }).click();
    await expect.poll(() => order(page)).toEqual(["r1", "r2", "r3", "r4", "r5", "r6"]);
    expect(await titles(page)).toEqual(["Hello", "Invite", "Thanks", "Offer", "Bye", "Reject"]);
  });

  test("select → Move to a folder", async () => {
    const { page } = await openLibrary();
    await page.getByRole("button", { name: "Select", exact: true }).click();
    await key(page, "Hello").click();
    await key(page, "Bye").click();
    await page.locator(".select-bar").getByRole("button", { name: "Move" }).click();
    const sheet = page.locator("dialog.move-sheet");
    await sheet.getByRole("heading", { name: "Move 2 Items To" }).waitFor();
    await expect(sheet.locator(".sheet-row-count").allTextContents()).resolves.toEqual(["3 items", "3 items"]);
    await sheet.locator(".sheet-row", { hasText: "Hiring" }).click();
    await page.locator(".toast", { hasText: "Moved 2 items to Hiring" }).waitFor();
    const lib = await readDoc(page, "library.json");
    expect(lib.replies.filter((x: R) => x.folderId === "f2").map((x: R) => x.id)).toEqual(["r1", "r2", "r4", "r5", "r6"]);
    expect(lib.replies[0].updatedAt).toBeGreaterThan(1000);
    expect(await page.locator(".select-bar").count()).toBe(0);
  });

  test("pin from select mode lifts replies in All only; duplicate makes copies", async () => {
    const { page } = await openLibrary();
    await page.getByRole("button", { name: "Select", exact: true }).click();
    await key(page, "Bye").click();
    await page.locator(".select-bar").getByRole("button", { name: "Pin" }).click();
    await page.locator(".toast", { hasText: "Pinned 1 item" }).waitFor();
    expect((await titles(page))[0]).toBe("Bye");
    expect((await readDoc(page, "library.json")).replies.find((x: R) => x.id === "r5").updatedAt).toBe(1000);
    await page.getByRole("tab", { name: "Shop" }).click();
    expect(await titles(page)).toEqual(["Hello", "Thanks", "Bye"]);
    await page.getByRole("button", { name: "Select", exact: true }).click();
    await page.getByRole("button", { name: "Select All" }).click();
    await page.locator(".select-bar").getByRole("button", { name: "Duplicate" }).click();
    await page.locator(".toast", { hasText: "Made 3 copies" }).waitFor();
    expect(await titles(page)).toEqual(["Hello", "Hello Copy", "Thanks", "Thanks Copy", "Bye", "Bye Copy"]);
  });

  test("deleted pictures lose their files after the undo time unless a clip still uses them", async () => {
    const media = (id: string) => ({ file: id + ".png", thumb: id + ".thumb.jpg", mime: "image/png", w: 2, h: 2, bytes: 70 });
    const lib = fixture();
    lib.replies.push(r("p1", "f1", "Picture", { kind: "image", text: "", media: media("m1") }), r("p2", "f1", "Cat", { kind: "image", text: "", media: media("m2") }));
    const history = { version: 1, clips: [{ id: "c1", text: "", at: Date.now(), source: "desktop", kind: "image", media: media("m2") }], keepDays: 30, updatedAt: 1 };
    // The clock stands still, so only runFor moves it past the undo time.
    const t0 = Date.now();
    const { page } = await openLibrary(lib, {
      storage: doc("history.json", history),
      beforeLoad: async (p) => {
        await p.clock.install({ time: t0 });
        await p.clock.pauseAt(t0 + 1_000);
      },
    });
    await putMedia(page, ["m1.png", "m1.thumb.jpg", "m2.png", "m2.thumb.jpg"].map((name) => ({ name, base64: btoa("x"), type: "image/png" })));
    await page.getByRole("tab", { name: "GIFs" }).click();
    expect(await page.locator(".reply-key.picture .badge").allTextContents()).toEqual(["Picture"]);
    await page.getByRole("button", { name: "Select", exact: true }).click();
    await page.getByRole("button", { name: "Select All" }).click();
    await page.locator(".select-bar").getByRole("button", { name: "Delete" }).click();
    await page.clock.runFor(5_900);
    expect(await mediaKeys(page)).toHaveLength(4);
    await page.clock.runFor(200);
    await expect.poll(() => mediaKeys(page)).toEqual(["m2.png", "m2.thumb.jpg"]);
  });
});

describe("arranging", () => {
  test("dragging within a folder refills that folder's slots and leaves the others in place", async () => {
    const { page } = await openLibrary();
    await page.getByRole("tab", { name: "Shop" }).click();
    await page.getByRole("button", { name: "Arrange" }).click();
    const rows = page.locator(".reply-arrange .arrange-row");
    expect(await rows.locator(".arrange-title").allTextContents()).toEqual(["Hello", "Thanks", "Bye"]);
    const from = (await rows.nth(0).locator(".drag-handle").boundingBox())!;
    const to = (await rows.nth(2).boundingBox())!;
    await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
    await page.mouse.down();
    await page.mouse.move(from.x + from.width / 2, to.y + to.height * 0.8, { steps: 12 });
    await page.mouse.up();
    await expect.poll(() => order(page)).toEqual(["r3", "r2", "r5", "r4", "r1", "r6"]);
    expect(await rows.locator(".arrange-title").allTextContents()).toEqual(["Thanks", "Bye", "Hello"]);
    expect((await storage(page))["lirra.lib.sort"]).toBe("manual");
  });
});

describe("arranging a long list", () => {
  test("holding a row near the bottom edge scrolls the list, and the row lands where it was let go", async () => {
    const long = fixture();
    long.folders = [];
    long.replies = Array.from({ length: 40 }, (_, i) => r("q" + i, "", "Reply " + i));
    const { page } = await openLibrary(long);
    await page.getByRole("button", { name: "Arrange" }).click();
    const handle = (await page.locator(".drag-handle").first().boundingBox())!;
    await page.mouse.move(handle.x + 10, handle.y + 10);
    await page.mouse.down();
    // Into the edge zone above the tab dock (96 px) and hold.
    await page.mouse.move(handle.x + 10, 820 - 96 - 20, { steps: 8 });
    await expect.poll(() => page.evaluate(() => window.scrollY), { timeout: 10_000 }).toBeGreaterThan(400);
    await page.mouse.up();
    const ids: string[] = await order(page);
    expect(ids.indexOf("q0")).toBeGreaterThan(12);
    expect(ids.filter((id) => id !== "q0")).toEqual(long.replies.map((x) => x.id).filter((id) => id !== "q0"));
  });
});

describe("folders", () => {
  async function deleteShop(page: Page) {
    await page.getByRole("button", { name: "Folders" }).click();
    const sheet = page.locator("dialog.folders-sheet");
    await sheet.getByRole("button", { name: "Edit Shop" }).click();
    await page.locator("dialog.folder-editor").getByRole("button", { name: "Delete Folder" }).click();
    const ask = page.locator("dialog.confirm");
    await ask.getByRole("heading", { name: "Delete Shop?" }).waitFor();
    expect(await ask.locator(".tray-text").textContent()).toBe("It holds 3 items.");
    return ask;
  }

  test("Move Them, Then Delete", async () => {
    const { page } = await openLibrary();
    const ask = await deleteShop(page);
    await ask.getByRole("button", { name: "Move Them, Then Delete" }).click();
    const pick = page.locator("dialog.move-sheet");
    await pick.getByRole("heading", { name: "Move Them To" }).waitFor();
    expect(await pick.locator(".sheet-row-title").allTextContents()).toEqual(["Hiring"]);
    await pick.locator(".sheet-row", { hasText: "Hiring" }).click();
    await page.locator(".toast", { hasText: "Moved 3 items and deleted Shop" }).waitFor();
    const lib = await readDoc(page, "library.json");
    expect(lib.folders.map((f: { id: string }) => f.id)).toEqual(["f2"]);
    expect(lib.replies.every((x: R) => x.folderId === "f2")).toBe(true);
  });

  test("Delete Them Too, then Undo brings back the folder and its replies", async () => {
    const { page } = await openLibrary();
    const ask = await deleteShop(page);
    await ask.getByRole("button", { name: "Delete Them Too" }).click();
    await page.locator(".toast", { hasText: "Deleted Shop and 3 items" }).waitFor();
    let lib = await readDoc(page, "library.json");
    expect(lib.folders.map((f: { id: string }) => f.id)).toEqual(["f2"]);
    expect(lib.replies.map((x: R) => x.id)).toEqual(["r2", "r4", "r6"]);
    await page.locator(".toast").getByRole("button", { name: "Undo" }).click();
    await expect.poll(async () => (await readDoc(page, "library.json")).replies.map((x: R) => x.id)).toEqual(["r1", "r2", "r3", "r4", "r5", "r6"]);
    lib = await readDoc(page, "library.json");
    expect(lib.folders.map((f: { id: string }) => f.id)).toEqual(["f1", "f2"]);
  });

  test("the only folder offers no move; an empty folder goes at once", async () => {
    const lib = fixture();
    lib.folders = [lib.folders[0]!, { id: "f3", name: "Empty", color: "rose" }];
    lib.replies = lib.replies.filter((x) => x.folderId === "f1");
    const { page } = await openLibrary(lib);
    await page.getByRole("button", { name: "Folders" }).click();
    const sheet = page.locator("dialog.folders-sheet");
    await sheet.getByRole("button", { name: "Edit Empty" }).click();
    await page.locator("dialog.folder-editor").getByRole("button", { name: "Delete Folder" }).click();
    await page.locator(".toast", { hasText: "Deleted Empty" }).waitFor();
    await sheet.getByRole("button", { name: "Edit Shop" }).click();
    await page.locator("dialog.folder-editor").getByRole("button", { name: "Delete Folder" }).click();
    const ask = page.locator("dialog.confirm");
    await ask.getByRole("heading", { name: "Delete Shop?" }).waitFor();
    expect(await ask.locator("button").allTextContents()).toEqual(["Delete Them Too", "Cancel"]);
  });

  test("new folders from the add sheet become the scope; folders reorder by dragging", async () => {
    const { page } = await openLibrary();
    await page.getByRole("button", { name: "Add", exact: true }).click();
    await page.locator(".sheet-row", { hasText: "New Folder" }).click();
    const ask = page.locator("dialog.ask");
    await ask.locator("input").fill("Later");
    await ask.getByRole("button", { name: "Add" }).click();
    await page.locator(".toast", { hasText: "Added Later" }).waitFor();
    expect(await page.getByRole("tab", { name: "Later" }).getAttribute("aria-selected")).toBe("true");
    await page.locator(".empty-title", { hasText: "This Folder Is Empty" }).waitFor();
    const lib = await readDoc(page, "library.json");
    expect(lib.folders.at(-1)).toMatchObject({ name: "Later", color: "pandan" });
    await page.getByRole("button", { name: "Folders" }).click();
    const rows = page.locator("dialog.folders-sheet .arrange-row");
    const from = (await rows.nth(2).locator(".drag-handle").boundingBox())!;
    const to = (await rows.nth(0).boundingBox())!;
    await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
    await page.mouse.down();
    await page.mouse.move(from.x + from.width / 2, to.y + 4, { steps: 10 });
    await page.mouse.up();
    await expect.poll(async () => (await readDoc(page, "library.json")).folders.map((f: { name: string }) => f.name)).toEqual(["Later", "Shop", "Hiring"]);
  });
});

describe("search, examples and the empty library", () => {
  test("search folds accents, shows counts, highlights and the follow-up it matched", async () => {
    const lib = fixture();
    lib.replies[1] = r("r2", "f2", "Invite", { more: ["Meet at the Café at noon"] });
    const { page } = await openLibrary(lib);
    expect(await page.locator(".lib-count").textContent()).toBe("6 replies");
    await page.getByRole("searchbox", { name: "Search Library" }).fill("cafe");
    await expect.poll(() => page.locator(".lib-count").textContent()).toBe("1 reply found");
    const found = key(page, "Invite");
    expect(await found.locator(".badge.match").textContent()).toBe("Message 2");
    expect(await found.locator("mark").textContent()).toBe("Café");
    await page.getByRole("tab", { name: "Shop" }).click();
    await page.locator(".empty-title", { hasText: "No Matches" }).waitFor();
    expect(await page.locator(".empty-text").textContent()).toBe("Nothing in Shop matches “cafe”.");
    expect(await page.locator(".lib-count").textContent()).toBe("No matches");
    await page.getByRole("button", { name: "Search All" }).click();
    await key(page, "Invite").waitFor();
  });

  test("example sets from the empty library; added sets cannot be chosen again", async () => {
    const { page } = await openLibrary(null);
    await page.locator(".empty-title", { hasText: "Nothing to Repeat Yet" }).waitFor();
    await page.getByRole("button", { name: "Add Example Replies" }).click();
    const sheet = page.locator("dialog.examples-sheet");
    const boxes = sheet.getByRole("checkbox");
    expect(await boxes.evaluateAll((els) => els.map((e) => (e as HTMLInputElement).checked))).toEqual([true, false, false, false]);
    expect(await sheet.locator(".set-note").first().textContent()).toBe("6 replies: holds, order updates, sizing, shipping, payment and returns.");
    await boxes.nth(2).check();
    await sheet.getByRole("button", { name: "Add 2 Sets" }).click();
    await page.locator(".toast", { hasText: "Added 12 example replies" }).waitFor();
    expect(await page.locator(".lib-count").textContent()).toBe("12 replies");
    expect((await titles(page)).slice(0, 2)).toEqual(["Still Available", "First Response"]);
    await page.getByRole("button", { name: "Add", exact: true }).click();
    await page.locator(".sheet-row", { hasText: "Example Replies" }).click();
    await sheet.waitFor();
    expect(await sheet.locator(".set-note").allTextContents()).toEqual([
      "Added", "6 replies: interview invites, updates, offers and kind rejections.", "Added", "6 replies: bookings, reminders, first visits, changes and follow-ups.",
    ]);
    expect(await boxes.evaluateAll((els) => els.map((e) => [(e as HTMLInputElement).checked, (e as HTMLInputElement).disabled]))).toEqual([
      [true, true], [true, false], [true, true], [false, false],
    ]);
    await expect(page.locator("#folder-swatches").count()).resolves.toBe(1);
  });
});

describe("pictures and the clipboard", () => {
  const GIF = Buffer.from("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==", "base64");

  async function pick(page: Page, files: { name: string; mimeType: string; buffer: Buffer }[]) {
    await page.getByRole("button", { name: "Add", exact: true }).click();
    const chooser = page.waitForEvent("filechooser");
    await page.locator(".sheet-row", { hasText: "GIF or Picture" }).click();
    await (await chooser).setFiles(files);
  }

  test("one picture opens the media editor; it goes to Saved and takes its name", async () => {
    const { page } = await openLibrary();
    const png = Buffer.from(
      await page.evaluate(() => {
        const c = document.createElement("canvas");
        c.width = 300;
        c.height = 200;
        c.getContext("2d")!.fillRect(0, 0, 300, 200);
        return c.toDataURL("image/png").split(",")[1]!;
      }),
      "base64",
    );
    await pick(page, [{ name: "logo.png", mimeType: "image/png", buffer: png }, { name: "broken.png", mimeType: "image/png", buffer: Buffer.from("nope") }]);
    const editor = page.locator("dialog.media-editor");
    await editor.getByRole("heading", { name: "Picture" }).waitFor();
    expect(await editor.locator(".media-hint").textContent()).toBe(
      `Tap it on Lirra’s keyboard to copy it, then hold the message box and tap\u00a0Paste. 300 × 200, ${Math.max(1, Math.round(png.length / 1024))} KB.`,
    );
    await editor.locator("#media-title").fill("Logo");
    await editor.getByRole("button", { name: "Hiring" }).click();
    await editor.getByRole("button", { name: "Save", exact: true }).click();
    await page.locator(".toast", { hasText: "Saved" }).waitFor();
    const lib = await readDoc(page, "library.json");
    expect(lib.folders.map((f: { name: string }) => f.name)).toEqual(["Shop", "Hiring", "Saved"]);
    expect(lib.replies[0]).toMatchObject({ title: "Logo", kind: "image", text: "", folderId: "f2", media: { mime: "image/png", w: 300, h: 200 } });
    expect(lib.replies).toHaveLength(7);
    await key(page, "Logo").locator("img").waitFor();
    expect(await key(page, "Logo").locator(".badge").textContent()).toBe("Picture");
  });

  test("several GIFs land in the browsed folder with one toast; unreadable files alone say so", async () => {
    const { page } = await openLibrary();
    await page.getByRole("tab", { name: "Shop" }).click();
    await pick(page, [{ name: "a.gif", mimeType: "image/gif", buffer: GIF }, { name: "b.gif", mimeType: "image/gif", buffer: GIF }]);
    await page.locator(".toast", { hasText: "Added 2 GIFs" }).waitFor();
    const lib = await readDoc(page, "library.json");
    expect(lib.replies.slice(0, 2).map((x: R) => [x.kind, x.title, x.folderId])).toEqual([["gif", "GIF", "f1"], ["gif", "GIF", "f1"]]);
    // A GIF plays in its key: the picture itself, not its still thumbnail.
    const img = page.locator(".reply-key.picture img").first();
    await img.waitFor();
    expect(await img.evaluate((el: HTMLImageElement) => el.naturalWidth)).toBe(1);
    await pick(page, [{ name: "x.png", mimeType: "image/png", buffer: Buffer.from("nope") }]);
    await page.locator(".toast", { hasText: "Couldn’t read that file. Try a GIF, PNG or JPEG." }).waitFor();
    expect((await readDoc(page, "library.json")).replies).toHaveLength(8);
  });

  test("Paste From Clipboard opens the editor with the copied text (plain browser)", async () => {
    const { page } = await openLibrary(fixture(), { permissions: ["clipboard-read", "clipboard-write"], bridge: false });
    await page.evaluate(() => navigator.clipboard.writeText("Our opening hours are 9 to 5."));
    await page.getByRole("button", { name: "Add", exact: true }).click();
    await page.locator(".sheet-row", { hasText: "Paste From Clipboard" }).click();
    const dialog = page.locator("dialog.editor-sheet");
    await dialog.getByRole("heading", { name: "New Reply" }).waitFor();
    expect(await dialog.locator("#reply-msg-0").inputValue()).toBe("Our opening hours are 9 to 5.");
  });
});

describe("sorting and drawing", () => {
  test("A to Z from the sort sheet is stored; keys come a screenful at a time as the list scrolls", async () => {
    const many = fixture();
    many.replies = Array.from({ length: 300 }, (_, i) => r("m" + i, "f1", "Item " + (300 - i)));
    const { page } = await openLibrary(many);
    // The first drawing fills the 820 pixel high window (two columns of keys),
    // the next ones reach a screen below it; far from all 300.
    const first = await page.locator(".reply-key").count();
    expect(first).toBeGreaterThanOrEqual(24);
    expect(first).toBeLessThanOrEqual(120);
    await page.locator(".tool-btn", { hasText: "Manual" }).click();
    const sheet = page.locator("dialog.sort-sheet");
    await sheet.getByRole("radio", { name: /A to Z/ }).click();
    await sheet.waitFor({ state: "detached" });
    expect((await titles(page)).slice(0, 3)).toEqual(["Item 1", "Item 2", "Item 3"]);
    expect((await storage(page))["lirra.lib.sort"]).toBe("az");
    const before = await page.locator(".reply-key").count();
    expect(before).toBeLessThan(300);
    await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
    await expect.poll(() => page.locator(".reply-key").count()).toBeGreaterThan(before);
  });
});

describe("keys drawn per search", () => {
  // What a search draws before the keys below the window are paged in: the
  // search's own callback is followed at once by a look at the grid.
  async function searchAndLook(page: Page, query: string) {
    return page.evaluate(async (query) => {
      const real = window.setTimeout;
      const seen = new Promise<{ keys: number; bottom: number; height: number }>((resolve) => {
        window.setTimeout = ((fn: () => void, ms?: number) => {
          if (ms !== 60) return real(fn, ms);
          return real(() => {
            fn();
            const keys = [...document.querySelectorAll(".key-grid > .reply-key")];
            resolve({ keys: keys.length, bottom: Math.max(...keys.map((k) => k.getBoundingClientRect().bottom)), height: innerHeight });
          }, ms);
        }) as typeof setTimeout;
      });
      const field = document.querySelector<HTMLInputElement>(".search-field")!;
      field.value = query;
      field.dispatchEvent(new Event("input", { bubbles: true }));
      const look = await seen;
      window.setTimeout = real;
      return look;
    }, query);
  }

  const long = "Your parcel left the depot this morning and reaches you tomorrow; the driver rings before noon and leaves it with a neighbour if you are out.";
  test("a search draws the keys that fill the window: fewer when they are tall, never a gap", async () => {
    const drawn: Record<string, number> = {};
    for (const [name, text] of [["tall", long], ["short", "Parcel sent"]] as const) {
      const lib = fixture();
      lib.replies = Array.from({ length: 200 }, (_, i) => r("p" + i, "f1", "Parcel " + i, { text }));
      const { page } = await openLibrary(lib);
      // The first search measures the keys the tab drew; the next ones follow it.
      await searchAndLook(page, "parc");
      await page.waitForTimeout(200);
      const look = await searchAndLook(page, "parcel");
      expect(look.bottom, name).toBeGreaterThanOrEqual(look.height);
      drawn[name] = look.keys;
      await page.close();
    }
    // Keys can be no lower than 64 pixels: as many as that would take, two columns.
    expect(drawn.tall).toBeLessThan(2 * (Math.ceil(820 / 64) + 1) * 0.75);
    expect(drawn.tall).toBeLessThan(drawn.short!);
  });
});

describe("screenshots", () => {
  test.each(["light", "dark"] as const)("Library tab, editor and example sheet in %s", async (scheme) => {
    mkdirSync(SHOTS, { recursive: true });
    const { page } = await openLibrary(null, { colorScheme: scheme });
    await page.getByRole("button", { name: "Add Example Replies" }).click();
    const sheet = page.locator("dialog.examples-sheet");
    await sheet.getByRole("checkbox").nth(3).check();
    await page.waitForTimeout(250);
    await page.screenshot({ path: join(SHOTS, `library-examples-${scheme}.png`) });
    await sheet.getByRole("button", { name: "Add 2 Sets" }).click();
    await page.locator(".toast").waitFor();
    await page.evaluate(() => document.querySelector(".toast")?.remove());
    await page.screenshot({ path: join(SHOTS, `library-tab-${scheme}.png`) });
    await key(page, "Still Available").click();
    await page.waitForTimeout(250);
    await page.screenshot({ path: join(SHOTS, `library-editor-${scheme}.png`) });
    expect(await page.locator("dialog.editor-sheet .var-chip.auto").count()).toBe(1);
  });
});
