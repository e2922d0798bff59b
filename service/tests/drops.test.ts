// File drops waiting on the service between devices of one account.
import { afterAll, beforeAll, describe, expect, it, test } from "vitest";
import { randomBytes } from "node:crypto";
import { call, createAccount, linkDevice, openSocket, sleep, startService, token, type Account, type Service } from "./harness";

const CHUNK = 4194304;
const chunks = (size: number) => Math.max(1, Math.ceil(size / CHUNK));
let svc: Service;
let acc: Account;
let phone: { token: string; device: { id: string } };
let tablet: { token: string; device: { id: string } };
beforeAll(async () => {
  svc = await startService();
  acc = await createAccount(svc);
  phone = await linkDevice(svc, acc, "Phone");
  tablet = await linkDevice(svc, acc, "Tablet");
});
afterAll(async () => {
  await svc?.cleanup();
});

const createDrop = (tok: string, to: string[], files: { size: number; chunks?: number }[], id = token(16)) =>
  call(svc, "POST", "/drops", { token: tok, json: { id, to, files: files.map((f) => ({ size: f.size, chunks: f.chunks ?? chunks(f.size) })) } });

describe("creating drops", () => {
  it("answers the record with expiresAt seven days ahead", async () => {
    const before = Date.now();
    const r = await createDrop(acc.token, [phone.device.id], [{ size: 10 }, { size: CHUNK + 1 }]);
    expect(r.status).toBe(201);
    expect(r.body).toEqual(expect.objectContaining({ from: acc.device.id, to: [phone.device.id], bytes: CHUNK + 11,
      files: [{ size: 10, chunks: 1 }, { size: CHUNK + 1, chunks: 2 }] }));
    expect(r.body.expiresAt).toBeGreaterThanOrEqual(before + 7 * 86400000);
    expect(r.body.expiresAt).toBeLessThanOrEqual(Date.now() + 7 * 86400000);
  });

  it("refuses a recipient of another account and one that is not a device", async () => {
    const other = await createAccount(svc);
    let r = await createDrop(acc.token, [other.device.id], [{ size: 1 }]);
    expect([r.status, r.body.error]).toEqual([403, "bad-recipient"]);
    r = await createDrop(acc.token, [phone.device.id, token(12)], [{ size: 1 }]);
    expect([r.status, r.body.error]).toEqual([403, "bad-recipient"]);
  });

  test.each([
    ["101 files", Array.from({ length: 101 }, () => ({ size: 1 })), "too-many-files"],
    ["a 150 MB file", [{ size: 150_000_000 }], "too-large"],
    ["a file one byte over 100 MB", [{ size: 104857601 }], "too-large"],
    ["a chunk count that does not fit the size", [{ size: 10, chunks: 2 }], "bad-request"],
    ["no files", [], "bad-request"],
  ])("refuses %s", async (_n, files, code) => {
    const r = await createDrop(acc.token, [phone.device.id], files);
    expect([r.status, r.body.error]).toEqual([400, code]);
  });

  it("accepts exactly 100 files and a file of exactly 100 MB", async () => {
    expect((await createDrop(acc.token, [phone.device.id], Array.from({ length: 100 }, () => ({ size: 0 })))).status).toBe(201);
    expect((await createDrop(acc.token, [phone.device.id], [{ size: 104857600 }])).status).toBe(201);
  });
});

