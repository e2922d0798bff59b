// The clip history in the main window: captures from the host, search,
// actions, deletion with undo and retention.
import type { Page } from "playwright-core";
import { describe, expect, test } from "vitest";
import { doc, mediaKeys, readDoc, useHarness } from "./support/app";

const h = useHarness();
const SETUP_DONE = { "lirra.setupDone": "1" };
const NOW = Date.now();

function textClip(id: string, text: string, minutesAgo: number, extra: Record<string, unknown> = {}) {
  return { id, text, at: NOW - minutesAgo * 60_000, source: "desktop", kind: "text", ...extra };
}

function historyDoc(clips: unknown[], keepDays = 30) {
  return doc("history.json", { version: 1, clips, keepDays, updatedAt: 1 });
}

const clipEvent = (text: string) => ({ kind: "text", text, base64: null, name: null });

/** A PNG of the given size, drawn in the page, as standard base64. */
function pngBase64(page: Page, w: number, h: number): Promise<string> {
  return page.evaluate(
    ([w, h]) => {
      const c = document.createElement("canvas");
      c.width = w;
      c.height = h;
      const ctx = c.getContext("2d")!;
      ctx.fillStyle = "#e07050";
      ctx.fillRect(0, 0, w, h);
      return c.toDataURL("image/png").split(",")[1]!;
    },
    [w, h] as const,
  );
}

async function openClips(options: Parameters<typeof h.open>[0] = {}) {
  const opened = await h.open({ path: "/?tab=clips", ...options, storage: { ...SETUP_DONE, ...options.storage } });
  await opened.page.locator("main[data-screen=clips]").waitFor();
  if (options.bridge !== false) await opened.bridge.waitForListener("lirra://clip");
  return opened;
}

const rowTexts = (page: Page) => page.locator(".clip-row .clip-text").allTextContents();

describe("captured clips", () => {
  test("a text and a picture from the host arrive in the list, the picture with its thumbnail", async () => {
    const { page, bridge } = await openClips();
    expect(await page.locator(".empty").textContent()).toBe(
      "No clips yet. Copy something, then open Lirra’s keyboard, and it lands\u00a0here.",
    );
    await bridge.emit("lirra://clip", clipEvent("Meet at seven"));
    await page.locator(".clip-row", { hasText: "Meet at seven" }).waitFor();
    await bridge.emit("lirra://clip", { kind: "image", text: null, base64: await pngBase64(page, 300, 200), name: "clip.png" });
    const thumb = page.locator(".clip-row img[alt=Picture]");
    await thumb.waitFor();
    expect(await thumb.evaluate((img: HTMLImageElement) => [img.naturalWidth, img.naturalHeight])).toEqual([240, 160]);
    const clips = (await readDoc(page, "history.json")).clips;
    expect(clips.map((c: { kind: string; source: string }) => [c.kind, c.source])).toEqual([
      ["image", "desktop"],
      ["text", "desktop"],
    ]);
    expect(clips[0].media).toMatchObject({ mime: "image/png", w: 300, h: 200 });
    const id = clips[0].media.file.replace(/\.png$/, "");
    expect(await mediaKeys(page)).toEqual([id + ".png", id + ".thumb.jpg"]);
    expect(await rowTexts(page)).toEqual(["Picture", "Meet at seven"]);
  });

  test("a GIF arrives as kind gif; a WebP name is stored as JPEG", async () => {
    const { page, bridge } = await openClips();
    const gif = "R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==";
    await bridge.emit("lirra://clip", { kind: "image", text: null, base64: gif, name: "clip.gif" });
    await page.locator(".clip-row img[alt=GIF]").waitFor();
    const clip = (await readDoc(page, "history.json")).clips[0];
    expect(clip).toMatchObject({ kind: "gif", media: { mime: "image/gif", w: 1, h: 1 } });
    expect(clip.media.file).toMatch(/\.gif$/);
  });

  test("the same text twice gives one clip, codes are not kept, and a copy goes through the host", async () => {
    const { page, bridge } = await openClips();
    await bridge.emit("lirra://clip", clipEvent("Same text"));
    await bridge.emit("lirra://clip", clipEvent("Your verification code is 482913"));
    await bridge.emit("lirra://clip", clipEvent("Same text"));
    await page.locator(".clip-row").first().waitFor();
    // The host writes the copy, so its watcher knows the change as the program's own.
    await page.locator(".clip-main").first().click();
    await page.getByRole("status").getByText("Copied").waitFor();
    expect((await bridge.calls("clipboard_write")).map((c) => c.args)).toEqual([{ text: "Same text" }]);
    expect((await readDoc(page, "history.json")).clips.map((c: { text: string }) => c.text)).toEqual(["Same text"]);
    expect(await rowTexts(page)).toEqual(["Same text"]);
  });

  test("a picture that cannot be decoded adds nothing", async () => {
    const { page, bridge, console } = await openClips();
    await bridge.emit("lirra://clip", { kind: "image", text: null, base64: "bm90IGEgcGljdHVyZQ==", name: "clip.png" });
    await expect.poll(() => console.some((m) => m.includes("clip not kept"))).toBe(true);
    expect(await readDoc(page, "history.json")).toBeNull();
    expect(await mediaKeys(page)).toEqual([]);
  });
});

