// File-drop benchmark on loopback: a 100 MB drop uploaded and downloaded in sealed
// 4 MiB chunks (MB/s), and the round trip of a relayed signalling message (ms).
// Run: node bench/drops-service/run.mjs   (uses build/lirra-sync, or LIRRA_SYNC_BIN)
import { randomBytes } from "node:crypto";
import { figure, median, percentile } from "../support.mjs";
import { call, createAccount, linkDevice, openLive, startService, token } from "../service/service.mjs";

const CHUNK = 4194304;
const SIZE = 100_000_000;
const svc = await startService();
try {
  const acc = await createAccount(svc);
  const phone = await linkDevice(svc, acc, "Phone");
  const chunks = Math.ceil(SIZE / CHUNK);
  const id = token(16);
  await call(svc, "POST", "/drops", { token: acc.token, json: { id, to: [phone.device.id], files: [{ size: SIZE, chunks }] } });
  const sealed = new Uint8Array(randomBytes(CHUNK + 28)); // the bytes do not matter to the service
  let cpu0 = svc.cpuMs();
  let t0 = performance.now();
  for (let c = 0; c < chunks; c++) {
    const len = Math.min(CHUNK, SIZE - c * CHUNK) + 28;
    const r = await call(svc, "PUT", `/drops/${id}/0/${c}`, { token: acc.token, bytes: sealed.subarray(0, len) });
    if (r.status !== 200) throw new Error(`chunk ${c}: ${r.status}`);
  }
  let secs = (performance.now() - t0) / 1000;
  figure("upload of a 100 MB drop in 4 MiB chunks", SIZE / 1e6 / secs, "MB/s");
  figure("service CPU per uploaded chunk", (svc.cpuMs() - cpu0) / chunks, "ms");
  await call(svc, "POST", `/drops/${id}/ready`, { token: acc.token, json: { manifest: token(2000), kv: 1 } });
  figure("resident memory after the upload", svc.rssMiB(), "MiB");

  cpu0 = svc.cpuMs();
  t0 = performance.now();
  let got = 0;
  for (let c = 0; c < chunks; c++) {
    const r = await call(svc, "GET", `/drops/${id}/0/${c}`, { token: phone.token });
    if (r.status !== 200) throw new Error(`get chunk ${c}: ${r.status}`);
    got += r.bytes.length - 28;
  }
  secs = (performance.now() - t0) / 1000;
  if (got !== SIZE) throw new Error(`downloaded ${got} bytes`);
  figure("download of the 100 MB drop", SIZE / 1e6 / secs, "MB/s");
  figure("service CPU per downloaded chunk", (svc.cpuMs() - cpu0) / chunks, "ms");
  figure("resident memory after the download", svc.rssMiB(), "MiB");
  await call(svc, "POST", `/drops/${id}/done`, { token: phone.token });

  // Relay round trip: desk -> phone -> desk, with a signalling-sized payload.
  let pending = null;
  const desk = await openLive(svc, acc.token, (m) => m.relay && pending?.());
  const ph = await openLive(svc, phone.token, (m) => {
    if (m.relay) ph.send(JSON.stringify({ relay: { to: acc.device.id, data: m.relay.data } }));
  });
  const data = token(3000);
  const times = [];
  for (let i = 0; i < 200; i++) {
    const done = new Promise((r) => (pending = r));
    const t = performance.now();
    desk.send(JSON.stringify({ relay: { to: phone.device.id, data } }));
    await done;
    times.push(performance.now() - t);
    if (i % 40 === 39) await new Promise((r) => setTimeout(r, 1000)); // stay under the per-device rate
  }
  figure("relay round trip, 4 KB message (median of 200)", median(times), "ms");
  figure("relay round trip, 95th percentile", percentile(times, 95), "ms");
  desk.terminate();
  ph.terminate();
} finally {
  await svc.stop();
}
