#!/usr/bin/env node
// File-drop benchmark: prints figures, asserts nothing.
//   node bench/drops/run.mjs   (uses build/lirra-sync, or LIRRA_SYNC_BIN, and /usr/bin/chromium)
// 100 MiB straight across a data channel over loopback in Chromium (the
// file protocol with its flow control and digest), and 100 MiB through the
// relay: uploaded sealed in 4 MiB chunks to a real lirra-sync and fetched and
// checked by a second device. Memory is sampled during each transfer: it must
// stay flat, not grow with the file.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import WebSocket from "ws";
import { figure, importForNode, launchChromium, serveBenchScript } from "../support.mjs";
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

// The direct part does not finish yet in headless Chromium on this machine
// (the two peer connections never open their channel), so it runs only when
// asked for: BENCH_PARTS=direct,relay. BENCH_MIB sets the file size.
const parts = (process.env.BENCH_PARTS ?? "relay").split(",");
const MIB = SIZE / 1048576;

// --- straight across, in the page
if (parts.includes("direct")) {
const server = await serveBenchScript(join(here, "direct_entry.ts"));
const browser = await launchChromium();
try {
  const page = await (await browser.newContext()).newPage();
  await page.goto(server.origin + "/");
  await page.waitForFunction(() => typeof globalThis.lirraBench?.direct === "function");
  const r = await page.evaluate((size) => globalThis.lirraBench.direct(size), SIZE);
  figure(`${MIB} MiB straight across (loopback, Chromium)`, (SIZE * 8) / 1e6 / (r.ms / 1000), "Mbit/s");
  figure("page JS heap before the transfer", r.heapStart, "MiB");
  figure("page JS heap at its peak during it", r.heapPeak, "MiB");
} finally {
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
  const r = await bench.relay(svc.url, connect, SIZE, () => rss.push({ node: process.memoryUsage().rss / 1048576, service: svc.rssMiB() }));
  figure(`${MIB} MiB uploaded as a drop`, SIZE / 1e6 / (r.upMs / 1000), "MB/s");
  figure(`${MIB} MiB fetched, opened and checked`, SIZE / 1e6 / (r.downMs / 1000), "MB/s");
  figure(`${MIB} MiB through the relay end to end`, SIZE / 1e6 / ((r.upMs + r.downMs) / 1000), "MB/s");
  const node = rss.map((s) => s.node);
  const service = rss.map((s) => s.service);
  figure("devices' process memory, first and peak", `${node[0]?.toFixed(0)} / ${Math.max(...node).toFixed(0)}`, "MiB");
  figure("service resident memory, first and peak", `${service[0]?.toFixed(0)} / ${Math.max(...service).toFixed(0)}`, "MiB");
} finally {
  await svc.stop();
  rmSync(work, { recursive: true, force: true });
}
}
