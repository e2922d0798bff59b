// Sync service benchmark, per storage backend and instance count, side by side:
// pushes and pulls per second on loopback, a seq notice reaching 10,000 live
// sockets of one account, and the service's resident memory.
//   node bench/service/run.mjs [--setups sqlite,postgresql,postgresql:2] [--clients 8] [--sockets 10000]
//                              [--before path/to/older/lirra-sync]
// A setup is a backend and, after a colon, how many instances share its database.
// With --before, each setup runs with that program too, in a column beside this
// build's. The machine may be busy with other work: the service's own CPU time per
// request is the figure to compare, and the load average is printed beside it.
// PostgreSQL runs in a throwaway cluster started here, flushing each commit to disk
// like a production one; its processes' CPU time per request is printed too (the
// service waits for it on the same cores). Uses build/lirra-sync, or LIRRA_SYNC_BIN.
import { spawnSync } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { loadavg } from "node:os";
import { parseArgs } from "node:util";
import { median } from "../support.mjs";
import { createDatabase, startCluster } from "../../service/tests/pg-cluster.mjs";
import { BIN, call, createAccount, postJson, openLive, pushBodies, startService, stamp, token } from "./service.mjs";

const { values: opts } = parseArgs({
  options: {
    setups: { type: "string", default: "sqlite,postgresql,postgresql:2" },
    clients: { type: "string", default: "8" },
    sockets: { type: "string", default: "10000" },
    before: { type: "string" },
  },
});
const CLIENTS = Number(opts.clients);
const SOCKETS = Number(opts.sockets);

// Every live socket is a descriptor here and one in the service: raise this
// process's soft limit to its hard one (the services started here inherit it) by
// running the benchmark again under a shell that does, when it is short.
const NEEDED = SOCKETS + 1024;
if (!process.env.LIRRA_BENCH_NOFILE && Number(spawnSync("sh", ["-c", "ulimit -Sn"], { encoding: "utf8" }).stdout) < NEEDED) {
  const again = spawnSync("sh", ["-c", 'ulimit -Sn "$(ulimit -Hn)" && exec "$@"', "sh", process.execPath, ...process.argv.slice(1)],
    { stdio: "inherit", env: { ...process.env, LIRRA_BENCH_NOFILE: "1" } });
  process.exit(again.status ?? 1);
}
const nofile = spawnSync("sh", ["-c", "ulimit -Sn"], { encoding: "utf8" }).stdout.trim();
if (nofile !== "unlimited" && Number(nofile) < NEEDED)
  console.warn(`only ${nofile} descriptors allowed (ulimit -Hn); ${SOCKETS} sockets need about ${NEEDED}`);
const BATCHES = 100; // per client
const BODIES = Array.from({ length: 1000 }, () => token(768)); // 1 KiB envelope bodies once base64url

// Thousands of sockets of one device from one address are far past the service's
// caps for real clients; raised here (when the binary has them, so older builds compare too).
const caps = (bin) => spawnSync(bin, ["--help"], { encoding: "utf8" }).stdout.includes("--socketsPerDevice")
  ? { socketsPerDevice: 2 * SOCKETS, socketsPerAccount: 2 * SOCKETS, addressConnections: 4 * SOCKETS, maxConnections: 4 * SOCKETS, addressAccountsPerMinute: 100000 }
  : {};
const programs = [...(opts.before ? [{ label: "before", bin: opts.before }] : []), { label: opts.before ? "now" : "", bin: BIN }];

// CPU time (ms) of a PostgreSQL cluster's processes so far: the postmaster with
// the children it has reaped, and every live child (backends, WAL writer, ...).
// Beside the service's own figure it shows where a push's time goes.
function clusterCpu(dir) {
  const postmaster = readFileSync(join(dir, "data", "postmaster.pid"), "utf8").split("\n")[0];
  const fields = (pid) => readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
  const root = fields(postmaster);
  let ticks = Number(root[11]) + Number(root[12]) + Number(root[13]) + Number(root[14]);
  for (const pid of readdirSync("/proc")) {
    if (!/^\d+$/.test(pid)) continue;
    try {
      const f = fields(pid);
      if (f[1] === postmaster) ticks += Number(f[11]) + Number(f[12]);
    } catch {
      /* gone meanwhile */
    }
  }
  return ticks * 10;
}

