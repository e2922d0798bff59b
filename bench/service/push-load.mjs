// Push load against one running lirra-sync, for profiling it (perf record -p …):
//   node bench/service/push-load.mjs http://127.0.0.1:PORT [requests] [clients]
// Each client its own account, batches of 100 envelopes with 1 KiB bodies.
import { call, createAccount, stamp, token } from "./service.mjs";

const [url, requests = "400", clients = "4"] = process.argv.slice(2);
const svc = { url };
const n = Number(requests), c = Number(clients);
const accounts = await Promise.all(Array.from({ length: c }, () => createAccount(svc)));
const t0 = performance.now();
await Promise.all(accounts.map(async (acc, k) => {
  for (let b = k; b < n; b += c) {
    const envelopes = Array.from({ length: 100 }, (_, i) => ({ id: `r${b}-${i}`, lane: "library", ts: stamp(1700000000000 + b, i, "d"), kv: 1, body: token(768) }));
    const r = await call(svc, "POST", "/log", { token: acc.token, json: { envelopes } });
    if (r.status !== 200) throw new Error(`push failed: ${r.status}`);
  }
}));
console.log(`${n} pushes in ${((performance.now() - t0) / 1000).toFixed(2)} s`);
