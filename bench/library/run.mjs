// The Library tab with 10,000 replies (REPLIES) in 20 folders, in Debian's Chromium:
// the first render of the tab (switching to it: listing, sorting and drawing
// the first screenful of keys, laid out), and a search keystroke → redraw (the work
// done when the 60 ms typing pause ends: filter, sort, draw, lay out), in ms.
// Each is split into the script's part (listing, sorting, building the keys'
// elements) and the browser's part (style and layout of what was built).
// The goals: the search within one frame (median < 16 ms, p95 < 25 ms), the
// first render < 50 ms (worst < 100 ms). The machine's load shows in these
// figures and is printed with them; compare runs made under the same load.
// Needs the built web app:  node web/build.mjs && node bench/library/run.mjs
// (LIRRA_WEB_OUT=dir to time another build of it, RUNS=n for more runs.)
import { breakdownBetweenMarks, TRACE_CATEGORIES } from "../trace.mjs";
import { figure, loadLine, median, openApp, percentile, launchChromium, serveBuiltWeb } from "../support.mjs";

const { origin, close } = await serveBuiltWeb();
const browser = await launchChromium();

// A library shaped like a busy user's: varied texts with variables, some
// follow-ups, shortcuts and pins, accents here and there.
const words = "order shipping parcel meeting address café invoice tomorrow thanks payment return size colour table booking refund résumé interview".split(" ");
const now = Date.now();
const folders = Array.from({ length: 20 }, (_, i) => ({ id: "f" + i, name: "Folder " + (i + 1), color: ["kopi", "pandan", "teal", "sky", "ube", "rose", "chilli", "slate"][i % 8] }));
const replies = Array.from({ length: REPLIES }, (_, i) => {
  const text = Array.from({ length: 12 + (i % 30) }, (_, j) => words[(i * 7 + j * 3) % words.length]).join(" ");
  const r = {
    id: "r" + i,
    folderId: "f" + (i % 20),
    title: `Reply ${i} ${words[i % words.length]}`,
    text: (i % 3 ? "Hi {Name}, " : "") + text + (i % 5 ? "" : " by {date+2}"),
    kind: "text",
    createdAt: now - i * 60_000,
    updatedAt: now - ((i * 7919) % REPLIES) * 60_000,
  };
  if (i % 4 === 0) r.more = ["Follow-up " + words[(i + 5) % words.length] + " " + i, "Thanks again"];
  if (i % 10 === 0) r.shortcut = ";s" + i;
  if (i % 97 === 0) r.pinned = true;
  return r;
});
const library = JSON.stringify({ version: 2, folders, replies, updatedAt: now });

const RUNS = Number(process.env.RUNS ?? 5);
const REPLIES = Number(process.env.REPLIES ?? 10_000);
const reference = [];
const firstRenders = [];
const renders = [];
const redraws = [];
const keystrokes = [];

// What a user types: narrowing, widening, clearing, accents.
const QUERIES = ["p", "pa", "par", "parc", "parce", "parcel", "parce", "parc", "par", "pa", "p", "", "cafe", "caf", "ca", "c", "", "résumé", ""];

/**
 * Types the queries into the Library's search one by one and times each
 * redraw. The page marks each redraw's start and end for the trace; with
 * `count`, it also counts the nodes each redraw added.
 */
function typeQueries(page, count) {
  return page.evaluate(
    async ({ queries, count }) => {
      const field = document.querySelector(".search-field");
      const realSetTimeout = window.setTimeout;
      let timerStart = 0;
      // Only the search's own pause (60 ms) is timed; other timers run as usual.
      let timerEnd = 0;
      window.setTimeout = (fn, ms, ...rest) =>
        ms === 60
          ? realSetTimeout(() => {
              performance.mark("redraw-start");
              timerStart = performance.now();
              fn(...rest);
              timerEnd = performance.now();
            }, ms)
          : realSetTimeout(fn, ms, ...rest);
      let added = 0;
      const watch = count ? new MutationObserver((records) => records.forEach((r) => (added += r.addedNodes.length))) : null;
      watch?.observe(document.querySelector("main"), { childList: true, subtree: true });
      const out = [];
      for (const query of queries) {
        timerStart = 0;
        const counter = document.querySelector(".lib-count");
        const before = counter.textContent;
        const t0 = performance.now();
        field.value = query;
        field.dispatchEvent(new Event("input", { bubbles: true }));
        // Wait for the pause to end and the tab to draw.
        while (!timerStart) await new Promise((r) => realSetTimeout(r, 1));
        void document.querySelector("main").getBoundingClientRect().height;
        const end = performance.now();
        performance.mark("redraw-end");
        watch?.takeRecords().forEach((r) => (added += r.addedNodes.length));
        out.push({ query, redraw: end - timerStart, script: timerEnd - timerStart, layout: end - timerEnd, keystroke: end - t0, changed: counter.textContent !== before, added });
        added = 0;
      }
      watch?.disconnect();
      window.setTimeout = realSetTimeout;
      return out;
    },
    { queries: QUERIES, count },
  );
}

