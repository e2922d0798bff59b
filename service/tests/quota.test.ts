// Per-account storage quotas: bytes and objects, whatever kind of write adds them.
// A write that would take an account past its quota is refused whole with 413
// `quota`; removing things gives the room back; other accounts are not affected.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { randomBytes } from "node:crypto";
import { call, createAccount, envelope, linkDevice, stamp, startService, token, type Account, type Service } from "./harness";

const BYTES = 150_000; // a record body (at most 98,304 characters) of 60 % fits
const OBJECTS = 12;
let svc: Service;
beforeAll(async () => {
  svc = await startService({ accountBytes: BYTES, accountObjects: OBJECTS });
});
afterAll(async () => {
  await svc?.cleanup();
});

const bytes = (n: number) => new Uint8Array(randomBytes(n));
const body = (chars: number) => "A".repeat(chars);
const push = (acc: Account, envelopes: unknown[]) => call(svc, "POST", "/log", { token: acc.token, json: { envelopes } });
const ids = async (acc: Account) =>
  ((await call(svc, "GET", "/log?after=0", { token: acc.token })).body.envelopes as { id: string }[]).map((e) => e.id).sort();

function expectQuota(r: { status: number; body: any }) {
  expect([r.status, r.body.error]).toEqual([413, "quota"]);
  expect(r.body.message).toMatch(/storage space/);
}

describe("stored bytes", () => {
  // Each kind of write that stores bytes, with a size that fits only in an empty account.
  const writes: [string, (acc: Account, size: number) => Promise<{ status: number; body: any }>][] = [
    ["a synced file", (acc, size) => call(svc, "PUT", `/files/${token(9)}`, { token: acc.token, bytes: bytes(size) })],
    ["a record body", (acc, size) => push(acc, [envelope(token(9), stamp(Date.now(), 0, acc.device.id), { body: body(size) })])],
    ["a share link's picture", async (acc, size) => {
      const pack = await call(svc, "POST", "/packs", { token: acc.token, json: { days: 1, items: 1 } });
      return call(svc, "PUT", `/packs/${pack.body.id}/f/${token(9)}`, { token: acc.token, bytes: bytes(size) });
    }],
    ["a share link's body", async (acc, size) => {
      const pack = await call(svc, "POST", "/packs", { token: acc.token, json: { days: 1, items: 1 } });
      return call(svc, "PUT", `/packs/${pack.body.id}/body`, { token: acc.token, bytes: bytes(size) });
    }],
  ];

  it.each(writes)("counts %s and refuses the one that does not fit", async (_name, write) => {
    const acc = await createAccount(svc);
    const first = await write(acc, BYTES * 0.6);
    expect(first.status).toBeLessThan(300);
    expectQuota(await write(acc, BYTES * 0.6));
    // What still fits is taken.
    expect((await write(acc, BYTES * 0.3)).status).toBeLessThan(300);
    // Another account has its own room.
    const other = await createAccount(svc);
    expect((await write(other, BYTES * 0.6)).status).toBeLessThan(300);
  });

  it("counts a drop by its announced size, so a drop that cannot fit is refused before any upload", async () => {
    const acc = await createAccount(svc);
    const phone = await linkDevice(svc, acc, "Phone");
    const drop = (size: number) =>
      call(svc, "POST", "/drops", { token: acc.token, json: { id: token(16), to: [phone.device.id], files: [{ size, chunks: 1 }] } });
    const made = await drop(BYTES * 0.6);
    expect(made.status).toBe(201);
    expectQuota(await drop(BYTES * 0.6));
    // The sender cancelling the drop gives its room back.
    expect((await call(svc, "POST", `/drops/${made.body.id}/done`, { token: acc.token })).status).toBe(200);
    expect((await drop(BYTES * 0.6)).status).toBe(201);
  });

  it("refuses a file whole: nothing of it is stored", async () => {
    const acc = await createAccount(svc);
    expect((await call(svc, "PUT", `/files/big1`, { token: acc.token, bytes: bytes(BYTES * 0.7) })).status).toBe(200);
    expectQuota(await call(svc, "PUT", `/files/big2`, { token: acc.token, bytes: bytes(BYTES * 0.7) }));
    expect((await call(svc, "GET", `/files/big2`, { token: acc.token })).status).toBe(404);
    // Replacing a file by one of the same size (a repeated upload) is no growth.
    expect((await call(svc, "PUT", `/files/big1`, { token: acc.token, bytes: bytes(BYTES * 0.7) })).status).toBe(200);
  });

  it("gives the room back when records are deleted and when a link is revoked", async () => {
    const acc = await createAccount(svc);
    const d = acc.device.id;
    expect((await push(acc, [envelope("r1", stamp(1700000000000, 0, d), { body: body(BYTES * 0.45) }),
      envelope("r2", stamp(1700000000000, 0, d), { body: body(BYTES * 0.45) })])).status).toBe(200);
    expectQuota(await call(svc, "PUT", `/files/f1`, { token: acc.token, bytes: bytes(BYTES * 0.2) }));
    // A deletion stores less than the record it replaces: taken even near the quota.
    const del = await push(acc, [envelope("r1", stamp(1700000000001, 0, d), { deleted: true, body: undefined })]);
    expect(del.body.accepted).toEqual(["r1"]);
    expect((await call(svc, "PUT", `/files/f1`, { token: acc.token, bytes: bytes(BYTES * 0.2) })).status).toBe(200);

    const pack = await call(svc, "POST", "/packs", { token: acc.token, json: { days: 1, items: 1 } });
    expect((await call(svc, "PUT", `/packs/${pack.body.id}/f/pic1`, { token: acc.token, bytes: bytes(BYTES * 0.3) })).status).toBe(200);
    expectQuota(await call(svc, "PUT", `/files/f2`, { token: acc.token, bytes: bytes(BYTES * 0.3) }));
    expect((await call(svc, "DELETE", `/packs/${pack.body.id}`, { token: acc.token })).status).toBe(200);
    expect((await call(svc, "PUT", `/files/f2`, { token: acc.token, bytes: bytes(BYTES * 0.3) })).status).toBe(200);
  });
});

