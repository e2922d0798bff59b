#!/usr/bin/env node
// Sync benchmark: prints figures, asserts nothing.
//   node bench/sync/run.mjs   (uses build/lirra-sync, or LIRRA_SYNC_BIN)
// First sync of 2,000 replies + 500 clips (50 pictures) pushed from one device
// and pulled by a fresh one over loopback; a run with nothing changed; an edit
// on one device until the other shows it, through the live channel. Beside
// the wall times it prints the CPU time of the devices and of the service,
// which stay meaningful when the machine is busy with other work.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { figure, importForNode, median, percentile } from "../support.mjs";
import { startService } from "../service/service.mjs";
import WebSocket from "ws";

function connect(url, events) {
  const ws = new WebSocket(url);
  let closed = false;
  const close = () => {
    if (!closed) (closed = true), events.close();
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

const here = dirname(fileURLToPath(import.meta.url));
const work = mkdtempSync(join(tmpdir(), "lirra-bench-sync-"));
const svc = await startService({ accountDaily: 10_000_000 });
try {
  const bench = await importForNode(join(here, "bench_entry.ts"), work);
  const r = await bench.measure(svc.url, connect, () => svc.cpuMs());
  figure(`first push, ${r.pushed} versions (goal < 3 s with the pull)`, r.pushMs, "ms");
  figure("  CPU: device / service", `${r.pushCpu.client.toFixed(0)} / ${r.pushCpu.service.toFixed(0)}`, "ms");
  figure(`first pull on a fresh device, ${r.pulled} versions`, r.pullMs, "ms");
  figure("  CPU: device / service", `${r.pullCpu.client.toFixed(0)} / ${r.pullCpu.service.toFixed(0)}`, "ms");
  figure("first sync, push + pull (goal < 3000 ms)", r.pushMs + r.pullMs, "ms");
  figure("run with nothing changed, best of 5 (goal < 50 ms)", r.idleMs, "ms");
  figure("  CPU of the device, mean", r.idleCpu, "ms");
  figure("edit on A visible on B, median of 20 (goal < 500 ms)", median(r.edits), "ms");
  figure("edit on A visible on B, 95th percentile", percentile(r.edits, 95), "ms");
} finally {
  await svc.stop();
  rmSync(work, { recursive: true, force: true });
}
