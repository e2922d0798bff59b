import { describe, expect, it, test } from "vitest";
import { commitChanges, DigestMemo } from "./commit";
import { HybridClock } from "./hybrid_clock";
import { takeVersion } from "./merge";
import { buildRecords, localMedia, mediaDescriptor, safeFileId, type SyncedHistory, type SyncedLibrary } from "./records";
import { freshState, knownOrderKeys } from "./sync_state";

const pic = { file: "k3.x9.png", thumb: "k3.x9.thumb.jpg", mime: "image/png", w: 4, h: 3, bytes: 99 };

function lib(replies = 10): SyncedLibrary {
  return {
    folders: [{ id: "f1", name: "Work", color: "teal" }],
    replies: Array.from({ length: replies }, (_, i) => ({ id: `r${i}`, folderId: "f1", title: `T${i}`, text: `t${i}`, kind: "text", createdAt: 1, updatedAt: 1 })),
  };
}

const hist = (clips: Record<string, unknown>[] = [], keepDays = 7): SyncedHistory => ({ clips: clips as SyncedHistory["clips"], keepDays });

function device(now = 1_700_000_000_000) {
  let t = now;
  return { state: freshState(), clock: new HybridClock("dA", () => t++) };
}

describe("building records", () => {
  it("lists folders, replies, clips, then the history setting, with lanes, order keys and expiry", () => {
    const library = lib(2);
    library.replies[1].media = pic;
    const history = hist([{ id: "c1", text: "hi", at: 1000, kind: "text", source: "x" }, { id: "c2", text: "", at: 2000, kind: "image", media: pic, pinned: true }], 7);
    const recs = buildRecords(library, history, new Map());
    expect(recs.map((r) => [r.type, r.id, r.lane, r.order, r.expiresAt, r.files])).toEqual([
      ["folder", "f1", "library", "V", undefined, undefined],
      ["reply", "r0", "library", "V", undefined, undefined],
      ["reply", "r1", "library", "k", undefined, ["k3_x9_png", "k3_x9_thumb_jpg"]],
      ["clip", "c1", "history", undefined, 1000 + 7 * 86400000, undefined],
      ["clip", "c2", "history", undefined, undefined, ["k3_x9_png", "k3_x9_thumb_jpg"]],
      ["history-settings", "settings-history", "settings", undefined, undefined, undefined],
    ]);
    expect(recs[0].body).toEqual({ v: 1, type: "folder", data: { id: "f1", name: "Work", color: "teal", order: "V" } });
    expect(recs[2].body.data.media).toEqual({ ...pic, fileId: "k3_x9_png", thumbId: "k3_x9_thumb_jpg" });
    expect(recs.at(-1)!.body.data).toEqual({ keepDays: 7 });
  });

  it("keeps the settings-history record when the history is empty", () => {
    const recs = buildRecords({ folders: [], replies: [] }, { clips: [] }, new Map());
    expect(recs.map((r) => [r.id, r.body.data])).toEqual([["settings-history", { keepDays: 30 }]]);
  });

  test.each([
    ["a.b c.png", "a_b_c_png"],
    ["x-Y_9.thumb.jpg", "x-Y_9_thumb_jpg"],
    ["ü.gif", "__gif"],
  ])("file name %s travels as id %s", (name, id) => {
    expect(safeFileId(name)).toBe(id);
  });

  it("a received descriptor becomes the local media object again", () => {
    expect(localMedia({ ...mediaDescriptor(pic), fileKey: "k", thumbKey: "t" })).toEqual(pic);
  });
});

