// What anyone can do without an account is limited per client address (429 with
// Retry-After), and wrong recovery codes slow down the account's next try.
import http from "node:http";
import { afterAll, beforeAll, expect, it, test } from "vitest";
import { randomBytes } from "@noble/hashes/utils.js";
import {
  b64u, call, createBody, deviceObject, newDevice, sessionBody, sign, sleep, startService, token,
  type Service,
} from "./harness";
import { requestFrom } from "./hostile";

let svc: Service;
beforeAll(async () => {
  svc = await startService({
    addressAccountsPerMinute: 2,
    addressLinksPerMinute: 2,
    addressLinkWaitsPerMinute: 2,
    addressFailedSessionsPerMinute: 2,
    addressPackReadsPerMinute: 2,
    addressRecoveriesPerMinute: 1000,
    recoveryBackoffMs: 400,
  });
});
afterAll(async () => {
  await svc?.cleanup();
});

const newAccountBody = () => createBody(token(16), newDevice(), randomBytes(32), b64u(randomBytes(32)));
const linkBody = () => ({ session: token(16), device: deviceObject(newDevice()) });

test.each([
  ["account creation", "POST", "/accounts", newAccountBody, 201],
  ["link codes", "POST", "/link", linkBody, 201],
  ["link waits", "GET", "/link/nosuchsession0000/wait", () => undefined, 404],
  ["share link downloads", "GET", "/p/nosuchpack", () => undefined, 404],
])("limits %s per address: 429 slow-down with Retry-After, other addresses unaffected", async (_n, method, path, body, ok) => {
  for (let i = 0; i < 2; i++) expect((await requestFrom(svc, "127.0.0.3", method, path, body())).status).toBe(ok);
  const refused = await fetchFrom("127.0.0.3", method, path, body());
  expect([refused.status, (await refused.json()).error]).toEqual([429, "slow-down"]);
  const retry = Number(refused.headers.get("retry-after"));
  expect(retry).toBeGreaterThanOrEqual(1);
  expect(retry).toBeLessThanOrEqual(60);
  expect((await requestFrom(svc, "127.0.0.7", method, path, body())).status).toBe(ok);
});

it("counts only failed sign-ins against an address", async () => {
  const acc = await createAccountFrom("127.0.0.4");
  for (let i = 0; i < 4; i++) {
    const good = await requestFrom(svc, "127.0.0.5", "POST", "/session", sessionBody(acc.accountId, acc.device, Date.now() + i));
    expect(good.status).toBe(200);
  }
  const bad = () => requestFrom(svc, "127.0.0.5", "POST", "/session", { ...sessionBody(acc.accountId, acc.device), sig: token(64) });
  expect((await bad()).status).toBe(401);
  expect((await bad()).status).toBe(401);
  expect((await bad()).status).toBe(429);
});

it("pauses recovery of an account after a wrong code, doubling each time", async () => {
  const acc = await createAccountFrom("127.0.0.6");
  const attempt = (proof: Uint8Array) => {
    const device = newDevice();
    const time = Date.now();
    return call(svc, "POST", "/recover", {
      json: { accountId: acc.accountId, device: deviceObject(device), time, proof: b64u(proof),
        sig: sign("lirra/recover/v1", acc.accountId, device.id, time, device.signSecret) },
    });
  };
  expect((await attempt(randomBytes(32))).body.error).toBe("bad-proof");
  let r = await attempt(acc.proof);
  expect([r.status, r.body.error, r.headers.get("retry-after")]).toEqual([429, "slow-down", "1"]);
  await sleep(450);
  expect((await attempt(randomBytes(32))).body.error).toBe("bad-proof");
  await sleep(450); // the second pause is twice as long
  expect((await attempt(acc.proof)).status).toBe(429);
  await sleep(400);
  r = await attempt(acc.proof);
  expect(r.status).toBe(200);
  expect(r.body.keys).toHaveLength(1);
});

async function createAccountFrom(address: string) {
  const accountId = token(16);
  const device = newDevice();
  const proof = randomBytes(32);
  const r = await requestFrom(svc, address, "POST", "/accounts", createBody(accountId, device, proof, b64u(randomBytes(32))));
  if (r.status !== 201) throw new Error(`create failed: ${r.status}`);
  return { accountId, device, proof, token: r.body.token as string };
}

// Like requestFrom, with the answer's headers.
function fetchFrom(address: string, method: string, path: string, body: unknown) {
  return new Promise<{ status: number; headers: Map<string, string>; json(): Promise<any> }>((res, rej) => {
    const data = body === undefined ? undefined : JSON.stringify(body);
    const req = http.request(
      { host: "127.0.0.1", port: svc.port, localAddress: address, method, path: "/v1" + path, agent: false,
        headers: data ? { "content-type": "application/json", "content-length": Buffer.byteLength(data) } : {} },
      (r) => {
        let text = "";
        r.on("data", (d) => (text += String(d)));
        r.on("end", () =>
          res({ status: r.statusCode ?? 0, headers: new Map(Object.entries(r.headers).map(([k, v]) => [k, String(v)])), json: async () => JSON.parse(text) }),
        );
      },
    );
    req.on("error", rej);
    req.end(data);
  });
}
