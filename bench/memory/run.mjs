// Memory of the program and its web processes (PSS), per process, at three
// moments of a session: idle after the start, after COPIES captured clips
// (every tenth a picture), and with both pages shown (Quick Pick opened).
// Each moment is printed per process kind, so a growth shows where it is:
// the host itself, each page's web process (renderer), the GPU process and
// the engine's helpers. On the way, every STEP clips, the program's own
// memory (PSS without mapped files) by kind and the main page's script heap.
// Goals: idle ≤ 100 MiB, ≤ 120 MiB after 500 clips, ≤ 180 MiB with both
// pages shown, in every run; own memory idle ≤ 60 MiB, growing by at most
// 15 MiB over the first 500 clips and staying flat over the next 500. Run
// under a display:
//   scripts/with-display.sh node bench/memory/run.mjs   (RUNS=3, COPIES=1000, STEP=100)
import { spawn } from "node:child_process";
import { dirname, join } from "node:path";
import { deflateSync } from "node:zlib";
import { DATA_READY, figure, launchHost, lines, loadLine, median, pssByKind as memory, sleep } from "../support.mjs";

const RUNS = Number(process.env.RUNS ?? 3);
const COPIES = Number(process.env.COPIES ?? 1000);
const STEP = Number(process.env.STEP ?? 100);
/** Clip count → each run's {own, ownKinds, heap}. */
const steps = new Map();
const SETTLE_MS = 3000;

// ---- pictures to copy: plain PNGs, each of its own colour

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, "latin1");
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}
function png(width, height, seed) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8); // 8 bits, RGB
  const rows = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const at = y * (width * 3 + 1) + 1 + x * 3;
      rows[at] = (seed * 37 + x) & 0xff;
      rows[at + 1] = (seed * 11 + y) & 0xff;
      rows[at + 2] = (x ^ y ^ seed) & 0xff;
    }
  }
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", header), chunk("IDAT", deflateSync(rows)), chunk("IEND", Buffer.alloc(0))]);
}

// ---- the runs

const helper = process.env.LIRRA_X_HELPER ?? join(dirname(process.env.LIRRA_BIN ?? "build/lirra"), "lirra_x_helper");
const moments = { idle: [], clips: [], shown: [] };

for (let run = 0; run < RUNS; run++) {
  const host = launchHost({ args: [], devtoolsPort: 9500 + Math.floor(Math.random() * 80), name: "memory" });
  const owners = [];
  const keys = spawn(helper, ["keys"], { stdio: ["pipe", "pipe", "inherit"] });
  const keyLine = lines(keys);
  try {
    const main = await host.page("main", { ready: DATA_READY });
    await host.page("pick", { ready: DATA_READY });
    await sleep(SETTLE_MS);
    moments.idle.push(memory(host.child.pid));
    const heap = () => main.evaluate("performance.memory ? performance.memory.usedJSHeapSize / 1048576 : 0");
    const step = async (n) => {
      const m = memory(host.child.pid);
      steps.set(n, [...(steps.get(n) ?? []), { own: m.own, ownKinds: m.ownKinds, heap: await heap(), others: m.others }]);
    };
    await step(0);

    await main.evaluate(`(async () => {
      window.__arrivals = 0;
      await window.__LIRRA__.listen("lirra://clip", () => window.__arrivals++);
      return true;
    })()`);
    for (let i = 0; i < COPIES; i++) {
      const picture = i % 10 === 9;
      const xclip = spawn("xclip", ["-selection", "clipboard", "-quiet", ...(picture ? ["-t", "image/png"] : [])], { stdio: ["pipe", "ignore", "ignore"] });
      xclip.stdin.end(picture ? png(800, 500, i) : `memory bench clip ${i}: ${"some copied words ".repeat(1 + (i % 12))}`);
      owners.forEach((o) => o.kill());
      owners.length = 0;
      owners.push(xclip);
      await main.waitFor(`window.__arrivals > ${i}`, 30000);
      if ((i + 1) % STEP === 0 && i + 1 < COPIES) {
        await sleep(SETTLE_MS);
        await step(i + 1);
      }
    }
    await sleep(SETTLE_MS);
    moments.clips.push(memory(host.child.pid));
    await step(COPIES);

    keys.stdin.write("ctrl+shift+v\n");
    await keyLine();
    await sleep(SETTLE_MS);
    moments.shown.push(memory(host.child.pid));
    keys.stdin.write("Escape\n");
    await keyLine();
    main.close();
  } finally {
    owners.forEach((o) => o.kill());
    keys.kill();
    await host.stop();
  }
}

const show = (label, list, goal) => {
  const totals = list.map((m) => m.total);
  figure(`${label}: total (median of ${list.length})`, median(totals), "MiB", { atMost: goal });
  figure(`${label}: total (worst)`, Math.max(...totals), "MiB", { atMost: goal });
  figure("    runs", totals.map((t) => t.toFixed(0)).join(", "), "MiB");
  figure("    own memory, without mapped files (median)", median(list.map((m) => m.own)), "MiB");
  figure("    per run: mapped files / other engine users", list.map((m) => `${m.files.toFixed(0)} / ${m.others}`).join(" | "), "MiB / n");
  for (const kind of ["host", "renderer", "gpu", "helpers"]) figure(`    ${kind} (median)`, median(list.map((m) => m[kind])), "MiB");
  figure("    each renderer, largest first (per run)", list.map((m) => m.renderers.map((r) => r.toFixed(0)).join("+")).join(" | "), "MiB");
};
console.log(`memory bench: ${RUNS} runs, ${COPIES} clips each; ${loadLine()}`);
show("idle after start", moments.idle, 100);
show(`after ${COPIES} captured clips`, moments.clips, 120);
show("both pages shown", moments.shown, 180);

console.log("\nown memory (PSS without mapped files) over the captured clips, medians of the runs:");
console.log("clips  own MiB   host  renderers  gpu  helpers  main page's script heap MiB  other engine users");
for (const [n, list] of [...steps].sort((a, b) => a[0] - b[0])) {
  const k = (kind) => median(list.map((m) => m.ownKinds[kind])).toFixed(1).padStart(6);
  console.log(`${String(n).padStart(5)}  ${median(list.map((m) => m.own)).toFixed(1).padStart(7)} ${k("host")} ${k("renderer")}    ${k("gpu")} ${k("helpers")}  ${median(list.map((m) => m.heap)).toFixed(1).padStart(10)}                  ${list.map((m) => m.others).join(",")}`);
}
const ownAt = (n) => steps.has(n) ? median(steps.get(n).map((m) => m.own)) : undefined;
figure("own memory idle (median)", ownAt(0), "MiB", { atMost: 60 });
if (ownAt(500) !== undefined) figure("own memory growth over the first 500 clips", ownAt(500) - ownAt(0), "MiB", { atMost: 15 });
if (ownAt(1000) !== undefined && ownAt(500) !== undefined) figure("own memory growth over the next 500 clips", ownAt(1000) - ownAt(500), "MiB");
