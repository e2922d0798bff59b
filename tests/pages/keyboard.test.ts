// The Keyboard tab and Diagnostics: themes in the live preview, the photo
// behind the keys, key sounds and options; test data and the server field.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { describe, expect, test } from "vitest";
import { doc, readDoc, storage, useHarness, type OpenOptions } from "./support/app";
import { WEB_ROOT } from "./support/server";

const h = useHarness();
const SHOTS = join(WEB_ROOT, "..", "screenshots");

async function openTab(tab: string, options: OpenOptions = {}) {
  const opened = await h.open({
    path: "/?tab=" + tab,
    bridge: { desktopInfo: { os: "linux" } },
    viewport: { width: 460, height: 820 },
    ...options,
    storage: { "lirra.setupDone": "1", ...options.storage },
  });
  await opened.page.locator(`main[data-screen=${tab}] .screen-title`).waitFor();
  return opened;
}

const settingsDoc = (page: Page) => readDoc(page, "keyboard.json");
const cssVar = (page: Page, name: string) =>
  page.locator(".kb").evaluate((el, n) => getComputedStyle(el).getPropertyValue(n).trim(), name);

/** A photo drawn in the page: a sky over a dark field, as PNG bytes. */
async function photo(page: Page, w: number, hgt: number): Promise<Buffer> {
  const b64 = await page.evaluate(([w, h]) => {
    const c = document.createElement("canvas");
    c.width = w;
    c.height = h;
    const ctx = c.getContext("2d")!;
    const g = ctx.createLinearGradient(0, 0, 0, h);
    g.addColorStop(0, "#3d7cc9");
    g.addColorStop(0.55, "#f0b36a");
    g.addColorStop(0.56, "#2f4a2a");
    g.addColorStop(1, "#18261a");
    ctx.fillStyle = g;
    ctx.fillRect(0, 0, w, h);
    ctx.fillStyle = "#fff3c4";
    ctx.beginPath();
    ctx.arc(w * 0.7, h * 0.42, h * 0.08, 0, 7);
    ctx.fill();
    return c.toDataURL("image/png").split(",")[1]!;
  }, [w, hgt] as const);
  return Buffer.from(b64, "base64");
}

async function choosePhoto(page: Page, bytes: Buffer, name = "photo.png", mimeType = "image/png") {
  const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.locator("[data-act=choose-photo]").click()]);
  await chooser.setFiles({ name, mimeType, buffer: bytes });
}

