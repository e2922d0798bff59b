// Accounts, sessions, recovery, devices, keys and the end of an account, against the running service.
import { afterAll, beforeAll, describe, expect, it, test } from "vitest";
import { randomBytes } from "@noble/hashes/utils.js";
import {
  b64u, call, createAccount, createBody, deviceObject, linkDevice, newDevice, openSession, openSocket, sessionBody,
  sign, sleep, startService, token, type Service,
} from "./harness";

let svc: Service;
beforeAll(async () => {
  svc = await startService();
});
afterAll(async () => {
  await svc?.cleanup();
});

describe("creating an account and opening sessions", () => {
  it("creates an account with a correct signature and opens sessions with the device's key", async () => {
    const acc = await createAccount(svc);
    expect(acc.token).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(acc.expires).toBeGreaterThan(Date.now() + 86400000 - 60000);
    const r = await call(svc, "POST", "/session", { json: sessionBody(acc.accountId, acc.device) });
    expect(r.status).toBe(200);
    expect(r.body.token).not.toBe(acc.token);
    expect((await call(svc, "GET", "/devices", { token: r.body.token })).status).toBe(200);
  });

  const other = newDevice();
  test.each([
    ["a signature from another key", (t: number, a: string, d: ReturnType<typeof newDevice>) =>
      ({ time: t, sig: sign("lirra/session/v1", a, d.id, t, other.signSecret) }), 401, "bad-signature"],
    ["a time 6 minutes behind", (t: number, a: string, d: ReturnType<typeof newDevice>) =>
      ({ time: t - 360000, sig: sign("lirra/session/v1", a, d.id, t - 360000, d.signSecret) }), 401, "stale-time"],
    ["a time 6 minutes ahead", (t: number, a: string, d: ReturnType<typeof newDevice>) =>
      ({ time: t + 360000, sig: sign("lirra/session/v1", a, d.id, t + 360000, d.signSecret) }), 401, "stale-time"],
    ["the create label instead of the session label", (t: number, a: string, d: ReturnType<typeof newDevice>) =>
      ({ time: t, sig: sign("lirra/create/v1", a, d.id, t, d.signSecret) }), 401, "bad-signature"],
    ["a signature over another time", (t: number, a: string, d: ReturnType<typeof newDevice>) =>
      ({ time: t, sig: sign("lirra/session/v1", a, d.id, t + 1, d.signSecret) }), 401, "bad-signature"],
  ])("refuses a session with %s", async (_name, make, status, code) => {
    const acc = await createAccount(svc);
    const body = { accountId: acc.accountId, deviceId: acc.device.id, ...make(Date.now(), acc.accountId, acc.device) };
    const r = await call(svc, "POST", "/session", { json: body });
    expect([r.status, r.body.error]).toEqual([status, code]);
    expect(typeof r.body.message).toBe("string");
  });

  it("refuses a create signed by another key, one 6 minutes off, and a replayed create", async () => {
    const dev = newDevice();
    const proof = randomBytes(32);
    const seal = b64u(randomBytes(32));
    const forged = { ...createBody(token(16), dev, proof, seal) };
    forged.sig = sign("lirra/create/v1", forged.accountId, dev.id, forged.time, newDevice().signSecret);
    expect((await call(svc, "POST", "/accounts", { json: forged })).body.error).toBe("bad-signature");
    const stale = createBody(token(16), dev, proof, seal, Date.now() - 361000);
    expect((await call(svc, "POST", "/accounts", { json: stale })).body.error).toBe("stale-time");
    const good = createBody(token(16), dev, proof, seal);
    expect((await call(svc, "POST", "/accounts", { json: good })).status).toBe(201);
    const replay = await call(svc, "POST", "/accounts", { json: good });
    expect([replay.status, replay.body.error]).toEqual([409, "account-exists"]);
  });

  it("opens two sessions from the same signed line (two refreshes in one millisecond)", async () => {
    const acc = await createAccount(svc);
    const body = sessionBody(acc.accountId, acc.device);
    const [a, b] = await Promise.all([1, 2].map(() => call(svc, "POST", "/session", { json: body })));
    expect([a.status, b.status]).toEqual([200, 200]);
    expect(a.body.token).not.toBe(b.body.token);
  });

  it("answers no-account for an unknown account and 401 no-device for an unknown device", async () => {
    const acc = await createAccount(svc);
    const stranger = newDevice();
    let r = await call(svc, "POST", "/session", { json: sessionBody(token(16), stranger) });
    expect([r.status, r.body.error]).toEqual([404, "no-account"]);
    r = await call(svc, "POST", "/session", { json: sessionBody(acc.accountId, stranger) });
    expect([r.status, r.body.error]).toEqual([401, "no-device"]);
  });

  test.each([
    ["not JSON", "{nope", "bad-json"],
    ["a list", "[1,2]", "bad-json"],
    ["a missing device", JSON.stringify({ accountId: "a".repeat(22), time: 1, sig: "x" }), "bad-request"],
    ["a short key", JSON.stringify({ accountId: "a".repeat(22), device: { id: "d".repeat(16), name: "n", platform: "web", signKey: "abc", sealKey: "abc" } }), "bad-request"],
  ])("answers 400 for a create with %s", async (_n, raw, code) => {
    const r = await call(svc, "POST", "/accounts", { raw });
    expect([r.status, r.body.error]).toEqual([400, code]);
    expect(r.body.message.length).toBeGreaterThan(5);
  });

  test.each([
    ["no header", undefined],
    ["an unknown token", "x".repeat(43)],
  ])("answers no-session with %s", async (_n, tok) => {
    const r = await call(svc, "GET", "/devices", { token: tok });
    expect([r.status, r.body.error]).toEqual([401, "no-session"]);
  });
});

