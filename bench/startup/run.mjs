// Launch → main page ready, and the memory of the program with all its web
// processes (PSS), over several launches, with where the launch's time goes:
// the web engine's start (profile, web process) until the page's navigation
// begins, the page and its script loaded and parsed, the documents read from
// the store, the first screen drawn. Goals: ready < 400 ms; memory with both
// pages loaded ≤ 180 MiB in every run. Run under a display:
//   scripts/with-display.sh node bench/startup/run.mjs   (RUNS=n, default 5)
import { DATA_READY, figure, launchHost, loadLine, median, pssByKind } from "../support.mjs";

// Times in the page, relative to its own start (its navigation), from the app's marks.
const PAGE_MARKS = `(() => {
  const mark = (n) => performance.getEntriesByName(n)[0]?.startTime ?? null;
  return { origin: performance.timeOrigin, script: mark("lirra:script"), read: mark("lirra:documents-read"), started: mark("lirra:started") };
})()`;

const runs = Number(process.env.RUNS ?? 5);

const startTimes = [];
const memory = [];
const parts = { engine: [], script: [], read: [], drawn: [], pick: [] };
const launchEpoch = (host) => performance.timeOrigin + host.startedAt;
for (let i = 0; i < runs; i++) {
  const host = launchHost({ args: [], devtoolsPort: 9400, name: "startup" });
  // Ready: the app has started in the page (not only loaded). Both windows' pages
  // count; the main one is the figure.
  const main = await host.page("main", { ready: DATA_READY, pollMs: 10 });
  const mainAt = performance.now();
  const marks = await main.evaluate(PAGE_MARKS);
  const pick = await host.page("pick", { ready: DATA_READY, pollMs: 10 });
  parts.pick.push(performance.now() - host.startedAt);
  const navigation = marks.origin - launchEpoch(host);
  parts.engine.push(navigation);
  if (marks.script !== null) {
    parts.script.push(marks.script);
    parts.read.push(marks.read - marks.script);
    parts.drawn.push(marks.started - marks.read);
  }
  main.close();
  pick.close();
  startTimes.push(mainAt - host.startedAt);
  await new Promise((r) => setTimeout(r, 1500)); // let both pages settle
  memory.push(pssByKind(host.child.pid));
  await host.stop();
}
console.log(`startup bench: ${runs} launches, medians; ${loadLine()}`);
figure("launch → main page ready (median)", median(startTimes), "ms", { below: 400 });
figure("launch → main page ready (max)", Math.max(...startTimes), "ms");
figure("    engine start: launch → page navigation begins", median(parts.engine), "ms");
if (parts.script.length) {
  figure("    page and its script fetched and parsed", median(parts.script), "ms");
  figure("    documents read from the store", median(parts.read), "ms");
  figure("    first screen drawn", median(parts.drawn), "ms");
}
figure("launch → Quick Pick page ready (median)", median(parts.pick), "ms");
const totals = memory.map((m) => m.total);
figure("memory, both pages loaded (PSS, median)", median(totals), "MiB", { atMost: 180 });
figure("memory, both pages loaded (PSS, worst)", Math.max(...totals), "MiB", { atMost: 180 });
figure("    own memory, without mapped files (median)", median(memory.map((m) => m.own)), "MiB");
figure("    per run: mapped files / other engine users", memory.map((m) => `${m.files.toFixed(0)} / ${m.others}`).join(" | "), "MiB / n");
figure("    per run: total = host + renderers + helpers", memory.map((m) => `${m.total.toFixed(0)} = ${m.host.toFixed(0)} + ${m.renderers.map((r) => r.toFixed(0)).join("+") || "0"} + ${(m.gpu + m.helpers).toFixed(0)}`).join(" | "), "MiB");
