// What the program costs while nothing happens: started hidden (both windows
// hidden, sync off, nothing copied), left alone for IDLE_SECONDS (600: ten
// minutes), the processor time of each process of its tree in that time, and
// the whole tree's per minute. Both pages are loaded and settled first. The
// goal: at most the 0–10 ms a minute of a native clipboard manager.
//   scripts/with-display.sh node bench/idle/run.mjs   (RUNS=1, IDLE_SECONDS=600, SETTLE_SECONDS=20)
import { readdirSync, readFileSync } from "node:fs";
import { cpuMs, DATA_READY, figure, launchHost, loadLine, median, processTree, sleep } from "../support.mjs";

const RUNS = Number(process.env.RUNS ?? 1);
const IDLE_SECONDS = Number(process.env.IDLE_SECONDS ?? 600);
const SETTLE_SECONDS = Number(process.env.SETTLE_SECONDS ?? 20);

function describe(pid, root) {
  if (pid === root) return "host";
  try {
    const cmd = readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0");
    const type = cmd.find((a) => a.startsWith("--type="))?.slice(7) ?? "other";
    const sub = cmd.find((a) => a.startsWith("--utility-sub-type="))?.slice(19);
    return type + (sub ? ` (${sub.split(".").pop()})` : "");
  } catch {
    return "gone";
  }
}

/** Wake-ups of a process so far: voluntary and involuntary context switches of all its threads. */
function switches(pid) {
  try {
    const status = readFileSync(`/proc/${pid}/status`, "utf8");
    const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, "m").exec(status)?.[1] ?? 0);
    return field("voluntary_ctxt_switches") + field("nonvoluntary_ctxt_switches");
  } catch {
    return 0;
  }
}

/** Context switches of every thread of a process (the status line counts the main thread only). */
function threadSwitches(pid) {
  let n = 0;
  try {
    for (const tid of readdirSync(`/proc/${pid}/task`)) {
      try {
        const status = readFileSync(`/proc/${pid}/task/${tid}/status`, "utf8");
        n += Number(/^voluntary_ctxt_switches:\s+(\d+)/m.exec(status)?.[1] ?? 0) + Number(/^nonvoluntary_ctxt_switches:\s+(\d+)/m.exec(status)?.[1] ?? 0);
      } catch {}
    }
  } catch {
    return switches(pid);
  }
  return n;
}


const perMinute = [];
console.log(`idle bench: ${RUNS} run(s) of ${IDLE_SECONDS} s; ${loadLine()}`);
for (let run = 0; run < RUNS; run++) {
  const host = launchHost({ devtoolsPort: 9600 + Math.floor(Math.random() * 80), name: "idle" });
  try {
    const main = await host.page("main", { ready: DATA_READY });
    const pick = await host.page("pick", { ready: DATA_READY });
    main.close();
    pick.close();
    await sleep(SETTLE_SECONDS * 1000);
    const root = host.child.pid;
    const pids = processTree(root);
    const before = new Map(pids.map((p) => [p, { cpu: cpuMs(p), sw: threadSwitches(p) }]));
    const t0 = Date.now();
    await sleep(IDLE_SECONDS * 1000);
    const minutes = (Date.now() - t0) / 60_000;
    let total = 0;
    console.log(`\nrun ${run + 1}: ${minutes.toFixed(1)} idle minutes; ${loadLine()}`);
    console.log("process                          CPU ms   per minute   thread wake-ups per minute");
    for (const pid of processTree(root)) {
      const b = before.get(pid) ?? { cpu: 0, sw: 0 };
      const cpu = cpuMs(pid) - b.cpu;
      const sw = threadSwitches(pid) - b.sw;
      total += cpu;
      console.log(`${(describe(pid, root) + " " + pid).padEnd(32)} ${cpu.toFixed(0).padStart(6)}   ${(cpu / minutes).toFixed(1).padStart(10)}   ${(sw / minutes).toFixed(0).padStart(10)}`);
    }
    perMinute.push(total / minutes);
    figure("whole tree, CPU per idle minute", total / minutes, "ms");
  } finally {
    await host.stop();
  }
}
// The kernel counts CPU time in 10 ms ticks: a figure under 10 ms a minute over a short run is within one tick.
figure(`whole tree, CPU per idle minute (median of ${RUNS})`, median(perMinute), "ms", { atMost: 10 });
console.log(loadLine());
