// Push load against one running lirra-sync, for profiling it (perf record -p …):
//   node bench/service/push-load.mjs http://127.0.0.1:PORT [requests] [clients]
// Each client its own account, batches of 100 envelopes with 1 KiB bodies,
// serialized before the clock starts (pushBodies).
import { createAccount, postJson, pushBodies, token } from "./service.mjs";

const [url, requests = "400", clients = "4"] = process.argv.slice(2);
const svc = { url };
const n = Number(requests), c = Number(clients);
const accounts = await Promise.all(Array.from({ length: c }, () => createAccount(svc)));
const bodies = Array.from({ length: 1000 }, () => token(768)); // drawn once: random bytes cost more than a push
const pushes = pushBodies(c, Math.ceil(n / c), bodies);
const t0 = performance.now();
const cpu0 = process.cpuUsage();
await Promise.all(accounts.map(async (acc, k) => {
  for (let b = k; b < n; b += c) {
    const r = await postJson(svc, "/log", acc.token, pushes[k][Math.floor(b / c)]);
    if (r.status !== 200) throw new Error(`push failed: ${r.status}`);
  }
}));
const cpu = process.cpuUsage(cpu0);
console.log(`${n} pushes in ${((performance.now() - t0) / 1000).toFixed(2)} s; this client's CPU ${((cpu.user + cpu.system) / 1000 / n).toFixed(2)} ms per push (system ${(cpu.system / 1000 / n).toFixed(2)})`);
