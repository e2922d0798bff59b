import { afterEach, describe, expect, test, vi } from "vitest";
import type { FileSource } from "./channel_protocol";
import { iceConfig } from "./direct";
import { fileHasher } from "./file_hasher";
import { DONE_LATER_KEY, FilesModule, TRUSTED_KEY, type Answer, type FilesHost } from "./files_module";
import { bytesOf, memorySink, memorySource } from "./test_channel";
import { FakeDrops, FakeEngine, FakeNetwork, MemoryLocal, twoDevices } from "./test_world";

const MiB = 1048576;
const flush = () => new Promise((r) => setTimeout(r, 0));
async function until(check: () => boolean, what = "condition") {
  for (let i = 0; i < 400; i++) {
    if (check()) return;
    await new Promise((r) => setTimeout(r, 5));
  }
  throw new Error(`timed out waiting for ${what}`);
}
const digest = (b: Uint8Array) => {
  const h = fileHasher();
  h.update(b);
  return h.hex();
};

interface Side {
  files: FilesModule;
  host: FilesHost;
  engine: FakeEngine;
  local: MemoryLocal;
  sink: ReturnType<typeof memorySink>;
  notices: string[];
  asked: string[];
  batches: number;
  answer: Answer | null;
  ask: boolean;
  batchAnswer: "ok" | "cancel";
}

function side(engine: FakeEngine, net: FakeNetwork, drops: FakeDrops, now: () => number): Side {
  const local = new MemoryLocal();
  const s = { engine, local, sink: memorySink(), notices: [], asked: [], batches: 0, answer: "accept", ask: false, batchAnswer: "ok" } as unknown as Side;
  s.host = {
    local,
    desktop: true,
    readAsk: async () => s.ask,
    openBatch: async () => (s.batchAnswer === "ok" ? ++s.batches : null),
    sink: () => s.sink.factory,
    showMain() {},
    ask: async (q) => {
      s.asked.push(`${q.title} ${q.text}`);
      await flush();
      return s.answer;
    },
    notice: (text) => s.notices.push(text),
    reveal() {},
    openSheet() {},
    shortDate: () => "14 Jan",
    env: () => ({ rtc: net.rtc, ice: iceConfig("127.0.0.1:3478", local) }),
  };
  (engine as unknown as { client: unknown }).client = drops.clientFor(engine.id);
  s.files = new FilesModule(s.host, now);
  return s;
}

function world() {
  const w = twoDevices();
  const net = new FakeNetwork();
  const drops = new FakeDrops();
  let clock = 1_700_000_000_000;
  const now = () => clock;
  const A = side(w.a, net, drops, now);
  const B = side(w.b, net, drops, now);
  A.files.attach(w.a as never);
  B.files.attach(w.b as never);
  return { ...w, net, drops, A, B, advance: (ms: number) => (clock += ms) };
}

const device = { id: "devB", name: "Lirra on B" };
const three = () => [new Uint8Array(0), bytesOf(MiB, 1), bytesOf(70_000, 2)];
const sourcesOf = (contents: Uint8Array[]): FileSource[] => contents.map((c, i) => memorySource(`f${i}.bin`, c));

afterEach(() => vi.useRealTimers());

