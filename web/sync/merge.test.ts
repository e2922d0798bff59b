import { describe, expect, it } from "vitest";
import { commitChanges } from "./commit";
import { HybridClock } from "./hybrid_clock";
import { arrivingWins, sortClips, sortLibrary, takeDeletion, takeVersion, type Arriving } from "./merge";
import type { SyncedHistory, SyncedLibrary } from "./records";
import { freshState, type SyncState } from "./sync_state";

// Two devices and a log that keeps, like the service, only versions newer
// than the one it holds. Bodies travel unsealed here; sealing has its own tests.
interface Device {
  name: string;
  state: SyncState;
  clock: HybridClock;
  library: SyncedLibrary;
  history: SyncedHistory;
  setTime(ms: number): void;
}

type LogEntry = Arriving & { seq: number; data?: string };

function device(name: string, start: number): Device {
  let now = start;
  return {
    name,
    state: freshState(),
    clock: new HybridClock(name, () => now),
    library: { folders: [], replies: [] },
    history: { clips: [], keepDays: 30 },
    setTime: (ms) => (now = ms),
  };
}

function push(d: Device, log: LogEntry[]): void {
  commitChanges(d.state, d.clock, d.library, d.history);
  for (const p of Object.values(d.state.pending).sort((a, b) => (a.ts < b.ts ? -1 : 1))) {
    const newest = log.filter((e) => e.id === p.id).at(-1);
    if (!newest || newest.ts < p.ts) log.push({ ...p, seq: log.length + 1 });
    delete d.state.pending[p.id];
  }
}

function pull(d: Device, log: LogEntry[]): number {
  let applied = 0;
  for (const e of log.filter((x) => x.seq > d.state.lastSeq)) {
    d.clock.observe(e.ts);
    d.state.lastSeq = e.seq;
    if (!arrivingWins(d.state, e)) continue;
    const local = { library: d.library, history: d.history };
    if (e.deleted) takeDeletion(d.state, local, e);
    else {
      const body = JSON.parse(e.data!);
      takeVersion(d.state, local, e, body.type, body.data);
    }
    applied++;
  }
  sortLibrary(d.state, d.library);
  sortClips(d.history);
  return applied;
}

const reply = (id: string, text: string) => ({ id, folderId: "", title: id, text, kind: "text", createdAt: 1, updatedAt: 1 });

function pair() {
  const log: LogEntry[] = [];
  const a = device("dA", 1_700_000_000_000);
  const b = device("dB", 1_700_000_000_000);
  a.library.replies.push(reply("r1", "hello"), reply("r2", "bye"));
  push(a, log);
  pull(b, log);
  pull(a, log);
  return { log, a, b };
}

