import { describe, expect, it, test } from "vitest";
import { KEYRING_PATIENCE_MS, KEYRING_RETRY_FIRST_MS, SAVE_SETTLE_MS, SyncController, type ControllerHost, type EngineLike, type StatusFile } from "./controller";
import type { SyncResult } from "./engine";
import type { Timers } from "./live_channel";
import { KeyringError } from "./stores";
import { SyncError } from "./sync_error";

const done: SyncResult = { pushed: 0, pulled: 0, library: false, history: false, capacityLow: false };

function fakeEngine(results: (() => Promise<SyncResult>)[] = []) {
  const calls = { sync: 0, signOut: 0, startLive: 0, stopLive: 0 };
  let gate: (() => void) | null = null;
  const engine: EngineLike & { calls: typeof calls; hold(): void; release(): void } = {
    calls,
    lastSeq: 7,
    async sync() {
      calls.sync++;
      if (gate === null && holding) await new Promise<void>((r) => (gate = r));
      const next = results.shift();
      return next ? next() : done;
    },
    startLive() {
      calls.startLive++;
    },
    stopLive() {
      calls.stopLive++;
    },
    async signOut() {
      calls.signOut++;
    },
    hold() {
      holding = true;
    },
    release() {
      holding = false;
      gate?.();
      gate = null;
    },
  };
  let holding = false;
  return engine;
}

