// Lirra on a wlroots desktop: the real program in a headless sway session.
// Copies made by Wayland-native programs reach the main page without any
// Lirra window having the focus (data control), the sway binding runs
// `lirra --pick`, and the chosen clip lands in a Wayland-native text field
// through the program's virtual keyboard.
import { type ChildProcess } from "node:child_process";
import { chownSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { CdpPage } from "./support/cdp";
import { hostBinary, HostRun, sleep } from "./support/host";
import { SwaySession, waitFor, waylandClientScript } from "./support/sway";

// A 2×2 PNG.
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGM4USEHRAwQCgAo/gV52mQVowAAAABJRU5ErkJggg==",
  "base64",
);
// Longer than the watcher's look (400 ms) twice over: long enough to be sure
// that nothing more is coming.
const QUIET_MS = 1300;
const APP_ID = "sg.tessel.lirra.desktop";

interface Clip {
  kind: string;
  text: string | null;
  base64: string | null;
  name: string | null;
}

let sway: SwaySession;
let host: HostRun;
let main: CdpPage;
let pick: CdpPage;
const owners: ChildProcess[] = [];

const clipOwner = join(dirname(hostBinary), "lirra_wl_clip_owner");

/** A program copies several formats at once (text beside a password manager's mark). */
async function copyMany(args: string[]): Promise<void> {
  const child = sway.spawn([clipOwner, ...args]);
  owners.push(child);
  await new Promise<void>((resolve, reject) => {
    child.stdout!.once("data", (d) => (String(d).startsWith("owned") ? resolve() : reject(new Error(String(d)))));
    child.once("exit", (code) => reject(new Error(`clip owner exited with ${code}`)));
  });
}

/** A Wayland program copies (wl-copy, serving the copy until the next one). */
async function copy(type: string, content: string | Buffer): Promise<void> {
  const child = sway.spawn(["wl-copy", "--foreground", "--type", type]);
  owners.push(child);
  child.stdin!.end(content);
  await waitFor(`wl-copy to own the clipboard (${type})`, () => sway.run(["wl-paste", "--list-types"]).split("\n").includes(type));
}

async function record(page: CdpPage): Promise<void> {
  await page.evaluate(`(async () => {
    window.__clipsSeen = [];
    await window.__LIRRA__.listen("lirra://clip", (payload) => window.__clipsSeen.push(payload));
    return true;
  })()`);
}

const seen = (page: CdpPage) => page.evaluate<Clip[]>(`window.__clipsSeen`);

async function nextClip(before: number): Promise<Clip> {
  await waitFor("a lirra://clip", async () => (await seen(main)).length > before, 10000);
  await sleep(QUIET_MS);
  const clips = await seen(main);
  expect(clips.length).toBe(before + 1);
  return clips[before]!;
}

async function nothingNew(before: number): Promise<void> {
  await sleep(QUIET_MS);
  expect((await seen(main)).length).toBe(before);
}

/** The Wayland-native text field, with what it reports. */
class Target {
  texts: string[] = [];
  focus = false;
  private constructor(readonly child: ChildProcess) {
    let buffer = "";
    child.stdout!.on("data", (d) => {
      buffer += d;
      let newline: number;
      while ((newline = buffer.indexOf("\n")) >= 0) {
        const message = JSON.parse(buffer.slice(0, newline));
        buffer = buffer.slice(newline + 1);
        if ("text" in message) this.texts.push(message.text);
        if ("focus" in message) this.focus = message.focus;
      }
    });
  }
  static async open(): Promise<Target> {
    const target = new Target(sway.spawn(["python3", waylandClientScript], { GDK_BACKEND: "wayland" }));
    owners.push(target.child);
    await waitFor("the text field to have the focus", () => target.focus && sway.focused() === "wayland_client.py", 15000);
    return target;
  }
  get text(): string {
    return this.texts.at(-1) ?? "";
  }
}

