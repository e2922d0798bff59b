// The relay half of the drops benchmark, bundled for Node: two devices of one
// account move a file as a drop through a running lirra-sync, sealed and
// opened in 4 MiB chunks, with the receiving side hashing instead of saving.
import { countingSink, generated } from "./bench_files";
import { downloadDrop, uploadDrop } from "../../web/drops/relay";
import { startLink, turnOn } from "../../web/sync/accounts";
import { memoryStores } from "../../web/sync/stores";
import type { Connect } from "../../web/sync/sync_client";

/** CPU time so far, in ms: the devices' (this process) and the service's. */
type CpuNow = () => { device: number; service: number };

export async function relay(url: string, connect: Connect, size: number, sample: () => void, cpuNow: CpuNow) {
  const config = { baseUrl: url, connect };
  const { engine: a } = await turnOn(config, memoryStores(), "A", "linux");
  const link = await startLink(config, memoryStores(), "B", "web", { pollMs: 50 });
  const waiting = link.wait();
  await a.approveLink(link.qr);
  const b = await waiting;
  await b.refreshKeys();

  const timer = setInterval(sample, 200);
  try {
    const cpu = [cpuNow()];
    let t0 = performance.now();
    const record = await uploadDrop(a.client, a.filesKeys(), [b.deviceId], [generated(size)]);
    const upMs = performance.now() - t0;
    cpu.push(cpuNow());
    const { incoming } = await b.client.listDrops();
    const drop = incoming.find((d: { id: string }) => d.id === record.id);
    cpu.push(cpuNow());
    t0 = performance.now();
    const got = await downloadDrop(b.client, b.filesKeys(), drop, countingSink);
    const downMs = performance.now() - t0;
    cpu.push(cpuNow());
    if (got.files[0].saved !== String(size)) throw new Error(`received ${got.files[0].saved} bytes`);
    return { upMs, downMs, cpu };
  } finally {
    clearInterval(timer);
  }
}
