import { afterEach, describe, expect, test, vi } from "vitest";
import type { SignalMessage } from "./drop_crypto";
import { PINS_KEY, SignalHub } from "./signal_hub";
import { MemoryLocal, twoDevices } from "./test_world";
import { randomBytes } from "../sync/random";

const SDP = "v=0\r\na=fingerprint:sha-256 AB:CD\r\n";
const flush = () => new Promise((r) => setTimeout(r, 0));

function hubs() {
  const world = twoDevices();
  const localA = new MemoryLocal();
  const localB = new MemoryLocal();
  const hubA = new SignalHub(world.a, localA);
  const hubB = new SignalHub(world.b, localB);
  const offers: SignalMessage[] = [];
  hubB.onOffer = (m) => offers.push(m);
  return { ...world, hubA, hubB, localA, localB, offers };
}

function handler(peer: string) {
  const got: SignalMessage[] = [];
  const failed: string[] = [];
  return { peer, got, failed, on: (m: SignalMessage) => got.push(m), fail: (r: string) => failed.push(r) };
}

afterEach(() => vi.useRealTimers());

describe("sending and receiving", () => {
  test("an offer arrives opened, checked and with v, from, to and t added", async () => {
    const w = hubs();
    expect(w.hubA.send("devB", { sid: "s1", kind: "offer", sdp: SDP, files: [{ name: "a", size: 1, type: "" }], name: "Lirra on A" })).toBe(true);
    await flush();
    expect(w.offers).toHaveLength(1);
    expect(w.offers[0]).toMatchObject({ v: 1, sid: "s1", kind: "offer", from: "devA", to: "devB", name: "Lirra on A" });
    expect(JSON.parse(w.localB.get(PINS_KEY)!)).toEqual({ devA: w.a.signPublic, devB: w.b.signPublic });
  });

  test("an offer whose sid arrives twice (a repeated relay) is handed on once", async () => {
    const w = hubs();
    w.hubA.send("devB", { sid: "s1", kind: "offer", sdp: SDP, files: [], name: "A" });
    await flush();
    const { data } = w.service.relayed[0];
    w.b.tell({ relay: { from: "devA", data } });
    await flush();
    expect(w.offers).toHaveLength(1);
  });

  test("other kinds go to the exchange of their sid, only from its peer", async () => {
    const w = hubs();
    const h = handler("devA");
    w.hubB.register("s1", h);
    const stranger = handler("devC");
    w.hubB.register("s2", stranger);
    w.hubA.send("devB", { sid: "s1", kind: "ice", cand: null });
    w.hubA.send("devB", { sid: "s2", kind: "bye", reason: "failed" });
    w.hubA.send("devB", { sid: "s9", kind: "answer", sdp: SDP });
    await flush();
    expect(h.got.map((m) => m.kind)).toEqual(["ice"]);
    expect(stranger.got).toEqual([]);
  });

  test("a device whose listed key differs from its pin is ignored and has no key", async () => {
    const w = hubs();
    w.localB.set(PINS_KEY, JSON.stringify({ devA: "an-older-key" }));
    w.hubA.send("devB", { sid: "s1", kind: "offer", sdp: SDP, files: [], name: "A" });
    await flush();
    expect(w.offers).toEqual([]);
    expect(await w.hubB.keyOf("devA")).toBeNull();
    expect(JSON.parse(w.localB.get(PINS_KEY)!).devA).toBe("an-older-key"); // a pin is never replaced
  });

  test("a key the service swaps after the first listing is not trusted", async () => {
    const w = hubs();
    expect(await w.hubA.keyOf("devB")).toBe(w.b.signPublic);
    w.a.listedKeys.set("devC", "x");
    w.a.listedKeys.set("devB", "swapped");
    const fresh = new SignalHub(w.a, w.localA);
    expect(await fresh.keyOf("devB")).toBeNull();
  });

  test("a message sealed with a key version this device lacks is opened after fetching keys", async () => {
    const w = hubs();
    const v2 = randomBytes(32);
    w.a.vaultKeys.set(2, v2);
    w.a.kv = 2;
    w.b.given.set(2, v2);
    w.hubA.send("devB", { sid: "s1", kind: "offer", sdp: SDP, files: [], name: "A" });
    await flush();
    expect(w.b.refreshed).toBe(1);
    expect(w.offers).toHaveLength(1);
  });

  test.each([
    ["the current vault key is missing", (w: ReturnType<typeof hubs>) => w.a.vaultKeys.clear()],
    ["the live socket is down", (w: ReturnType<typeof hubs>) => (w.a.liveUp = false)],
  ])("send answers false when %s", (_, breakIt) => {
    const w = hubs();
    breakIt(w);
    expect(w.hubA.send("devB", { sid: "s", kind: "ice", cand: null })).toBe(false);
  });

  test("a relay with a forged or stale body is dropped silently", async () => {
    const w = hubs();
    w.b.tell({ relay: { from: "devA", data: "AAAA" } });
    const stale = new SignalHub(w.a, w.localA, () => Date.now() - 120001);
    stale.send("devB", { sid: "s1", kind: "offer", sdp: SDP, files: [], name: "A" });
    await flush();
    expect(w.offers).toEqual([]);
  });
});

describe("live channel events", () => {
  test.each([
    ["a relay error naming another device leaves this exchange alone", { relayError: { to: "devC", reason: "offline" } }, []],
    ["a relay error naming the peer fails it with its reason", { relayError: { to: "devA", reason: "rate" } }, ["rate"]],
    ["a relay error without to fails every exchange", { relayError: { reason: "" } }, ["offline"]],
    ["the socket closing fails every exchange with offline", { closed: true }, ["offline"]],
  ])("%s", async (_, message, failed) => {
    const w = hubs();
    const h = handler("devA");
    w.hubB.register("s1", h);
    w.b.tell(message);
    await flush();
    expect(h.failed).toEqual(failed);
  });

  test("opened calls onReconnect, a drop notice calls onDrop, close fails exchanges and stops listening", async () => {
    const w = hubs();
    const seen: string[] = [];
    w.hubB.onReconnect = () => seen.push("reconnect");
    w.hubB.onDrop = (id) => seen.push("drop " + id);
    w.b.tell({ opened: true });
    w.b.tell({ drop: "d1" });
    await flush();
    const h = handler("devA");
    w.hubB.register("s1", h);
    w.hubB.close();
    expect(h.failed).toEqual(["offline"]);
    expect(w.b.listeners.size).toBe(0);
    expect(seen).toEqual(["reconnect", "drop d1"]);
  });

  test("who: concurrent callers share the next answer; nothing in 4 s gives an empty list", async () => {
    const w = hubs();
    const [one, two] = [w.hubA.who(), w.hubA.who()];
    expect(await one).toEqual(["devA", "devB"]);
    expect(await two).toEqual(["devA", "devB"]);
    await flush(); // the second query's own answer
    vi.useFakeTimers();
    w.a.sendLive = () => true; // the service never answers
    const silent = w.hubA.who();
    await vi.advanceTimersByTimeAsync(3999);
    let settled = false;
    void silent.then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(0);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await silent).toEqual([]);
  });
});
