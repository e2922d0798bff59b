// Clipboard watcher: how long a copy in another application takes to reach
// the main page as lirra://clip (median and max over 50 copies), a 14 MB
// picture's trip and how late the GUI thread's timer came meanwhile (goal: at
// most 50 ms), and the watcher thread's CPU time over 60 idle seconds. Run under a display:
//   scripts/with-display.sh node bench/clip/run.mjs
// COPIES and IDLE_SECONDS change the counts; LIRRA_BIN the program.
import { execFileSync, spawn } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { cpuMs, figure, launchHost, median, percentile, sleep } from "../support.mjs";

const copies = Number(process.env.COPIES ?? 50);
const idleSeconds = Number(process.env.IDLE_SECONDS ?? 60);

/** CPU time of the program's thread with this name, in milliseconds. */
function threadCpuMs(pid, name) {
  for (const tid of readdirSync(`/proc/${pid}/task`)) {
    if (readFileSync(`/proc/${pid}/task/${tid}/comm`, "utf8").trim() !== name) continue;
    // schedstat: nanoseconds on the CPU, first field.
    return Number(readFileSync(`/proc/${pid}/task/${tid}/schedstat`, "utf8").split(" ")[0]) / 1e6;
  }
  throw new Error(`no thread named ${name}`);
}

const probeFile = join(process.env.TMPDIR ?? "/tmp", `lirra-bench-clip-probe-${process.pid}.json`);
const host = launchHost({ devtoolsPort: 9410, name: "clip", env: { LIRRA_TEST_PROBE: probeFile } });
const child = host.child;
const owners = [];
try {
  const page = await host.page("main");
  await page.evaluate(`(async () => {
    window.__arrivals = [];
    await window.__LIRRA__.listen("lirra://clip", (p) => window.__arrivals.push({ at: Date.now(), text: p.text }));
    return true;
  })()`);
  await sleep(1000);

  const delays = [];
  for (let i = 0; i < copies; i++) {
    // A random moment within the poll interval, as a person copies.
    await sleep(Math.random() * 400);
    const text = `bench copy ${i} ${Math.random()}`;
    const copiedAt = Date.now();
    const xclip = spawn("xclip", ["-selection", "clipboard", "-quiet"], { stdio: ["pipe", "ignore", "ignore"] });
    xclip.stdin.end(text);
    owners.push(xclip);
    for (;;) {
      const arrived = await page.evaluate(`(window.__arrivals.find((a) => a.text === ${JSON.stringify(text)}) || {}).at || 0`);
      if (arrived) { delays.push(arrived - copiedAt); break; }
      await sleep(20);
    }
  }
  figure(`copy → lirra://clip, min of ${copies}`, Math.min(...delays), "ms");
  figure(`copy → lirra://clip, median of ${copies}`, median(delays), "ms");
  figure(`copy → lirra://clip, p95 of ${copies}`, percentile(delays, 95), "ms");
  figure(`copy → lirra://clip, max of ${copies}`, Math.max(...delays), "ms");

  // A large picture: random pixels do not compress, so the PNG is ~14 MB.
  const picture = join(host.root, "noise.png");
  execFileSync("convert", ["-size", "1550x1550", "xc:", "+noise", "Random", `png:${picture}`]);
  await page.evaluate(`window.__pictures = 0; window.__LIRRA__.listen("lirra://clip", (p) => { if (p.base64) window.__pictures++; }); true`);
  const trips = [];
  const lateness = [];
  for (let i = 0; i < 3; i++) {
    const before = await page.evaluate(`window.__pictures`);
    const copiedAt = Date.now();
    // -quiet keeps xclip serving in the foreground until the next copy takes over.
    owners.push(spawn("xclip", ["-selection", "clipboard", "-t", "image/png", "-quiet", "-i", picture], { stdio: "ignore" }));
    while ((await page.evaluate(`window.__pictures`)) === before) await sleep(20);
    const arrivedAt = Date.now();
    trips.push(arrivedAt - copiedAt);
    await sleep(300);
    const stalls = JSON.parse(readFileSync(probeFile, "utf8")).guiStalls.filter((s) => s.at >= copiedAt && s.at <= arrivedAt);
    lateness.push(Math.max(0, ...stalls.map((s) => s.ms)));
    // Something else in between, or the same picture again is passed over.
    const xclip = spawn("xclip", ["-selection", "clipboard", "-quiet"], { stdio: ["pipe", "ignore", "ignore"] });
    xclip.stdin.end(`between pictures ${i}`);
    owners.push(xclip);
    await sleep(1500);
  }
  figure(`${(readFileSync(picture).length / 1e6).toFixed(1)} MB PNG copy → lirra://clip, median of 3`, median(trips), "ms");
  figure(`GUI thread timer late during that capture, worst of 3 (goal ≤ 50)`, Math.max(...lateness), "ms");

  page.close();
  await sleep(1000);
  const watcherBefore = threadCpuMs(child.pid, "clip-watcher");
  const processBefore = cpuMs(child.pid);
  await sleep(idleSeconds * 1000);
  const watcherCpu = threadCpuMs(child.pid, "clip-watcher") - watcherBefore;
  figure(`watcher thread CPU over ${idleSeconds} idle s`, watcherCpu, "ms");
  figure(`watcher thread CPU share while idle`, (watcherCpu / (idleSeconds * 1000)) * 100, "%");
  figure(`host process CPU (all its threads) over ${idleSeconds} idle s`, cpuMs(child.pid) - processBefore, "ms");
} finally {
  for (const o of owners) o.kill();
  await host.stop();
}
