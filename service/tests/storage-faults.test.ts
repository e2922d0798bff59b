// Storage that fails for reasons of the machine: the client is told to come back
// (503 `unavailable` with Retry-After), never 500, and the service keeps serving
// what it can. A file size limit on the service (ulimit -f) makes the database
// unable to grow, the way a full disk does, without needing a disk to fill.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { backend, call, createAccount, type Service, startService } from "./harness";
import { healthMs } from "./hostile";

const KiB = 1024;
const LIMIT = 3 * 1024 * KiB;

// On PostgreSQL the database server writes the files, not the service: a limit on
// the service's own process cannot reach them, and the test cluster is shared.
describe.skipIf(backend === "postgresql")("a database that cannot grow", () => {
  let svc: Service;
  beforeAll(async () => {
    svc = await startService({}, ["prlimit", `--fsize=${LIMIT}:${LIMIT}`, "--"]);
  });
  afterAll(async () => {
    await svc?.cleanup();
  });

  it("answers 503 unavailable with Retry-After, keeps serving reads and keeps what it acknowledged", async () => {
    const acc = await createAccount(svc);
    const stored: string[] = [];
    let refused: Awaited<ReturnType<typeof call>> | undefined;
    for (let i = 0; i < 16 && !refused; i++) {
      const r = await call(svc, "PUT", `/files/f${i}`, { token: acc.token, bytes: new Uint8Array(512 * KiB).fill(i) });
      if (r.status === 200) stored.push(`f${i}`);
      else refused = r;
    }
    expect(stored.length).toBeGreaterThan(0);
    expect([refused?.status, refused?.body.error]).toEqual([503, "unavailable"]);
    expect(refused?.headers.get("retry-after")).toBe("30");
    // The service lives on: other clients are answered, and everything it said it stored is there.
    expect(await healthMs(svc)).toBeLessThan(1000);
    for (const [i, id] of stored.entries()) {
      const r = await call(svc, "GET", `/files/${id}`, { token: acc.token });
      expect([r.status, r.bytes?.length, r.bytes?.[0]]).toEqual([200, 512 * KiB, i]);
    }
    // The refused file left nothing behind.
    expect((await call(svc, "GET", `/files/f${stored.length}`, { token: acc.token })).status).toBe(404);
    // Further writes are refused the same way, not with a fault.
    const again = await call(svc, "PUT", `/files/more`, { token: acc.token, bytes: new Uint8Array(512 * KiB) });
    expect([again.status, again.body.error]).toEqual([503, "unavailable"]);
  });
});