for (let run = 0; run < RUNS; run++) {
  const { context, page } = await openApp(browser, origin, {
    viewport: { width: 460, height: 820 },
    files: { "library.json": library },
    path: "/?tab=clips",
  });

  // Switching tabs draws synchronously; reading a layout property makes the
  // browser lay the keys out before the clock stops.
  const switchTo = () =>
    page.evaluate(() => {
      const t0 = performance.now();
      document.querySelector("[data-tab=library]").click();
      const t1 = performance.now();
      void document.querySelector(".key-grid").getBoundingClientRect().height;
      const t2 = performance.now();
      return { total: t2 - t0, script: t1 - t0, layout: t2 - t1, keys: document.querySelectorAll(".reply-key").length };
    });
  // A fixed piece of script work, to tell a slow run from a busy machine.
  reference.push(
    await page.evaluate(() => {
      const t0 = performance.now();
      let x = 0;
      for (let i = 0; i < 10_000_000; i++) x = (x + i * 7) % 1_000_003;
      return x >= 0 ? performance.now() - t0 : 0;
    }),
  );
  firstRenders.push(await switchTo());
  for (let i = 0; i < 3; i++) {
    await page.evaluate(() => document.querySelector("[data-tab=clips]").click());
    renders.push(await switchTo());
  }

  // Each keystroke: the redraw is timed from the moment the typing pause ends
  // (the search timer's callback starts) until the list is laid out; the
  // keystroke figure is from the input event to the same point.
  // The search texts are folded in the background after the first render;
  // a user takes longer than that to start typing.
  await page.waitForTimeout(1500);
  const times = await typeQueries(page, false);
  redraws.push(...times);
  keystrokes.push(...times.map((t) => t.keystroke));
  await context.close();
}

// One more run under the engine's tracing (TRACE=0 leaves it out): where each
// redraw's time goes, in thread time, so that a busy machine blurs it less.
// With LIRRA_WEB_BEFORE=dir (another build of the web app), that build's page
// types in the same browser in turns with this one's (TRACE_ROUNDS rounds of
// the sequence each), so both meet the same load; each gets its own table.
const traced = [];
if (process.env.TRACE !== "0") {
  const builds = [{ name: "this build", origin }];
  let before = null;
  if (process.env.LIRRA_WEB_BEFORE) {
    before = await serveBuiltWeb(process.env.LIRRA_WEB_BEFORE);
    builds.unshift({ name: "before (LIRRA_WEB_BEFORE)", origin: before.origin });
  }
  const rounds = Number(process.env.TRACE_ROUNDS ?? (before ? 3 : 1));
  for (const b of builds) {
    Object.assign(b, await openApp(browser, b.origin, { viewport: { width: 460, height: 820 }, files: { "library.json": library }, path: "/?tab=clips" }));
    await b.page.evaluate(() => document.querySelector("[data-tab=library]").click());
  }
  await builds[0].page.waitForTimeout(1500);
  await browser.startTracing(builds[0].page, { categories: TRACE_CATEGORIES });
  for (const b of builds) b.tag = await markPage(b.page);
  for (let round = 0; round < rounds; round++) {
    for (const b of builds) (b.times ??= []).push(...(await typeQueries(b.page, true)));
  }
  const events = JSON.parse((await browser.stopTracing()).toString()).traceEvents;
  for (const b of builds) {
    // Each page's own renderer: the process that holds the mark it set.
    const pid = events.find((e) => e.name === b.tag)?.pid;
    const mine = events.filter((e) => e.pid === pid);
    const laidOut = dirtyObjectsBetweenMarks(mine, "redraw-start", "redraw-end");
    const rows = breakdownBetweenMarks(mine, "redraw-start", "redraw-end").map((r, i) => ({ ...b.times[i], ...r, dirty: laidOut[i] ?? 0 }));
    traced.push({ name: b.name, rows });
    await b.context.close();
  }
  before?.close();
}

/** Sets a mark of its own in the page, by which the trace tells that page's renderer process. */
async function markPage(page) {
  const tag = "page-" + Math.random().toString(36).slice(2);
  await page.evaluate((tag) => performance.mark(tag), tag);
  return tag;
}