describe("Keyboard tab", () => {
  test("choosing a keycap set saves it and recolours the preview; Ice Kachang colours its rows", async () => {
    const { page } = await openTab("keyboard");
    expect(await page.locator(".kc-swatch").count()).toBe(10);
    expect(await page.locator(".kc-swatch.chosen").getAttribute("data-theme")).toBe("lirra");
    expect(await page.locator(".theme-note").textContent()).toBe("Light by day, dark by night.");
    await page.locator(".kc-swatch[data-theme=chilli-crab]").click();
    await page.locator(".kb[data-theme=chilli-crab]").waitFor();
    expect(await cssVar(page, "--k-plate")).toBe("#b83a26");
    expect(await page.locator(".theme-note").textContent()).toBe("Sauce on cream, a dark claw for Return.");
    const saved = await settingsDoc(page);
    expect([saved.set, saved.palette.light.plate, saved.palette.dark.plate]).toEqual(["chilli-crab", "#b83a26", "#b83a26"]);

    await page.locator(".kc-swatch[data-theme=ice-kachang]").click();
    const rowColour = (row: number) =>
      page.locator(`.kb-row[data-row="${row}"] .key.letter`).first().evaluate((el) => getComputedStyle(el).backgroundColor);
    expect([await rowColour(1), await rowColour(2), await rowColour(3)]).toEqual(["rgb(249, 217, 227)", "rgb(217, 239, 225)", "rgb(251, 232, 200)"]);
  });

  test("the dark scheme shows Lirra's dark palette", async () => {
    const { page } = await openTab("keyboard", { colorScheme: "dark" });
    expect(await cssVar(page, "--k-plate")).toBe("#171512");
  });

  test("key sound off and on restores the chosen sound; a sample plays at 0.8", async () => {
    const { page } = await openTab("keyboard", {
      beforeLoad: (p) => p.addInitScript(() => {
        const played: { src: string; volume: number }[] = [];
        (window as unknown as { played: typeof played }).played = played;
        HTMLMediaElement.prototype.play = function (this: HTMLMediaElement) {
          played.push({ src: this.src, volume: this.volume });
          return Promise.resolve();
        };
      }),
    });
    await page.locator("input[name=sound][value=thock]").check();
    await expect.poll(async () => (await settingsDoc(page)).sound).toBe("thock");
    const played = await page.evaluate(() => (window as unknown as { played: unknown[] }).played);
    expect(played).toEqual([{ src: expect.stringMatching(/\/sounds\/thock-key\.wav$/), volume: 0.8 }]);

    await page.locator("[data-act=sound] input").click();
    await expect.poll(async () => (await settingsDoc(page)).sound).toBe("off");
    expect(await page.locator("[data-act=sound] .pref-note").textContent()).toBe("Silent keys");
    expect((await storage(page))["lirra.lastSound"]).toBe("thock");
    await page.locator("[data-act=sound] input").click();
    await expect.poll(async () => (await settingsDoc(page)).sound).toBe("thock");
  });

  test("options save at once; Reply Columns also stamps when it was chosen", async () => {
    const { page } = await openTab("keyboard");
    const before = Date.now();
    await page.locator("input[name=columns][value='3']").check();
    await expect.poll(async () => (await settingsDoc(page)).replyColumns).toBe(3);
    expect((await settingsDoc(page)).replyColumnsAt).toBeGreaterThanOrEqual(before);
    await page.locator("[data-act=number-row] input").click();
    await page.locator(".kb-row[data-row='4']").waitFor();
    await page.locator("input[name=key-style][value=legends]").check();
    await page.locator(".kb.style-legends").waitFor();
    await page.locator("[data-act=autocorrect] input").click();
    await page.locator("input[name=opens-on][value=last]").check();
    await expect.poll(() => settingsDoc(page)).toMatchObject({ numberRow: true, keyStyle: "legends", autocorrect: false, opensOn: "last" });
  });

  test("a photo is scaled, cropped to 1290 × 900 and shown; sliders save after a pause; Remove switches it off", async () => {
    const { page } = await openTab("keyboard");
    expect(await page.locator("[data-act=photo] .pref-note").textContent()).toBe("Pick a photo to put behind the keys");
    await choosePhoto(page, await photo(page, 2400, 3000));
    await page.locator(".kb.has-photo").waitFor();
    const s = await settingsDoc(page);
    expect(s.background).toEqual({ on: true, dim: 0.35, rev: 1 });
    const stored = await storage(page);
    const sizes = await page.evaluate(async ([source, bgDoc]) => {
      const size = (src: string) => new Promise<number[]>((r) => {
        const img = new Image();
        img.onload = () => r([img.naturalWidth, img.naturalHeight]);
        img.src = src;
      });
      const bg = JSON.parse(bgDoc) as string;
      return { source: [source.slice(0, 23), ...(await size(source))], bg: [bg.slice(0, 23), ...(await size(bg))] };
    }, [stored["lirra.bgSource"]!, stored["lirra.file.background.jpg"]!]);
    expect(sizes).toEqual({ source: ["data:image/jpeg;base64,", 1440, 1800], bg: ["data:image/jpeg;base64,", 1290, 900] });

    const blur = page.locator("[data-act=blur] input");
    await blur.fill("20");
    await page.locator("[data-act=position] input").fill("0");
    expect(JSON.parse((await storage(page))["lirra.bg"]!)).toEqual({ blur: 20, y: 0 });
    await expect.poll(async () => (await settingsDoc(page)).background.rev, { timeout: 5000 }).toBe(2);
    await page.locator("[data-act=dim] input").fill("60");
    await expect.poll(async () => (await settingsDoc(page)).background).toEqual({ on: true, dim: 0.6, rev: 2 });

    await page.locator("[data-act=remove-photo]").click();
    await expect.poll(async () => (await settingsDoc(page)).background.on).toBe(false);
    expect((await storage(page))["lirra.bgSource"]).toBeUndefined();
    expect(await page.locator(".kb.has-photo").count()).toBe(0);
  });

  test("an unreadable photo says so; the switch without a photo opens the picker", async () => {
    const { page } = await openTab("keyboard");
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.locator("[data-act=photo] input").click()]);
    await chooser.setFiles({ name: "broken.jpg", mimeType: "image/jpeg", buffer: Buffer.from("not a picture") });
    await page.locator(".toast", { hasText: "That photo couldn’t be read" }).waitFor();
    expect((await settingsDoc(page)).background.on).toBe(false);
  });

  test.each([
    ["light", "deck"],
    ["dark", "typewriter"],
  ] as const)("screenshot in %s with %s and a photo", async (colorScheme, theme) => {
    mkdirSync(SHOTS, { recursive: true });
    const { page } = await openTab("keyboard", { colorScheme });
    await page.locator(`.kc-swatch[data-theme=${theme}]`).click();
    await page.screenshot({ path: join(SHOTS, `keyboard-${theme}-${colorScheme}.png`), fullPage: true });
    await choosePhoto(page, await photo(page, 1600, 1200));
    await page.locator(".kb.has-photo").waitFor();
    await page.waitForTimeout(200);
    await page.screenshot({ path: join(SHOTS, `keyboard-${theme}-photo-${colorScheme}.png`), fullPage: true });
  });
});