describe("Lirra under sway", () => {
  beforeAll(async () => {
    sway = await SwaySession.start({ config: [`bindsym Ctrl+Shift+v exec ${hostBinary} --pick`] });
    // On the clipboard before the program starts: never captured.
    await copy("text/plain", "copied before the start");
    host = await HostRun.launch({
      dirs: sway.dirs,
      args: ["--hidden"],
      spawnWith: (args, env) =>
        sway.spawn([hostBinary, ...args], { ...env, QT_QPA_PLATFORM: "wayland", QTWEBENGINE_DISABLE_SANDBOX: "1" }),
    });
    main = await host.page("main");
    pick = await host.page("pick");
    await record(main);
  });

  afterAll(async () => {
    for (const child of owners) child.kill();
    await host?.stop();
    await sway?.stop();
  });

  it("finds data control and the virtual keyboard, and offers the sway binding", async () => {
    const report = await main.invoke<{ session: string; family: string; shortcutCommand: string | null; capabilities: { id: string; mechanism: string | null }[] }>("desktop_report");
    expect(report.session).toBe("wayland");
    expect(report.family).toBe("wlroots");
    const way = Object.fromEntries(report.capabilities.map((c) => [c.id, c.mechanism]));
    expect(way.capture).toBe("Wayland data control (wlr)");
    expect(way.paste).toBe("Wayland virtual keyboard");
    expect(way.shortcut).toBe("A desktop shortcut running lirra --pick");
    expect(report.shortcutCommand).toBe("bindsym Ctrl+Shift+v exec lirra --pick");
    // No grab exists here: the shortcut is not "taken by another app".
    const info = await main.invoke<{ shortcutProblem: string | null }>("desktop_info");
    expect(info.shortcutProblem).toBe("CommandOrControl+Shift+V is not available here");
  });

  it("captures text in the background, not what was there at start", async () => {
    await nothingNew(0);
    await copy("text/plain;charset=utf-8", "Hello from a Wayland app\nsecond line ");
    expect(await nextClip(0)).toEqual({ kind: "text", text: "Hello from a Wayland app\nsecond line ", base64: null, name: null });
  });

  it("captures a picture and a copied picture file", async () => {
    let before = (await seen(main)).length;
    await copy("image/png", PNG);
    expect(await nextClip(before)).toEqual({ kind: "image", text: null, base64: PNG.toString("base64"), name: "clip.png" });

    const folder = join(sway.dirs.tmp, "pictures");
    mkdirSync(folder, { recursive: true });
    const file = join(folder, "Holiday Photo.PNG");
    // Another picture than the last one, so that it is not taken for a repeat.
    const other = Buffer.concat([PNG, Buffer.from("trailing")]);
    writeFileSync(file, other);
    chownSync(folder, sway.uid, sway.gid);
    chownSync(file, sway.uid, sway.gid);
    before = (await seen(main)).length;
    await copy("text/uri-list", `file://${encodeURI(file)}\r\n`);
    const clip = await nextClip(before);
    expect(clip.kind).toBe("image");
    expect(clip.name).toBe("clip.png");
    expect(Buffer.from(clip.base64!, "base64").equals(readFileSync(file))).toBe(true);
  });

  it("passes over a password manager's copy, and the program's own copies", async () => {
    const before = (await seen(main)).length;
    await copyMany(["text/plain;charset=utf-8", "hunter2-correct-horse", "x-kde-passwordManagerHint", "secret"]);
    await nothingNew(before);
    // The same copy without the mark is captured: the mark made the difference.
    await copyMany(["text/plain;charset=utf-8", "hunter2-correct-horse", "x-kde-passwordManagerHint", "public"]);
    expect((await nextClip(before)).text).toBe("hunter2-correct-horse");
    // A copy made by the program itself (its Copy buttons) comes back to nobody.
    await main.invoke("clipboard_write", { text: "copied by Lirra" });
    expect(sway.run(["wl-paste", "--no-newline"])).toBe("copied by Lirra");
    await nothingNew(before + 1);
  });

  it("passes over copies made while paused, also after resuming", async () => {
    const before = (await seen(main)).length;
    await main.invoke("set_capture_paused", { paused: true });
    await copy("text/plain", "copied while paused");
    await nothingNew(before);
    await main.invoke("set_capture_paused", { paused: false });
    await nothingNew(before);
    await copy("text/plain", "Tracking LX-889-2231");
    expect((await nextClip(before)).text).toBe("Tracking LX-889-2231");
  });

  it("opens Quick Pick from the sway binding and pastes into a Wayland-native field", async () => {
    // The clip is in the history the Quick Pick page reads.
    await main.waitFor(`(JSON.parse(localStorage.getItem("lirra.file.history.json") ?? "null")?.clips ?? []).some((c) => c.text === "Tracking LX-889-2231") || document.documentElement.dataset.ready === "1"`);
    const target = await Target.open();
    sway.type(["-M", "ctrl", "-M", "shift", "-k", "v", "-m", "shift", "-m", "ctrl"]);
    await waitFor("Quick Pick in front", () => sway.focused() === APP_ID, 15000);
    await pick.waitFor(`document.hasFocus() && document.activeElement?.className === "pick-search"`);
    sway.type(["LX-889"]);
    await pick.waitFor(`document.activeElement?.value === "LX-889"`);
    sway.type(["-k", "Return"]);
    await waitFor("the clip in the text field", () => target.text === "Tracking LX-889-2231", 15000);
    expect(sway.focused()).toBe("wayland_client.py");
    // The paste did not come back as a new clip.
    const before = (await seen(main)).length;
    await nothingNew(before);
  });

  it("shows This Desktop in Diagnostics", async () => {
    // Past the first-run welcome, to the tabs.
    await main.evaluate(`(() => { localStorage.setItem("lirra.setupDone", "1"); location.reload(); return true; })()`);
    await main.waitFor(`document.documentElement.dataset.ready === "1" && !!document.querySelector('[data-tab="settings"]')`);
    await main.evaluate(`(() => { document.querySelector('[data-tab="settings"]').click(); return true; })()`);
    await main.waitFor(`!!document.querySelector('[data-act="diagnostics"]')`);
    await main.evaluate(`(() => { document.querySelector('[data-act="diagnostics"]').click(); return true; })()`);
    await main.waitFor(`!!document.querySelector('[data-section="this-desktop"] [data-capability="paste"]')`);
    const rows = await main.evaluate<Record<string, string>>(`Object.fromEntries([...document.querySelectorAll('[data-section="this-desktop"] [data-capability]')].map((r) => [r.dataset.capability, r.querySelector(".pref-value")?.textContent ?? ""]))`);
    expect(rows.session).toBe("Wayland (sway)");
    expect(rows.capture).toBe("Wayland data control (wlr)");
    expect(rows.paste).toBe("Wayland virtual keyboard");
    if (process.env.LIRRA_SCREENSHOTS) {
      mkdirSync(process.env.LIRRA_SCREENSHOTS, { recursive: true });
      await main.invoke("open_main");
      await main.evaluate(`(() => { document.querySelector('[data-section="this-desktop"]').scrollIntoView(); return true; })()`);
      await waitFor("the main window in front", () => sway.focused() === APP_ID);
      await sleep(500);
      sway.screenshot(join(process.env.LIRRA_SCREENSHOTS, "this-desktop-sway.png"));
    }
  });
});