describe("sending", () => {
  test("straight across to a device that trusts this one: no question, saved, noted and announced", async () => {
    const w = world();
    w.B.local.set(TRUSTED_KEY, JSON.stringify(["devA"]));
    const contents = three();
    const entry = await w.A.files.sendToDevice(device, sourcesOf(contents));
    expect(entry).toMatchObject({ state: "done", via: "direct", note: "Straight across, checked on arrival.", done: entry.total });
    await until(() => w.B.files.transfers[0]?.state === "done", "B done");
    expect(w.B.asked).toEqual([]);
    expect(w.B.files.transfers[0]).toMatchObject({ dir: "in", via: "direct", note: "Saved to /saved." });
    expect(w.B.notices).toEqual(["3 files from Lirra on A"]);
    expect(w.B.files.received.map((r) => r.name)).toEqual(["f2.bin", "f1.bin", "f0.bin"]);
    contents.forEach((c, i) => expect(digest(w.B.sink.bytes(i))).toBe(digest(c)));
  });

  test("to a device that is offline the files wait as a drop, and it picks them up when it comes online", async () => {
    const w = world();
    w.service.offline.add("devB");
    w.B.local.set(TRUSTED_KEY, JSON.stringify(["devA"]));
    const contents = three();
    const entry = await w.A.files.sendToDevice(device, sourcesOf(contents));
    expect(entry).toMatchObject({
      state: "waiting",
      via: "drop",
      note: "Lirra on B doesn’t have Lirra open, so they wait on the server, end-to-end encrypted, until 14 Jan.",
    });
    w.service.offline.delete("devB");
    w.B.files.attach(w.b as never); // B comes online
    await until(() => w.B.files.transfers[0]?.state === "done", "pickup");
    contents.forEach((c, i) => expect(digest(w.B.sink.bytes(i))).toBe(digest(c)));
    expect(w.drops.drops.size).toBe(0);
    await w.A.files.refreshDrops();
    expect(entry).toMatchObject({ state: "done", note: "Lirra on B picked them up." });
  });

  test("a break after the first file was confirmed: the drop holds the other two, and the entry's total is theirs", async () => {
    const w = world();
    w.B.local.set(TRUSTED_KEY, JSON.stringify(["devA"]));
    const contents = [bytesOf(10, 1), bytesOf(2 * MiB, 2), bytesOf(30, 3)];
    const factory = w.B.sink.factory;
    w.B.sink.factory = (meta, i) => {
      if (i === 1) w.net.made[0].channel!.close();
      return factory(meta, i);
    };
    const entry = await w.A.files.sendToDevice(device, sourcesOf(contents));
    expect(entry).toMatchObject({ state: "waiting", via: "drop", total: 2 * MiB + 30 });
    expect(entry.note).toMatch(/^Lirra couldn’t connect straight to Lirra on B, so they wait/);
    const [drop] = w.drops.drops.values();
    expect(drop.files).toEqual([{ size: 2 * MiB, chunks: 1 }, { size: 30, chunks: 1 }]);
  });

  test.each([
    [[150_000_000], "Lirra on B doesn’t have Lirra open. Files over 100 MB only go straight across, so send f0.bin while both devices have Lirra open."],
    [[150_000_000, 5, 104857601], "Lirra on B doesn’t have Lirra open. Files over 100 MB only go straight across, so send the big ones while both devices have Lirra open."],
  ])("files over 100 MB that cannot go straight across fail with a note (%j)", async (sizes, note) => {
    const w = world();
    w.service.offline.add("devB");
    const sources = sizes.map((size, i) => ({ name: `f${i}.bin`, size, type: "", read: async () => new Uint8Array(0) }));
    expect(await w.A.files.sendToDevice(device, sources)).toMatchObject({ state: "failed", note });
    expect(w.drops.calls).not.toContain("create");
  });

  test.each([
    ["declined", (w: ReturnType<typeof world>) => (w.B.answer = "decline"), { state: "failed", note: "Lirra on B turned them down." }],
    ["key changed", (w: ReturnType<typeof world>) => w.A.local.set("files.pins", JSON.stringify({ devB: "old" })), { state: "failed", note: "Lirra on B’s key isn’t the one this device knows, so nothing was sent. Unlink it and link it again." }],
    ["sync off", (w: ReturnType<typeof world>) => w.A.files.attach(null), { state: "failed", note: "Lirra on B doesn’t have Lirra open, and sync is off here." }],
  ])("%s", async (_, arrange, expected) => {
    const w = world();
    arrange(w);
    if (_ === "key changed") w.A.files.attach(w.a as never);
    expect(await w.A.files.sendToDevice(device, sourcesOf([bytesOf(5)]))).toMatchObject(expected);
  });

  test("cancelling a waiting drop deletes it from the service", async () => {
    const w = world();
    w.service.offline.add("devB");
    const entry = await w.A.files.sendToDevice(device, sourcesOf([bytesOf(5)]));
    expect(w.drops.drops.size).toBe(1);
    await w.A.files.cancelTransfer(entry);
    expect(entry).toMatchObject({ state: "cancelled", note: "Cancelled. The files were deleted from the server." });
    expect(w.drops.drops.size).toBe(0);
  });

  test("cancelling while sending straight across: cancelled, and the receiver keeps nothing", async () => {
    const w = world();
    w.B.local.set(TRUSTED_KEY, JSON.stringify(["devA"]));
    const [source] = sourcesOf([bytesOf(3 * MiB)]);
    const read = source.read;
    let reads = 0;
    // The sender reads one piece ahead: the third read starts once the first MiB went out.
    source.read = (offset, length) => {
      if (++reads === 3) void w.A.files.cancelTransfer(w.A.files.transfers[0]);
      return read(offset, length);
    };
    const sending = w.A.files.sendToDevice(device, [source]);
    expect(await sending).toMatchObject({ state: "cancelled", note: "Cancelled." });
    await until(() => w.B.files.transfers[0]?.state === "failed" || w.B.files.transfers[0]?.state === "cancelled", "B ends");
    expect(w.B.sink.files.every((f) => f.state === "aborted")).toBe(true);
  });
});

