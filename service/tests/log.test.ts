// The record log and synced files against the running service.
import { afterAll, beforeAll, describe, expect, it, test } from "vitest";
import { randomBytes } from "node:crypto";
import { call, createAccount, envelope, linkDevice, openSocket, sleep, stamp, startService, type Service } from "./harness";

let svc: Service;
beforeAll(async () => {
  svc = await startService();
});
afterAll(async () => {
  await svc?.cleanup();
});

describe("record log", () => {
  it("pushes 1,250 envelopes in batches of 100 and pulls them in pages of 500 with more", async () => {
    const acc = await createAccount(svc);
    const base = 1700000000000;
    const all = Array.from({ length: 1250 }, (_, i) =>
      envelope(`r${i}`, stamp(base + i, 0, acc.device.id), i % 3 === 0 ? { lane: "history", expiresAt: base + 5, files: ["f_png", "f_thumb_jpg"] } : {}));
    for (let i = 0; i < all.length; i += 100) {
      const r = await call(svc, "POST", "/log", { token: acc.token, json: { envelopes: all.slice(i, i + 100) } });
      expect(r.status).toBe(200);
      expect(r.body.accepted).toHaveLength(Math.min(100, all.length - i));
      expect(r.body.ignored).toEqual([]);
    }
    const pages: any[] = [];
    let after = 0;
    for (;;) {
      const r = await call(svc, "GET", `/log?after=${after}&limit=500`, { token: acc.token });
      expect(r.status).toBe(200);
      pages.push(r.body);
      if (!r.body.more) break;
      after = r.body.envelopes.at(-1).seq;
    }
    expect(pages.map((p) => [p.envelopes.length, p.more])).toEqual([[500, true], [500, true], [250, false]]);
    const got = pages.flatMap((p) => p.envelopes);
    expect(got.map((e: any) => e.seq)).toEqual(Array.from({ length: 1250 }, (_, i) => i + 1));
    expect(pages.at(-1).seq).toBe(1250);
    expect(pages.at(-1).kv).toBe(1);
    expect(pages.at(-1).resync).toBe(false);
    // Everything comes back as it was sent.
    expect(got[3]).toEqual({ seq: 4, ...all[3] });
    expect(got[1]).toEqual({ seq: 2, ...all[1] });
    // A limit above the page size is held to it.
    const big = await call(svc, "GET", `/log?after=0&limit=5000`, { token: acc.token });
    expect(big.body.envelopes).toHaveLength(500);
  });

  it("ignores a version that is not newer and appends a newer one at the end", async () => {
    const acc = await createAccount(svc);
    const d = acc.device.id;
    let r = await call(svc, "POST", "/log", { token: acc.token, json: { envelopes: [
      envelope("a", stamp(1700000000500, 0, d)), envelope("b", stamp(1700000000500, 0, d))] } });
    expect(r.body).toEqual({ accepted: ["a", "b"], ignored: [], seq: 2 });
    r = await call(svc, "POST", "/log", { token: acc.token, json: { envelopes: [
      envelope("a", stamp(1700000000400, 5, d)),        // older wall time
      envelope("b", stamp(1700000000500, 0, d)),        // the same stamp
      envelope("a", stamp(1700000000500, 1, d), { body: "bmV3" }), // newer counter
    ] } });
    expect(r.body).toEqual({ accepted: ["a"], ignored: ["a", "b"], seq: 3 });
    const pull = await call(svc, "GET", "/log?after=0", { token: acc.token });
    expect(pull.body.envelopes.map((e: any) => [e.seq, e.id, e.body.length > 0])).toEqual([[2, "b", true], [3, "a", true]]);
    expect(pull.body.envelopes[1].body).toBe("bmV3");
    // A device that already read up to 2 gets only the new version.
    const since = await call(svc, "GET", "/log?after=2", { token: acc.token });
    expect(since.body.envelopes.map((e: any) => e.id)).toEqual(["a"]);
  });

  test.each([
    ["a bad lane", { lane: "notes" }, "lane"],
    ["a ts of another shape", { ts: "2023-01-01T00:00:00Z" }, "ts"],
    ["a body over bodyChars", { body: "A".repeat(98305) }, "body"],
    ["no body and no deletion", { body: undefined }, "body"],
    ["a body that is not base64url", { body: "a+b/" }, "body"],
    ["a kv of zero", { kv: 0 }, "kv"],
    ["a kv that is text", { kv: "1" }, "kv"],
    ["a kv with a fraction", { kv: 1.5 }, "kv"],
    ["a kv past 63 bits", { kv: 2 ** 63 }, "kv"],
    ["an empty id", { id: "" }, "id"],
    ["an id with a line break", { id: "a\nb" }, "id"],
    ["a deletion flag that is text", { deleted: "yes" }, "deleted"],
    ["a negative expiresAt", { expiresAt: -1 }, "expiresAt"],
    ["files that are not a list", { files: "f_png" }, "files"],
    ["files with a number", { files: ["f_png", 7] }, "files"],
    ["seventeen files", { files: Array.from({ length: 17 }, (_, i) => `f${i}`) }, "files"],
  ])("refuses an envelope with %s (400, naming the field)", async (_n, extra, word) => {
    const acc = await createAccount(svc);
    const r = await call(svc, "POST", "/log", { token: acc.token, json: { envelopes: [
      envelope("ok", stamp(1700000000000, 0, "d")), envelope("x", stamp(1700000000000, 0, "d"), extra)] } });
    expect([r.status, r.body.error]).toEqual([400, "bad-envelope"]);
    expect(r.body.message).toContain("Envelope 1");
    expect(r.body.message).toContain(word);
    // Nothing of a refused push is stored.
    expect((await call(svc, "GET", "/log", { token: acc.token })).body.envelopes).toEqual([]);
  });

  it("refuses push bodies that are not the envelopes object", async () => {
    const acc = await createAccount(svc);
    for (const [body, code] of [["{nope", "bad-json"], ["[1]", "bad-json"], ['{"envelopes":{}}', "bad-request"],
      ["{}", "bad-request"], ['{"envelopes":[1]}', "bad-envelope"], ['{"envelopes":[]} x', "bad-json"]]) {
      const r = await fetch(`${svc.url}/v1/log`, { method: "POST", body, headers: { authorization: `Bearer ${acc.token}`, "content-type": "application/json" } });
      expect([body, r.status, (await r.json()).error]).toEqual([body, 400, code]);
    }
  });

  it("gives back ids, stamps and file lists that need escaping exactly as pushed", async () => {
    const acc = await createAccount(svc);
    const odd = [`quote"back\\slash`, "ünïcødé ✓ 🙂", "<script>&amp;"];
    const sent = odd.map((id, i) => envelope(id, stamp(1700000000000, i, `dev"${i}`), { files: [`f"${i}`, "ü"], expiresAt: 1800000000000 + i }));
    sent.push({ id: "del\"eted", lane: "settings", ts: stamp(1700000000009, 0, "d"), kv: 2, deleted: true });
    const r = await call(svc, "POST", "/log", { token: acc.token, json: { envelopes: sent } });
    expect(r.body.accepted).toEqual(sent.map((e: any) => e.id));
    const pull = await call(svc, "GET", "/log?after=0", { token: acc.token });
    expect(pull.body.envelopes).toEqual(sent.map((e: any, i: number) => ({ ...e, seq: i + 1 })));
    expect(pull.body).toMatchObject({ more: false, seq: sent.length, resync: false });
    // The same versions again are found by those ids and ignored, and the answer
    // names them as sent.
    const again = await call(svc, "POST", "/log", { token: acc.token, json: { envelopes: sent } });
    expect(again.body).toEqual({ accepted: [], ignored: sent.map((e: any) => e.id), seq: sent.length });
  });

  it("refuses more than push envelopes and unreadable parameters", async () => {
    const acc = await createAccount(svc);
    const many = Array.from({ length: 101 }, (_, i) => envelope(`m${i}`, stamp(1700000000000, 0, "d")));
    let r = await call(svc, "POST", "/log", { token: acc.token, json: { envelopes: many } });
    expect([r.status, r.body.error]).toEqual([413, "too-many"]);
    r = await call(svc, "GET", "/log?after=abc", { token: acc.token });
    expect(r.status).toBe(400);
    expect(r.body.message).toContain("after");
  });

  it("keeps the log per account and tells every socket of the account the new seq", async () => {
    const acc = await createAccount(svc);
    const second = await linkDevice(svc, acc);
    const other = await createAccount(svc);
    const mine = await openSocket(svc, `/live?token=${second.token}`);
    const theirs = await openSocket(svc, `/live?token=${other.token}`);
    await call(svc, "POST", "/log", { token: acc.token, json: { envelopes: [envelope("p", stamp(1700000000000, 0, "d"))] } });
    expect(await mine.next((m) => "seq" in m)).toEqual({ seq: 1 });
    await call(svc, "POST", "/log", { token: acc.token, json: { envelopes: [envelope("p", stamp(1700000000001, 0, "d"))] } });
    expect(await mine.next((m) => m.seq === 2)).toEqual({ seq: 2 });
    // An ignored push announces nothing.
    await call(svc, "POST", "/log", { token: acc.token, json: { envelopes: [envelope("p", stamp(1700000000001, 0, "d"))] } });
    await sleep(150);
    expect(mine.messages).toEqual([{ seq: 1 }, { seq: 2 }]);
    expect(theirs.messages).toEqual([]);
    expect((await call(svc, "GET", "/log", { token: other.token })).body.envelopes).toEqual([]);
    await mine.close();
    await theirs.close();
  });
});

