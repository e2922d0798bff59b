import { describe, expect, it } from "vitest";
import { LiveChannel, type Timers } from "./live_channel";
import { SyncClient, type SocketEvents } from "./sync_client";
import { SyncError } from "./sync_error";
import { makeIdentity } from "./test_support";

const NOW = 1_700_000_000_000;

// Timers that only record what was asked; the test fires them by hand.
function manualTimers() {
  const pending: { fn: () => void; ms: number }[] = [];
  const delays: number[] = [];
  const timers: Timers = {
    set(fn, ms) {
      const t = { fn, ms };
      pending.push(t);
      delays.push(ms);
      return t;
    },
    clear(handle) {
      const i = pending.indexOf(handle as { fn: () => void; ms: number });
      if (i >= 0) pending.splice(i, 1);
    },
  };
  const fire = async () => {
    const t = pending.shift();
    t?.fn();
    await flush();
  };
  return { timers, delays, pending, fire };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

function setup(opts: { tokenError?: SyncError } = {}) {
  const sockets: { url: string; events: SocketEvents; closed: boolean; sent: string[] }[] = [];
  const client = new SyncClient({
    baseUrl: "https://sync.example.org",
    now: () => NOW,
    fetch: async () => {
      if (opts.tokenError) return new Response(JSON.stringify({ error: opts.tokenError.code }), { status: opts.tokenError.status });
      return new Response(JSON.stringify({ token: "tok", expires: NOW + 86400000 }));
    },
    connect(url, events) {
      const s = { url, events, closed: false, sent: [] as string[] };
      sockets.push(s);
      return {
        close: () => (s.closed = true),
        send: (text) => void s.sent.push(text),
      };
    },
  });
  client.use(makeIdentity());
  const clock = manualTimers();
  const channel = new LiveChannel(client, clock.timers);
  const seen: unknown[] = [];
  channel.onMessage((m) => seen.push(m));
  const calls = { newData: [] as number[], gone: [] as string[] };
  let cursor = 10;
  const hooks = {
    cursor: () => cursor,
    onNewData: (seq: number) => calls.newData.push(seq),
    onGone: (r: string) => calls.gone.push(r),
  };
  return { client, channel, sockets, clock, seen, calls, hooks, setCursor: (c: number) => (cursor = c) };
}

describe("live channel", () => {
  it("opens the live address with the token and tells listeners it opened", async () => {
    const t = setup();
    t.channel.start(t.hooks);
    await flush();
    expect(t.sockets.map((s) => s.url)).toEqual(["wss://sync.example.org/v1/live?token=tok"]);
    expect(t.seen).toEqual([{ opened: true }]);
    expect(t.channel.open).toBe(true);
  });

  it("reconnects after 1, 2, 4, 8, 16, 30, 30 s while unreachable, and after 1 s again once a message arrived", async () => {
    const t = setup();
    t.channel.start(t.hooks);
    await flush();
    for (let i = 0; i < 7; i++) {
      t.sockets.at(-1)!.events.close();
      await t.clock.fire();
    }
    expect(t.clock.delays).toEqual([1000, 2000, 4000, 8000, 16000, 30000, 30000]);
    expect(t.sockets).toHaveLength(8);
    t.sockets.at(-1)!.events.message(JSON.stringify({ hello: 1 }));
    t.sockets.at(-1)!.events.close();
    expect(t.clock.delays.at(-1)).toBe(1000);
    expect(t.seen.filter((m) => (m as { closed?: boolean }).closed)).toHaveLength(8);
  });

  it("asks for a sync only for a seq ahead of the cursor and passes other objects to listeners", async () => {
    const t = setup();
    t.channel.start(t.hooks);
    await flush();
    const ev = t.sockets[0].events;
    for (const text of [JSON.stringify({ seq: 10 }), JSON.stringify({ seq: 9 }), JSON.stringify({ seq: 11 }), "not json", "", JSON.stringify({ kind: "offer", from: "d2" }), "[1,2]"]) {
      ev.message(text);
    }
    expect(t.calls.newData).toEqual([11]);
    expect(t.seen).toEqual([{ opened: true }, { kind: "offer", from: "d2" }]);
  });

  it.each([
    [{ gone: true }, "deleted"],
    [{ unlinked: true }, "unlinked"],
  ])("%j stops the channel for good and reports %s", async (message, reason) => {
    const t = setup();
    t.channel.start(t.hooks);
    await flush();
    t.sockets[0].events.message(JSON.stringify(message));
    expect(t.calls.gone).toEqual([reason]);
    expect(t.sockets[0].closed).toBe(true);
    expect(t.channel.running).toBe(false);
    t.sockets[0].events.close();
    expect(t.clock.pending).toEqual([]);
  });

  it.each([
    [new SyncError(404, "no-account"), ["deleted"], 0],
    [new SyncError(403, "unlinked"), ["unlinked"], 0],
    [new SyncError(503, "busy"), [], 1],
  ])("a session refused with %s while opening: gone %j, retries %i", async (err, gone, retries) => {
    const t = setup({ tokenError: err });
    t.channel.start(t.hooks);
    await flush();
    expect(t.calls.gone).toEqual(gone);
    expect(t.clock.pending).toHaveLength(retries);
    expect(t.sockets).toEqual([]);
  });

  it("stopping closes the socket and cancels the scheduled attempt; sendLive answers false without a socket", async () => {
    const t = setup();
    t.channel.start(t.hooks);
    await flush();
    expect(t.channel.send({ a: 1 })).toBe(true);
    expect(t.sockets[0].sent).toEqual(['{"a":1}']);
    t.sockets[0].events.close();
    expect(t.clock.pending).toHaveLength(1);
    t.channel.stop();
    expect(t.clock.pending).toEqual([]);
    expect(t.channel.send({ a: 2 })).toBe(false);
    expect(t.channel.open).toBe(false);
  });
});