describe("receiving", () => {
  test("two offers from an untrusted device while its question is open get one question; Accept answers both", async () => {
    const w = world();
    const one = w.A.files.sendToDevice(device, sourcesOf([bytesOf(5, 1)]));
    const two = w.A.files.sendToDevice(device, sourcesOf([bytesOf(6, 2), bytesOf(7, 3)]));
    const [a, b] = await Promise.all([one, two]);
    expect([a.state, b.state]).toEqual(["done", "done"]);
    expect(w.B.asked).toEqual(["Files From Lirra on A? Lirra on A is sending f0.bin (5 B)."]);
  });

  test("Always Accept makes later offers skip the question", async () => {
    const w = world();
    w.B.answer = "always";
    await w.A.files.sendToDevice(device, sourcesOf([bytesOf(5)]));
    await w.A.files.sendToDevice(device, sourcesOf([bytesOf(5)]));
    expect(w.B.asked).toHaveLength(1);
    expect(JSON.parse(w.B.local.get(TRUSTED_KEY)!)).toEqual(["devA"]);
  });

  test("with ask on, a trusted device's offer still opens the folder prompt, and cancelling it declines", async () => {
    const w = world();
    w.B.local.set(TRUSTED_KEY, JSON.stringify(["devA"]));
    w.B.ask = true;
    w.B.batchAnswer = "cancel";
    expect(await w.A.files.sendToDevice(device, sourcesOf([bytesOf(5)]))).toMatchObject({ state: "failed", note: "Lirra on B turned them down." });
    expect(w.B.asked).toEqual([]);
  });

  test("a transfer that fails before any byte arrived leaves no entry on the receiving side", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
    const w = world();
    w.B.local.set(TRUSTED_KEY, JSON.stringify(["devA"]));
    w.net.gate = new Promise(() => {});
    const sending = w.A.files.sendToDevice(device, sourcesOf([bytesOf(5)]));
    await vi.advanceTimersByTimeAsync(100);
    expect(w.B.files.transfers).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(16_000);
    await sending;
    expect(w.B.files.transfers).toEqual([]);
  });
});

