// Linking a new device by code: open, inspect, approve, wait (HTTP and WebSocket), expiry.
import { afterAll, beforeAll, expect, it } from "vitest";
import { call, createAccount, deviceObject, newDevice, openSession, openSocket, sleep, startService, token, type Service } from "./harness";

const LINK_MS = 4000; // long enough for a loaded machine to finish the happy path
let svc: Service;
beforeAll(async () => {
  svc = await startService({ linkMs: LINK_MS, sweepMs: 100 });
});
afterAll(async () => {
  await svc?.cleanup();
});

it("links a device: the approver sees the stored keys exactly, the waiter gets the key entries", async () => {
  const acc = await createAccount(svc);
  const joining = newDevice("Lirra on Mac");
  const session = token(16);
  const open = await call(svc, "POST", "/link", { json: { session, device: deviceObject(joining) } });
  expect(open.status).toBe(201);
  expect(open.body.expires).toBeGreaterThan(Date.now());
  expect(open.body.expires).toBeLessThanOrEqual(Date.now() + LINK_MS);
  const waiter = await openSocket(svc, `/link/${session}/wait`);
  expect((await call(svc, "GET", `/link/${session}/wait`)).body).toEqual({ state: "waiting", expires: open.body.expires });

  const info = await call(svc, "GET", `/link/${session}`, { token: acc.token });
  expect(info.status).toBe(200);
  expect(info.body.state).toBe("waiting");
  expect(info.body.device).toEqual(deviceObject(joining));
  // What a code carrying another key would be checked against: the stored keys differ from it.
  const impostor = newDevice();
  expect(info.body.device.sealKey).not.toBe(impostor.sealKey);
  expect(info.body.device.signKey).not.toBe(impostor.signKey);

  const keys = [1].map((v) => ({ version: v, holder: joining.id, sealed: token(92) }));
  const approve = await call(svc, "POST", `/link/${session}/approve`, { token: acc.token, json: { keys } });
  expect(approve.status).toBe(200);
  const approved = { state: "approved", accountId: acc.accountId, keys };
  expect(await waiter.next((m) => m.state === "approved")).toEqual(approved);
  await waiter.closed;
  expect((await call(svc, "GET", `/link/${session}/wait`)).body).toEqual(approved);
  // A waiter that comes late is told at once.
  const late = await openSocket(svc, `/link/${session}/wait`);
  expect(await late.next((m) => m.state === "approved")).toEqual(approved);

  // The joined device opens its own session and holds its entry.
  const tok = await openSession(svc, acc.accountId, joining);
  const mine = await call(svc, "GET", "/keys", { token: tok });
  expect(mine.body.keys).toEqual(keys);
  expect((await call(svc, "GET", `/link/${session}`, { token: acc.token })).body.state).toBe("approved");

  const twice = await call(svc, "POST", `/link/${session}/approve`, { token: acc.token, json: { keys } });
  expect([twice.status, twice.body.error]).toEqual([409, "already-approved"]);
  // Another account learns nothing of an approved session.
  const stranger = await createAccount(svc);
  expect((await call(svc, "GET", `/link/${session}`, { token: stranger.token })).status).toBe(404);
});

it("refuses approvals with keys for another device or of a version the account lacks", async () => {
  const acc = await createAccount(svc);
  const joining = newDevice();
  const session = token(16);
  await call(svc, "POST", "/link", { json: { session, device: deviceObject(joining) } });
  for (const keys of [[{ version: 1, holder: token(12), sealed: token(92) }], [{ version: 2, holder: joining.id, sealed: token(92) }], []]) {
    const r = await call(svc, "POST", `/link/${session}/approve`, { token: acc.token, json: { keys } });
    expect(r.status).toBe(400);
  }
  expect((await call(svc, "GET", `/link/${session}`, { token: acc.token })).body.state).toBe("waiting");
});

it("answers 404 for unknown sessions, refuses a reused session id, and 410 expired after linkMs", async () => {
  const acc = await createAccount(svc);
  const unknown = token(16);
  expect((await call(svc, "GET", `/link/${unknown}/wait`)).status).toBe(404);
  await expect(openSocket(svc, `/link/${unknown}/wait`)).rejects.toMatchObject({ status: 404 });
  const joining = newDevice();
  const session = token(16);
  await call(svc, "POST", "/link", { json: { session, device: deviceObject(joining) } });
  expect((await call(svc, "POST", "/link", { json: { session, device: deviceObject(newDevice()) } })).status).toBe(409);
  const waiter = await openSocket(svc, `/link/${session}/wait`);
  await sleep(LINK_MS + 300);
  // The socket hears that the code ran out and closes; polling then says 410.
  expect(await waiter.next((m) => m.state === "expired")).toEqual({ state: "expired" });
  await waiter.closed;
  let r = await call(svc, "GET", `/link/${session}/wait`);
  expect([r.status, r.body.error]).toEqual([410, "expired"]);
  r = await call(svc, "POST", `/link/${session}/approve`, { token: acc.token, json: { keys: [{ version: 1, holder: joining.id, sealed: token(92) }] } });
  expect([r.status, r.body.error]).toEqual([410, "expired"]);
  r = await call(svc, "POST", "/link", { json: { session: "short", device: deviceObject(joining) } });
  expect(r.status).toBe(400);
});
