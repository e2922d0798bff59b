#!/usr/bin/env node
// File-drop benchmark: prints figures, asserts nothing.
//   scripts/with-display.sh node bench/drops/run.mjs
//   (uses build/lirra, build/lirra-sync or LIRRA_SYNC_BIN, and /usr/bin/chromium)
// 100 MiB straight across a data channel over loopback from the desktop
// program's page to a page in Chromium (the file protocol with its flow
// control and digest), and 100 MiB through the
// relay: uploaded sealed in 4 MiB chunks to a real lirra-sync and fetched and
// checked by a second device. Memory is sampled during each transfer: it must
// stay flat, not grow with the file.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import WebSocket from "ws";
import { DATA_READY, cpuByKind, cpuSince, figure, importForNode, launchChromium, launchHost, loadLine, pssByKind, serveBenchScript } from "../support.mjs";
import { startService } from "../service/service.mjs";

const SIZE = Number(process.env.BENCH_MIB ?? 100) * 1048576;
const here = dirname(fileURLToPath(import.meta.url));

function connect(url, events) {
  const ws = new WebSocket(url);
  let closed = false;
  const close = () => {
    if (closed) return;
    closed = true;
    events.close();
  };
  ws.on("message", (data, binary) => events.message(binary ? "" : String(data)));
  ws.on("close", close);
  ws.on("error", close);
  return {
    close: () => ws.close(),
    send(text) {
      if (ws.readyState !== WebSocket.OPEN) throw new Error("Not connected");
      ws.send(text);
    },
  };
}

// BENCH_PARTS=direct,relay picks the parts (both by default); BENCH_MIB sets
// the file size. The direct part starts the desktop program, so it needs a
// display: scripts/with-display.sh node bench/drops/run.mjs
const parts = (process.env.BENCH_PARTS ?? "direct,relay").split(",");
const MIB = SIZE / 1048576;

const peak = (values) => Math.max(...values).toFixed(0);
console.log(`drops bench: ${MIB} MiB, ${parts.join(" and ")}; ${loadLine()}`);

// --- straight across: the desktop program's page sends, Chromium's page receives
if (parts.includes("direct")) {
const server = await serveBenchScript(join(here, "direct_entry.ts"));
// Without this switch both engines round the JS heap figure and refresh it rarely.
const PRECISE_HEAP = "--enable-precise-memory-info";
const browser = await launchChromium([PRECISE_HEAP]);
const host = launchHost({ args: ["--hidden"], devtoolsPort: 9403, name: "drops", env: { QTWEBENGINE_CHROMIUM_FLAGS: PRECISE_HEAP } });
try {
  const sending = await host.page("main", { ready: DATA_READY });
  await sending.evaluate(await (await fetch(server.origin + "/bench.js")).text());
  const receiving = await (await browser.newContext()).newPage();
  await receiving.goto(server.origin + "/");
  await receiving.waitForFunction(() => typeof globalThis.lirraBench?.answer === "function");

  // Where the processor time of a run goes: the program's processes (its own
  // process and its page's renderer) and Chromium's (renderer, the rest).
  const cpuNow = () => ({ program: cpuByKind(host.child.pid), chromium: cpuByKind(process.pid, [host.child.pid]) });
  const cpuLine = (label, before, ms) => {
    const after = cpuNow();
    const p = cpuSince(before.program, after.program);
    const c = cpuSince(before.chromium, after.chromium);
    const s = (v) => (v / 1000).toFixed(1);
    figure(`${label}: CPU s, program (process / page) · Chromium (page / rest)`, `${s(p.host + p.gpu + p.helpers)} / ${s(p.renderer)} · ${s(c.renderer)} / ${s(c.helpers + c.gpu)} in ${s(ms)} s`, "");
  };

  // The ceiling first: a bare data channel between the same two engines.
  const bareOffer = await sending.evaluate(`lirraBench.bareOffer()`);
  const bareAnswer = await receiving.evaluate(([sdp, size]) => globalThis.lirraBench.bareAnswer(sdp, size), [bareOffer, SIZE]);
  let before = cpuNow();
  const bare = await sending.evaluate(`lirraBench.bareSend(${JSON.stringify(bareAnswer)}, ${SIZE})`);
  if ((await receiving.evaluate(() => globalThis.lirraBench.bareReceived())) !== SIZE) throw new Error("bare channel lost bytes");
  figure(`${MIB} MiB on a bare channel (same frames and flow control)`, (SIZE * 8) / 1e6 / (bare.ms / 1000), "Mbit/s");
  cpuLine("  bare", before, bare.ms);

  const offer = await sending.evaluate(`lirraBench.offer()`);
  const answer = await receiving.evaluate((sdp) => globalThis.lirraBench.answer(sdp), offer);
  const hostPss = [pssByKind(host.child.pid)];
  const sampler = setInterval(() => hostPss.push(pssByKind(host.child.pid)), 250);
  before = cpuNow();
  const sent = await sending.evaluate(`lirraBench.send(${JSON.stringify(answer)}, ${SIZE})`);
  clearInterval(sampler);
  const got = await receiving.evaluate(() => globalThis.lirraBench.received());
  if (got.bytes !== SIZE) throw new Error(`received ${got.bytes} bytes`);
  figure(`${MIB} MiB straight across (loopback, the program to Chromium)`, (SIZE * 8) / 1e6 / (sent.ms / 1000), "Mbit/s", { atLeast: 400 });
  cpuLine("  files", before, sent.ms);
  const s2 = (ms) => (ms / 1000).toFixed(2);
  figure("  sending page: reading the file / digest alone (wasm, script)", `${s2(sent.readMs)} / ${s2(sent.hashMs)}, ${s2(sent.scriptHashMs)}`, "s");
  figure("program's memory (PSS, all processes), first and peak", `${hostPss[0].total.toFixed(0)} / ${peak(hostPss.map((m) => m.total))}`, "MiB");
  // Peaks of the first and the second half: flat if the heap does not grow with the file.
  const heap = (r) => `${r.heapStart.toFixed(1)} / ${r.heapPeakEarly.toFixed(1)} / ${r.heapPeak.toFixed(1)}`;
  figure("program's sending page, JS heap first / peak 1st half / 2nd", heap(sent), "MiB");
  figure("Chromium's receiving page, JS heap the same", heap(got), "MiB");
} finally {
  await host.stop();
  await browser.close();
  server.close();
}
}

