// Two devices in step through the real lirra-sync: joining by link code,
// replies, pictures, deletions, edits made apart, unlinking with key rotation,
// deleting the account, damaged envelopes, batches and the clock.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startService, type Service } from "../../service/tests/harness";
import { recover, startLink, turnOn } from "../../web/sync/accounts";
import { SyncEngine } from "../../web/sync/engine";
import { base64urlEncode } from "../../web/sync/encoding";
import { parseStamp } from "../../web/sync/hybrid_clock";
import { countingFetch, deviceConfig, emptyLocal, memoryStores, reply, until, type Local } from "./support";

let svc: Service;
beforeAll(async () => {
  svc = await startService();
});
afterAll(async () => {
  await svc?.cleanup();
});

async function linkedPair(extraB: { fetch?: typeof fetch } = {}) {
  const storesA = memoryStores();
  const { engine: a, kit } = await turnOn(deviceConfig(svc.url), storesA, "Lirra on Windows", "windows");
  const storesB = memoryStores();
  const link = await startLink(deviceConfig(svc.url, extraB as object), storesB, "Chrome on Linux", "web", { pollMs: 100 });
  const waiting = link.wait();
  expect((await a.inspectLink(link.qr)).id).toBe(link.device.id);
  await a.approveLink(link.qr);
  const b = await waiting;
  return { a, b, storesA, storesB, kit, link };
}

const texts = (l: Local) => l.library.replies.map((r) => [r.id, r.text]);

describe("joining and first sync", () => {
  it("joins by link code; a fresh device pushes its own objects, then pulls the whole log", async () => {
    const { a, b, storesB } = await linkedPair();
    expect(b.accountId).toBe(a.accountId);
    expect(storesB.saved.identity?.kv).toBe(1);
    const la = emptyLocal();
    la.library.folders.push({ id: "f1", name: "Work" });
    la.library.replies.push(reply("r1", "hello", { folderId: "f1" }), reply("r2", "bye"));
    expect(await a.sync(la.library, la.history)).toMatchObject({ pushed: 4, pulled: 0 });
    const lb = emptyLocal();
    lb.library.replies.push(reply("mine", "from B"));
    const first = await b.sync(lb.library, lb.history);
    // It reads the account before sending: its own reply goes out, the
    // account's history setting is taken rather than overwritten.
    expect(first).toMatchObject({ pushed: 1, library: true });
    expect(lb.library.folders).toEqual(la.library.folders);
    expect(texts(lb).sort()).toEqual([["mine", "from B"], ["r1", "hello"], ["r2", "bye"]]);
    await a.sync(la.library, la.history);
    expect(texts(la)).toEqual(texts(lb));
    // Nothing changed: nothing is pushed, and the own versions coming back change nothing.
    expect(await b.sync(lb.library, lb.history)).toMatchObject({ pushed: 0, pulled: 0, library: false, history: false });
  });

  it("a second approval of the same code fails with already-approved; a code with another key with mismatch", async () => {
    const { a, link } = await linkedPair();
    await expect(a.approveLink(link.qr)).rejects.toMatchObject({ status: 409, code: "already-approved" });
    const other = await startLink(deviceConfig(svc.url), memoryStores(), "X", "web");
    const forged = other.qr.replace(other.device.sealKey, link.device.sealKey);
    await expect(a.approveLink(forged)).rejects.toMatchObject({ status: 409, code: "mismatch" });
    other.cancel();
    await expect(other.wait()).rejects.toMatchObject({ status: 410, code: "cancelled" });
  });

  it("an approval whose answer arrives after the user gave up joins nothing", async () => {
    const { engine: a } = await turnOn(deviceConfig(svc.url), memoryStores(), "Lirra on Windows", "windows");
    const stores = memoryStores();
    let link: Awaited<ReturnType<typeof startLink>> | null = null;
    // No live socket: the wait polls. The user closes the dialog while the
    // poll that brings the approval is under way.
    const cancelDuringPoll = async (url: string, init: RequestInit) => {
      const answer = await fetch(url, init);
      if ((init.method ?? "GET") === "GET" && new URL(url).pathname.startsWith("/v1/link/")) link?.cancel();
      return answer;
    };
    link = await startLink({ baseUrl: svc.url, fetch: cancelDuringPoll }, stores, "B", "web", { pollMs: 50 });
    await a.approveLink(link.qr);
    await expect(link.wait()).rejects.toMatchObject({ status: 410, code: "cancelled" });
    expect(stores.saved.identity).toBeNull();
  });
});

