// What a long history and a big library cost, in Debian's Chromium with the
// built web app and a stand-in host: copy → clip saved (the host's clip
// event until the store's write of it is on disk) with CLIPS_SMALL and
// CLIPS_LARGE clips kept (500 and 5,000), and Quick Pick's opening (the open
// event until the next frame, the first opening and the later ones) with
// those clips and REPLIES_SMALL or REPLIES_LARGE replies (10,000 and 50,000).
// With LIRRA_WEB_BEFORE (an older build of the web app) both builds run in
// turns, so both meet the same load. The goal: copy → saved at 5,000 clips
// within 10 % of the figure at 500.
//   node web/build.mjs && node bench/scale/run.mjs      (ROUNDS=3, COPIES=40)
import { figure, launchChromium, loadLine, median, percentile, serveBuiltWeb, sleep } from "../support.mjs";

const ROUNDS = Number(process.env.ROUNDS ?? 3);
const COPIES = Number(process.env.COPIES ?? 40);
const OPENINGS = Number(process.env.OPENINGS ?? 5);
const CLIPS = [Number(process.env.CLIPS_SMALL ?? 500), Number(process.env.CLIPS_LARGE ?? 5000)];
const REPLIES = [Number(process.env.REPLIES_SMALL ?? 10_000), Number(process.env.REPLIES_LARGE ?? 50_000)];

const now = Date.now();
const words = "order shipping parcel meeting address café invoice tomorrow thanks payment return size colour table".split(" ");
const sentence = (i, n) => Array.from({ length: n }, (_, j) => words[(i * 7 + j * 3) % words.length]).join(" ");

// Every seeded clip is pinned, so the start's pruning (500 at most, pins
// aside) keeps all of them.
function historyDoc(n) {
  const clips = Array.from({ length: n }, (_, i) => ({
    id: "c" + i, text: `Clip ${i}: ` + sentence(i, 6 + (i % 40)), at: now - 60_000 - i * 1000, source: "desktop", kind: "text", pinned: true,
  }));
  return JSON.stringify({ version: 1, clips, keepDays: 30, updatedAt: now });
}

function libraryDoc(n) {
  const folders = Array.from({ length: 12 }, (_, i) => ({ id: "f" + i, name: "Folder " + i, color: "blue" }));
  const replies = Array.from({ length: n }, (_, i) => ({
    id: "r" + i, folderId: "f" + (i % 12), title: "Reply " + i + " " + words[i % words.length], text: sentence(i, 10 + (i % 30)),
    kind: "text", updatedAt: now - i * 60_000, createdAt: now - i * 60_000,
  }));
  return JSON.stringify({ version: 2, folders, replies, updatedAt: now });
}

// A stand-in host that keeps the page's listeners (so the bench can send the
// clip and open events) and the times at which the store's writes complete.
function initScript() {
  const handlers = new Map();
  window.__LIRRA__ = {
    label: location.hash === "#pick" ? "pick" : "main",
    commands: [],
    invoke: (name) => Promise.resolve(name === "desktop_info" ? { os: "windows", paused: false, hotkey: "CommandOrControl+Shift+V", startAtLogin: false, computer: "BENCH", canPaste: true } : null),
    listen: (event, fn) => {
      if (!handlers.has(event)) handlers.set(event, new Set());
      handlers.get(event).add(fn);
      return Promise.resolve(() => handlers.get(event).delete(fn));
    },
  };
  window.__emit = (event, payload) => {
    for (const fn of handlers.get(event) ?? []) fn(payload);
    return handlers.get(event)?.size ?? 0;
  };
  window.__saves = [];
  const transaction = IDBDatabase.prototype.transaction;
  IDBDatabase.prototype.transaction = function (stores, mode, options) {
    const tx = transaction.call(this, stores, mode, options);
    if (mode === "readwrite" && this.name === "lirra-store") tx.addEventListener("complete", () => window.__saves.push(performance.now()));
    return tx;
  };
}

async function session(browser, origin, clips, replies) {
  const context = await browser.newContext({ viewport: { width: 900, height: 700 } });
  await context.addInitScript(initScript);
  const page = await context.newPage();
  await page.goto(origin + "/__blank__");
  // Straight into the document store: a big library is past localStorage's quota.
  await page.evaluate(async ([h, l]) => {
    localStorage.setItem("lirra.setupDone", "1");
    const db = await new Promise((resolve, reject) => {
      const req = indexedDB.open("lirra-store", 1);
      req.onupgradeneeded = () => ["items", "moved"].forEach((s) => req.result.createObjectStore(s));
      req.onsuccess = () => resolve(req.result);
      req.onerror = () => reject(req.error);
    });
    await new Promise((resolve, reject) => {
      const tx = db.transaction("items", "readwrite");
      tx.objectStore("items").put(h, "lirra.file.history.json");
      tx.objectStore("items").put(l, "lirra.file.library.json");
      tx.oncomplete = resolve;
      tx.onerror = () => reject(tx.error);
    });
    db.close();
  }, [historyDoc(clips), libraryDoc(replies)]);
  await page.goto(origin + "/?tab=library");
  await page.waitForSelector("html[data-ready]", { state: "attached" });
  await page.waitForFunction(() => window.__emit("lirra://none") === 0 && document.documentElement.dataset.ready);
  // The start's own writes (the documents moved out of localStorage) settle first.
  let count = -1;
  while (count !== (count = await page.evaluate(() => window.__saves.length))) await sleep(700);
  // And the page's own idle work after its start (a big library's search texts).
  await page.evaluate(async () => {
    for (let calm = 0; calm < 5; ) {
      const left = await new Promise((r) => requestIdleCallback((d) => r(d.timeRemaining())));
      calm = left > 40 ? calm + 1 : 0;
    }
  });
  return { context, page };
}