describe("moving a drop", () => {
  it("uploads by the sender, tells the recipient's sockets when ready, serves the recipient only, then clears", async () => {
    const id = token(16);
    const sizes = [5, CHUNK + 3];
    expect((await createDrop(acc.token, [phone.device.id], sizes.map((size) => ({ size })), id)).status).toBe(201);
    const sealed = [[randomBytes(5 + 28)], [randomBytes(CHUNK + 28), randomBytes(3 + 28)]].map((f) => f.map((b) => new Uint8Array(b)));
    // A chunk from a device other than the sender is refused; so is one over 4 MiB + 28 bytes.
    let r = await call(svc, "PUT", `/drops/${id}/0/0`, { token: phone.token, bytes: sealed[0][0] });
    expect([r.status, r.body.error]).toEqual([403, "not-sender"]);
    r = await call(svc, "PUT", `/drops/${id}/1/0`, { token: acc.token, bytes: new Uint8Array(CHUNK + 29) });
    expect([r.status, r.body.error]).toEqual([413, "too-large"]);
    r = await call(svc, "PUT", `/drops/${id}/2/0`, { token: acc.token, bytes: sealed[0][0] });
    expect(r.status).toBe(404);
    expect((await call(svc, "PUT", `/drops/${id}/0/0`, { token: acc.token, bytes: sealed[0][0] })).status).toBe(200);
    expect((await call(svc, "PUT", `/drops/${id}/1/0`, { token: acc.token, bytes: sealed[1][0] })).status).toBe(200);
    // Ready before every chunk is there is refused.
    r = await call(svc, "POST", `/drops/${id}/ready`, { token: acc.token, json: { manifest: "bWFuaWZlc3Q", kv: 1 } });
    expect([r.status, r.body.error]).toEqual([409, "incomplete"]);
    expect((await call(svc, "PUT", `/drops/${id}/1/1`, { token: acc.token, bytes: sealed[1][1] })).status).toBe(200);
    // Nothing is offered, or can be fetched, before ready.
    expect((await call(svc, "GET", "/drops", { token: phone.token })).body.incoming).toEqual([]);
    expect((await call(svc, "GET", `/drops/${id}/0/0`, { token: phone.token })).status).toBe(404);

    const phoneSocket = await openSocket(svc, `/live?token=${phone.token}`);
    const tabletSocket = await openSocket(svc, `/live?token=${tablet.token}`);
    const manifest = "A".repeat(262144);
    r = await call(svc, "POST", `/drops/${id}/ready`, { token: phone.token, json: { manifest, kv: 1 } });
    expect([r.status, r.body.error]).toEqual([403, "not-sender"]);
    r = await call(svc, "POST", `/drops/${id}/ready`, { token: acc.token, json: { manifest: manifest + "A", kv: 1 } });
    expect(r.status).toBe(400);
    expect((await call(svc, "POST", `/drops/${id}/ready`, { token: acc.token, json: { manifest, kv: 2 } })).status).toBe(200);
    expect(await phoneSocket.next((m) => "drop" in m)).toEqual({ drop: id });

    const list = await call(svc, "GET", "/drops", { token: phone.token });
    expect(list.body.incoming).toEqual([{ id, from: acc.device.id, files: [{ size: 5, chunks: 1 }, { size: CHUNK + 3, chunks: 2 }],
      bytes: CHUNK + 8, expiresAt: expect.any(Number), kv: 2, manifest }]);
    expect((await call(svc, "GET", "/drops", { token: acc.token })).body.outgoing.map((d: any) => [d.id, d.ready]))
      .toEqual(expect.arrayContaining([[id, true]]));
    expect((await call(svc, "GET", "/drops", { token: tablet.token })).body.incoming).toEqual([]);

    for (const [f, list] of sealed.entries())
      for (const [c, bytes] of list.entries()) {
        const got = await call(svc, "GET", `/drops/${id}/${f}/${c}`, { token: phone.token });
        expect(Buffer.compare(Buffer.from(got.bytes!), Buffer.from(bytes))).toBe(0);
      }
    for (const tok of [tablet.token, acc.token]) {
      r = await call(svc, "GET", `/drops/${id}/0/0`, { token: tok });
      expect([r.status, r.body.error]).toEqual([403, "not-recipient"]);
    }
    const other = await createAccount(svc);
    expect((await call(svc, "GET", `/drops/${id}/0/0`, { token: other.token })).status).toBe(404);

    // The recipient picks it up: gone from its incoming list and from the service.
    r = await call(svc, "POST", `/drops/${id}/done`, { token: phone.token });
    expect(r.body).toEqual({ ok: true, deleted: true });
    expect((await call(svc, "GET", "/drops", { token: phone.token })).body.incoming).toEqual([]);
    expect((await call(svc, "GET", "/drops", { token: acc.token })).body.outgoing.map((d: any) => d.id)).not.toContain(id);
    expect((await call(svc, "POST", `/drops/${id}/done`, { token: phone.token })).status).toBe(404);
    await new Promise((r) => setTimeout(r, 50));
    expect(tabletSocket.messages).toEqual([]);
    await phoneSocket.close();
    await tabletSocket.close();
  });

  it("keeps a drop for two recipients until both are done; the sender's done deletes at once", async () => {
    const id = token(16);
    await createDrop(acc.token, [phone.device.id, tablet.device.id], [{ size: 0 }], id);
    await call(svc, "PUT", `/drops/${id}/0/0`, { token: acc.token, bytes: new Uint8Array(28) });
    await call(svc, "POST", `/drops/${id}/ready`, { token: acc.token, json: { manifest: "m", kv: 1 } });
    expect((await call(svc, "POST", `/drops/${id}/done`, { token: phone.token })).body).toEqual({ ok: true, deleted: false });
    expect((await call(svc, "GET", "/drops", { token: phone.token })).body.incoming).toEqual([]);
    expect((await call(svc, "GET", "/drops", { token: tablet.token })).body.incoming.map((d: any) => d.id)).toEqual([id]);
    expect((await call(svc, "GET", `/drops/${id}/0/0`, { token: phone.token })).status).toBe(403);
    expect((await call(svc, "POST", `/drops/${id}/done`, { token: acc.token })).body).toEqual({ ok: true, deleted: true });
    expect((await call(svc, "GET", "/drops", { token: tablet.token })).body.incoming).toEqual([]);
    expect((await call(svc, "GET", `/drops/${id}/0/0`, { token: tablet.token })).status).toBe(404);
  });
});