async function measure(instances, server) {
  const out = { load: loadavg()[0] };
  const all = async (n, f) => Promise.all(Array.from({ length: n }, (_, i) => f(i)));
  const accounts = await all(CLIENTS, (i) => createAccount(instances[i % instances.length]));
  out.rssStart = instances.map((s) => s.rssMiB()).reduce((a, b) => a + b, 0);

  // Pushes: each client its own account, batches of 100 envelopes with 1 KiB bodies,
  // one request at a time per client, clients spread over the instances. The
  // bodies are serialized before the clock starts (pushBodies), so that this
  // process's share of the two cores goes to sending, not to making JSON.
  const pushes = pushBodies(CLIENTS, BATCHES, BODIES);
  const cpu0 = instances.map((s) => s.cpuMs());
  const server0 = server?.cpuMs();
  const io0 = instances.map((s) => s.fileWrites());
  const own0 = process.cpuUsage();
  let t0 = performance.now();
  await all(CLIENTS, async (c) => {
    const svc = instances[c % instances.length];
    for (let b = 0; b < BATCHES; b++) {
      const r = await postJson(svc, "/log", accounts[c].token, pushes[c][b]);
      if (r.status !== 200) throw new Error(`push failed: ${r.status} ${JSON.stringify(r.body)}`);
    }
  });
  let secs = (performance.now() - t0) / 1000;
  out.pushes = (CLIENTS * BATCHES) / secs;
  out.pushCpu = instances.map((s, i) => s.cpuMs() - cpu0[i]).reduce((a, b) => a + b, 0) / (CLIENTS * BATCHES);
  if (server) out.pushServerCpu = (server.cpuMs() - server0) / (CLIENTS * BATCHES);
  const io = instances.map((s, i) => ({ calls: s.fileWrites().calls - io0[i].calls, bytes: s.fileWrites().bytes - io0[i].bytes }));
  out.pushWrites = io.reduce((a, w) => a + w.calls, 0) / (CLIENTS * BATCHES);
  out.pushKiB = io.reduce((a, w) => a + w.bytes, 0) / 1024 / (CLIENTS * BATCHES);
  const own = process.cpuUsage(own0);
  out.clientCpu = (own.user + own.system) / 1000 / (CLIENTS * BATCHES);

  // Pulls: pages of 500 over each client's 10,000 envelopes.
  const cpu1 = instances.map((s) => s.cpuMs());
  const server1 = server?.cpuMs();
  t0 = performance.now();
  let pulls = 0;
  await all(CLIENTS, async (c) => {
    const svc = instances[(c + 1) % instances.length]; // read through the other instance
    for (let after = 0; ;) {
      const r = await call(svc, "GET", `/log?after=${after}&limit=500`, { token: accounts[c].token });
      pulls++;
      if (!r.body.more) break;
      after = r.body.envelopes.at(-1).seq;
    }
  });
  secs = (performance.now() - t0) / 1000;
  out.pulls = pulls / secs;
  out.pullCpu = instances.map((s, i) => s.cpuMs() - cpu1[i]).reduce((a, b) => a + b, 0) / pulls;
  if (server) out.pullServerCpu = (server.cpuMs() - server1) / pulls;
  out.rssData = instances.map((s) => s.rssMiB()).reduce((a, b) => a + b, 0);

  // Live sockets of one account spread over the instances; a push through the
  // first; time until every socket has the seq notice.
  let waiting = null;
  const sockets = [];
  // Opened a hundred at a time: one by one, 10,000 handshakes take minutes on a busy machine.
  for (let i = 0; i < SOCKETS; i += 100)
    sockets.push(...(await Promise.all(Array.from({ length: Math.min(100, SOCKETS - i) }, (_, k) =>
      openLive(instances[(i + k) % instances.length], accounts[0].token, (m) => m.seq && waiting?.hit())))));
  out.rssSockets = instances.map((s) => s.rssMiB()).reduce((a, b) => a + b, 0);
  const times = [];
  out.missed = 0;
  for (let round = 0; round < 5; round++) {
    let left = SOCKETS;
    const done = new Promise((res) => {
      waiting = { hit: () => --left === 0 && res() };
      setTimeout(res, 30000); // a socket that never hears it must not hang the benchmark
    });
    t0 = performance.now();
    const r = await call(instances[0], "POST", "/log", { token: accounts[0].token, json: { envelopes: [{ id: `n${round}`, lane: "library", ts: stamp(1800000000000, round, "d"), kv: 1, body: token(64) }] } });
    if (r.status !== 200) throw new Error(`push beside the live sockets failed: ${r.status} ${JSON.stringify(r.body)}`);
    await done;
    times.push(left ? NaN : performance.now() - t0);
    out.missed = Math.max(out.missed, left);
  }
  out.notify = median(times);
  out.open = sockets.filter((ws) => ws.readyState === ws.OPEN).length;
  for (const ws of sockets) ws.terminate();
  out.load = (out.load + loadavg()[0]) / 2;
  return out;
}