it("keeps deletions for tombstoneMs, then compacts them and tells older cursors to resync", async () => {
  const short = await startService({ tombstoneMs: 2000, sweepMs: 100 });
  try {
    const acc = await createAccount(short);
    const d = acc.device.id;
    await call(short, "POST", "/log", { token: acc.token, json: { envelopes: [
      envelope("keep", stamp(1700000000000, 0, d)), envelope("gone", stamp(1700000000000, 0, d))] } });
    await call(short, "POST", "/log", { token: acc.token, json: { envelopes: [
      { id: "gone", lane: "library", ts: stamp(1700000000001, 0, d), kv: 1, deleted: true }] } });
    let pull = await call(short, "GET", "/log?after=0", { token: acc.token });
    expect(pull.body.envelopes).toEqual([
      expect.objectContaining({ seq: 1, id: "keep" }),
      { seq: 3, id: "gone", lane: "library", ts: stamp(1700000000001, 0, d), kv: 1, deleted: true },
    ]);
    // A device that saw seq 1 but not the deletion at 3, after compaction.
    await sleep(2500);
    pull = await call(short, "GET", "/log?after=1", { token: acc.token });
    expect(pull.body).toEqual({ envelopes: [], more: false, seq: 3, kv: 1, resync: true });
    pull = await call(short, "GET", "/log?after=0", { token: acc.token });
    expect(pull.body.resync).toBe(false);
    expect(pull.body.envelopes.map((e: any) => e.id)).toEqual(["keep"]);
    // A cursor at or past the compacted deletion reads on normally.
    pull = await call(short, "GET", "/log?after=3", { token: acc.token });
    expect(pull.body).toEqual({ envelopes: [], more: false, seq: 3, kv: 1, resync: false });
  } finally {
    await short.cleanup();
  }
});