describe("copy and paste", () => {
  const CLIPBOARD = ["clipboard-read", "clipboard-write"];

  // The host is handed the stored file as it is; a browser's clipboard takes
  // pictures only as PNG, so there a GIF goes as its first frame and a JPEG
  // is redrawn.
  test.each([
    ["a GIF", "clip.gif", "GIF"],
    ["a JPEG", "clip.jpg", "Picture"],
  ])("copying %s clip hands the host the file, and a browser a PNG", async (_, name, alt) => {
    const { page, bridge } = await openClips({ permissions: CLIPBOARD });
    const base64 = name.endsWith(".gif")
      ? "R0lGODlhAgACAIAAAP8AAP///ywAAAAAAgACAAACAoRRADs="
      : await page.evaluate(() => {
          const c = document.createElement("canvas");
          c.width = 8;
          c.height = 8;
          return c.toDataURL("image/jpeg").split(",")[1]!;
        });
    await bridge.emit("lirra://clip", { kind: "image", text: null, base64, name });
    await page.locator(`.clip-row img[alt=${alt}]`).waitFor();
    await page.locator(".clip-main").first().click();
    await page.getByRole("status").getByText("Copied. Paste it into any chat.").waitFor();
    // Under the name a paste gives it, which the receiving application shows.
    expect((await bridge.calls("clipboard_write")).map((c) => c.args)).toEqual([{ base64, name: name.replace("clip", "lirra") }]);

    // The same page without the host: the browser's own clipboard.
    await page.evaluate(() => delete (window as { __LIRRA__?: unknown }).__LIRRA__);
    await page.locator(".clip-main").first().click();
    await expect
      .poll(() => page.evaluate(async () => (await navigator.clipboard.read()).flatMap((i) => [...i.types])))
      .toEqual(["image/png"]);
  });

  // In a plain browser Paste uses the page's own clipboard API (the desktop
  // app reads through the host: first_day.test.ts).
  test("Paste with a picture on the clipboard adds a picture clip (plain browser)", async () => {
    const { page } = await openClips({ permissions: CLIPBOARD, bridge: false });
    const b64 = await pngBase64(page, 64, 32);
    await page.evaluate(async (data) => {
      const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
      await navigator.clipboard.write([new ClipboardItem({ "image/png": new Blob([bytes], { type: "image/png" }) })]);
    }, b64);
    await page.getByRole("button", { name: "Paste", exact: true }).click();
    await page.locator(".clip-row img[alt=Picture]").waitFor();
    expect((await readDoc(page, "history.json")).clips[0]).toMatchObject({
      source: "app", kind: "image", text: "", media: { mime: "image/png", w: 64, h: 32 },
    });
  });
});