it("deletes expired drops and stale uploads with their chunks", async () => {
  const short = await startService({ dropMs: 4000, uploadMs: 2000, sweepMs: 100 });
  try {
    const a = await createAccount(short);
    const p = await linkDevice(short, a);
    const mk = async () => {
      const id = token(16);
      await call(short, "POST", "/drops", { token: a.token, json: { id, to: [p.device.id], files: [{ size: 1, chunks: 1 }] } });
      await call(short, "PUT", `/drops/${id}/0/0`, { token: a.token, bytes: new Uint8Array(29) });
      return id;
    };
    const ready = await mk();
    const stale = await mk();
    await call(short, "POST", `/drops/${ready}/ready`, { token: a.token, json: { manifest: "m", kv: 1 } });
    expect((await call(short, "GET", "/drops", { token: p.token })).body.incoming.map((d: any) => d.id)).toEqual([ready]);
    await sleep(2300);
    // The unfinished upload is gone after uploadMs; the ready drop still waits.
    let r = await call(short, "PUT", `/drops/${stale}/0/0`, { token: a.token, bytes: new Uint8Array(29) });
    expect([r.status, r.body.error]).toEqual([404, "no-drop"]);
    expect((await call(short, "GET", `/drops/${ready}/0/0`, { token: p.token })).status).toBe(200);
    await sleep(2000);
    expect((await call(short, "GET", "/drops", { token: p.token })).body.incoming).toEqual([]);
    expect((await call(short, "GET", "/drops", { token: a.token })).body.outgoing).toEqual([]);
    r = await call(short, "GET", `/drops/${ready}/0/0`, { token: p.token });
    expect([r.status, r.body.error]).toEqual([404, "no-drop"]);
  } finally {
    await short.cleanup();
  }
});