describe("records between two devices", () => {
  it("a picture reply arrives with identical bytes; its files are uploaded once", async () => {
    const counting = countingFetch();
    const storesA = memoryStores();
    const { engine: a } = await turnOn(deviceConfig(svc.url, { fetch: counting.fetch }), storesA, "A", "windows");
    const picture = new Uint8Array(50000).map((_, i) => (i * 7) % 256);
    const thumb = new Uint8Array(900).map((_, i) => i % 13);
    storesA.files.set("p1.png", picture);
    storesA.files.set("p1.thumb.jpg", thumb);
    const media = { file: "p1.png", thumb: "p1.thumb.jpg", mime: "image/png", w: 10, h: 10, bytes: picture.length };
    const la = emptyLocal();
    la.library.replies.push(reply("pic", "", { kind: "image", media }));
    await a.sync(la.library, la.history);
    la.library.replies[0].title = "renamed";
    await a.sync(la.library, la.history);
    // The picture and its thumbnail go up side by side, each once.
    expect(counting.seen.filter((s) => s.startsWith("PUT /v1/files/")).sort()).toEqual(["PUT /v1/files/p1_png", "PUT /v1/files/p1_thumb_jpg"]);

    const storesB = memoryStores();
    const link = await startLink(deviceConfig(svc.url), storesB, "B", "web", { pollMs: 100 });
    const waiting = link.wait();
    await a.approveLink(link.qr);
    const b = await waiting;
    const lb = emptyLocal();
    await b.sync(lb.library, lb.history);
    expect(lb.library.replies[0]).toEqual(la.library.replies[0]);
    expect(storesB.files.get("p1.png")).toEqual(picture);
    expect(storesB.files.get("p1.thumb.jpg")).toEqual(thumb);
  });

  it("a delete on B removes the reply on A; clips and the history setting travel", async () => {
    const { a, b } = await linkedPair();
    const la = emptyLocal();
    la.library.replies.push(reply("r1", "x"), reply("r2", "y"));
    la.history.clips.push({ id: "c1", text: "copied", at: 1_700_000_000_000, kind: "text", source: "x" });
    la.history.keepDays = 7;
    await a.sync(la.library, la.history);
    const lb = emptyLocal();
    await b.sync(lb.library, lb.history);
    expect(lb.history).toEqual(la.history);
    lb.library.replies = lb.library.replies.filter((r) => r.id !== "r1");
    await b.sync(lb.library, lb.history);
    expect(await a.sync(la.library, la.history)).toMatchObject({ library: true, history: false });
    expect(texts(la)).toEqual([["r2", "y"]]);
  });

  it("edits made on both devices apart meet: newest wins, nothing duplicated", async () => {
    const { a, b } = await linkedPair();
    const la = emptyLocal();
    la.library.replies.push(reply("r1", "one"), reply("r2", "two"));
    await a.sync(la.library, la.history);
    const lb = emptyLocal();
    await b.sync(lb.library, lb.history);
    // Apart: A edits r1, B edits r1 later and r2; both add a reply.
    la.library.replies[0].text = "one from A";
    la.library.replies.push(reply("ra", "new on A"));
    await a.commit(la.library, la.history);
    await new Promise((r) => setTimeout(r, 5));
    lb.library.replies[0].text = "one from B";
    lb.library.replies[1].text = "two from B";
    lb.library.replies.push(reply("rb", "new on B"));
    await b.commit(lb.library, lb.history);
    await a.sync(la.library, la.history);
    await b.sync(lb.library, lb.history);
    await a.sync(la.library, la.history);
    const expected = [["r1", "one from B"], ["r2", "two from B"], ["ra", "new on A"], ["rb", "new on B"]];
    expect(texts(la).sort()).toEqual(expected);
    expect(texts(lb).sort()).toEqual(expected);
  });

  it("pushes 250 pending versions oldest first in requests of 100, 100 and 50", async () => {
    const counting = countingFetch();
    const { engine: a } = await turnOn(deviceConfig(svc.url, { fetch: counting.fetch }), memoryStores(), "A", "windows");
    const la = emptyLocal();
    for (let i = 0; i < 249; i++) la.library.replies.push(reply(`r${i}`, `t${i}`));
    expect(await a.commit(la.library, la.history)).toBe(250);
    const sizes: number[] = [];
    const push = a.client.push.bind(a.client);
    a.client.push = (envelopes) => {
      sizes.push(envelopes.length);
      expect(envelopes.map((e) => e.ts)).toEqual([...envelopes.map((e) => e.ts)].sort());
      return push(envelopes);
    };
    expect(await a.push()).toBe(250);
    expect(sizes).toEqual([100, 100, 50]);
    expect(a.pendingCount).toBe(0);
  });

  it("a pull over three pages takes every version once, writes the library before saving its state, and fetches a shared picture once", async () => {
    const counting = countingFetch();
    const { a, b, storesA, storesB } = await linkedPair({ fetch: counting.fetch as typeof fetch });
    const picture = new Uint8Array(30000).map((_, i) => (i * 11) % 256);
    storesA.files.set("s.png", picture);
    storesA.files.set("s.thumb.jpg", picture.subarray(0, 500));
    const media = { file: "s.png", thumb: "s.thumb.jpg", mime: "image/png", w: 3, h: 3, bytes: picture.length };
    const la = emptyLocal();
    for (let i = 0; i < 1150; i++) la.library.replies.push(reply(`r${i}`, `text ${i}`));
    la.library.replies[3].media = media;
    la.library.replies[4].media = media; // on the same page as the one before
    for (let i = 0; i < 60; i++) la.history.clips.push({ id: `c${i}`, text: `clip ${i}`, at: 1_700_000_000_000 + i, kind: "text", source: "x" });
    la.history.clips[0] = { ...la.history.clips[0], kind: "image", text: "", media };
    await a.sync(la.library, la.history);

    const lb = emptyLocal();
    const savedWhenKept: (number | undefined)[] = [];
    const result = await b.sync(lb.library, lb.history, () => void savedWhenKept.push(storesB.saved.state?.lastSeq));
    expect(result).toMatchObject({ pulled: 1211, library: true, history: true });
    // The state that remembers these versions was not yet saved when they were handed over.
    expect(savedWhenKept).toEqual([0]);
    expect(storesB.saved.state?.lastSeq).toBe(b.lastSeq);
    expect(lb.library.replies.map((r) => r.id)).toEqual(la.library.replies.map((r) => r.id));
    expect(lb.history.clips.map((c) => c.id)).toEqual([...la.history.clips].sort((x, y) => Number(y.at) - Number(x.at)).map((c) => c.id));
    expect(storesB.files.get("s.png")).toEqual(picture);
    expect(counting.seen.filter((r) => r.startsWith("GET /v1/files/")).sort()).toEqual(["GET /v1/files/s_png", "GET /v1/files/s_thumb_jpg"]);
    expect(counting.seen.filter((r) => r === "GET /v1/log")).toHaveLength(4); // three pages, then the pull after the push
    // Nothing changed since: no versions, and no state written.
    const saved = storesB.saved.state;
    expect(await b.sync(lb.library, lb.history)).toMatchObject({ pushed: 0, pulled: 0 });
    expect(storesB.saved.state).toBe(saved);
  });

  it("a push that fails halfway keeps what the service took; the rest goes next time, nothing twice", async () => {
    const { a, b, storesA } = await linkedPair();
    const la = emptyLocal();
    for (let i = 0; i < 299; i++) la.library.replies.push(reply(`r${i}`, `t${i}`));
    expect(await a.commit(la.library, la.history)).toBe(300);
    const push = a.client.push.bind(a.client);
    let calls = 0;
    a.client.push = (envelopes) => (++calls === 2 ? Promise.reject(new TypeError("fetch failed")) : push(envelopes));
    await expect(a.push()).rejects.toThrow("fetch failed");
    expect(Object.keys(storesA.saved.state!.pending)).toHaveLength(200);
    a.client.push = push;
    expect(await a.sync(la.library, la.history)).toMatchObject({ pushed: 200 });
    const lb = emptyLocal();
    expect(await b.sync(lb.library, lb.history)).toMatchObject({ pulled: 300 });
    expect(texts(lb)).toEqual(texts(la));
  });

  it("skips a damaged envelope and moves the cursor past it", async () => {
    const { a, b } = await linkedPair();
    const la = emptyLocal();
    la.library.replies.push(reply("good", "fine"));
    await a.sync(la.library, la.history);
    const ts = a.clock.next();
    await a.client.push([{ id: "bad", lane: "library", ts, kv: 1, body: base64urlEncode(new Uint8Array(300)) }]);
    const lb = emptyLocal();
    const result = await b.sync(lb.library, lb.history);
    expect(result.pulled).toBe(2); // the good reply and the history setting
    expect(texts(lb)).toEqual([["good", "fine"]]);
    expect(b.lastSeq).toBe(3);
    // The cursor stays past it: the next run asks only for what came after.
    expect(await b.sync(lb.library, lb.history)).toMatchObject({ pulled: 0 });
  });
});