/** How many layout objects each layout between the marks found dirty (the layout's own count), summed per window. */
function dirtyObjectsBetweenMarks(events, start, end) {
  const marks = events.filter((e) => e.name === start || e.name === end).sort((a, b) => a.ts - b.ts);
  const windows = [];
  for (let i = 0; i + 1 < marks.length; i++) if (marks[i].name === start && marks[i + 1].name === end) windows.push({ from: marks[i].ts, to: marks[i + 1].ts });
  const out = windows.map(() => 0);
  for (const e of events) {
    if (e.name !== "Layout" || e.ph !== "X") continue;
    const w = windows.findIndex(({ from, to }) => e.ts < to && e.ts + e.dur > from);
    if (w >= 0) out[w] += e.args?.beginData?.dirtyObjects ?? 0;
  }
  return out;
}

await browser.close();
close();

const total = (list) => list.map((t) => t.total ?? t.redraw);
const part = (list, key) => list.map((t) => t[key]);
console.log(`library bench: ${RUNS} runs, medians over all of them; ${loadLine()}`);
figure("reference: 10 million loop steps, for the load (median)", median(reference), "ms");
figure(`library tab, first render, ${REPLIES.toLocaleString("en-US")} replies (median)`, median(total(firstRenders)), "ms", { below: 50 });
figure(`library tab, first render, ${REPLIES.toLocaleString("en-US")} replies (worst)`, Math.max(...total(firstRenders)), "ms", { below: 100 });
figure("    script: list, sort, build the keys (median)", median(part(firstRenders, "script")), "ms");
figure("    browser: style and layout (median)", median(part(firstRenders, "layout")), "ms");
figure("    keys built", median(part(firstRenders, "keys")), "keys");
figure("library tab, later renders (median)", median(total(renders)), "ms");
figure("search redraw after the typing pause (median)", median(total(redraws)), "ms", { below: 16 });
figure("search redraw after the typing pause (p95)", percentile(total(redraws), 95), "ms", { below: 25 });
figure("    script: search, sort, update the keys (median)", median(part(redraws, "script")), "ms");
figure("    script (p95)", percentile(part(redraws, "script"), 95), "ms");
figure("    browser: style and layout (median)", median(part(redraws, "layout")), "ms");
figure("    browser: style and layout (p95)", percentile(part(redraws, "layout"), 95), "ms");
figure("search keystroke → redraw, 60 ms pause included (median)", median(keystrokes), "ms");

// Which keystrokes are slow: each query of the sequence, median over the runs.
const byStep = QUERIES.map((query, i) => ({ query, i, ms: median(redraws.filter((_, k) => k % QUERIES.length === i).map((t) => t.redraw)) }));
const label = (s) => `"${s.query}" (${s.i + 1}.)`;
console.log("    slowest keystrokes (median over the runs): " + [...byStep].sort((a, b) => b.ms - a.ms).slice(0, 4).map((s) => `${label(s)} ${s.ms.toFixed(1)} ms`).join(", "));

for (const { name, rows } of traced) {
  const kinds = ["script", "gc", "style", "layout", "paint"];
  const sum = (t) => kinds.reduce((a, k) => a + t[k], 0);
  console.log(`search redraw under the engine's tracing, ${name} (${rows.length} keystrokes; thread time of the page's main thread, ms):`);
  console.log("    " + "".padEnd(20) + ["all", ...kinds].map((k) => k.padStart(8)).join("") + "  layouts".padStart(10) + "  laid out".padStart(11) + "  nodes added".padStart(14));
  const counts = (t) => [t.layouts, t.dirty, t.added];
  const line = (label, values, extra) =>
    console.log("    " + label.padEnd(20) + values.map((v) => v.toFixed(1).padStart(8)).join("") + extra.map((v, i) => v.toFixed(0).padStart([10, 11, 14][i])).join(""));
  for (const [label, pick] of [["median", median], ["p95", (v) => percentile(v, 95)]]) {
    line(label, [sum, ...kinds.map((k) => (t) => t[k])].map((f) => pick(rows.map(f))), [0, 1, 2].map((i) => pick(rows.map((t) => counts(t)[i]))));
  }
  // The slowest few, each on its own line: what the p95 is made of.
  for (const t of [...rows].sort((a, b) => sum(b) - sum(a)).slice(0, 3)) {
    const i = rows.indexOf(t) % QUERIES.length;
    line(`slow: ${label({ query: t.query, i })}`, [sum(t), ...kinds.map((k) => t[k])], counts(t));
  }
}