it("lets tokens expire after tokenMs", async () => {
  const short = await startService({ tokenMs: 3000 });
  try {
    const acc = await createAccount(short);
    expect(acc.expires - Date.now()).toBeLessThanOrEqual(3000);
    expect((await call(short, "GET", "/devices", { token: acc.token })).status).toBe(200);
    await sleep(3200);
    const r = await call(short, "GET", "/devices", { token: acc.token });
    expect([r.status, r.body.error]).toEqual([401, "no-session"]);
    const fresh = await openSession(short, acc.accountId, acc.device);
    expect((await call(short, "GET", "/devices", { token: fresh })).status).toBe(200);
  } finally {
    await short.cleanup();
  }
});

describe("recovery", () => {
  it("joins a new device with the right proof and hands it the recovery key entries", async () => {
    const acc = await createAccount(svc);
    const dev = newDevice("Lirra on Mac");
    const time = Date.now();
    const r = await call(svc, "POST", "/recover", {
      json: { accountId: acc.accountId, device: deviceObject(dev), time, proof: b64u(acc.proof),
        sig: sign("lirra/recover/v1", acc.accountId, dev.id, time, dev.signSecret) },
    });
    expect(r.status).toBe(200);
    expect(r.body.keys).toEqual([expect.objectContaining({ version: 1, holder: "recovery" })]);
    // It becomes a holder of version 1 by adding its own entry.
    const put = await call(svc, "POST", "/keys", {
      token: r.body.token, json: { version: 1, entries: [{ version: 1, holder: dev.id, sealed: token(92) }] },
    });
    expect(put.status).toBe(200);
    const keys = await call(svc, "GET", "/keys", { token: r.body.token });
    expect(keys.body.keys.map((k: any) => k.holder)).toEqual([dev.id]);
  });

  it("refuses a wrong proof with 403 bad-proof and an unknown account with no-account", async () => {
    const acc = await createAccount(svc);
    const dev = newDevice();
    const time = Date.now();
    const body = (accountId: string) => ({ accountId, device: deviceObject(dev), time, proof: b64u(randomBytes(32)),
      sig: sign("lirra/recover/v1", accountId, dev.id, time, dev.signSecret) });
    let r = await call(svc, "POST", "/recover", { json: body(acc.accountId) });
    expect([r.status, r.body.error]).toEqual([403, "bad-proof"]);
    r = await call(svc, "POST", "/recover", { json: body(token(16)) });
    expect([r.status, r.body.error]).toEqual([404, "no-account"]);
  });
});

describe("keys", () => {
  it("lists holders with the recovery holder and rotates only with an entry for every holder", async () => {
    const acc = await createAccount(svc);
    const second = await linkDevice(svc, acc);
    const k = await call(svc, "GET", "/keys", { token: acc.token });
    expect(k.body.current).toBe(1);
    expect(k.body.holders).toEqual(expect.arrayContaining([
      { holder: acc.device.id, sealKey: acc.device.sealKey },
      { holder: second.device.id, sealKey: second.device.sealKey },
      { holder: "recovery", sealKey: acc.recoverySeal },
    ]));
    expect(k.body.keys).toEqual([expect.objectContaining({ version: 1, holder: acc.device.id })]);
    const entry = (holder: string, version = 2) => ({ version, holder, sealed: token(92) });
    let r = await call(svc, "POST", "/keys", { token: acc.token, json: { version: 2, entries: [entry(acc.device.id), entry("recovery")] } });
    expect([r.status, r.body.error]).toEqual([400, "bad-keys"]);
    r = await call(svc, "POST", "/keys", { token: acc.token, json: { version: 3, entries: [entry(acc.device.id, 3)] } });
    expect([r.status, r.body.error]).toEqual([409, "bad-version"]);
    const gone = token(12); // a holder unlinked meanwhile: its entry is dropped, not refused
    r = await call(svc, "POST", "/keys", { token: acc.token, json: { version: 2, entries: [entry(acc.device.id), entry(second.device.id), entry("recovery"), entry(gone)] } });
    expect(r.status).toBe(200);
    expect((await call(svc, "GET", "/keys", { token: second.token })).body.current).toBe(2);
    // Adding to an existing version is for the caller's own device only.
    r = await call(svc, "POST", "/keys", { token: acc.token, json: { version: 1, entries: [entry(second.device.id, 1)] } });
    expect([r.status, r.body.error]).toEqual([403, "not-yours"]);
  });
});