describe("files", () => {
  it("stores a 25 MiB file per account, refuses one byte more, and answers 404 when absent", async () => {
    const acc = await createAccount(svc);
    const other = await createAccount(svc);
    const bytes = new Uint8Array(randomBytes(25 * 1024 * 1024));
    let r = await call(svc, "PUT", "/files/big_png", { token: acc.token, bytes });
    expect(r.status).toBe(200);
    r = await call(svc, "GET", "/files/big_png", { token: acc.token });
    expect(r.status).toBe(200);
    expect(r.headers.get("content-type")).toBe("application/octet-stream");
    expect(Buffer.compare(Buffer.from(r.bytes!), Buffer.from(bytes))).toBe(0);
    r = await call(svc, "GET", "/files/big_png", { token: other.token });
    expect([r.status, r.body.error]).toEqual([404, "no-file"]);
    r = await call(svc, "PUT", "/files/huge", { token: acc.token, bytes: new Uint8Array(25 * 1024 * 1024 + 1) });
    expect([r.status, r.body.error]).toEqual([413, "too-large"]);
    r = await call(svc, "GET", "/files/huge", { token: acc.token });
    expect(r.status).toBe(404);
    r = await call(svc, "GET", "/files/bad.name", { token: acc.token });
    expect(r.status).toBe(400);
  });

  it("requires a Content-Length for uploads", async () => {
    const acc = await createAccount(svc);
    const stream = new ReadableStream({ start(c) { c.enqueue(new Uint8Array(10)); c.close(); } });
    const r = await fetch(`${svc.url}/v1/files/streamed`, {
      method: "PUT", headers: { authorization: `Bearer ${acc.token}` }, body: stream, duplex: "half",
    } as RequestInit);
    expect(r.status).toBe(411);
    expect((await r.json()).error).toBe("length-required");
  });
});