// --- through the relay, two devices in Node
if (parts.includes("relay")) {
const svc = await startService({ accountDaily: 10_000_000 });
const work = mkdtempSync(join(tmpdir(), "lirra-bench-drops-"));
try {
  const bench = await importForNode(join(here, "relay_entry.ts"), work);
  const rss = [];
  // Processor time of each half, the devices' (this process) and the service's:
  // the rates follow the load of the machine, these much less.
  const cpu = () => ({ device: (process.cpuUsage().user + process.cpuUsage().system) / 1000, service: svc.cpuMs() });
  const r = await bench.relay(svc.url, connect, SIZE, () => rss.push({ node: process.memoryUsage().rss / 1048576, service: svc.rssMiB() }), cpu);
  const chunks = Math.ceil(SIZE / 4194304);
  const perChunk = (a, b) => `${((b.device - a.device) / chunks).toFixed(1)} / ${((b.service - a.service) / chunks).toFixed(1)}`;
  figure(`${MIB} MiB uploaded as a drop`, SIZE / 1e6 / (r.upMs / 1000), "MB/s");
  figure("  CPU ms per 4 MiB chunk, device / service", perChunk(r.cpu[0], r.cpu[1]), "ms");
  figure(`${MIB} MiB fetched, opened and checked`, SIZE / 1e6 / (r.downMs / 1000), "MB/s");
  figure("  CPU ms per 4 MiB chunk, device / service", perChunk(r.cpu[2], r.cpu[3]), "ms");
  figure(`${MIB} MiB through the relay end to end`, SIZE / 1e6 / ((r.upMs + r.downMs) / 1000), "MB/s", { atLeast: 60 });
  const node = rss.map((s) => s.node);
  const service = rss.map((s) => s.service);
  figure("devices' process memory, first and peak", `${node[0]?.toFixed(0)} / ${Math.max(...node).toFixed(0)}`, "MiB");
  figure("service resident memory, first and peak", `${service[0]?.toFixed(0)} / ${Math.max(...service).toFixed(0)}`, "MiB");
} finally {
  await svc.stop();
  rmSync(work, { recursive: true, force: true });
}
}
