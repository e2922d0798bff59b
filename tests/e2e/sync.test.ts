// Sync with the real desktop program as device A, its identity in a real
// Secret Service, against the real lirra-sync; device B is the sync engine as
// the web app runs it, in this process. A proxy in front of the service plays
// the faults: a stopped service, 503 answers, and the program killed while
// the service takes its push.
import type { ChildProcess } from "node:child_process";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startService, type Service } from "../../service/tests/harness";
import { startLink } from "../../web/sync/accounts";
import type { SyncEngine } from "../../web/sync/engine";
import { deviceConfig, emptyLocal, memoryStores, reply, type Local } from "../sync/support";
import type { CdpPage } from "./support/cdp";
import { makeDirs, type HostRun, type IsolatedDirs } from "./support/host";
import { SecretService } from "./support/secret_service";
import { storedDoc } from "./support/store";
import { launchSyncingHost } from "./support/sync_host";
import { SyncProxy } from "./support/sync_proxy";
import { copyToClipboard, waitUntil } from "./support/x11";

let svc: Service;
let proxy: SyncProxy;
let keyring: SecretService;
let dirs: IsolatedDirs;
let host: HostRun;
let main: CdpPage;
let b: SyncEngine;
const lb: Local = emptyLocal();
const owners: ChildProcess[] = [];

/** The program, pointed at the proxy. */
async function launchA(): Promise<void> {
  ({ host, main } = await launchSyncingHost(dirs, keyring.env, proxy.url));
}

const statusOfA = () => main.evaluate<string>(`globalThis.lirraSync.controller.statusText()`);

/** Another application copies text on A's display. */
function copy(text: string): void {
  owners.push(copyToClipboard(text));
}

const clipsOnB = (text: string) => lb.history.clips.filter((c) => c.text === text).length;

/** B runs until it holds the clip; B never runs on its own here, so this also waits out any retry on A. */
async function untilBHasClip(text: string, timeoutMs = 30000): Promise<void> {
  await waitUntil(async () => (await b.sync(lb.library, lb.history), clipsOnB(text) > 0), timeoutMs, `clip "${text}" on B`);
}

beforeAll(async () => {
  svc = await startService();
  proxy = await SyncProxy.start(svc.port);
  dirs = makeDirs();
  keyring = await SecretService.start(dirs);
  await launchA();
});

afterAll(async () => {
  for (const owner of owners) owner.kill();
  b?.stopLive();
  await host?.stop({ keepDirs: true });
  keyring?.stop();
  await proxy?.stop();
  await svc?.cleanup();
});

