import { describe, expect, test } from "vitest";
import { receiveFiles, sendFiles, type FileSource } from "./channel_protocol";
import { fileHasher } from "./file_hasher";
import { bytesOf, FakeChannel, memorySink, memorySource } from "./test_channel";
import { BUFFER_CEILING_BYTES, FRAME_BYTES, READ_PIECE_BYTES } from "./timing";

const MiB = 1048576;
const tick = () => new Promise((r) => setTimeout(r, 0));

function digest(bytes: Uint8Array): string {
  const h = fileHasher();
  h.update(bytes);
  return h.hex();
}

describe("a transfer that goes through", () => {
  test("the next 1 MiB piece is read while the current one is sent, never more than one ahead", async () => {
    const content = bytesOf(3.5 * MiB, 4);
    const source = memorySource("big.bin", content);
    const [a, b] = FakeChannel.pair();
    const framesAtRead: number[] = [];
    const read = source.read.bind(source);
    source.read = (offset, length) => {
      framesAtRead.push(a.log.filter((m) => typeof m === "number").length);
      return read(offset, length);
    };
    const sink = memorySink();
    const received = receiveFiles(b, sink.factory);
    await sendFiles(a, [source]);
    await received;
    expect(digest(sink.bytes(0))).toBe(digest(content));
    // pieces of 16 frames: piece n+1 is asked for before piece n's first frame goes out
    expect(framesAtRead).toEqual([0, 0, 16, 32]);
  });

  test("three files arrive identical, a 0-byte one as begin and end only, read in 1 MiB pieces and sent in 64 KiB frames", async () => {
    const contents = [new Uint8Array(0), bytesOf(100_000, 2), bytesOf(2.5 * MiB, 3)];
    const sources = contents.map((c, i) => memorySource(`f${i}.bin`, c));
    const [a, b] = FakeChannel.pair();
    const sink = memorySink();
    const progress: number[] = [];
    const received = receiveFiles(b, sink.factory, { total: 2.5 * MiB + 100_000, expected: sources });
    const confirmed = await sendFiles(a, sources, { onProgress: (n, total) => progress.push(n / total) });
    const saved = await received;

    expect(confirmed).toEqual([0, 1, 2]);
    expect(saved.map((f) => [f.index, f.meta.name, f.saved])).toEqual([
      [0, "f0.bin", "/saved/f0.bin"],
      [1, "f1.bin", "/saved/f1.bin"],
      [2, "f2.bin", "/saved/f2.bin"],
    ]);
    contents.forEach((c, i) => expect(digest(sink.bytes(i))).toBe(digest(c)));
    expect(sink.files.map((f) => f.state)).toEqual(["finished", "finished", "finished"]);
    expect(sources[2].reads).toEqual([MiB, MiB, MiB / 2]);
    expect(a.log.filter((m) => typeof m === "number").every((n) => (n as number) <= FRAME_BYTES)).toBe(true);
    // the 0-byte file: begin, then end at once
    expect(a.texts().slice(0, 2).map((m) => m.t)).toEqual(["begin", "end"]);
    expect(a.texts().at(-1)).toEqual({ t: "done" });
    expect(b.texts()).toEqual([{ t: "ok", i: 0 }, { t: "ok", i: 1 }, { t: "ok", i: 2 }]);
    expect(progress.at(-1)).toBe(1);
    expect(a.listenerCount()).toBe(0);
    expect(a.bufferedAmountLowThreshold).toBe(READ_PIECE_BYTES);
  });

  test("the sender pauses above 4 MiB queued and goes on only once the queue is down to 1 MiB", async () => {
    const [a, b] = FakeChannel.pair();
    a.auto = false;
    const sink = memorySink();
    const content = bytesOf(12 * MiB, 9);
    void receiveFiles(b, sink.factory);
    let settled = false;
    const sending = sendFiles(a, [memorySource("big", content)]).finally(() => (settled = true));
    const before: number[] = [];
    const resumedAt: number[] = [];
    const origSend = a.send.bind(a);
    a.send = (data) => {
      before.push(a.bufferedAmount);
      origSend(data);
    };
    while (!settled) {
      await tick();
      const sends = before.length;
      const stalledWith = a.bufferedAmount;
      while (before.length === sends && !settled && a.deliver(1)) await tick();
      if (stalledWith > BUFFER_CEILING_BYTES && before.length > sends) resumedAt.push(before[sends]);
      if (!a.deliver(0) && before.length === sends) await tick();
    }
    expect(await sending).toEqual([0]);
    expect(Math.max(...before)).toBeLessThanOrEqual(BUFFER_CEILING_BYTES);
    expect(a.peak).toBeLessThanOrEqual(BUFFER_CEILING_BYTES + FRAME_BYTES);
    expect(resumedAt.length).toBeGreaterThan(0);
    expect(Math.max(...resumedAt)).toBeLessThanOrEqual(READ_PIECE_BYTES);
    expect(digest(sink.bytes(0))).toBe(digest(content));
  });
});