describe("drops waiting here", () => {
  async function waitingDrop(w: ReturnType<typeof world>) {
    w.service.offline.add("devB");
    await w.A.files.sendToDevice(device, sourcesOf([bytesOf(5, 1), bytesOf(9, 2)]));
    w.service.offline.delete("devB");
    return [...w.drops.drops.values()][0];
  }

  test("an untrusted sender's drop is offered once; a file waiting in the browser shows a notice with Open", async () => {
    const w = world();
    await waitingDrop(w);
    w.B.answer = "decline";
    await w.B.files.refreshDrops();
    await w.B.files.refreshDrops();
    await until(() => w.B.asked.length > 0);
    expect(w.B.asked).toEqual(["Files From Lirra on A? Lirra on A is sending 2 files (14 B)."]);
    const browser = world();
    browser.B.host.desktop = false;
    await waitingDrop(browser);
    await browser.B.files.refreshDrops();
    expect(browser.B.notices).toEqual(["2 files are waiting for you"]);
  });

  test("a pickup that fails three times is not tried again on its own; Retry still runs it", async () => {
    const w = world();
    w.B.local.set(TRUSTED_KEY, JSON.stringify(["devA"]));
    const drop = await waitingDrop(w);
    drop.files[0].size = 6; // the manifest no longer agrees with the record
    const tries = () => w.B.batches;
    for (const wait of [0, 60_000, 300_000]) {
      w.advance(wait);
      await w.B.files.refreshDrops();
      await until(() => w.B.files.picking.size === 0);
    }
    expect(tries()).toBe(3);
    expect(w.B.files.transfers[0]).toMatchObject({ state: "failed", note: "This device can’t open these files. Tap Retry after it syncs, or delete them." });
    expect(w.B.files.retry.get(drop.id)?.n).toBe(3);
    w.advance(3_600_000);
    await w.B.files.refreshDrops();
    await flush();
    expect(tries()).toBe(3);
    await w.B.files.pickUp(w.B.files.incoming[0]);
    expect(tries()).toBe(4);
  });

  test("a retry waits for its time: a minute after the first failure", async () => {
    const w = world();
    w.B.local.set(TRUSTED_KEY, JSON.stringify(["devA"]));
    const drop = await waitingDrop(w);
    w.drops.failing.set("get", new Error("offline"));
    await w.B.files.refreshDrops();
    await until(() => w.B.files.retry.has(drop.id));
    expect(w.B.files.transfers[0].note).toBe("Couldn’t fetch them. They’re still waiting; tap Retry.");
    w.advance(59_999);
    await w.B.files.refreshDrops();
    await flush();
    expect(w.B.batches).toBe(1);
    w.advance(1);
    await w.B.files.refreshDrops();
    await until(() => w.B.batches === 2);
  });

  test("a done that fails after a good pickup: on the done-later list, hidden, cleared by the next refresh; a 404 drops it", async () => {
    const w = world();
    w.B.local.set(TRUSTED_KEY, JSON.stringify(["devA"]));
    const drop = await waitingDrop(w);
    w.drops.failing.set("done", new Error("offline"));
    await w.B.files.refreshDrops();
    await until(() => w.B.files.transfers[0]?.state === "done");
    expect(JSON.parse(w.B.local.get(DONE_LATER_KEY)!)).toEqual([drop.id]);
    await w.B.files.refreshDrops();
    expect(w.B.files.incoming).toEqual([]);
    w.drops.failing.delete("done");
    await w.B.files.refreshDrops();
    expect(JSON.parse(w.B.local.get(DONE_LATER_KEY)!)).toEqual([]);
    expect(w.drops.drops.size).toBe(0);
    w.B.local.set(DONE_LATER_KEY, JSON.stringify(["gone-already"]));
    await w.B.files.refreshDrops();
    expect(JSON.parse(w.B.local.get(DONE_LATER_KEY)!)).toEqual([]);
  });

  test("a drop whose second file does not open keeps nothing: both aborted, still waiting", async () => {
    const w = world();
    w.B.local.set(TRUSTED_KEY, JSON.stringify(["devA"]));
    const drop = await waitingDrop(w);
    // the second file's chunk replaced by the first's: it does not open in its place
    w.drops.chunks.set(`${drop.id}/1/0`, w.drops.chunks.get(`${drop.id}/0/0`)!);
    await w.B.files.refreshDrops();
    await until(() => w.B.files.transfers[0]?.state === "failed");
    expect(w.B.sink.files.map((f) => f.state)).toEqual(["aborted", "aborted"]);
    expect(w.B.files.received).toEqual([]);
    expect(w.drops.drops.has(drop.id)).toBe(true);
  });

  test("declining a drop clears it from the service", async () => {
    const w = world();
    await waitingDrop(w);
    w.B.answer = "decline";
    await w.B.files.refreshDrops();
    await w.B.files.declineDrop(w.B.files.incoming[0]);
    expect(w.drops.drops.size).toBe(0);
    expect(w.B.files.incoming).toEqual([]);
  });
});
