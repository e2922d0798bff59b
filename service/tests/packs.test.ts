// Share-link packs: made, filled, listed, downloaded in public, revoked and expired.
import { afterAll, beforeAll, expect, it, test } from "vitest";
import { randomBytes } from "node:crypto";
import { call, createAccount, linkDevice, sleep, startService, token, type Service } from "./harness";

const DAY_MS = 3000; // one "day" of a pack's lifetime, shortened
let svc: Service;
beforeAll(async () => {
  svc = await startService({ packDayMs: DAY_MS, sweepMs: 100 });
});
afterAll(async () => {
  await svc?.cleanup();
});

const publicGet = (path: string) => fetch(`${svc.url}/v1/p/${path}`);

it("makes a pack, stores body and files, lists it as ready and serves it in public until revoked", async () => {
  const acc = await createAccount(svc);
  const before = Date.now();
  const made = await call(svc, "POST", "/packs", { token: acc.token, json: { days: 7, items: 3, media: true } });
  expect(made.status).toBe(201);
  expect(made.body.id).toMatch(/^[A-Za-z0-9_-]{16}$/);
  expect(made.body.expiresAt).toBeGreaterThanOrEqual(before + 7 * DAY_MS);
  const id = made.body.id;
  // Not ready before its body is there: neither listed as ready nor public.
  let list = await call(svc, "GET", "/packs", { token: acc.token });
  expect(list.body.packs).toEqual([{ id, ready: false, items: 3, media: true, createdAt: expect.any(Number), expiresAt: made.body.expiresAt }]);
  expect((await publicGet(id)).status).toBe(404);

  const picture = new Uint8Array(randomBytes(200_000));
  const fileId = token(12);
  expect((await call(svc, "PUT", `/packs/${id}/f/${fileId}`, { token: acc.token, bytes: picture })).status).toBe(200);
  const body = new Uint8Array(randomBytes(1048576));
  expect((await call(svc, "PUT", `/packs/${id}/body`, { token: acc.token, bytes: body })).status).toBe(200);
  const tooBig = await call(svc, "PUT", `/packs/${id}/body`, { token: acc.token, bytes: new Uint8Array(1048577) });
  expect([tooBig.status, tooBig.body.error]).toEqual([413, "too-large"]);

  list = await call(svc, "GET", "/packs", { token: acc.token });
  expect(list.body.packs.map((p: any) => [p.id, p.ready])).toEqual([[id, true]]);
  const got = await publicGet(id);
  expect(got.status).toBe(200);
  expect(got.headers.get("lirra-expires")).toBe(String(made.body.expiresAt));
  expect(Buffer.compare(Buffer.from(await got.arrayBuffer()), Buffer.from(body))).toBe(0);
  const file = await publicGet(`${id}/f/${fileId}`);
  expect(Buffer.compare(Buffer.from(await file.arrayBuffer()), Buffer.from(picture))).toBe(0);
  expect((await publicGet(`${id}/f/${token(12)}`)).status).toBe(404);

  expect((await call(svc, "DELETE", `/packs/${id}`, { token: acc.token })).status).toBe(200);
  const gone = await publicGet(id);
  expect(gone.status).toBe(404);
  expect((await gone.json()).error).toBe("no-pack");
  expect((await publicGet(`${id}/f/${fileId}`)).status).toBe(404);
  expect((await call(svc, "GET", "/packs", { token: acc.token })).body.packs).toEqual([]);
  expect((await publicGet(token(12))).status).toBe(404);
});

