// The daily allowance of an account: a warning header first, then 429 with Retry-After.
import { afterAll, beforeAll, expect, it } from "vitest";
import { call, createAccount, type Service, startService } from "./harness";

const DAILY = 10;
let svc: Service;
beforeAll(async () => {
  svc = await startService({ accountDaily: DAILY });
});
afterAll(async () => {
  await svc?.cleanup();
});

it("marks answers Lirra-Capacity: low from 80 % of the allowance and refuses past it", async () => {
  const acc = await createAccount(svc);
  const other = await createAccount(svc);
  const seen: [number, string | null][] = [];
  for (let i = 1; i <= DAILY + 2; i++) {
    const r = await call(svc, "GET", "/devices", { token: acc.token });
    seen.push([r.status, r.headers.get("lirra-capacity")]);
    if (r.status === 429) {
      expect(r.body.error).toBe("busy");
      const retry = Number(r.headers.get("retry-after"));
      expect(retry).toBeGreaterThan(0);
      expect(retry).toBeLessThanOrEqual(86400);
    }
  }
  expect(seen).toEqual([
    ...Array.from({ length: 7 }, () => [200, null]),
    [200, "low"], [200, "low"], [200, "low"],
    [429, "low"], [429, "low"],
  ]);
  // Other accounts are not affected.
  const r = await call(svc, "GET", "/devices", { token: other.token });
  expect([r.status, r.headers.get("lirra-capacity")]).toEqual([200, null]);
});