async function copies(page) {
  return page.evaluate(async (n) => {
    const times = [];
    for (let i = 0; i < n; i++) {
      const before = window.__saves.length;
      const t0 = performance.now();
      window.__emit("lirra://clip", { kind: "text", text: `scale bench copy ${i} ${Math.random()}`, base64: null, name: null });
      while (window.__saves.length === before) await new Promise((r) => setTimeout(r, 0));
      times.push(window.__saves[before] - t0);
      await new Promise((r) => setTimeout(r, 30));
    }
    return times;
  }, COPIES);
}

async function openings(context, origin) {
  const pick = await context.newPage();
  await pick.goto(origin + "/#pick");
  await pick.waitForFunction(() => document.querySelectorAll(".pick-row, [role=option]").length > 0, null, { timeout: 60_000 });
  const times = [];
  for (let i = 0; i < OPENINGS; i++) {
    // A save in the main window first, as when the user copies and then presses the shortcut.
    times.push(await pick.evaluate(async () => {
      await new Promise((r) => setTimeout(r, 300));
      const t0 = performance.now();
      window.__emit("lirra://pick-open", null);
      await new Promise((r) => requestAnimationFrame(() => r()));
      return performance.now() - t0;
    }));
  }
  await pick.close();
  return times;
}

const builds = [{ name: "this build", server: await serveBuiltWeb() }];
if (process.env.LIRRA_WEB_BEFORE) builds.unshift({ name: "before", server: await serveBuiltWeb(process.env.LIRRA_WEB_BEFORE) });
const browser = await launchChromium();
const results = new Map();
const keep = (key, values) => results.set(key, [...(results.get(key) ?? []), ...values]);

console.log(loadLine());
for (let round = 0; round < ROUNDS; round++) {
  for (const build of builds) {
    for (const [k, clips] of CLIPS.entries()) {
      const replies = REPLIES[k];
      // The copies with a small library, so that only the clips change between the sizes.
      const { context, page } = await session(browser, build.server.origin, clips, 100);
      // The main thread's busy time over the copies (the engine's own count,
      // which the machine's load blurs far less than the wall times).
      const cdp = await context.newCDPSession(page);
      await cdp.send("Performance.enable");
      const busy = async () => (await cdp.send("Performance.getMetrics")).metrics.find((m) => m.name === "TaskDuration").value * 1000;
      const busyBefore = await busy();
      const saved = await copies(page);
      keep(`${build.name}|task|${clips}`, [(await busy() - busyBefore) / COPIES]);
      keep(`${build.name}|copy|${clips}`, [median(saved)]);
      keep(`${build.name}|copyall|${clips}`, saved);
      await context.close();
      const big = await session(browser, build.server.origin, clips, replies);
      await big.page.evaluate(() => window.__emit("lirra://clip", { kind: "text", text: "before the shortcut " + Math.random(), base64: null, name: null }));
      const opened = await openings(big.context, build.server.origin);
      keep(`${build.name}|open1|${clips}/${replies}`, [opened[0]]);
      keep(`${build.name}|open|${clips}/${replies}`, opened.slice(1));
      await big.context.close();
    }
  }
  console.log(`round ${round + 1} of ${ROUNDS} done; ${loadLine()}`);
}
await browser.close();
for (const b of builds) b.server.close();

for (const build of builds) {
  console.log(`\n${build.name}:`);
  for (const [k, clips] of CLIPS.entries()) {
    const all = results.get(`${build.name}|copyall|${clips}`);
    figure(`copy → saved with ${clips} clips (median of the runs' medians)`, median(results.get(`${build.name}|copy|${clips}`)), "ms");
    figure(`copy → saved with ${clips} clips, p95`, percentile(all, 95), "ms");
    figure(`  the page's main-thread time per copy, ${clips} clips (median of runs)`, median(results.get(`${build.name}|task|${clips}`)), "ms");
    const key = `${clips}/${REPLIES[k]}`;
    figure(`Quick Pick first opening, page part, ${clips} clips and ${REPLIES[k]} replies (median)`, median(results.get(`${build.name}|open1|${key}`)), "ms");
    figure(`Quick Pick later openings, page part, ${clips} clips and ${REPLIES[k]} replies (median)`, median(results.get(`${build.name}|open|${key}`)), "ms");
  }
  const [small, large] = CLIPS.map((c) => median(results.get(`${build.name}|copy|${c}`)));
  const ratio = large / small;
  console.log(`copy → saved, ${CLIPS[1]} against ${CLIPS[0]} clips: ${ratio.toFixed(2)}× (goal ≤ 1.10×: ${ratio <= 1.1 ? "met" : "not met"})`);
  const [taskSmall, taskLarge] = CLIPS.map((c) => median(results.get(`${build.name}|task|${c}`)));
  console.log(`the page's main-thread time per copy, ${CLIPS[1]} against ${CLIPS[0]} clips: ${(taskLarge / taskSmall).toFixed(2)}×`);
}
console.log(loadLine());