it("lets only the account that made a pack write, list or revoke it; devices of that account may", async () => {
  const acc = await createAccount(svc);
  const second = await linkDevice(svc, acc);
  const other = await createAccount(svc);
  const { body: { id } } = await call(svc, "POST", "/packs", { token: acc.token, json: { days: 7, items: 1, media: false } });
  expect((await call(svc, "GET", "/packs", { token: other.token })).body.packs).toEqual([]);
  for (const [method, path] of [["DELETE", `/packs/${id}`], ["PUT", `/packs/${id}/body`], ["PUT", `/packs/${id}/f/${token(12)}`]] as const) {
    const r = await call(svc, method, path, { token: other.token, bytes: method === "PUT" ? new Uint8Array(10) : undefined });
    expect([r.status, r.body.error]).toEqual([404, "no-pack"]);
  }
  expect((await call(svc, "PUT", `/packs/${id}/body`, { token: second.token, bytes: new Uint8Array(10) })).status).toBe(200);
  expect((await call(svc, "GET", "/packs", { token: second.token })).body.packs).toHaveLength(1);
  expect((await publicGet(id)).status).toBe(200);
});

test.each([
  [{ days: 2, items: 1, media: false }, "days"],
  [{ days: 7, items: 201, media: false }, "items"],
  [{ days: 7, media: false }, "items"],
  [{ days: "7", items: 1 }, "days"],
])("refuses a pack of %j (400 naming %s)", async (json, word) => {
  const acc = await createAccount(svc);
  const r = await call(svc, "POST", "/packs", { token: acc.token, json });
  expect(r.status).toBe(400);
  expect(r.body.message).toContain(word);
});

it("holds at most 50 files in a pack", async () => {
  const acc = await createAccount(svc);
  const { body: { id } } = await call(svc, "POST", "/packs", { token: acc.token, json: { days: 30, items: 60, media: true } });
  const ids = Array.from({ length: 51 }, () => token(12));
  for (const f of ids.slice(0, 50)) expect((await call(svc, "PUT", `/packs/${id}/f/${f}`, { token: acc.token, bytes: new Uint8Array(8) })).status).toBe(200);
  const r = await call(svc, "PUT", `/packs/${id}/f/${ids[50]}`, { token: acc.token, bytes: new Uint8Array(8) });
  expect([r.status, r.body.error]).toEqual([409, "too-many-files"]);
  // Writing one of the 50 again is fine.
  expect((await call(svc, "PUT", `/packs/${id}/f/${ids[0]}`, { token: acc.token, bytes: new Uint8Array(8) })).status).toBe(200);
});

it("refuses the 31st pack of a day with 429", async () => {
  const acc = await createAccount(svc);
  for (let i = 0; i < 30; i++)
    expect((await call(svc, "POST", "/packs", { token: acc.token, json: { days: 30, items: 1, media: false } })).status).toBe(201);
  const r = await call(svc, "POST", "/packs", { token: acc.token, json: { days: 30, items: 1, media: false } });
  expect([r.status, r.body.error]).toEqual([429, "pack-limit"]);
  expect(Number(r.headers.get("retry-after"))).toBeGreaterThan(0);
  // Revoking does not give the allowance back.
  const { body } = await call(svc, "GET", "/packs", { token: acc.token });
  await call(svc, "DELETE", `/packs/${body.packs[0].id}`, { token: acc.token });
  expect((await call(svc, "POST", "/packs", { token: acc.token, json: { days: 1, items: 1, media: false } })).status).toBe(429);
});

it("stops serving a pack when it expires and drops it from the list", async () => {
  const acc = await createAccount(svc);
  const { body: made } = await call(svc, "POST", "/packs", { token: acc.token, json: { days: 1, items: 1, media: false } });
  await call(svc, "PUT", `/packs/${made.id}/body`, { token: acc.token, bytes: new Uint8Array(100) });
  expect((await publicGet(made.id)).status).toBe(200);
  await sleep(made.expiresAt - Date.now() + 200);
  expect((await publicGet(made.id)).status).toBe(404);
  expect((await call(svc, "GET", "/packs", { token: acc.token })).body.packs).toEqual([]);
  expect((await call(svc, "PUT", `/packs/${made.id}/body`, { token: acc.token, bytes: new Uint8Array(10) })).status).toBe(404);
});
