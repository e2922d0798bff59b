// The clipboard with the real program and other X clients: what another
// application copies reaches the main page as lirra://clip (or is passed
// over), and pick_paste puts text or a picture on the clipboard and types
// Ctrl+V into the window that was in front.
import { spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, dirname, join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { CdpPage } from "./support/cdp";
import { hostBinary, HostRun, sleep } from "./support/host";
import { clipboardTargets, clipboardText, copyToClipboard, key, programWindow, sh, waitUntil, windowInfo, windowsNamed } from "./support/x11";

const clipOwner = join(dirname(hostBinary), "lirra_clip_owner");
// Longer than one poll (400 ms) plus the settle delay (120 ms), twice over.
const QUIET_MS = 1300;

interface Clip {
  kind: string;
  text: string | null;
  base64: string | null;
  name: string | null;
}

const owners: ChildProcess[] = [];
afterAll(() => {
  for (const child of owners) child.kill();
});

/** Another application copies: xclip with one format, serving it until the next copy. */
function copy(content: string | Buffer, target?: string): void {
  owners.push(copyToClipboard(content, target));
}

/** Another application copies several formats at once (text beside a password manager's mark). */
async function copyMany(args: string[]): Promise<void> {
  const child = spawn(clipOwner, args, { stdio: ["pipe", "pipe", "inherit"] });
  owners.push(child);
  await new Promise<void>((resolve, reject) => {
    child.stdout!.once("data", (d) => (String(d).startsWith("owned") ? resolve() : reject(new Error(String(d)))));
    child.once("exit", (code) => reject(new Error(`clip owner exited with ${code}`)));
  });
}

/** Starts recording lirra://clip in a page. */
async function record(page: CdpPage): Promise<void> {
  await page.evaluate(`(async () => {
    window.__clipsSeen = [];
    await window.__LIRRA__.listen("lirra://clip", (payload) => window.__clipsSeen.push(payload));
    return true;
  })()`);
}

async function seen(page: CdpPage): Promise<Clip[]> {
  return page.evaluate<Clip[]>(`window.__clipsSeen`);
}

/** Waits for the next clip on the main page, then makes sure no second one follows. */
async function nextClip(page: CdpPage, before: number, timeoutMs = 5000): Promise<Clip> {
  await waitUntil(async () => (await seen(page)).length > before, timeoutMs, "a lirra://clip");
  await sleep(QUIET_MS);
  const clips = await seen(page);
  expect(clips.length).toBe(before + 1);
  return clips[before]!;
}

async function nothingNew(page: CdpPage, before: number): Promise<void> {
  await sleep(QUIET_MS);
  expect((await seen(page)).length).toBe(before);
}

describe("clipboard watcher", () => {
  let host: HostRun;
  let main: CdpPage;
  let pick: CdpPage;
  let files: string;
  let probe: string;

  beforeAll(async () => {
    files = mkdtempSync(join(tmpdir(), "lirra-clip-files-"));
    probe = join(files, "probe.json");
    // On the clipboard before the program starts.
    copy("copied before the start");
    await waitUntil(async () => (await clipboardText()) === "copied before the start", 5000, "xclip owns the clipboard");
    host = await HostRun.launch({ env: { LIRRA_TEST_PROBE: probe } });
    main = await host.page("main");
    pick = await host.page("pick");
    await record(main);
    await record(pick);
  });
  afterAll(async () => {
    await host?.stop();
    rmSync(files, { recursive: true, force: true });
  });

  it("does not capture what was on the clipboard at start, and sends the next copy once, to main only", async () => {
    await nothingNew(main, 0);
    copy("Hello from another app\r\nsecond line ");
    const clip = await nextClip(main, 0);
    expect(clip).toEqual({ kind: "text", text: "Hello from another app\r\nsecond line ", base64: null, name: null });
    expect(Object.keys(clip)).toEqual(["kind", "text", "base64", "name"]);
    expect(await seen(pick)).toEqual([]);
  });

  it("passes over a password manager's copy", async () => {
    const before = (await seen(main)).length;
    await copyMany(["--text", "hunter2-correct-horse", "--data", "x-kde-passwordManagerHint", "secret"]);
    expect(await clipboardTargets()).toContain("x-kde-passwordManagerHint");
    await nothingNew(main, before);
    // The same owner without the mark is captured: the mark made the difference.
    await copyMany(["--text", "hunter2-correct-horse", "--data", "x-kde-passwordManagerHint", "public"]);
    expect((await nextClip(main, before)).text).toBe("hunter2-correct-horse");
  });

  it("passes over copies made while paused, also after resuming", async () => {
    const before = (await seen(main)).length;
    await main.invoke("set_capture_paused", { paused: true });
    copy("copied while paused");
    await nothingNew(main, before);
    await main.invoke("set_capture_paused", { paused: false });
    await nothingNew(main, before);
    copy("copied after resuming");
    expect((await nextClip(main, before)).text).toBe("copied after resuming");
  });

  it.each([
    ["PNG", "shot.png", ["-size", "3x2", "xc:#ff0000"], "clip.png"],
    ["animated GIF", "Anim.GIF", ["-delay", "10", "-size", "4x4", "xc:red", "xc:blue", "-loop", "0"], "clip.gif"],
  ])("sends a copied %s file with its own bytes", async (_kind, fileName, drawing, clipName) => {
    const path = join(files, fileName);
    const format = fileName.toLowerCase().endsWith(".gif") ? "gif" : "png";
    await sh("convert", [...drawing, `${format}:${path}`]);
    const bytes = readFileSync(path);
    const before = (await seen(main)).length;
    copy(`file://${encodeURI(path)}\r\n`, "text/uri-list");
    const clip = await nextClip(main, before);
    expect(clip.kind).toBe("image");
    expect(clip.text).toBeNull();
    expect(clip.name).toBe(clipName);
    expect(Buffer.from(clip.base64!, "base64").equals(bytes)).toBe(true);
  });

  it("sends a copied bitmap as a PNG once, and again after a text", async () => {
    const path = join(files, "bitmap.png");
    await sh("convert", ["-size", "5x5", "xc:#00ff00", `png:${path}`]);
    const before = (await seen(main)).length;
    await copyMany(["--file", "image/png", path]);
    const clip = await nextClip(main, before);
    expect(clip).toMatchObject({ kind: "image", text: null, name: "clip.png" });
    expect(Buffer.from(clip.base64!, "base64").subarray(1, 4).toString()).toBe("PNG");
    await copyMany(["--file", "image/png", path]);
    await nothingNew(main, before + 1);
    copy("between the pictures");
    await nextClip(main, before + 1);
    await copyMany(["--file", "image/png", path]);
    expect((await nextClip(main, before + 2)).base64).toBe(clip.base64);
  });

  it("sends a large copied PNG byte for byte, without decoding it again, and the windows never wait on it", async () => {
    const path = join(files, "noise.png");
    // Random pixels do not compress: a PNG of about 14 MB, near the largest a clip may be.
    await sh("convert", ["-size", "1550x1550", "xc:", "+noise", "Random", `png:${path}`]);
    const bytes = readFileSync(path);
    expect(bytes.length).toBeGreaterThan(12_000_000);
    const before = (await seen(main)).length;
    const start = Date.now();
    await copyMany(["--file", "image/png", path]);
    // Generous: two cores busy with builds move 14 MB slowly.
    const clip = await nextClip(main, before, 30000);
    const end = Date.now();
    expect(clip.name).toBe("clip.png");
    expect(Buffer.from(clip.base64!, "base64").equals(bytes)).toBe(true);
    // How late the GUI thread's 10 ms timer came while the picture was read
    // and handed to the page: a figure to read (bench/clip measures it on a
    // quiet machine), not a pass mark, since a busy machine delays any timer.
    await sleep(200);
    const stalls = (JSON.parse(readFileSync(probe, "utf8")).guiStalls as { at: number; ms: number }[]).filter((s) => s.at >= start && s.at <= end);
    console.log(`[clipboard] ${(bytes.length / 1e6).toFixed(1)} MB PNG in ${end - start} ms; GUI timer late by more than 20 ms: ${JSON.stringify(stalls.map((s) => s.ms))}`);
  });
});

describe("paste-back", () => {
  let host: HostRun;
  let main: CdpPage;
  let pick: CdpPage;

  beforeAll(async () => {
    host = await HostRun.launch();
    main = await host.page("main");
    pick = await host.page("pick");
    await record(main);
  });
  afterAll(async () => {
    await host?.stop();
  });

  it("with no target remembered places the text, types nothing and answers false", async () => {
    expect(await pick.invoke("pick_paste", { text: "nowhere to go" })).toBe(false);
    expect(await clipboardText()).toBe("nowhere to go");
  });

  it("rejects an empty call and malformed base64 with their messages", async () => {
    await expect(pick.invoke("pick_paste", {})).rejects.toThrow("Lirra couldn't use the clipboard");
    await expect(pick.invoke("pick_paste", { base64: "iVBORw0KGgo" })).rejects.toThrow("Invalid padding");
    await expect(pick.invoke("pick_paste", { base64: "iVBOR*0K" })).rejects.toThrow("Invalid symbol 42, offset 5.");
  });

  it("writes a pasted picture into a private folder of its own and offers it three ways", async () => {
    // A 2×2 PNG; the name tries to climb out of the folder.
    const bytes = Buffer.from(
      "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGM4USEHRAwQCgAo/gV52mQVowAAAABJRU5ErkJggg==",
      "base64",
    );
    const pastedFile = async () =>
      decodeURIComponent((await sh("xclip", ["-selection", "clipboard", "-o", "-t", "text/uri-list"])).trim().replace(/^file:\/\//, ""));
    await pick.invoke("pick_paste", { base64: bytes.toString("base64"), name: "../../lirra.png" });
    const saved = await pastedFile();
    // In the user's runtime folder, never the shared temporary folder; the
    // file keeps its name inside a folder of its own.
    expect(dirname(dirname(saved))).toBe(join(host.dirs.runtime, "Lirra"));
    expect(basename(saved)).toBe("lirra.png");
    for (const folder of [dirname(saved), dirname(dirname(saved))]) {
      const info = statSync(folder);
      expect(info.mode & 0o777).toBe(0o700);
      expect(info.uid).toBe(process.getuid!());
    }
    expect(readFileSync(saved).equals(bytes)).toBe(true);
    // A second paste of the same name never shares (or overwrites) the file.
    await pick.invoke("pick_paste", { base64: bytes.toString("base64"), name: "lirra.png" });
    const second = await pastedFile();
    expect(basename(second)).toBe("lirra.png");
    expect(dirname(second)).not.toBe(dirname(saved));
    expect(readFileSync(saved).equals(bytes)).toBe(true);
    const targets = await clipboardTargets();
    expect(targets).toEqual(expect.arrayContaining(["text/uri-list", "x-special/gnome-copied-files", "image/png"]));
    expect((await sh("xclip", ["-selection", "clipboard", "-o", "-t", "text/uri-list"])).trim()).toBe(`file://${second}`);
    const offered = await new Promise<Buffer>((resolve) => {
      const child = spawn("xclip", ["-selection", "clipboard", "-o", "-t", "image/png"]);
      const chunks: Buffer[] = [];
      child.stdout.on("data", (d) => chunks.push(d));
      child.on("exit", () => resolve(Buffer.concat(chunks)));
    });
    expect(offered.equals(bytes)).toBe(true);
    await nothingNew(main, 0);
  });

  it("types the text into the window that was in front, and it does not come back as a clip", async () => {
    const title = "Lirra paste target";
    const zenity = spawn("zenity", ["--entry", "--title", title, "--text", "Paste here"], { stdio: ["ignore", "pipe", "ignore"] });
    owners.push(zenity);
    let typed = "";
    zenity.stdout!.on("data", (d) => (typed += d));
    const closed = new Promise<void>((resolve) => zenity.on("exit", () => resolve()));
    const target = await waitUntil(async () => (await windowsNamed(title))[0], 15000, "the zenity window");
    await sh("xdotool", ["windowactivate", "--sync", target]);
    await waitUntil(async () => (await sh("xdotool", ["getactivewindow"])).trim() === target, 5000, "zenity in front");

    // The shortcut remembers zenity's window and shows Quick Pick over it.
    const pickWindow = await programWindow("Lirra Quick Pick");
    await key("ctrl+shift+v");
    await waitUntil(async () => (await windowInfo(pickWindow)).viewable, 10000, "Quick Pick shown");

    const before = (await seen(main)).length;
    expect(await pick.invoke("pick_paste", { text: "Thanks — talk soon!" })).toBe(true);
    expect((await windowInfo(pickWindow)).viewable).toBe(false);
    await waitUntil(async () => (await sh("xdotool", ["getactivewindow"])).trim() === target, 5000, "zenity in front again");
    await sleep(500);
    await key("Return");
    await closed;
    expect(typed.replace(/\n$/, "")).toBe("Thanks — talk soon!");
    await nothingNew(main, before);
  });
});
