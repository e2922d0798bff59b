import { afterEach, describe, expect, test, vi } from "vitest";
import type { SavedFile } from "./channel_protocol";
import { iceConfig, receiveDirect, sendDirect, type Acceptance, type DirectEnv, type OfferInfo } from "./direct";
import { fileHasher } from "./file_hasher";
import { PINS_KEY, SignalHub } from "./signal_hub";
import { bytesOf, memorySink, memorySource } from "./test_channel";
import { FakeNetwork, MemoryLocal, twoDevices } from "./test_world";

const MiB = 1048576;

function digest(bytes: Uint8Array) {
  const h = fileHasher();
  h.update(bytes);
  return h.hex();
}

interface Outcome {
  files?: SavedFile[];
  error?: any;
}

/** Device A sends to device B; B accepts with `decide`. */
function setup(options: { decide?: (offer: OfferInfo) => Acceptance | null | "never"; localB?: MemoryLocal } = {}) {
  const world = twoDevices();
  const net = new FakeNetwork();
  const localA = new MemoryLocal();
  const localB = options.localB ?? new MemoryLocal();
  const hubA = new SignalHub(world.a, localA);
  const hubB = new SignalHub(world.b, localB);
  const envA: DirectEnv = { rtc: net.rtc, ice: iceConfig("127.0.0.1:3478", localA) };
  const envB: DirectEnv = { rtc: net.rtc, ice: iceConfig("127.0.0.1:3478", localB) };
  const sink = memorySink();
  const outcome: Outcome = {};
  let ended!: () => void;
  const receiverEnded = new Promise<void>((r) => (ended = r));
  const offers: OfferInfo[] = [];
  hubB.onOffer = (offer) => {
    void receiveDirect(
      hubB,
      offer,
      async (info) => {
        offers.push(info);
        const made = options.decide ? options.decide(info) : undefined;
        if (made === "never") return new Promise(() => {});
        if (made !== undefined) return made;
        return {
          sink: sink.factory,
          done(files, error) {
            outcome.files = files;
            outcome.error = error;
            ended();
          },
        };
      },
      envB,
    );
  };
  return { ...world, net, hubA, hubB, envA, envB, sink, outcome, receiverEnded, offers };
}

afterEach(() => vi.useRealTimers());

describe("straight across", () => {
  test("three files (0 bytes, 1 MiB, 3 MiB) arrive identical; candidates cross; both connections close a second later", async () => {
    const s = setup();
    const contents = [new Uint8Array(0), bytesOf(MiB, 1), bytesOf(3 * MiB, 2)];
    const sources = contents.map((c, i) => memorySource(["empty.txt", "one.bin", "three.bin"][i], c));
    const steps: string[] = [];
    let last = 0;
    await sendDirect(s.hubA, "devB", sources, {
      env: s.envA,
      onConnecting: () => steps.push("connecting"),
      onSending: () => steps.push("sending"),
      onProgress: (n, total) => (last = n / total),
    });
    await s.receiverEnded;
    expect(steps).toEqual(["connecting", "sending"]);
    expect(last).toBe(1);
    expect(s.offers[0]).toMatchObject({ from: "devA", name: "Lirra on A", files: [{ name: "empty.txt", size: 0 }, { name: "one.bin", size: MiB }, { name: "three.bin", size: 3 * MiB }] });
    expect(s.outcome.files?.map((f) => f.index)).toEqual([0, 1, 2]);
    contents.forEach((c, i) => expect(digest(s.sink.bytes(i))).toBe(digest(c)));
    const [pa, pb] = s.net.made;
    expect(pa.candidates.length + pb.candidates.length).toBeGreaterThan(0);
    expect(pa.config).toMatchObject({ iceServers: [{ urls: "stun:127.0.0.1:3478" }], iceTransportPolicy: "all" });
    await new Promise((r) => setTimeout(r, 1100));
    expect(pa.closed && pb.closed).toBe(true);
  });
});

