// Launch → main page ready, and the memory of the program with all its web
// processes (PSS), over several launches, with where the launch's time goes:
// the web engine's start (profile, web process) until the page's navigation
// begins, the page and its script loaded and parsed, the documents read from
// the store, the first screen drawn. Goals: ready < 400 ms; memory with both
// pages loaded ≤ 180 MiB in every run. Run under a display:
//   scripts/with-display.sh node bench/startup/run.mjs   (RUNS=n, default 5)
// Beside it, when built (cmake --build build --target lirra_bare_engine), the
// web engine alone loading a one-line page, launched between the program's
// launches so that both meet the same load: what any program on this engine
// takes before its own start begins.
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { DATA_READY, figure, launchHost, loadLine, median, pssByKind } from "../support.mjs";

const bareBinary = process.env.LIRRA_BARE_ENGINE ?? "build/lirra_bare_engine";

/** One launch of the bare engine: launch → navigation begins, launch → page loaded (ms). */
async function bareEngineLaunch() {
  const home = mkdtempSync(join(tmpdir(), "lirra-bench-bare-"));
  const launchedAt = performance.timeOrigin + performance.now();
  // With the debugging port open, as the program has it in this benchmark.
  const env = { ...process.env, HOME: home, TMPDIR: home, QTWEBENGINE_REMOTE_DEBUGGING: "127.0.0.1:9399" };
  const child = spawn(bareBinary, [], { env, stdio: ["ignore", "pipe", "ignore"] });
  const exited = new Promise((r) => child.once("exit", r));
  let line = null;
  for await (const text of createInterface({ input: child.stdout })) {
    line = JSON.parse(text);
    break;
  }
  await exited;
  rmSync(home, { recursive: true, force: true });
  return line && { navigation: line.navigation - launchedAt, loaded: line.loaded - launchedAt };
}

// Times in the page, relative to its own start (its navigation), from the app's marks.
const PAGE_MARKS = `(() => {
  const mark = (n) => performance.getEntriesByName(n)[0]?.startTime ?? null;
  return { origin: performance.timeOrigin, script: mark("lirra:script"), read: mark("lirra:documents-read"), started: mark("lirra:started") };
})()`;

const runs = Number(process.env.RUNS ?? 5);

const startTimes = [];
const memory = [];
const parts = { engine: [], script: [], read: [], drawn: [], pick: [] };
const bare = { navigation: [], loaded: [] };
const withBare = existsSync(bareBinary);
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
  if (withBare) {
    const run = await bareEngineLaunch();
    if (run) {
      bare.navigation.push(run.navigation);
      bare.loaded.push(run.loaded);
    }
  }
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
if (bare.loaded.length) {
  figure("the engine alone: launch → one-line page loaded (median)", median(bare.loaded), "ms");
  figure("    its engine start: launch → page navigation begins", median(bare.navigation), "ms");
} else {
  console.log(`(the engine alone: build it with cmake --build build --target lirra_bare_engine)`);
}
const totals = memory.map((m) => m.total);
figure("memory, both pages loaded (PSS, median)", median(totals), "MiB", { atMost: 180 });
figure("memory, both pages loaded (PSS, worst)", Math.max(...totals), "MiB", { atMost: 180 });
figure("    own memory, without mapped files (median)", median(memory.map((m) => m.own)), "MiB");
figure("    per run: mapped files / other engine users", memory.map((m) => `${m.files.toFixed(0)} / ${m.others}`).join(" | "), "MiB / n");
figure("    per run: total = host + renderers + helpers", memory.map((m) => `${m.total.toFixed(0)} = ${m.host.toFixed(0)} + ${m.renderers.map((r) => r.toFixed(0)).join("+") || "0"} + ${(m.gpu + m.helpers).toFixed(0)}`).join(" | "), "MiB");