describe("stored bytes of replaced records", () => {
  it("counts a record by its newest body, also when one push carries it twice", async () => {
    const acc = await createAccount(svc);
    const d = acc.device.id;
    const file = (size: number) => call(svc, "PUT", `/files/${token(9)}`, { token: acc.token, bytes: bytes(size) });
    // Twice in one push: only the newer version stays, and only it counts.
    expect((await push(acc, [envelope("r", stamp(1700000000000, 0, d), { body: body(BYTES * 0.45) }),
      envelope("r", stamp(1700000000001, 0, d), { body: body(BYTES * 0.3) })])).body.accepted).toEqual(["r", "r"]);
    // A larger version counts its size instead of the smaller one's (0.6 in all).
    expect((await push(acc, [envelope("r", stamp(1700000000002, 0, d), { body: body(BYTES * 0.6) })])).status).toBe(200);
    expectQuota(await file(BYTES * 0.45));
    expect((await file(BYTES * 0.35)).status).toBe(200);
  });
});

describe("stored objects", () => {
  it("refuses a push of new records past the count, whole, and still takes newer versions", async () => {
    const acc = await createAccount(svc);
    const d = acc.device.id;
    const first = Array.from({ length: OBJECTS - 2 }, (_, i) => envelope(`r${i}`, stamp(1700000000000, 0, d), { body: "QQ" }));
    expect((await push(acc, first)).status).toBe(200);
    // Three new records where two fit: none of them is stored.
    const over = await push(acc, ["x1", "x2", "x3"].map((id) => envelope(id, stamp(1700000000000, 0, d), { body: "QQ" })));
    expectQuota(over);
    expect(await ids(acc)).toEqual(first.map((e) => e.id).sort());
    // New versions of stored records add no object.
    const newer = await push(acc, first.map((e) => ({ ...e, ts: stamp(1700000000001, 0, d) })));
    expect(newer.body.accepted).toHaveLength(OBJECTS - 2);
    // Files and share links count as objects too.
    expect((await call(svc, "PUT", `/files/f1`, { token: acc.token, bytes: bytes(10) })).status).toBe(200);
    expect((await call(svc, "POST", "/packs", { token: acc.token, json: { days: 1, items: 1 } })).status).toBe(201);
    expectQuota(await call(svc, "PUT", `/files/f2`, { token: acc.token, bytes: bytes(10) }));
  });
});
