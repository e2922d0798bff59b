// Quick Pick with a large library, timed from the outside: 10,000 replies (REPLIES) and
// 500 clips (50 of them pictures) in storage, a plain X window in front.
//   (a) shortcut press → Quick Pick shown with its first rows drawn (30 presses):
//       until the frame that paints them begins
//   (b) keystroke in the search → list redrawn
//   (c) Enter → the text present in the window in front
// Needs build/lirra and build/lirra_x_helper; run under a display:
//   scripts/with-display.sh node bench/quickpick/run.mjs
// Goals: the first press < 100 ms, later presses p95 < 50 ms.
import { execFileSync, spawn } from "node:child_process";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { DATA_READY, figure, launchHost, lines, loadLine, median, percentile, sleep } from "../support.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const helper = process.env.LIRRA_X_HELPER ?? "build/lirra_x_helper";
const PRESSES = Number(process.env.PRESSES ?? 30);
const PASTES = Number(process.env.PASTES ?? 15);
/** Replies in the library (10,000; 50,000 for the scaling figures). */
const REPLIES = Number(process.env.REPLIES ?? 10000);

// ---- the run

const host = launchHost({ devtoolsPort: 9410 + Math.floor(Math.random() * 80), name: "pick" });
const children = [];
try {
  const main = await host.page("main", { ready: DATA_READY });
  const pick = await host.page("pick", { ready: DATA_READY });
  const target = join(host.root, "paste_target");
  execFileSync("gcc", ["-O2", "-o", target, join(here, "paste_target.c"), "-lX11"]);

  // Seed: 10,000 replies (every fifth asks a name), 500 clips of which 50 are pictures.
  await main.evaluate(`(async () => {
    const now = Date.now();
    const words = "linen order ship hold size return refund pay invoice meet call soon thanks welcome price stock".split(" ");
    const folders = Array.from({ length: 12 }, (_, i) => ({ id: "f" + i, name: "Folder " + i, color: "teal" }));
    const replies = Array.from({ length: ${REPLIES} }, (_, i) => ({
      id: "r" + i, folderId: "f" + (i % 12), title: "Reply " + i + " " + words[i % words.length],
      text: (i % 5 === 0 ? "Hi {Name}, " : "Hello, ") + "about your " + words[(i * 7) % words.length] + " from {date-1}: it ships by {day+2}. Reference " + i + ".",
      more: i % 50 === 0 ? ["A second part " + i, "A third part " + i] : undefined,
      pinned: i % 1000 === 0 ? true : undefined, kind: "text", createdAt: now, updatedAt: now,
    }));
    const db = await new Promise((resolve, reject) => {
      const req = indexedDB.open("lirra-media", 1);
      req.onupgradeneeded = () => req.result.createObjectStore("files");
      req.onsuccess = () => resolve(req.result);
      req.onerror = () => reject(req.error);
    });
    const clips = [];
    for (let i = 0; i < 500; i++) {
      if (i % 10 === 3) {
        const canvas = new OffscreenCanvas(640, 420);
        const g = canvas.getContext("2d");
        g.fillStyle = "hsl(" + (i * 37) % 360 + " 60% 55%)"; g.fillRect(0, 0, 640, 420);
        g.fillStyle = "#fff"; g.font = "80px sans-serif"; g.fillText("#" + i, 60, 240);
        const full = await canvas.convertToBlob({ type: "image/png" });
        const small = new OffscreenCanvas(240, 158);
        small.getContext("2d").drawImage(canvas, 0, 0, 240, 158);
        const thumb = await small.convertToBlob({ type: "image/jpeg", quality: 0.8 });
        await new Promise((resolve) => {
          const tx = db.transaction("files", "readwrite");
          tx.objectStore("files").put(full, "bp" + i + ".png");
          tx.objectStore("files").put(thumb, "bp" + i + ".thumb.jpg");
          tx.oncomplete = resolve;
        });
        clips.push({ id: "c" + i, text: "", at: now - i * 60000, source: "desktop", kind: "image",
          media: { file: "bp" + i + ".png", thumb: "bp" + i + ".thumb.jpg", mime: "image/png", w: 640, h: 420, bytes: full.size } });
      } else {
        clips.push({ id: "c" + i, text: "Clip " + i + " " + words[i % words.length] + " note", at: now - i * 60000, source: "desktop", kind: "text" });
      }
    }
    db.close();
    localStorage.setItem("lirra.setupDone", "1");
    localStorage.setItem("lirra.file.library.json", JSON.stringify({ version: 2, folders, replies, updatedAt: now }));
    localStorage.setItem("lirra.file.history.json", JSON.stringify({ version: 1, clips, keepDays: 30, updatedAt: now }));
    return localStorage.getItem("lirra.file.library.json").length;
  })()`).then((n) => figure("library document", n / 1048576, "MiB"));
  // The main window loads what was just stored, as after a restart.
  await main.evaluate(`location.reload(), true`);
  await sleep(500);
  await main.waitFor(`document.documentElement.dataset.ready === "1"`);

  // The window in front, and the typist.
  const targetProc = spawn(target, ["Bench Target"], { stdio: ["ignore", "pipe", "inherit"] });
  children.push(targetProc);
  const targetLine = lines(targetProc);
  const targetWindow = (await targetLine()).trim();
  const keysProc = spawn(helper, ["keys"], { stdio: ["pipe", "pipe", "inherit"] });
  children.push(keysProc);
  const keyLine = lines(keysProc);
  const press = async (combo) => {
    keysProc.stdin.write(combo + "\n");
    return Number(await keyLine());
  };
  const activeWindow = () => {
    try {
      return String(Number(execFileSync("xdotool", ["getactivewindow"], { encoding: "utf8" }).trim()));
    } catch {
      return "";
    }
  };
  const windowName = (id) => {
    try {
      return execFileSync("xdotool", ["getwindowname", id], { encoding: "utf8" }).trim();
    } catch {
      return "?";
    }
  };
  // The window in front when the shortcut is pressed is where the paste goes.
  const activate = async () => {
    for (let tries = 0; activeWindow() !== targetWindow; tries++) {
      if (tries === 150) throw new Error("the target window does not come to the front; in front: " + windowName(activeWindow()));
      try {
        execFileSync("xdotool", ["windowactivate", targetWindow], { stdio: "ignore" });
      } catch {
        // the window manager was busy; ask again
      }
      await sleep(40);
    }
  };

  // Tasks of 50 ms or more in either page: both run on the renderer's one main
  // thread, so a long task of either delays the other's messages and frames.
  const watchLongTasks = `(() => {
    window.__longTasks = [];
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.__longTasks.push({ at: performance.timeOrigin + e.startTime, ms: e.duration });
    }).observe({ type: "longtask" });
    return true;
  })()`;
  await main.evaluate(watchLongTasks);
  await pick.evaluate(watchLongTasks);
  await pick.evaluate(`(() => {
    window.__bench = { shown: [], input: [] };
    const now = () => performance.timeOrigin + performance.now();
    // When the page is shown, and when the last message from the host reached it.
    let visible = 0, message = 0;
    document.addEventListener("visibilitychange", () => { if (document.visibilityState === "visible") visible = now(); });
    const transport = qt.webChannelTransport;
    const deliver = transport.onmessage;
    transport.onmessage = function (m) { message = now(); return deliver.call(this, m); };
    window.__LIRRA__.listen("lirra://pick-open", () => {
      // After the page's own handler has drawn: the frame, then just past its paint.
      // "frame": the frame that paints the drawn rows begins; "settled": that
      // frame and the tasks queued behind it (the rows below the fold) are done.
      // The message that carried this event reached the page in this same task.
      const event = now(), arrived = message;
      requestAnimationFrame(() => {
        const frame = now();
        const rows = document.querySelectorAll("[role=option]").length;
        setTimeout(() => window.__bench.shown.push({ visible, message: arrived, event, frame, rows, at: now() }), 0);
      });
    });
    return true;
  })()`);
  const shownCount = () => pick.evaluate(`window.__bench.shown.length`);
  const pickWindow = execFileSync("xdotool", ["search", "--name", "^Lirra Quick Pick$"], { encoding: "utf8" }).split("\n").filter(Boolean);
  const viewable = () =>
    pickWindow.some((id) => {
      try {
        return /IsViewable/.test(execFileSync("xwininfo", ["-id", id], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] }));
      } catch {
        return false; // a window of that name that has gone
      }
    });
  const hidden = async () => {
    const end = Date.now() + 10000;
    while (viewable()) {
      if (Date.now() > end) throw new Error("Quick Pick stayed on screen");
      await sleep(10);
    }
  };

  // (a) shortcut → shown with rows
  const opens = [];
  const events = [];
  const settled = [];
  let first;
  for (let i = 0; i < PRESSES; i++) {
    await activate();
    await sleep(150);
    const before = await shownCount();
    const t0 = await press("ctrl+shift+v");
    await pick.waitFor(`window.__bench.shown.length > ${before}`);
    const shown = await pick.evaluate(`window.__bench.shown[window.__bench.shown.length - 1]`);
    if (!shown.rows) throw new Error("Quick Pick showed no rows");
    opens.push(shown.frame - t0);
    events.push(shown.event - t0);
    if (i === 0) first = { ...shown, t0, longTasks: [...(await main.evaluate(`window.__longTasks`)), ...(await pick.evaluate(`window.__longTasks`))] };
    settled.push(shown.at - t0);
    await pick.waitFor(`document.hasFocus()`);
    await press("Escape");
    await hidden();
  }
  console.log(`quickpick bench: ${PRESSES} presses; ${loadLine()}`);
  figure("(a) shortcut → rows drawn, first press", opens[0], "ms", { below: 100 });
  figure("    first press: shortcut → page told", events[0], "ms");
  // (A page that was not asleep hears no "visible".)
  if (first.visible > first.t0) {
    figure("      shortcut → page shown (the host's showing)", first.visible - first.t0, "ms");
    figure("      page shown → open event reaches it", first.message - first.visible, "ms");
  }
  figure("      the page's opening (its handler)", first.event - first.message, "ms");
  figure("    first press: page told → frame begins", opens[0] - events[0], "ms");
  // A long task in either page between the press and the frame held the
  // opening back (the renderer's main thread is shared).
  const inTheWay = first.longTasks.filter((t) => t.at < first.frame && t.at + t.ms > first.t0);
  figure("    first press: long tasks in the way (either page)", inTheWay.length ? inTheWay.map((t) => t.ms.toFixed(0) + " ms at +" + (t.at - first.t0).toFixed(0)).join(", ") : "none", "");
  const later = opens.slice(1);
  figure("(a) shortcut → rows drawn, later presses, median", median(later), "ms");
  figure("(a) shortcut → rows drawn, later presses, p95", percentile(later, 95), "ms", { below: 50 });
  figure("    shortcut → page told, median", median(events), "ms");
  // Where the slowest presses lose their time: before the page hears of the
  // shortcut (the host and the window manager), or after it (the page's
  // handler and the engine's first frame).
  const slowest = later.map((v, i) => ({ v, told: events[i + 1] })).sort((a, b) => b.v - a.v).slice(0, Math.ceil(later.length / 10));
  figure("    slowest tenth: shortcut → page told, median", median(slowest.map((x) => x.told)), "ms");
  figure("    slowest tenth: page told → frame begins, median", median(slowest.map((x) => x.v - x.told)), "ms");
  figure("    shortcut → all 60 rows drawn, median", median(settled), "ms");

  // (b) keystroke → list redrawn
  await activate();
  await sleep(150);
  await press("ctrl+shift+v");
  await pick.waitFor(`document.hasFocus() && document.activeElement?.className === "pick-search"`);
  await pick.evaluate(`(() => {
    document.querySelector(".pick-search").addEventListener("input", (e) => {
      const t = e.timeStamp;
      const work = performance.now() - t;
      requestAnimationFrame(() => window.__bench.input.push({ work, frame: performance.now() - t, rows: document.querySelectorAll("[role=option]").length }));
    });
    return true;
  })()`);
  const typed = ["r", "e", "p", "l", "y", "space", "1", "2", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace"];
  for (const k of [...typed, "s", "h", "i", "p", "BackSpace", "BackSpace", "BackSpace", "BackSpace", ...typed]) {
    await press(k);
    await sleep(60);
  }
  await sleep(200);
  const inputs = await pick.evaluate(`window.__bench.input`);
  figure("(b) keystroke → list redrawn (handler), median", median(inputs.map((x) => x.work)), "ms");
  figure("(b) keystroke → next frame, median", median(inputs.map((x) => x.frame)), "ms");
  figure("(b) keystroke → next frame, p95", percentile(inputs.map((x) => x.frame), 95), "ms");
  await press("Escape");
  await hidden();

  // (c) Enter → the text in the window in front
  const pastes = [];
  for (let i = 0; i < PASTES; i++) {
    let n = 1001 + i * 613;
    if (n % 5 === 0) n += 1; // every fifth reply asks a name first
    await activate();
    await sleep(150);
    const before = await shownCount();
    await press("ctrl+shift+v");
    await pick.waitFor(`window.__bench.shown.length > ${before} && document.hasFocus()`);
    // Four digits: "reply 1614" finds exactly one reply.
    const query = "reply " + n;
    for (const ch of query) await press(ch === " " ? "space" : ch);
    await pick.waitFor(`document.querySelector(".pick-search").value === ${JSON.stringify(query)} && document.querySelectorAll("[role=option]").length === 1`);
    const t0 = await press("Return");
    const line = await targetLine(5000).catch(async (err) => {
      const active = windowName(activeWindow());
      const clip = execFileSync("xclip", ["-selection", "clipboard", "-o"], { encoding: "utf8" }).slice(0, 80);
      const foot = await pick.evaluate(`document.querySelector(".pick-foot")?.textContent`);
      throw new Error(`${err.message}: active ${active}, Quick Pick on screen ${viewable()}, clipboard "${clip}", footer "${foot}"`);
    });
    const at = Number(line.slice(0, line.indexOf(" ")));
    const text = line.slice(line.indexOf(" ") + 1);
    if (!text.endsWith("Reference " + n + ".")) throw new Error("unexpected paste: " + text);
    pastes.push(at - t0);
    await sleep(300);
  }
  figure("(c) Enter → text in the window in front, median", median(pastes), "ms");
  figure("(c) Enter → text in the window in front, max", Math.max(...pastes), "ms");
} finally {
  for (const c of children.reverse()) c.kill("SIGTERM");
  await host.stop();
}
