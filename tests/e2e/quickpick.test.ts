// The paste loop with the real program: another application's text field
// has the focus, the shortcut opens Quick Pick over it, and the chosen reply,
// clip or picture lands in that field.
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { CdpPage } from "./support/cdp";
import { HostRun, sleep } from "./support/host";
import { storedDoc } from "./support/store";
import { clipboardTargets, copyToClipboard, key, programWindow, sh, waitUntil, windowInfo, windowsNamed } from "./support/x11";

// A 2×2 PNG, small enough to compare byte for byte.
const PNG_BASE64 =
  "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGM4USEHRAwQCgAo/gV52mQVowAAAABJRU5ErkJggg==";

let host: HostRun;
let main: CdpPage;
let pick: CdpPage;
let pickWindow: string;

function seedDocuments(now: number): { library: unknown; history: unknown } {
  const reply = (id: string, title: string, text: string, more?: string[]) => ({
    id, folderId: "f1", title, text, more, kind: "text", createdAt: now, updatedAt: now,
  });
  return {
    library: {
      version: 2,
      folders: [{ id: "f1", name: "Support", color: "teal" }],
      replies: [
        reply("r1", "Welcome Back", "Hello again, thanks for waiting!"),
        reply("r2", "Size Guide", "Most people take {Size: S | M | L} in this one."),
        reply("r3", "Ticket Note", "Noted on {date}."),
      ],
      updatedAt: now,
    },
    history: {
      version: 1,
      keepDays: 30,
      updatedAt: now,
      clips: [
        { id: "c1", text: "Tracking LX-889-2231", at: now - 1000, source: "desktop", kind: "text" },
        {
          id: "c2", text: "", at: now - 2000, source: "desktop", kind: "image",
          media: { file: "e2epic.png", thumb: "e2epic.thumb.jpg", mime: "image/png", w: 2, h: 2, bytes: 73 },
        },
      ],
    },
  };
}

/** Writes the documents and the picture into the pages' storage, then lets the main page load them. */
async function seed(): Promise<void> {
  const docs = seedDocuments(Date.now());
  await main.evaluate(`(async () => {
    localStorage.setItem("lirra.setupDone", "1");
    localStorage.setItem("lirra.file.library.json", ${JSON.stringify(JSON.stringify(docs.library))});
    localStorage.setItem("lirra.file.history.json", ${JSON.stringify(JSON.stringify(docs.history))});
    const bytes = Uint8Array.from(atob(${JSON.stringify(PNG_BASE64)}), (c) => c.charCodeAt(0));
    await new Promise((resolve, reject) => {
      const req = indexedDB.open("lirra-media", 1);
      req.onupgradeneeded = () => req.result.createObjectStore("files");
      req.onerror = () => reject(req.error);
      req.onsuccess = () => {
        const tx = req.result.transaction("files", "readwrite");
        tx.objectStore("files").put(new Blob([bytes], { type: "image/png" }), "e2epic.png");
        tx.objectStore("files").put(new Blob([bytes], { type: "image/jpeg" }), "e2epic.thumb.jpg");
        tx.oncomplete = () => { req.result.close(); resolve(null); };
        tx.onerror = () => reject(tx.error);
      };
    });
    location.reload();
    return true;
  })()`);
  await sleep(300);
  await main.waitFor(`document.documentElement.dataset.ready === "1"`);
  await waitUntil(async () => (await storedDoc(main, "history.json")) !== null, 10000, "the history moved into the store");
}

interface Target {
  child: ChildProcess;
  window: string;
  /** What the field held when OK was pressed. */
  result: Promise<string>;
}

/** A text field of another program, in front with the keyboard focus. */
async function openTarget(title: string): Promise<Target> {
  const child = spawn("zenity", ["--entry", "--title", title, "--text", "Paste here"], { stdio: ["ignore", "pipe", "ignore"] });
  let out = "";
  child.stdout!.on("data", (d) => (out += d));
  const result = new Promise<string>((resolve) => child.on("exit", () => resolve(out.replace(/\n$/, ""))));
  const ids = await waitUntil(async () => {
    const found = await windowsNamed(title);
    return found.length ? found : null;
  }, 15000, `the ${title} window`);
  const window = ids![0]!;
  await sh("xdotool", ["windowactivate", "--sync", window]);
  await waitUntil(async () => (await sh("xdotool", ["getactivewindow"])).trim() === window, 5000, `${title} in front`);
  return { child, window, result };
}