function setup(engine: EngineLike | null, extra: Partial<ControllerHost> = {}) {
  const pending: { fn: () => void; ms: number }[] = [];
  const timers: Timers = {
    set: (fn, ms) => {
      const t = { fn, ms };
      pending.push(t);
      return t;
    },
    clear: (h) => {
      const i = pending.indexOf(h as (typeof pending)[number]);
      if (i >= 0) pending.splice(i, 1);
    },
  };
  let reason: string | null = null;
  const files: StatusFile[] = [];
  const changes: unknown[] = [];
  let now = 1_700_000_000_000;
  const host: ControllerHost = {
    open: async () => engine,
    local: () => ({ library: { folders: [], replies: [{ id: "kept" }] }, history: { clips: [], keepDays: 9 } }),
    changed: (what) => void changes.push(what),
    readOffReason: () => reason,
    writeOffReason: (r) => void (reason = r),
    writeStatusFile: (s) => void files.push(s),
    baseUrl: () => "http://127.0.0.1:8787",
    visible: () => true,
    keepLiveWhenHidden: true,
    timers,
    now: () => now,
    ...extra,
  };
  const c = new SyncController(host);
  return { c, pending, files, changes, reason: () => reason, setNow: (ms: number) => (now = ms) };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe("sync controller", () => {
  it("starts: opens the engine, writes the status file, runs and starts the live channel", async () => {
    const engine = fakeEngine();
    const t = setup(engine);
    await t.c.start();
    await settle();
    expect([engine.calls.sync, engine.calls.startLive]).toEqual([1, 1]);
    expect(t.c.status).toBe("synced");
    expect(t.files.at(-1)).toEqual({ on: true, baseUrl: "http://127.0.0.1:8787", lastSeq: 7, lastSyncAt: 1_700_000_000_000, keepDays: 9 });
  });

  it("without an identity is off and writes that", async () => {
    const t = setup(null);
    await t.c.start();
    expect([t.c.status, t.c.statusText()]).toEqual(["off", "Off"]);
    expect(t.files).toEqual([{ on: false, baseUrl: "http://127.0.0.1:8787", lastSeq: 0, lastSyncAt: 0, keepDays: 9 }]);
  });

  it("a save after a quiet spell runs soon; saves close together wait 800 ms from the last", async () => {
    const engine = fakeEngine();
    const t = setup(engine, { visible: () => false });
    await t.c.start();
    await settle();
    engine.calls.sync = 0;
    const base = 1_700_000_000_000;
    // One action saves the library and the history at once: one short wait, one run.
    t.c.runSoon();
    t.c.runSoon();
    expect(t.pending.map((p) => p.ms)).toEqual([SAVE_SETTLE_MS]);
    t.pending.shift()!.fn();
    await settle();
    expect(engine.calls.sync).toBe(1);
    // Typing: each save within 800 ms of the one before restarts the long wait.
    for (const at of [300, 600, 900]) {
      t.setNow(base + at);
      t.c.runSoon();
      expect(t.pending.map((p) => p.ms)).toEqual([800]);
    }
    t.pending.shift()!.fn();
    await settle();
    expect(engine.calls.sync).toBe(2);
    // Quiet again: the next save goes out soon.
    t.setNow(base + 1700);
    t.c.runSoon();
    expect(t.pending.map((p) => p.ms)).toEqual([SAVE_SETTLE_MS]);
  });

  it("what a pull brought is written through the engine's hook before it saves, and only once", async () => {
    const engine = fakeEngine([async () => ({ ...done, history: true })]);
    const order: string[] = [];
    engine.sync = async (_l, _h, keep) => {
      await keep?.({ pulled: 1, library: false, history: true });
      order.push("state saved");
      return { ...done, history: true };
    };
    const t = setup(engine, { changed: () => void order.push("written") });
    await t.c.start();
    await settle();
    expect(order).toEqual(["written", "state saved"]);
  });

  it("any number of requests during a run cause exactly one more pass", async () => {
    const engine = fakeEngine();
    const t = setup(engine);
    t.c.engine = engine;
    engine.hold();
    const first = t.c.run();
    await settle();
    const others = [t.c.run(), t.c.run(), t.c.run()];
    expect(others.every((p) => p === first)).toBe(true);
    engine.release();
    await first;
    expect(engine.calls.sync).toBe(2);
  });

  test.each([
    ["a 503", () => new SyncError(503, "busy"), "busy", "Server busy, will try again"],
    ["a 429", () => new SyncError(429, "busy"), "busy", "Server busy, will try again"],
    ["another SyncError", () => new SyncError(400, "bad-envelope"), "error", "Couldn’t sync, will try again"],
    ["a network failure", () => new TypeError("Failed to fetch"), "offline", "Offline, will sync when back"],
  ])("%s leaves sync on with status %s", async (_n, make, status, text) => {
    const engine = fakeEngine([() => Promise.reject(make())]);
    const t = setup(engine);
    await t.c.start();
    await settle();
    expect([t.c.on, t.c.status, t.c.statusText()]).toEqual([true, status, text]);
    expect(engine.calls.signOut).toBe(0);
  });

  it("a busy service is asked again after its Retry-After; a success stops the retries", async () => {
    const engine = fakeEngine([() => Promise.reject(new SyncError(503, "busy", undefined, 3))]);
    const t = setup(engine, { visible: () => false });
    await t.c.start();
    await settle();
    expect([t.c.status, t.pending.map((p) => p.ms)]).toEqual(["busy", [3000]]);
    t.pending.shift()!.fn();
    await settle();
    expect([engine.calls.sync, t.c.status, t.pending.length]).toEqual([2, "synced", 0]);
  });

  it("an unreachable service is tried again after 2 s, then 4 s; after a success the wait starts over", async () => {
    const offline = () => Promise.reject(new TypeError("Failed to fetch"));
    const engine = fakeEngine([offline, offline, async () => done, offline]);
    const t = setup(engine, { visible: () => false });
    await t.c.start();
    await settle();
    const waits: number[] = [];
    for (let i = 0; i < 2; i++) {
      const timer = t.pending.shift()!;
      waits.push(timer.ms);
      timer.fn();
      await settle();
    }
    expect([t.c.status, t.pending]).toEqual(["synced", []]);
    await t.c.run();
    waits.push(t.pending[0].ms);
    expect(waits).toEqual([2000, 4000, 2000]);
    expect([engine.calls.sync, t.c.statusText()]).toEqual([4, "Offline, will sync when back"]);
    await t.c.switchOff("deleted");
    expect(t.pending).toEqual([]);
  });

  it("the live channel coming back after a break asks for a run; its first opening does not", async () => {
    const engine = fakeEngine();
    let tell: (m: Record<string, unknown>) => void = () => {};
    (engine as { live?: unknown }).live = { running: false, onMessage: (fn: typeof tell) => ((tell = fn), () => {}) };
    const t = setup(engine);
    await t.c.start();
    await settle();
    tell({ opened: true });
    await settle();
    expect(engine.calls.sync).toBe(1);
    tell({ closed: true });
    tell({ opened: true });
    await settle();
    expect(engine.calls.sync).toBe(2);
  });

  test.each([
    ["no-account", 404, "deleted"],
    ["unlinked", 403, "unlinked"],
  ])("the service answering %s turns sync off with the reason %s and keeps the library", async (code, status, reason) => {
    const engine = fakeEngine([() => Promise.reject(new SyncError(status, code))]);
    const t = setup(engine);
    await t.c.start();
    await settle();
    expect([t.c.on, t.c.status, t.reason()]).toEqual([false, "off", reason]);
    expect(engine.calls.signOut).toBe(1);
    expect(t.files.at(-1)!.on).toBe(false);
  });

  it("installing an engine clears the stored reason and syncs at once", async () => {
    const t = setup(null);
    await t.c.switchOff("deleted");
    expect(t.reason()).toBe("deleted");
    const engine = fakeEngine();
    await t.c.install(engine);
    expect([t.reason(), engine.calls.sync, engine.calls.startLive, t.c.status]).toEqual([null, 1, 1, "synced"]);
  });

  it("tells of changed documents, and low capacity shows as busy", async () => {
    const engine = fakeEngine([async () => ({ ...done, library: true, capacityLow: true })]);
    const t = setup(engine);
    await t.c.start();
    await settle();
    expect(t.changes).toEqual([{ library: true, history: false }]);
    expect([t.c.status, t.c.capacityLow]).toEqual(["busy", true]);
  });

  test.each([
    [0, "Synced just now"],
    [59_999, "Synced just now"],
    [60_000, "Synced 1 min ago"],
    [89_999, "Synced 1 min ago"],
    [90_000, "Synced 2 min ago"],
    [3_599_999, "Synced 60 min ago"],
    [3_600_000, "Synced"],
  ])("%i ms after a good run the status reads %s", async (after, text) => {
    const t = setup(fakeEngine());
    await t.c.start();
    await settle();
    expect(t.c.statusText(1_700_000_000_000 + after)).toBe(text);
  });

  it("in a browser, hiding the page stops the live channel; showing it runs and starts it again", async () => {
    const engine = fakeEngine();
    const t = setup(engine, { keepLiveWhenHidden: false });
    await t.c.start();
    await settle();
    t.c.visibility(false);
    expect(engine.calls.stopLive).toBe(1);
    t.c.visibility(true);
    await settle();
    expect([engine.calls.startLive, engine.calls.sync]).toEqual([2, 2]);
  });
});

describe("a keyring that is not ready at start", () => {
  /** A host whose identity store throws a KeyringError until `ready` is set. */
  function lateKeyring(engine: EngineLike | null) {
    const state = { ready: false, opens: 0 };
    const t = setup(null, {
      open: async () => {
        state.opens++;
        if (!state.ready) throw new KeyringError("The keyring is locked");
        return engine;
      },
    });
    return { ...t, state };
  }

  it("decides nothing while it waits: no status file, asked again after 1, 2, 4, 8, 16, 30, 30 s", async () => {
    const t = lateKeyring(fakeEngine());
    await t.c.start();
    expect([t.c.on, t.c.keyring, t.c.keyringReason]).toEqual([false, "waiting", "The keyring is locked"]);
    expect(t.files).toEqual([]);
    const waits: number[] = [];
    for (let i = 0; i < 7; i++) {
      const retry = t.pending.find((p) => p.ms >= KEYRING_RETRY_FIRST_MS)!;
      waits.push(retry.ms);
      t.pending.splice(t.pending.indexOf(retry), 1);
      retry.fn();
      await settle();
    }
    expect(waits).toEqual([1000, 2000, 4000, 8000, 16000, 30000, 30000]);
    expect(t.state.opens).toBe(8);
    expect(t.files).toEqual([]);
  });

  it("comes on at the next try once the keyring answers, with the stored identity's engine", async () => {
    const engine = fakeEngine();
    const t = lateKeyring(engine);
    await t.c.start();
    t.state.ready = true;
    const retry = t.pending.find((p) => p.ms === KEYRING_RETRY_FIRST_MS)!;
    t.pending.splice(t.pending.indexOf(retry), 1);
    retry.fn();
    await settle();
    await settle();
    expect([t.c.on, t.c.keyring]).toEqual([true, "ok"]);
    expect(engine.calls.sync).toBe(1);
    expect(engine.calls.startLive).toBe(1);
    expect(t.files.at(-1)?.on).toBe(true);
    // No retry of the keyring is left behind.
    expect(t.pending.some((p) => p.ms === KEYRING_RETRY_FIRST_MS * 2)).toBe(false);
  });

  it("tries at once when the host says the keyring appeared, and only while it waits", async () => {
    const t = lateKeyring(fakeEngine());
    await t.c.start();
    t.state.ready = true;
    t.c.keyringChanged();
    await settle();
    await settle();
    expect([t.c.on, t.state.opens]).toEqual([true, 2]);
    t.c.keyringChanged();
    await settle();
    expect(t.state.opens).toBe(2);
  });

  it("says the keyring can't be used once patience runs out, and goes on asking", async () => {
    const t = lateKeyring(null);
    await t.c.start();
    t.setNow(1_700_000_000_000 + KEYRING_PATIENCE_MS);
    const retry = t.pending.find((p) => p.ms === KEYRING_RETRY_FIRST_MS)!;
    t.pending.splice(t.pending.indexOf(retry), 1);
    retry.fn();
    await settle();
    expect(t.c.keyring).toBe("unavailable");
    expect(t.pending.some((p) => p.ms === 2000)).toBe(true);
    // Without a stored identity, the answer is simply "off".
    t.state.ready = true;
    t.c.keyringChanged();
    await settle();
    expect([t.c.on, t.c.keyring, t.c.status]).toEqual([false, "ok", "off"]);
    expect(t.files.at(-1)?.on).toBe(false);
  });

  it("settleKeyring asks once more before an account is made, and answers whether keys were found", async () => {
    const t = lateKeyring(fakeEngine());
    await t.c.start();
    expect(await t.c.settleKeyring()).toBe(false);
    t.state.ready = true;
    expect(await t.c.settleKeyring()).toBe(true);
    expect(t.state.opens).toBe(3);
  });

  it("any other failure to open leaves sync off without waiting", async () => {
    const t = setup(null, {
      open: async () => {
        throw new Error("state store broken");
      },
    });
    await t.c.start();
    expect([t.c.on, t.c.keyring, t.c.status]).toEqual([false, "ok", "off"]);
    expect(t.pending).toEqual([]);
  });
});