describe("failures of the sender", () => {
  test("a receiver that never answers: timeout after 90 seconds, not before", async () => {
    vi.useFakeTimers();
    const s = setup({ decide: () => "never" });
    const sending = sendDirect(s.hubA, "devB", [memorySource("a", bytesOf(10))], { env: s.envA }).catch((e) => e);
    let result: any;
    void sending.then((r) => (result = r));
    await vi.advanceTimersByTimeAsync(89_000);
    expect(result).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1_500);
    expect(result).toMatchObject({ name: "DirectError", code: "timeout", confirmed: [] });
  });

  test("a bye with reason declined fails at once with declined", async () => {
    const s = setup({ decide: () => null });
    const err = await sendDirect(s.hubA, "devB", [memorySource("a", bytesOf(10))], { env: s.envA }).catch((e) => e);
    expect(err).toMatchObject({ code: "declined" });
  });

  test("a channel that does not open within 15 s after the answer: ice, with an empty confirmed list", async () => {
    vi.useFakeTimers();
    const s = setup();
    s.net.gate = new Promise(() => {});
    const sending = sendDirect(s.hubA, "devB", [memorySource("a", bytesOf(10))], { env: s.envA }).catch((e) => e);
    let result: any;
    void sending.then((r) => (result = r));
    await vi.advanceTimersByTimeAsync(14_000);
    expect(result).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1_500);
    expect(result).toMatchObject({ code: "ice", confirmed: [] });
  });

  test.each([
    ["on the sender", "A"],
    ["on the receiver", "B"],
  ])("with no-direct stored under lirra.filesTest %s, the attempt fails with ice", async (_, where) => {
    vi.useFakeTimers();
    const localB = new MemoryLocal();
    if (where === "B") localB.set("filesTest", "no-direct");
    const s = setup({ localB });
    if (where === "A") s.envA.ice = iceConfig("127.0.0.1:3478", new MemoryLocal([["filesTest", "no-direct"]]));
    const sending = sendDirect(s.hubA, "devB", [memorySource("a", bytesOf(10))], { env: s.envA }).catch((e) => e);
    await vi.advanceTimersByTimeAsync(16_000);
    expect(await sending).toMatchObject({ code: "ice" });
    expect(s.net.made.some((p) => p.config.iceTransportPolicy === "relay")).toBe(true);
  });

  test("a changed pinned key: sending fails at once with key-changed and nothing is sent", async () => {
    const s = setup();
    const local = new MemoryLocal([[PINS_KEY, JSON.stringify({ devB: "an-older-key" })]]);
    const hub = new SignalHub(s.a, local);
    expect(await sendDirect(hub, "devB", [], { env: s.envA }).catch((e) => e)).toMatchObject({ code: "key-changed" });
    expect(s.service.relayed).toEqual([]);
  });

  test.each([
    ["without WebRTC", "unsupported", (s: ReturnType<typeof setup>) => (s.envA.rtc = null)],
    ["when the live send fails", "offline", (s: ReturnType<typeof setup>) => (s.a.liveUp = false)],
    ["when the service says the device is offline", "offline", (s: ReturnType<typeof setup>) => s.service.offline.add("devB")],
    ["when the receiver has no WebRTC (bye failed)", "transfer", (s: ReturnType<typeof setup>) => (s.envB.rtc = null)],
  ])("%s the attempt fails with %s", async (_, code, breakIt) => {
    const s = setup();
    breakIt(s);
    expect(await sendDirect(s.hubA, "devB", [memorySource("a", bytesOf(1))], { env: s.envA }).catch((e) => e)).toMatchObject({ name: "DirectError", code });
  });

  test("a relay error for rate fails with rate", async () => {
    const s = setup({ decide: () => "never" });
    const sending = sendDirect(s.hubA, "devB", [memorySource("a", bytesOf(1))], { env: s.envA }).catch((e) => e);
    await new Promise((r) => setTimeout(r, 10));
    s.a.tell({ relayError: { to: "devB", reason: "rate" } });
    expect(await sending).toMatchObject({ code: "rate" });
  });

  test("a corrupted second file: the sender's DirectError is transfer with confirmed [0]; the receiver ends with hash", async () => {
    const s = setup();
    const sources = [memorySource("a", bytesOf(100, 1)), memorySource("b", bytesOf(100, 2)), memorySource("c", bytesOf(100, 3))];
    // the sender's digest covers what it read, so the bytes are spoilt in transit
    s.net.rtc.create = ((create) => (config: RTCConfiguration) => {
      const pc = create(config) as any;
      const made = pc.createDataChannel.bind(pc);
      pc.createDataChannel = (label: string) => {
        const ch = made(label);
        const send = ch.send.bind(ch);
        let begins = 0;
        ch.send = (d: any) => {
          if (typeof d === "string" && d.includes('"begin"')) begins++;
          if (typeof d !== "string" && begins === 2) {
            const bad = d.slice();
            bad[0] ^= 1;
            return send(bad);
          }
          send(d);
        };
        return ch;
      };
      return pc;
    })(s.net.rtc.create);
    const err = await sendDirect(s.hubA, "devB", sources, { env: s.envA }).catch((e) => e);
    await s.receiverEnded;
    expect(err).toMatchObject({ name: "DirectError", code: "transfer", confirmed: [0] });
    expect(s.outcome.error).toMatchObject({ code: "hash" });
    expect(s.outcome.files).toBeUndefined();
    expect(s.sink.files.map((f) => f.state)).toEqual(["finished", "aborted"]);
  });

  test("cancelling on the sender mid-file sends cancel on the channel and a bye cancelled; the receiver ends with cancelled", async () => {
    const s = setup();
    const kinds: string[] = [];
    const send = s.hubA.send.bind(s.hubA);
    s.hubA.send = (to, m) => {
      kinds.push(m.kind === "bye" ? `bye ${m.reason}` : m.kind);
      return send(to, m);
    };
    const abort = new AbortController();
    const err = await sendDirect(s.hubA, "devB", [memorySource("big", bytesOf(4 * MiB))], {
      env: s.envA,
      signal: abort.signal,
      onProgress: (n) => n >= MiB && abort.abort(),
    }).catch((e) => e);
    await s.receiverEnded;
    expect(err).toMatchObject({ code: "cancelled" });
    expect(s.outcome.error).toMatchObject({ code: "cancelled" });
    expect(s.sink.files[0].state).toBe("aborted");
    expect(kinds[0]).toBe("offer");
    expect(kinds.at(-1)).toBe("bye cancelled");
  });
});