describe("what a commit sends", () => {
  it("moving the last of ten replies to the front re-sends that reply only", () => {
    const d = device();
    const library = lib(10);
    commitChanges(d.state, d.clock, library, hist());
    d.state.pending = {};
    const before = knownOrderKeys(d.state);
    library.replies.unshift(library.replies.pop()!);
    expect(commitChanges(d.state, d.clock, library, hist())).toBe(1);
    expect(Object.keys(d.state.pending)).toEqual(["r9"]);
    const after = knownOrderKeys(d.state);
    expect(after.get("r9")! < after.get("r0")!).toBe(true);
    for (let i = 0; i < 9; i++) expect(after.get(`r${i}`)).toBe(before.get(`r${i}`));
  });

  it("two replies that arrived with the same order key get distinct increasing keys; only one changes", () => {
    const d = device();
    const library = lib(3);
    commitChanges(d.state, d.clock, library, hist());
    // Another device moved r2 next to r1 at the same moment: it arrives with r1's key.
    const sent = JSON.parse(d.state.pending.r2.data!).data;
    d.state.pending = {};
    const local = { library, history: hist() };
    takeVersion(d.state, local, { id: "r2", lane: "library", ts: "9999999999999-0000-dB" }, "reply", { ...sent, order: d.state.known.r1.order, title: "moved" });
    const before = ["r0", "r1", "r2"].map((id) => d.state.known[id].order!);
    expect(before[1]).toBe(before[2]);
    expect(commitChanges(d.state, d.clock, library, hist())).toBe(1);
    const keys = ["r0", "r1", "r2"].map((id) => d.state.known[id].order!);
    expect(keys.filter((k, i) => k !== before[i])).toHaveLength(1);
    expect([...keys].sort()).toEqual(keys);
    expect(new Set(keys).size).toBe(3);
  });

  it("a pinned clip carries no expiry; unpinning changes its digest and sends it with one", () => {
    const d = device();
    const clip = { id: "c1", text: "x", at: 5000, kind: "text", source: "s", pinned: true };
    commitChanges(d.state, d.clock, lib(0), hist([clip], 2));
    expect(d.state.pending.c1.expiresAt).toBeUndefined();
    const digest = d.state.known.c1.hash;
    d.state.pending = {};
    delete (clip as { pinned?: boolean }).pinned;
    expect(commitChanges(d.state, d.clock, lib(0), hist([clip], 2))).toBe(1);
    expect(d.state.pending.c1.expiresAt).toBe(5000 + 2 * 86400000);
    expect(d.state.known.c1.hash).not.toBe(digest);
  });

  it("sends nothing when nothing changed, deletions for what vanished, and never deletes the history setting", () => {
    const d = device();
    const library = lib(2);
    const history = hist([{ id: "c1", text: "x", at: 1, kind: "text", source: "s" }]);
    expect(commitChanges(d.state, d.clock, library, history)).toBe(5);
    d.state.pending = {};
    expect(commitChanges(d.state, d.clock, library, history)).toBe(0);
    library.folders = [];
    library.replies.pop();
    history.clips = [];
    expect(commitChanges(d.state, d.clock, library, history)).toBe(3);
    expect(Object.values(d.state.pending).map((p) => [p.id, p.lane, p.deleted, p.data])).toEqual([
      ["f1", "library", true, undefined],
      ["r1", "library", true, undefined],
      ["c1", "history", true, undefined],
    ]);
    expect(d.state.known.r1).toMatchObject({ hash: "deleted", deleted: true, type: "reply", lane: "library" });
    expect(d.state.known["settings-history"].deleted).toBeUndefined();
    // A deletion stays a deletion: the next commit sends nothing more.
    d.state.pending = {};
    expect(commitChanges(d.state, d.clock, library, history)).toBe(0);
  });

  it("the pending body is the record's JSON in the order v, type, data", () => {
    const d = device();
    commitChanges(d.state, d.clock, { folders: [{ id: "f", name: "A" }], replies: [] }, hist());
    expect(d.state.pending.f.data).toBe('{"v":1,"type":"folder","data":{"id":"f","name":"A","order":"V"}}');
  });

  // Each change is made in place after a commit that filled the memo; the
  // next commit must send what a commit without the memo sends.
  test.each<[string, (l: SyncedLibrary, h: SyncedHistory) => void, string[]]>([
    ["a reply's text edited in place", (l) => void (l.replies[3].text = "new"), ["r3"]],
    ["a field added to a folder", (l) => void (l.folders[0].icon = "star"), ["f1"]],
    ["a reply moved to the front", (l) => void l.replies.unshift(l.replies.pop()!), ["r9"]],
    ["a picture put on a reply", (l) => void (l.replies[0].media = { ...pic }), ["r0"]],
    ["the history kept for fewer days", (_, h) => void (h.keepDays = 3), ["c1", "settings-history"]],
    ["a clip pinned", (_, h) => void (h.clips[0].pinned = true), ["c1"]],
    ["a clip's text set to the same text", (_, h) => void (h.clips[0].text = "x"), []],
    ["a reply removed", (l) => void l.replies.splice(5, 1), ["r5"]],
  ])("the digest memo changes nothing a commit sends: %s", (_, change, sent) => {
    const d = device();
    const memo = new DigestMemo();
    const library = lib(10);
    const history = hist([{ id: "c1", text: "x", at: 1, kind: "text", source: "s" }]);
    commitChanges(d.state, d.clock, library, history, memo);
    d.state.pending = {};
    expect(commitChanges(d.state, d.clock, library, history, memo)).toBe(0);
    change(library, history);
    const without = structuredClone(d.state);
    commitChanges(without, new HybridClock("dA", () => 2_000_000_000_000), library, history);
    commitChanges(d.state, d.clock, library, history, memo);
    expect(Object.keys(d.state.pending).sort()).toEqual(sent);
    expect(Object.keys(without.pending).sort()).toEqual(sent);
    expect(Object.fromEntries(Object.entries(d.state.known).map(([id, k]) => [id, k.hash]))).toEqual(
      Object.fromEntries(Object.entries(without.known).map(([id, k]) => [id, k.hash])),
    );
  });

  it("a version taken from another device is not sent back by a commit with a warm memo", () => {
    const d = device();
    const memo = new DigestMemo();
    const library = lib(3);
    commitChanges(d.state, d.clock, library, hist(), memo);
    const sent = JSON.parse(d.state.pending.r1.data!).data;
    d.state.pending = {};
    takeVersion(d.state, { library, history: hist() }, { id: "r1", lane: "library", ts: "9999999999999-0000-dB" }, "reply", { ...sent, text: "from B" });
    expect(commitChanges(d.state, d.clock, library, hist(), memo)).toBe(0);
    expect(library.replies.find((r) => r.id === "r1")!.text).toBe("from B");
  });
});