describe("leaving", () => {
  it("unlinking B rotates the key on A; B hears it, is signed out and cannot open what A writes next", async () => {
    const { a, b, storesA, storesB } = await linkedPair();
    const la = emptyLocal();
    const lb = emptyLocal();
    await a.sync(la.library, la.history);
    await b.sync(lb.library, lb.history);
    const gone: string[] = [];
    b.startLive(() => {}, (reason) => gone.push(reason));
    await until(() => b.liveOpen());
    await a.unlink(b.deviceId);
    expect(a.identity.kv).toBe(2);
    expect(storesA.saved.identity?.kv).toBe(2);
    await until(() => gone.length > 0);
    expect(gone).toEqual(["unlinked"]);
    la.library.replies.push(reply("secret", "after unlink"));
    await a.sync(la.library, la.history);
    // B still holds only key 1 and its session is refused.
    await expect(b.sync(lb.library, lb.history)).rejects.toMatchObject({ code: "unlinked" });
    expect(storesB.saved.identity?.kv).toBe(1);
    await b.signOut();
    expect(storesB.saved.identity).toBeNull();
    expect(storesB.saved.state).toBeUndefined();
  });

  it("deleting the account tells the other device's live channel: gone, reason deleted", async () => {
    const { a, b } = await linkedPair();
    const gone: string[] = [];
    b.startLive(() => {}, (reason) => gone.push(reason));
    await until(() => b.liveOpen());
    await a.deleteAccount();
    await until(() => gone.length > 0);
    expect(gone).toEqual(["deleted"]);
    const lb = emptyLocal();
    await expect(b.sync(lb.library, lb.history)).rejects.toMatchObject({ code: "no-account" });
  });

  it("a live seq ahead of the cursor asks for a run", async () => {
    const { a, b } = await linkedPair();
    const lb = emptyLocal();
    await b.sync(lb.library, lb.history);
    const asked: number[] = [];
    b.startLive((seq) => asked.push(seq), () => {});
    await until(() => b.liveOpen());
    await new Promise((r) => setTimeout(r, 100));
    const la = emptyLocal();
    la.library.replies.push(reply("x", "y"));
    await a.sync(la.library, la.history);
    await until(() => asked.length > 0);
    expect(asked[0]).toBeGreaterThan(b.lastSeq);
    b.stopLive();
  });
});