describe("Diagnostics", () => {
  const usage = (items: Record<string, { n: number; at: number }>) => doc("usage.json", { version: 1, items });

  test("test data buttons, most used, reset with confirm", async () => {
    const now = Date.now();
    const { page } = await openTab("settings", {
      storage: {
        ...doc("library.json", { version: 2, updatedAt: 1, folders: [], replies: [
          { id: "a", folderId: "", title: "Address", text: "12 High St", kind: "text", createdAt: 1, updatedAt: 1 },
        ] }),
        ...usage({ a: { n: 7, at: now - 3_600_000 }, gone: { n: 99, at: now } }),
      },
    });
    await page.locator("[data-act=diagnostics]").click();
    await page.locator("main[data-screen=lab]").waitFor();
    expect(await page.locator("main[data-screen=lab] section[aria-labelledby=lab-report] .pref-card").textContent()).toBe(
      "No report yet. The keyboard writes one each time it opens with Full Access\u00a0on.",
    );
    expect(await page.locator("[data-section=used] .pref-row").innerText()).toMatch(/Address\s+7 times\s+1 h/);
    const count = (name: string) => page.locator(`[data-count=${name}] strong`).textContent();

    await page.locator("[data-act=load-test]").click();
    await expect.poll(() => count("load-test")).toBe("2,000");
    const lib = await readDoc(page, "library.json");
    expect(lib.replies).toHaveLength(2001);
    expect(lib.folders).toEqual([{ id: expect.any(String), name: "Load Test", color: "slate" }]);
    expect(lib.replies[2000].title).toBe("Test Reply 2000");

    await page.locator("[data-act=remove-test]").click();
    await expect.poll(() => count("items")).toBe("1");

    await page.locator("[data-act=test-clips]").click();
    await expect.poll(() => count("clips")).toBe("20");
    const clips = (await readDoc(page, "history.json")).clips;
    expect(clips[0]).toMatchObject({ text: "Test clip 1: 123 Main Street, Apartment 4B", source: "share", kind: "text" });

    await page.locator("[data-act=examples]").click();
    await page.locator(".toast", { hasText: "Added 24 example replies" }).waitFor();
    await page.locator("[data-act=examples]").click();
    await page.locator(".toast", { hasText: "Every example set is already in the Library" }).waitFor();

    await page.locator("[data-act=reset]").click();
    const confirm = page.locator("dialog.confirm");
    expect(await confirm.locator(".tray-title").textContent()).toBe("Reset the Library?");
    await confirm.getByRole("button", { name: "Reset" }).click();
    await expect.poll(async () => (await readDoc(page, "library.json")).replies.length).toBe(0);
    expect((await readDoc(page, "library.json")).folders).toEqual([]);
  });

  test("the sync server field tests the address before storing it, stores it without trailing slashes, and goes back", async () => {
    // In a plain browser the page asks the server itself; these answers stand in for the servers.
    const { page } = await openTab("settings", { bridge: false });
    await page.route("https://sync.example.com/v1/info", (route) =>
      route.fulfill({ status: 200, contentType: "application/json", headers: { "access-control-allow-origin": "*" }, body: JSON.stringify({ service: "lirra-sync", v: 1, shareUrl: null, stun: null }) }),
    );
    await page.route("https://gone.example.com/**", (route) => route.abort("connectionrefused"));
    await page.locator("[data-act=diagnostics]").click();
    const field = page.locator("#lab-server-url");
    await field.fill("sync.example.com");
    await page.locator("[data-act=use-server]").click();
    await page.locator(".toast", { hasText: "That isn’t a web address" }).waitFor();
    await field.fill("https://gone.example.com");
    await page.locator("[data-act=use-server]").click();
    await page.locator(".toast", { hasText: "Lirra can’t reach that server" }).waitFor();
    // A failure is never reported as success, and nothing is stored.
    expect((await storage(page))["lirra.syncUrl"]).toBeUndefined();
    await field.fill("https://sync.example.com//");
    await page.locator("[data-act=use-server]").click();
    await page.locator(".toast", { hasText: "Sync server set" }).waitFor();
    expect((await storage(page))["lirra.syncUrl"]).toBe("https://sync.example.com");
    expect(await page.locator(".server-url").textContent()).toBe("https://sync.example.com");
    await page.locator("[data-act=built-in-server]").click();
    await expect.poll(async () => (await storage(page))["lirra.syncUrl"]).toBeUndefined();
  });

  test("keyboard reports newest first; Clear Reports removes them; screenshot", async () => {
    mkdirSync(SHOTS, { recursive: true });
    const now = Date.now();
    for (const colorScheme of ["light", "dark"] as const) {
      const { page } = await openTab("settings", {
        colorScheme,
        storage: {
          ...doc("keyboard-status.json", { at: now - 60_000, version: "2.4", fullAccess: true, columns: 2 }),
          ...doc("keyboard-log.json", [{ at: now - 7_200_000, event: "open" }, { at: now - 120_000, event: "paste", id: "a" }]),
        },
      });
      await page.locator("[data-act=diagnostics]").click();
      await page.locator(".lab-log li").first().waitFor();
      expect(await page.locator(".lab-log li").allInnerTexts()).toEqual([`2 min{"event":"paste","id":"a"}`, `2 h{"event":"open"}`]);
      await page.screenshot({ path: join(SHOTS, `diagnostics-${colorScheme}.png`), fullPage: true });
      await page.locator("[data-act=clear-log]").click();
      await page.locator("text=No reports\u00a0yet.").waitFor();
      expect(await readDoc(page, "keyboard-log.json")).toBeNull();
    }
  });
});
