// Sync service benchmark: pushes and pulls per second on loopback, a seq notice
// reaching 1,000 live sockets of one account, and the service's resident memory.
// Run: node bench/service/run.mjs   (uses build/lirra-sync, or LIRRA_SYNC_BIN)
import { figure, median } from "../support.mjs";
import { spawnSync } from "node:child_process";
import { BIN, call, createAccount, openLive, startService, stamp, token } from "./service.mjs";

// 1,000 sockets of one device from one address are far past the service's caps for
// real clients; raised here (when the binary has them, so older builds compare too).
const caps = spawnSync(BIN, ["--help"], { encoding: "utf8" }).stdout.includes("--socketsPerDevice")
  ? { socketsPerDevice: 2000, socketsPerAccount: 2000, addressConnections: 4000 }
  : {};
const svc = await startService({ accountDaily: 10_000_000, ...caps });
try {
  const acc = await createAccount(svc);
  figure("resident memory at start", svc.rssMiB(), "MiB");

  // Pushes: batches of 100 envelopes with 1 KiB bodies, one request at a time.
  const BATCHES = 200;
  let cpu0 = svc.cpuMs();
  let t0 = performance.now();
  for (let b = 0; b < BATCHES; b++) {
    const envelopes = Array.from({ length: 100 }, (_, i) => ({ id: `r${b}-${i}`, lane: "library", ts: stamp(1700000000000 + b, i, "d"), kv: 1, body: token(768) }));
    const r = await call(svc, "POST", "/log", { token: acc.token, json: { envelopes } });
    if (r.status !== 200) throw new Error(`push failed: ${r.status}`);
  }
  let secs = (performance.now() - t0) / 1000;
  figure("push requests per second (100 envelopes each)", BATCHES / secs, "req/s");
  figure("envelopes pushed per second", (BATCHES * 100) / secs, "env/s");
  figure("service CPU per push request", (svc.cpuMs() - cpu0) / BATCHES, "ms");

  // Pulls: pages of 500 over the 20,000 envelopes just written.
  cpu0 = svc.cpuMs();
  t0 = performance.now();
  let pulls = 0;
  for (let round = 0; round < 3; round++) {
    for (let after = 0; ;) {
      const r = await call(svc, "GET", `/log?after=${after}&limit=500`, { token: acc.token });
      pulls++;
      if (!r.body.more) break;
      after = r.body.envelopes.at(-1).seq;
    }
  }
  secs = (performance.now() - t0) / 1000;
  figure("pull requests per second (pages of 500)", pulls / secs, "req/s");
  figure("service CPU per pull request", (svc.cpuMs() - cpu0) / pulls, "ms");
  figure("resident memory after 20,000 envelopes", svc.rssMiB(), "MiB");

  // 1,000 live sockets of one account; time until every one has the seq notice.
  const SOCKETS = 1000;
  let waiting = null;
  const sockets = [];
  for (let i = 0; i < SOCKETS; i++) {
    sockets.push(await openLive(svc, acc.token, (m) => {
      if (m.seq && waiting) waiting.hit();
    }));
  }
  figure("resident memory with 1,000 live sockets", svc.rssMiB(), "MiB");
  const times = [];
  for (let round = 0; round < 5; round++) {
    const all = new Promise((res) => {
      let left = SOCKETS;
      waiting = { hit: () => --left === 0 && res() };
    });
    t0 = performance.now();
    await call(svc, "POST", "/log", { token: acc.token, json: { envelopes: [{ id: `n${round}`, lane: "library", ts: stamp(1800000000000, round, "d"), kv: 1, body: token(64) }] } });
    await all;
    times.push(performance.now() - t0);
  }
  figure("push until 1,000 sockets have the seq (median of 5)", median(times), "ms");
  for (const ws of sockets) ws.terminate();
} finally {
  await svc.stop();
}
