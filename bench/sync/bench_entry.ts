// The sync benchmark's work, bundled for Node: two devices (engines with
// in-memory stores) against a running lirra-sync.
import { startLink, turnOn } from "../../web/sync/accounts";
import type { SyncEngine } from "../../web/sync/engine";
import type { SyncedHistory, SyncedLibrary } from "../../web/sync/records";
import { memoryStores } from "../../web/sync/stores";
import type { ClientConfig, Connect } from "../../web/sync/sync_client";

// The socket opener comes from run.mjs (the `ws` package stays out of the bundle).
let connect: Connect;
const deviceConfig = (baseUrl: string): ClientConfig => ({ baseUrl, connect });

interface Local {
  library: SyncedLibrary;
  history: SyncedHistory;
}

const emptyLocal = (): Local => ({ library: { folders: [], replies: [] }, history: { clips: [], keepDays: 30 } });

const reply = (id: string, text: string, extra: Record<string, unknown> = {}) => ({
  id, folderId: "", title: id, text, kind: "text", createdAt: 1, updatedAt: 1, ...extra,
});

const now = () => performance.now();

// CPU time of this process (the devices) and of the service, in ms: the
// machine running the benchmark is often busy, and CPU time shows each side's
// own cost where wall time also counts waiting for a core.
let serviceCpu: () => number = () => 0;
const clientCpu = () => {
  const u = process.cpuUsage();
  return (u.user + u.system) / 1000;
};
function cpuSince(start: { client: number; service: number }) {
  return { client: clientCpu() - start.client, service: serviceCpu() - start.service };
}
const cpuNow = () => ({ client: clientCpu(), service: serviceCpu() });

async function pair(url: string) {
  const storesA = memoryStores();
  const { engine: a } = await turnOn(deviceConfig(url), storesA, "A", "windows");
  return { a, storesA };
}

async function join(url: string, a: SyncEngine) {
  const storesB = memoryStores();
  const link = await startLink(deviceConfig(url), storesB, "B", "web", { pollMs: 50 });
  const waiting = link.wait();
  await a.approveLink(link.qr);
  return { b: await waiting, storesB };
}

function bigLocal(storesA: ReturnType<typeof memoryStores>): Local {
  const local = emptyLocal();
  for (let f = 0; f < 20; f++) local.library.folders.push({ id: `f${f}`, name: `Folder ${f}`, color: "teal" });
  for (let i = 0; i < 2000; i++) local.library.replies.push(reply(`r${i}`, `Reply number ${i}, with a few words of text to make it a realistic size. `.repeat(2), { folderId: `f${i % 20}` }));
  for (let i = 0; i < 500; i++) {
    const clip: Record<string, unknown> = { id: `c${i}`, text: `copied text ${i}`, at: Date.now() - i * 1000, kind: "text", source: "bench" };
    if (i < 50) {
      const picture = new Uint8Array(40_000).map((_, j) => (i * 31 + j) % 256);
      storesA.files.set(`p${i}.png`, picture);
      storesA.files.set(`p${i}.thumb.jpg`, picture.subarray(0, 4000));
      Object.assign(clip, { kind: "image", text: "", media: { file: `p${i}.png`, thumb: `p${i}.thumb.jpg`, mime: "image/png", w: 100, h: 100, bytes: 40_000 } });
    }
    local.history.clips.push(clip as Local["history"]["clips"][number]);
  }
  return local;
}

export async function measure(url: string, opener: Connect, serviceCpuMs: () => number) {
  connect = opener;
  serviceCpu = serviceCpuMs;
  const { a, storesA } = await pair(url);
  const la = bigLocal(storesA);
  let t = now();
  let cpu = cpuNow();
  const pushed = await a.sync(la.library, la.history);
  const pushMs = now() - t;
  const pushCpu = cpuSince(cpu);

  const { b } = await join(url, a);
  const lb = emptyLocal();
  t = now();
  cpu = cpuNow();
  const pulled = await b.sync(lb.library, lb.history);
  const pullMs = now() - t;
  const pullCpu = cpuSince(cpu);

  // The best of five: a single figure of a few ms is mostly the scheduler's.
  const idle: number[] = [];
  cpu = cpuNow();
  for (let i = 0; i < 5; i++) {
    t = now();
    await b.sync(lb.library, lb.history);
    idle.push(now() - t);
  }
  const idleMs = Math.min(...idle);
  const idleCpu = cpuSince(cpu).client / 5;

  // Edit on A, visible on B: B runs on each live notice, as the controller does.
  let seen: (() => void) | null = null;
  let running = Promise.resolve();
  b.startLive(() => {
    running = running.then(async () => {
      await b.sync(lb.library, lb.history);
      seen?.();
    });
  }, () => {});
  await new Promise((r) => setTimeout(r, 300));
  const edits: number[] = [];
  for (let i = 0; i < 20; i++) {
    const arrived = new Promise<void>((resolve) => {
      seen = () => {
        if (lb.library.replies.find((r) => r.id === "r7")?.text === `edit ${i}`) resolve();
      };
    });
    t = now();
    la.library.replies[7].text = `edit ${i}`;
    await a.sync(la.library, la.history);
    await arrived;
    edits.push(now() - t);
  }
  b.stopLive();
  return { pushMs, pullMs, idleMs, idleCpu, pushCpu, pullCpu, edits, pushed: pushed.pushed, pulled: pulled.pulled, files: [...storesA.files.keys()].length };
}