describe("sync between the desktop program and another device", () => {
  it("turns on in the program, links B by code, and edits travel both ways live", async () => {
    const kit = await main.evaluate<{ accountId: string }>(`globalThis.lirraSync.account.turnOn()`);
    expect(kit.accountId).toBeTruthy();
    await main.waitFor(`globalThis.lirraSync.controller.status === "synced"`, 30000);

    const link = await startLink(deviceConfig(svc.url), memoryStores(), "Chrome on Linux", "web", { pollMs: 100 });
    const joined = link.wait();
    const approved = await main.evaluate<{ id: string }>(`globalThis.lirraSync.account.approveLink(${JSON.stringify(link.qr)})`);
    expect(approved.id).toBe(link.device.id);
    b = await joined;
    expect(b.accountId).toBe(kit.accountId);
    await b.sync(lb.library, lb.history);

    // A copy on A reaches B through the live channel: B runs only when told.
    let notices = 0;
    b.startLive(
      () => {
        notices++;
        void b.sync(lb.library, lb.history);
      },
      () => {},
    );
    await waitUntil(() => b.liveOpen(), 10000, "B's live channel");
    copy("copied on A");
    await waitUntil(() => clipsOnB("copied on A") === 1, 30000, "the clip on B");
    expect(notices).toBeGreaterThan(0);

    // A reply B writes shows in A's library on screen.
    lb.library.replies.push(reply("from-b", "Sent from the other device", { title: "Written on B" }));
    await b.sync(lb.library, lb.history);
    await main.waitFor(`document.querySelector("main[data-screen=library]")?.innerText.includes("Written on B")`, 30000);
    b.stopLive();
  });

  it("a stopped service shows Offline on A, keeps sync on, and A sends what it took meanwhile when the service is back", async () => {
    await svc.stop();
    copy("copied while the service was down");
    await waitUntil(async () => (await statusOfA()) === "Offline, will sync when back", 30000, "A offline");
    expect(await main.evaluate(`globalThis.lirraSync.controller.on`)).toBe(true);
    await svc.restart();
    await untilBHasClip("copied while the service was down");
    await waitUntil(async () => (await statusOfA()) === "Synced just now", 30000, "A synced again");
    expect(clipsOnB("copied while the service was down")).toBe(1);
  });

  it("503 answers show Server busy; A tries again after Retry-After and nothing is lost or doubled", async () => {
    const retryAfter = 1;
    proxy.busy = { match: (method, path) => method === "POST" && path === "/v1/log", retryAfter };
    const before = proxy.seen.length;
    copy("copied while the service was busy");
    await waitUntil(async () => (await statusOfA()) === "Server busy, will try again", 30000, "A busy");
    proxy.busy = null;
    await untilBHasClip("copied while the service was busy");
    // The push that went through came no sooner than Retry-After after the last refusal.
    const lastRefusal = proxy.refusedAt.at(-1)!;
    const retried = proxy.seen.findIndex((s, i) => i >= before && s === "POST /v1/log" && proxy.at[i] > lastRefusal);
    expect(retried).toBeGreaterThan(0);
    expect(proxy.at[retried] - lastRefusal).toBeGreaterThanOrEqual(retryAfter * 1000 - 50);
    await waitUntil(async () => (await statusOfA()) === "Synced just now", 30000, "A synced again");
    expect(clipsOnB("copied while the service was busy")).toBe(1);
  });

  it("killed while the service takes its push, A sends the rest after a restart: nothing lost, nothing twice", async () => {
    // 250 new replies reach A's library on disk; the run at start pushes them
    // in batches, and the answer to the first never reaches A.
    const library = (await storedDoc<{ replies: Record<string, unknown>[] }>(main, "library.json"))!;
    const added = Array.from({ length: 250 }, (_, i) => reply(`bulk-${i}`, `bulk reply ${i}`, { title: `Bulk ${i}` }));
    const next = { ...library, replies: [...library.replies, ...added], updatedAt: Date.now() };
    proxy.hold = (method, path) => method === "POST" && path === "/v1/log";
    await main.evaluate(`localStorage.setItem("lirra.file.library.json", ${JSON.stringify(JSON.stringify(next))}); location.reload()`);
    await waitUntil(() => proxy.held.length > 0, 30000, "A's first batch at the service");
    await proxy.held[0].answered;
    host.child.kill("SIGKILL");
    await host.exited();
    proxy.hold = null;
    expect(proxy.held).toHaveLength(1);

    const posts = proxy.count("POST /v1/log");
    await launchA();
    await waitUntil(async () => (await b.sync(lb.library, lb.history), lb.library.replies.filter((r) => String(r.id).startsWith("bulk-")).length === 250), 60000, "every bulk reply on B");
    const ids = lb.library.replies.map((r) => r.id);
    expect(new Set(ids).size).toBe(ids.length);
    expect(lb.library.replies.find((r) => r.id === "bulk-249")?.text).toBe("bulk reply 249");
    // The restart sent the three batches again (the first one only to be ignored), no more.
    await waitUntil(async () => (await statusOfA()) === "Synced just now", 30000, "A synced");
    expect(proxy.count("POST /v1/log") - posts).toBe(3);
    const onA = (await storedDoc<{ replies: { id: string }[] }>(main, "library.json"))!.replies.map((r) => r.id);
    expect(onA.filter((id) => id.startsWith("bulk-"))).toHaveLength(250);
    expect(new Set(onA).size).toBe(onA.length);
  });

  it("restarted, A keeps sync on with its identity from the keyring and sends nothing when nothing changed", async () => {
    await host.stop({ keepDirs: true });
    const posts = proxy.count("POST /v1/log");
    const pulls = proxy.count("GET /v1/log");
    await launchA();
    await waitUntil(async () => (await statusOfA()) === "Synced just now", 30000, "A synced after the restart");
    expect(await main.evaluate(`globalThis.lirraSync.controller.on`)).toBe(true);
    expect(proxy.count("GET /v1/log")).toBeGreaterThan(pulls);
    expect(proxy.count("POST /v1/log")).toBe(posts);
  });
});
