// Launch → main page ready, and the memory of the program with all its web
// processes (PSS), over several launches. Run under a display:
//   scripts/with-display.sh node bench/startup/run.mjs
import { DATA_READY, figure, launchHost, median, pssMiB } from "../support.mjs";

const runs = Number(process.env.RUNS ?? 5);

const startTimes = [];
const memory = [];
for (let i = 0; i < runs; i++) {
  const host = launchHost({ args: [], devtoolsPort: 9400, name: "startup" });
  // Ready: the app has started in the page (not only loaded). Both windows' pages
  // count; the main one is the figure.
  const main = await host.page("main", { ready: DATA_READY, pollMs: 10 });
  const mainAt = performance.now();
  const pick = await host.page("pick", { ready: DATA_READY, pollMs: 10 });
  main.close();
  pick.close();
  startTimes.push(mainAt - host.startedAt);
  await new Promise((r) => setTimeout(r, 1500)); // let both pages settle
  memory.push(pssMiB(host.child.pid));
  await host.stop();
}
figure("launch → main page ready (median)", median(startTimes), "ms");
figure("launch → main page ready (max)", Math.max(...startTimes), "ms");
figure("memory, both pages loaded (PSS, median)", median(memory), "MiB");