describe("unlinking and deleting", () => {
  it("unlinks a device: its socket hears {unlinked}, its token dies, its sessions are refused", async () => {
    const acc = await createAccount(svc);
    const second = await linkDevice(svc, acc);
    const sock = await openSocket(svc, `/live?token=${encodeURIComponent(second.token)}`);
    const ownSock = await openSocket(svc, `/live?token=${encodeURIComponent(acc.token)}`);
    const list = await call(svc, "GET", "/devices", { token: acc.token });
    expect(list.body.devices.map((d: any) => d.id).sort()).toEqual([acc.device.id, second.device.id].sort());
    expect(list.body.devices[0]).toEqual(expect.objectContaining({ name: expect.any(String), platform: "windows", lastSeen: expect.any(Number), signKey: expect.any(String) }));
    expect((await call(svc, "DELETE", `/devices/${encodeURIComponent(second.device.id)}`, { token: acc.token })).status).toBe(200);
    expect(await sock.next((m) => m.unlinked === true)).toEqual({ unlinked: true });
    await sock.closed;
    let r = await call(svc, "GET", "/devices", { token: second.token });
    expect([r.status, r.body.error]).toEqual([401, "no-session"]);
    r = await call(svc, "POST", "/session", { json: sessionBody(acc.accountId, second.device) });
    expect([r.status, r.body.error]).toEqual([403, "unlinked"]);
    // A socket opened later with the dead token is let in only to be told.
    const late = await openSocket(svc, `/live?token=${encodeURIComponent(second.token)}`);
    expect(await late.next((m) => m.unlinked === true)).toEqual({ unlinked: true });
    await late.closed;
    expect(ownSock.isClosed()).toBe(false);
    expect(ownSock.messages).toEqual([]);
    await ownSock.close();
    r = await call(svc, "DELETE", `/devices/${token(12)}`, { token: acc.token });
    expect([r.status, r.body.error]).toEqual([404, "no-device"]);
  });

  it("deletes an account: every socket hears {gone}, then no-account", async () => {
    const acc = await createAccount(svc);
    const second = await linkDevice(svc, acc);
    const other = await createAccount(svc);
    const socks = await Promise.all([acc.token, second.token].map((t) => openSocket(svc, `/live?token=${t}`)));
    const bystander = await openSocket(svc, `/live?token=${other.token}`);
    await call(svc, "POST", "/log", { token: acc.token, json: { envelopes: [{ id: "r1", lane: "library", ts: "1700000000000-0000-x", kv: 1, body: "AAAA" }] } });
    expect((await call(svc, "DELETE", "/account", { token: acc.token })).status).toBe(200);
    for (const s of socks) {
      expect(await s.next((m) => m.gone === true)).toEqual({ gone: true });
      await s.closed;
    }
    let r = await call(svc, "POST", "/session", { json: sessionBody(acc.accountId, second.device) });
    expect([r.status, r.body.error]).toEqual([404, "no-account"]);
    r = await call(svc, "GET", "/log", { token: second.token });
    expect([r.status, r.body.error]).toEqual([401, "no-session"]);
    const late = await openSocket(svc, `/live?token=${second.token}`);
    expect(await late.next((m) => m.gone === true)).toEqual({ gone: true });
    // The id cannot be taken again, not even by replaying the original create.
    const again = await call(svc, "POST", "/accounts", { json: createBody(acc.accountId, acc.device, acc.proof, acc.recoverySeal) });
    expect(again.status).toBe(409);
    expect(bystander.isClosed()).toBe(false);
    expect(bystander.messages.some((m) => m.gone)).toBe(false);
    await bystander.close();
  });

  it("refuses a live socket with an unknown token", async () => {
    await expect(openSocket(svc, `/live?token=${token(32)}`)).rejects.toMatchObject({ status: 401 });
    await expect(openSocket(svc, `/live`)).rejects.toMatchObject({ status: 401 });
  });
});