describe("recovery and restarts", () => {
  it("recovers with the kit onto a new device, which then holds and registers every version", async () => {
    const { a, kit } = await linkedPair();
    await a.rotate();
    const la = emptyLocal();
    la.library.replies.push(reply("r", "kept"));
    await a.sync(la.library, la.history);
    const stores = memoryStores();
    const c = await recover(deviceConfig(svc.url), stores, ` ${kit.accountId} `, kit.code.toLowerCase().replace(/-/g, " "), "C", "web");
    expect(Object.keys(c.identity.vaultKeys).sort()).toEqual(["1", "2"]);
    expect(c.identity.kv).toBe(2);
    const lc = emptyLocal();
    await c.sync(lc.library, lc.history);
    expect(texts(lc)).toEqual([["r", "kept"]]);
    const keys = await c.client.keys();
    expect(keys.keys.map((k) => k.version).sort()).toEqual([1, 2]);
    await expect(recover(deviceConfig(svc.url), memoryStores(), kit.accountId, "0000-0000-0000-0000-0000-0000-0000", "D", "web")).rejects.toThrow();
  });

  it("a reopened engine keeps its clock ahead of the saved stamp even when the system clock went back", async () => {
    const stores = memoryStores();
    const { engine } = await turnOn(deviceConfig(svc.url), stores, "A", "windows");
    const la = emptyLocal();
    la.library.replies.push(reply("r", "1"));
    await engine.sync(la.library, la.history);
    const saved = stores.saved.state!.clock;
    const setBack = (await SyncEngine.open(deviceConfig(svc.url, { now: () => Date.now() - 3_600_000 }), stores))!;
    const next = setBack.clock.next();
    expect(next > saved).toBe(true);
    expect(parseStamp(next)!.wall).toBe(parseStamp(saved)!.wall);
    // Nothing changed since the last run: a reopened engine pushes nothing.
    const reopened = (await SyncEngine.open(deviceConfig(svc.url), stores))!;
    expect(await reopened.sync(la.library, la.history)).toMatchObject({ pushed: 0, pulled: 0 });
  });
});