const results = [];
let cluster = null;
try {
  for (const setup of opts.setups.split(",")) {
    const [backend, n = "1"] = setup.split(":");
    let db = "";
    if (backend === "postgresql") {
      cluster ??= startCluster({ durable: true }); // commits wait for the disk, as SQLite's do
      db = createDatabase(cluster.dir);
    } else if (backend !== "sqlite") throw new Error(`unknown backend ${backend}`);
    for (const { label, bin } of programs) {
      if (backend === "postgresql" && label === "now" && programs.length > 1) db = createDatabase(cluster.dir); // fresh tables for each program
      const instances = [];
      for (let i = 0; i < Number(n); i++) instances.push(await startService({ accountDaily: 10_000_000, ...caps(bin) }, db, bin));
      try {
        const server = backend === "postgresql" ? { cpuMs: () => clusterCpu(cluster.dir) } : undefined;
        results.push({ name: `${backend === "sqlite" ? "SQLite" : "PostgreSQL"} ×${n} ${label}`.trim(), ...(await measure(instances, server)) });
      } finally {
        for (const s of instances) await s.stop();
      }
    }
  }
} finally {
  cluster?.destroy();
}

const rows = [
  [`push requests/s (100 envelopes, ${CLIENTS} clients)`, "pushes", "req/s"],
  ["service CPU per push request", "pushCpu", "ms"],
  ["PostgreSQL's CPU per push request (all its processes)", "pushServerCpu", "ms"],
  ["this client's CPU per push request (same 2 cores)", "clientCpu", "ms"],
  ["service's file writes per push (WAL, checkpoints)", "pushWrites", "count"],
  ["service's bytes written to files per push", "pushKiB", "KiB"],
  [`pull requests/s (pages of 500, ${CLIENTS} clients)`, "pulls", "req/s"],
  ["service CPU per pull request", "pullCpu", "ms"],
  ["PostgreSQL's CPU per pull request", "pullServerCpu", "ms"],
  [`push until ${SOCKETS.toLocaleString("en")} sockets have the seq (median of 5)`, "notify", "ms"],
  ["live sockets still open / missing a notice (worst round)", "open", "count"],
  ["resident memory at start (all instances)", "rssStart", "MiB"],
  [`resident memory after ${(CLIENTS * BATCHES * 100).toLocaleString("en")} envelopes`, "rssData", "MiB"],
  [`resident memory with ${SOCKETS.toLocaleString("en")} live sockets`, "rssSockets", "MiB"],
  ["machine load average (1 min) during the run", "load", ""],
];
const width = Math.max(14, ...results.map((r) => r.name.length));
console.log(["".padEnd(58), ...results.map((r) => r.name.padStart(width))].join(" "));
for (const [label, key, unit] of rows)
  console.log([`${label}${unit ? ` (${unit})` : ""}`.padEnd(58), ...results.map((r) => (key === "open" ? `${r.open} / ${r.missed}` : r[key] === undefined ? "-" : r[key].toFixed(2)).padStart(width))].join(" "));
