// The Clips tab with 500 clips in Debian's Chromium: the first render of the
// tab, the time until all its rows are drawn, and the redraw after each search
// keystroke (script plus layout), in ms. The machine's load shows in these
// figures; compare runs made under the same load.
// Needs the built web app:  node web/build.mjs && node bench/clips/run.mjs
import { figure, median, openApp, launchChromium, serveBuiltWeb } from "../support.mjs";

const { origin, close } = await serveBuiltWeb();
const browser = await launchChromium();

const words = "order shipping parcel meeting address café invoice tomorrow thanks payment return size colour table".split(" ");
const now = Date.now();
const clips = Array.from({ length: 500 }, (_, i) => ({
  id: "c" + i,
  text: `Clip ${i}: ` + Array.from({ length: 6 + (i % 40) }, (_, j) => words[(i * 7 + j * 3) % words.length]).join(" "),
  at: now - i * 97_000,
  source: i % 3 ? "desktop" : "keyboard",
  kind: "text",
  ...(i % 50 === 0 ? { pinned: true } : {}),
}));

const RUNS = 8;
const firstRenders = [];
const renders = [];
const fullRenders = [];
const keystrokes = [];

for (let run = 0; run < RUNS; run++) {
  const { context, page } = await openApp(browser, origin, {
    viewport: { width: 900, height: 700 },
    files: { "history.json": JSON.stringify({ version: 1, clips, keepDays: 30, updatedAt: now }) },
    path: "/?tab=library",
  });

  // Switching to the tab draws it synchronously; reading a layout property
  // makes the browser lay the list out before the clock stops.
  // The rows beyond the first screenful follow on the next frame: the second
  // figure is the time until every row of the list exists and is laid out.
  const switchTo = () =>
    page.evaluate(async () => {
      const t0 = performance.now();
      document.querySelector("[data-tab=clips]").click();
      void document.querySelector(".clip-list").getBoundingClientRect().height;
      const first = performance.now() - t0;
      while (document.querySelectorAll(".clip-row").length < 500) await new Promise((r) => requestAnimationFrame(r));
      void document.querySelector(".clip-list").getBoundingClientRect().height;
      return [first, performance.now() - t0];
    });
  const [first, full] = await switchTo();
  firstRenders.push(first);
  fullRenders.push(full);
  for (let i = 0; i < 3; i++) {
    await page.evaluate(() => document.querySelector("[data-tab=library]").click());
    renders.push((await switchTo())[0]);
  }

  keystrokes.push(
    ...(await page.evaluate(() => {
      const field = document.querySelector(".search-field");
      const times = [];
      for (const query of ["p", "pa", "par", "parc", "parce", "parcel", "parce", "parc", "par", "pa", "p", ""]) {
        const t0 = performance.now();
        field.value = query;
        field.dispatchEvent(new Event("input", { bubbles: true }));
        void document.querySelector("main").getBoundingClientRect().height;
        times.push(performance.now() - t0);
      }
      return times;
    })),
  );
  await context.close();
}

await browser.close();
close();

figure("clips tab, first render with 500 clips (median)", median(firstRenders), "ms");
figure("clips tab, first render with 500 clips (worst)", Math.max(...firstRenders), "ms");
figure("clips tab, all 500 rows drawn (median)", median(fullRenders), "ms");
figure("clips tab, later renders (median)", median(renders), "ms");
figure("search keystroke to list redrawn (median)", median(keystrokes), "ms");
figure("search keystroke to list redrawn (worst)", Math.max(...keystrokes), "ms");