/** The shortcut, as the user presses it; Quick Pick appears with the focus and an empty search. */
async function openQuickPick(): Promise<void> {
  await key("ctrl+shift+v");
  await waitUntil(async () => (await windowInfo(pickWindow)).viewable, 10000, "Quick Pick shown");
  await pick.waitFor(`document.hasFocus() && document.activeElement?.className === "pick-search" && document.activeElement.value === ""`);
}

/** Quick Pick has gone and the paste keystroke had time to reach the field; OK hands back its text. */
async function confirmTarget(target: Target): Promise<string> {
  await waitUntil(async () => !(await windowInfo(pickWindow)).viewable, 10000, "Quick Pick hidden");
  await waitUntil(async () => (await sh("xdotool", ["getactivewindow"])).trim() === target.window, 5000, "the target in front again");
  await sleep(700);
  await key("Return");
  return target.result;
}

async function clipTexts(): Promise<string[]> {
  return ((await storedDoc<{ clips: { text: string }[] }>(main, "history.json"))?.clips ?? []).map((c) => c.text);
}

beforeAll(async () => {
  host = await HostRun.launch({ args: ["--hidden"] });
  main = await host.page("main");
  pick = await host.page("pick");
  pickWindow = await programWindow("Lirra Quick Pick");
  await seed();
});

afterAll(async () => {
  await host?.stop();
});

describe("Quick Pick pastes into the application in front", () => {
  it("types part of a reply's title, Enter, and the reply arrives in the field", async () => {
    const target = await openTarget("Target Reply");
    await openQuickPick();
    await sh("xdotool", ["type", "--delay", "30", "welcome b"]);
    await pick.waitFor(`document.querySelectorAll("[role=option]").length === 1`);
    await key("Return");
    expect(await confirmTarget(target)).toBe("Hello again, thanks for waiting!");
    // The host's own paste is not taken for something the user copied.
    await sleep(1500);
    expect(await clipTexts()).not.toContain("Hello again, thanks for waiting!");
  });

  it("a choice is answered with a number key", async () => {
    const target = await openTarget("Target Choice");
    await openQuickPick();
    await sh("xdotool", ["type", "--delay", "30", "size"]);
    await pick.waitFor(`document.querySelectorAll("[role=option]").length === 1`);
    await key("Return");
    await pick.waitFor(`document.querySelector(".pick-fill-q")?.textContent === "Choose the Size"`);
    await key("2");
    expect(await confirmTarget(target)).toBe("Most people take M in this one.");
  });

  it("a text clip is pasted as it was copied", async () => {
    const target = await openTarget("Target Clip");
    await openQuickPick();
    await sh("xdotool", ["type", "--delay", "30", "lx-889"]);
    await pick.waitFor(`document.querySelectorAll("[role=option]").length === 1`);
    await key("Return");
    expect(await confirmTarget(target)).toBe("Tracking LX-889-2231");
  });

  it("a picture clip is pasted as a file in a private folder of its own", async () => {
    const target = await openTarget("Target Picture");
    await openQuickPick();
    // Three replies, the text clip, then the picture.
    await pick.waitFor(`document.querySelectorAll("[role=option]").length === 5`);
    for (let i = 0; i < 4; i++) await key("Down");
    await pick.waitFor(`document.querySelector("[aria-selected=true] .pick-title")?.textContent.trim() === "Picture"`);
    await key("Return");
    // Each paste has a private folder of its own in the runtime folder.
    const root = join(host.dirs.runtime, "Lirra");
    const file = await waitUntil(() => {
      const folders = existsSync(root) ? readdirSync(root) : [];
      const found = folders.map((f) => join(root, f, "lirra.png")).find((f) => existsSync(f));
      return found ?? "";
    }, 10000, "the pasted file");
    expect(readFileSync(file).toString("base64")).toBe(PNG_BASE64);
    expect(await clipboardTargets()).toContain("text/uri-list");
    await waitUntil(async () => !(await windowInfo(pickWindow)).viewable, 10000, "Quick Pick hidden");
    target.child.kill();
  });

  it("a copy made by the user still becomes a clip (the watcher is running)", async () => {
    const copier = copyToClipboard("copied by hand 42");
    try {
      await waitUntil(async () => (await clipTexts()).includes("copied by hand 42"), 10000, "the new clip");
    } finally {
      copier.kill();
    }
    expect(await clipTexts()).not.toContain("Hello again, thanks for waiting!");
  });
});