describe("the Clips tab", () => {
  test("search ignores accents and case, shows pinned first, and says when nothing matches", async () => {
    const { page } = await openClips({
      storage: historyDoc([
        textClip("a", "Lunch at Café Lumière", 1),
        textClip("b", "Dentist on Friday", 2),
        textClip("c", "CAFE wifi password is on the card", 3, { pinned: true, source: "keyboard" }),
      ]),
    });
    expect(await rowTexts(page)).toEqual(["CAFE wifi password is on the card", "Lunch at Café Lumière", "Dentist on Friday"]);
    expect(await page.locator(".clip-row").first().locator(".clip-note").textContent()).toMatch(/Pinned\.\s*Keyboard/);
    await page.getByRole("searchbox", { name: "Search Clips" }).fill("cafe");
    expect(await rowTexts(page)).toEqual(["CAFE wifi password is on the card", "Lunch at Café Lumière"]);
    await page.getByRole("searchbox", { name: "Search Clips" }).fill("zebra");
    expect(await page.locator(".empty").textContent()).toBe("Nothing matches “zebra”.");
  });

  test("a long history draws every row, and search reaches the oldest", async () => {
    const many = Array.from({ length: 150 }, (_, i) => textClip("m" + i, `Note number ${i}`, i + 1));
    const { page } = await openClips({ storage: historyDoc(many) });
    await page.waitForFunction(() => document.querySelectorAll(".clip-row").length === 150);
    await page.getByRole("searchbox", { name: "Search Clips" }).fill("number 149");
    expect(await rowTexts(page)).toEqual(["Note number 149"]);
  });

  test("keep-for choice is saved and changes the explainer's period", async () => {
    const { page } = await openClips({ storage: historyDoc([textClip("a", "x", 1)]) });
    await page.getByRole("radio", { name: "6 Months" }).check();
    expect((await readDoc(page, "history.json")).keepDays).toBe(182);
    await page.getByText("Clips older than six months let themselves out").waitFor();
    expect(await page.getByRole("radio", { name: "6 Months" }).isChecked()).toBe(true);
  });

  test("Clear Clips keeps the pinned ones and deletes the others' pictures", async () => {
    const { page, bridge } = await openClips({
      storage: historyDoc([textClip("a", "one", 1), textClip("b", "two", 2, { pinned: true })]),
    });
    await bridge.emit("lirra://clip", { kind: "image", text: null, base64: await pngBase64(page, 20, 20), name: "clip.png" });
    await page.locator(".clip-row img").waitFor();
    expect((await mediaKeys(page)).length).toBe(2);
    await page.getByRole("button", { name: "Clear Clips" }).click();
    const dialog = page.getByRole("dialog", { name: "Clear Clips?" });
    expect(await dialog.locator("p").textContent()).toBe("Pinned clips stay. The other 2 go.");
    await dialog.getByRole("button", { name: "Clear Clips" }).click();
    await page.waitForFunction(() => document.querySelectorAll(".clip-row").length === 1);
    expect((await readDoc(page, "history.json")).clips.map((c: { id: string }) => c.id)).toEqual(["b"]);
    await expect.poll(() => mediaKeys(page)).toEqual([]);
  });

  test("Clear Clips with nothing pinned warns that it can't be undone; Cancel keeps everything", async () => {
    const { page } = await openClips({ storage: historyDoc([textClip("a", "one", 1)]) });
    await page.getByRole("button", { name: "Clear Clips" }).click();
    const dialog = page.getByRole("dialog", { name: "Clear Clips?" });
    expect(await dialog.locator("p").textContent()).toBe("Every clip goes. This can’t be undone.");
    await dialog.getByRole("button", { name: "Cancel" }).click();
    await dialog.waitFor({ state: "detached" });
    expect(await rowTexts(page)).toEqual(["one"]);
  });
});