describe("failures", () => {
  test("a corrupted second file: the first is saved, `bad` for the second, sender fails with hash and confirmed [0]", async () => {
    const contents = [bytesOf(70_000, 1), bytesOf(70_000, 2), bytesOf(10, 3)];
    const sources = contents.map((c, i) => memorySource(`f${i}`, c));
    const [a, b] = FakeChannel.pair();
    let beginsSeen = 0;
    const send = a.send.bind(a);
    a.send = (data) => {
      if (typeof data === "string" && data.includes('"begin"')) beginsSeen++;
      if (typeof data !== "string" && beginsSeen === 2) {
        const bad = data.slice();
        bad[0] ^= 1;
        return send(bad);
      }
      send(data);
    };
    const sink = memorySink();
    const receiving = receiveFiles(b, sink.factory, { expected: sources });
    const sent = await sendFiles(a, sources).catch((e) => e);
    const got = await receiving.catch((e) => e);
    expect(sent).toMatchObject({ name: "TransferError", code: "hash", confirmed: [0] });
    expect(got).toMatchObject({ name: "TransferError", code: "hash", confirmed: [0] });
    expect(sink.files.map((f) => f.state)).toEqual(["finished", "aborted"]);
    expect(b.texts()).toEqual([{ t: "ok", i: 0 }, { t: "bad", i: 1 }]);
  });

  const begin = (i: number, name: string, size: number) => JSON.stringify({ t: "begin", i, name, size, type: "" });
  test.each<[string, (string | Uint8Array)[]]>([
    ["a begin whose name differs from the offer", [begin(0, "other.txt", 3)]],
    ["a begin whose size differs from the offer", [begin(0, "a.txt", 4)]],
    ["a begin for a file the offer lacks", [begin(2, "a.txt", 3)]],
    ["a second begin before end", [begin(0, "a.txt", 3), begin(1, "b.txt", 5)]],
    ["binary data before any begin", [new Uint8Array(3)]],
    ["more bytes than announced", [begin(0, "a.txt", 3), new Uint8Array(4)]],
    ["a negative size", [JSON.stringify({ t: "begin", i: 0, name: "a.txt", size: -1 })]],
    ["an end for another file", [begin(0, "a.txt", 3), new Uint8Array(3), JSON.stringify({ t: "end", i: 1, sha256: "x" })]],
    ["an end without a begin", [JSON.stringify({ t: "end", i: 0, sha256: "x" })]],
  ])("%s: the receiver sends cancel and fails with protocol", async (_, messages) => {
    const [a, b] = FakeChannel.pair();
    const sink = memorySink();
    const receiving = receiveFiles(b, sink.factory, { expected: [{ name: "a.txt", size: 3 }, { name: "b.txt", size: 5 }] });
    for (const m of messages) a.send(m);
    a.send("not json at all"); // ignored, never the cause
    expect(await receiving.catch((e) => e)).toMatchObject({ name: "TransferError", code: "protocol" });
    expect(b.texts()).toContainEqual({ t: "cancel" });
    expect(sink.files.every((f) => f.state === "aborted")).toBe(true);
  });

  test("cancelling on the sender sends cancel; the receiver fails with cancelled and keeps no part file", async () => {
    const [a, b] = FakeChannel.pair();
    const sink = memorySink();
    const abort = new AbortController();
    const receiving = receiveFiles(b, sink.factory);
    const sending = sendFiles(a, [memorySource("x", bytesOf(3 * MiB))], {
      signal: abort.signal,
      onProgress: (n) => n >= MiB && abort.abort(),
    });
    expect(await sending.catch((e) => e)).toMatchObject({ code: "cancelled", confirmed: [] });
    expect(await receiving.catch((e) => e)).toMatchObject({ code: "cancelled" });
    expect(a.texts()).toContainEqual({ t: "cancel" });
    expect(sink.files[0].state).toBe("aborted");
  });

  test("cancelling on the receiver sends cancel; the sender fails with cancelled", async () => {
    const [a, b] = FakeChannel.pair();
    const sink = memorySink();
    const abort = new AbortController();
    const receiving = receiveFiles(b, sink.factory, { signal: abort.signal, onProgress: () => abort.abort() });
    const sending = sendFiles(a, [memorySource("x", bytesOf(3 * MiB))]);
    expect(await receiving.catch((e) => e)).toMatchObject({ code: "cancelled" });
    expect(await sending.catch((e) => e)).toMatchObject({ code: "cancelled" });
    expect(b.texts()).toContainEqual({ t: "cancel" });
  });

  test("a channel that breaks after the first file: both fail with closed, the first confirmed", async () => {
    const [a, b] = FakeChannel.pair();
    const sink = memorySink();
    const sources: FileSource[] = [memorySource("one", bytesOf(10)), memorySource("two", bytesOf(2 * MiB))];
    const receiving = receiveFiles(b, sink.factory);
    const sent = await sendFiles(a, sources, { onProgress: (n) => n > MiB && a.close() }).catch((e) => e);
    expect(sent).toMatchObject({ code: "closed", confirmed: [0] });
    expect(await receiving.catch((e) => e)).toMatchObject({ code: "closed", confirmed: [0] });
    expect(sink.files.map((f) => f.state)).toEqual(["finished", "aborted"]);
  });

  test("a sink that fails to write: the receiver sends cancel and fails with sink", async () => {
    const [a, b] = FakeChannel.pair();
    const sink = memorySink({ failWriteAt: 0 });
    const receiving = receiveFiles(b, sink.factory);
    const sent = await sendFiles(a, [memorySource("x", bytesOf(100))]).catch((e) => e);
    expect(await receiving.catch((e) => e)).toMatchObject({ code: "sink" });
    expect(sent).toMatchObject({ code: "cancelled" });
  });
});