describe("merging versions of one record", () => {
  it("a second device receives the library as it is, without order keys in the local objects", () => {
    const { a, b } = pair();
    expect(b.library.replies).toEqual(a.library.replies);
    expect(b.library.replies[0]).not.toHaveProperty("order");
    expect(b.history.keepDays).toBe(30);
  });

  it("a device's own versions come back and change nothing", () => {
    const { a, log } = pair();
    a.state.lastSeq = 0;
    expect(pull(a, log)).toBe(0);
  });

  it("delete on one device, later edit on the other: the edit stays and comes back on the deleting device", () => {
    const { a, b, log } = pair();
    a.library.replies = a.library.replies.filter((r) => r.id !== "r1");
    a.setTime(1_700_000_000_100);
    push(a, log);
    b.library.replies[0] = { ...b.library.replies[0], text: "edited later" };
    b.setTime(1_700_000_000_200);
    push(b, log);
    pull(b, log);
    pull(a, log);
    expect(b.library.replies.map((r) => [r.id, r.text])).toEqual([["r1", "edited later"], ["r2", "bye"]]);
    expect(a.library.replies.map((r) => [r.id, r.text])).toEqual([["r1", "edited later"], ["r2", "bye"]]);
  });

  it("edit on one device, later delete on the other: removed everywhere", () => {
    const { a, b, log } = pair();
    b.library.replies[0] = { ...b.library.replies[0], text: "edited first" };
    b.setTime(1_700_000_000_100);
    push(b, log);
    a.library.replies = a.library.replies.filter((r) => r.id !== "r1");
    a.setTime(1_700_000_000_200);
    push(a, log);
    pull(b, log);
    pull(a, log);
    expect(a.library.replies.map((r) => r.id)).toEqual(["r2"]);
    expect(b.library.replies.map((r) => r.id)).toEqual(["r2"]);
    expect(b.state.known.r1).toMatchObject({ deleted: true, hash: "deleted" });
  });

  it("an unsent local version with a newer stamp beats an arriving one and is sent afterwards", () => {
    const { a, b, log } = pair();
    a.library.replies[1] = { ...a.library.replies[1], text: "from A" };
    a.setTime(1_700_000_000_100);
    push(a, log);
    b.library.replies[1] = { ...b.library.replies[1], text: "from B" };
    b.setTime(1_700_000_000_300);
    commitChanges(b.state, b.clock, b.library, b.history); // pending, not yet sent
    pull(b, log);
    expect(b.library.replies[1].text).toBe("from B");
    push(b, log);
    pull(a, log);
    expect(a.library.replies[1].text).toBe("from B");
  });

  it("an arriving newer version drops the unsent older local one", () => {
    const { a, b, log } = pair();
    b.library.replies[1] = { ...b.library.replies[1], text: "old on B" };
    b.setTime(1_700_000_000_100);
    commitChanges(b.state, b.clock, b.library, b.history);
    a.library.replies[1] = { ...a.library.replies[1], text: "new on A" };
    a.setTime(1_700_000_000_500);
    push(a, log);
    pull(b, log);
    expect(b.state.pending.r2).toBeUndefined();
    expect(b.library.replies[1].text).toBe("new on A");
  });

  it("a deletion of a record never seen here is taken for a reply", () => {
    const d = device("dC", 1);
    d.library.replies.push(reply("x", "t"));
    takeDeletion(d.state, { library: d.library, history: d.history }, { id: "x", lane: "library", ts: "1700000000000-0000-dZ", deleted: true });
    expect(d.library.replies).toEqual([]);
    expect(d.state.known.x).toMatchObject({ type: "reply", lane: "library", deleted: true });
  });

  it("equal stamps: the arriving version is ignored", () => {
    const state = freshState();
    state.known.r = { ts: "1700000000000-0001-dA", hash: "h", lane: "library", type: "reply" };
    expect(arrivingWins(state, { id: "r", lane: "library", ts: "1700000000000-0001-dA" })).toBe(false);
    expect(arrivingWins(state, { id: "r", lane: "library", ts: "1700000000000-0001-dB" })).toBe(true);
    expect(arrivingWins(state, { id: "r", lane: "library", ts: "1700000000000-0000-dZ" })).toBe(false);
  });
});

describe("after a pull", () => {
  it("sorts folders and replies by their keys (unknown last) and clips newest first; the history setting applies", () => {
    const state = freshState();
    const local = { library: { folders: [], replies: [{ id: "local-only" }] } as SyncedLibrary, history: { clips: [{ id: "c0", at: 5 }], keepDays: 30 } as SyncedHistory };
    const v = (id: string, lane: "library" | "history" | "settings" = "library"): Arriving => ({ id, lane, ts: "1700000000000-0000-dB" });
    takeVersion(state, local, v("r2"), "reply", { id: "r2", order: "k", text: "b" });
    takeVersion(state, local, v("r1"), "reply", { id: "r1", order: "F", text: "a", media: { file: "p.png", thumb: "p.thumb.jpg", fileId: "p_png", thumbId: "p_thumb_jpg", fileKey: "K", thumbKey: "T", mime: "image/png" } });
    takeVersion(state, local, v("c1", "history"), "clip", { id: "c1", at: 9 });
    takeVersion(state, local, v("settings-history", "settings"), "history-settings", { keepDays: 3 });
    sortLibrary(state, local.library);
    sortClips(local.history);
    expect(local.library.replies.map((r) => r.id)).toEqual(["r1", "r2", "local-only"]);
    expect(local.library.replies[0].media).toEqual({ file: "p.png", thumb: "p.thumb.jpg", mime: "image/png" });
    expect(local.history.clips.map((c) => c.id)).toEqual(["c1", "c0"]);
    expect(local.history.keepDays).toBe(3);
    expect(state.known.r1.order).toBe("F");
  });
});