describe("the clip sheet", () => {
  test("delete and Undo restore a picture clip with its picture", async () => {
    const { page, bridge } = await openClips({ storage: historyDoc([textClip("a", "text", 5)]), beforeLoad: (p) => p.clock.install() });
    await bridge.emit("lirra://clip", { kind: "image", text: null, base64: await pngBase64(page, 50, 40), name: "clip.png" });
    await page.locator(".clip-row img").waitFor();
    const keys = await mediaKeys(page);
    await page.locator(".clip-row").first().getByRole("button", { name: "More" }).click();
    const sheet = page.getByRole("dialog", { name: "Picture" });
    await sheet.locator("img[alt=Picture]").waitFor();
    await sheet.getByRole("button", { name: "Delete" }).click();
    await page.getByRole("status").getByText("Clip deleted").waitFor();
    expect(await rowTexts(page)).toEqual(["text"]);
    await page.getByRole("button", { name: "Undo" }).click();
    await page.locator(".clip-row img[alt=Picture]").waitFor();
    expect(await rowTexts(page)).toEqual(["Picture", "text"]);
    expect((await readDoc(page, "history.json")).clips.length).toBe(2);
    await page.clock.runFor(6_000);
    expect(await mediaKeys(page)).toEqual(keys);
  });

  test("Undo keeps a clip that arrived after the delete", async () => {
    const { page, bridge } = await openClips({ storage: historyDoc([textClip("a", "first", 5), textClip("b", "second", 6)]) });
    await page.locator(".clip-row").nth(1).getByRole("button", { name: "More" }).click();
    await page.getByRole("dialog").getByRole("button", { name: "Delete" }).click();
    await page.getByRole("status").getByText("Clip deleted").waitFor();
    await bridge.emit("lirra://clip", clipEvent("arrived meanwhile"));
    await page.locator(".clip-row", { hasText: "arrived meanwhile" }).waitFor();
    await page.getByRole("button", { name: "Undo" }).click();
    await page.locator(".clip-row", { hasText: "second" }).waitFor();
    expect(await rowTexts(page)).toEqual(["arrived meanwhile", "first", "second"]);
    expect((await readDoc(page, "history.json")).clips.map((c: { text: string }) => c.text)).toEqual(["arrived meanwhile", "first", "second"]);
  });

  test("delete without Undo removes the clip's media after 5.5 seconds", async () => {
    const { page, bridge } = await openClips({ beforeLoad: (p) => p.clock.install() });
    await bridge.emit("lirra://clip", { kind: "image", text: null, base64: await pngBase64(page, 30, 30), name: "clip.png" });
    await page.locator(".clip-row img").waitFor();
    await page.locator(".clip-row").first().getByRole("button", { name: "More" }).click();
    await page.getByRole("dialog").getByRole("button", { name: "Delete" }).click();
    await page.getByRole("status").getByText("Clip deleted").waitFor();
    expect((await mediaKeys(page)).length).toBe(2);
    await page.clock.runFor(5_000);
    expect((await mediaKeys(page)).length).toBe(2);
    await page.clock.runFor(600);
    await expect.poll(() => mediaKeys(page)).toEqual([]);
    expect((await readDoc(page, "history.json")).clips).toEqual([]);
  });

  test("pin, then Keep in Library moves the clip into the Saved folder", async () => {
    const { page } = await openClips({ storage: historyDoc([textClip("a", "Our bank details: {Account}", 1), textClip("b", "other", 2)]) });
    await page.locator(".clip-row").nth(1).getByRole("button", { name: "More" }).click();
    let sheet = page.getByRole("dialog", { name: "Clip" });
    // The clips were made when this file loaded, some minutes ago on a busy machine.
    expect(await sheet.locator(".clip-meta").textContent()).toMatch(/^Computer, \d+ min\.$/);
    await sheet.getByRole("button", { name: "Pin So It Stays" }).click();
    await sheet.getByRole("button", { name: "Unpin" }).waitFor();
    expect((await readDoc(page, "history.json")).clips.find((c: { id: string }) => c.id === "b").pinned).toBe(true);
    await sheet.getByRole("button", { name: "Close" }).click();
    expect(await rowTexts(page)).toEqual(["other", "Our bank details: {Account}"]);

    await page.locator(".clip-row").nth(1).getByRole("button", { name: "More" }).click();
    sheet = page.getByRole("dialog", { name: "Clip" });
    await sheet.getByRole("button", { name: "Keep in Library" }).click();
    await page.getByRole("status").getByText("Kept in Saved").waitFor();
    const lib = await readDoc(page, "library.json");
    expect(lib.folders.map((f: { name: string }) => f.name)).toEqual(["Saved"]);
    expect(lib.replies[0]).toMatchObject({ title: "Our bank details:", text: "Our bank details: {Account}", kind: "text", folderId: lib.folders[0].id });
    expect((await readDoc(page, "history.json")).clips.map((c: { id: string }) => c.id)).toEqual(["b"]);
  });

  test("Paste adds what the clipboard holds, a code included, as Pasted Here (plain browser)", async () => {
    const { page } = await openClips({ permissions: ["clipboard-read", "clipboard-write"], bridge: false });
    await page.evaluate(() => navigator.clipboard.writeText("482913"));
    await page.getByRole("button", { name: "Paste", exact: true }).click();
    await page.locator(".clip-row", { hasText: "482913" }).waitFor();
    expect(await page.locator(".clip-row .clip-note").textContent()).toContain("Pasted Here");
    expect((await readDoc(page, "history.json")).clips[0]).toMatchObject({ text: "482913", source: "app", kind: "text" });
    await page.evaluate(() => navigator.clipboard.writeText("   "));
    await page.getByRole("button", { name: "Paste", exact: true }).click();
    await page.getByRole("status").getByText("The clipboard is empty").waitFor();
  });
});
