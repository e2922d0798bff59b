// Crash safety: kill -9 in the middle of a stream of pushes, restart on the same data.
import { afterAll, beforeAll, expect, it } from "vitest";
import { call, createAccount, envelope, openSession, openSocket, sleep, stamp, startService, type Service } from "./harness";

let svc: Service;
beforeAll(async () => {
  svc = await startService();
});
afterAll(async () => {
  await svc?.cleanup();
});

it("keeps every answered envelope and a gapless seq after kill -9 and restart", async () => {
  const acc = await createAccount(svc);
  const answered = new Set<string>();
  let stop = false;
  const pusher = async (lane: number) => {
    for (let batch = 0; !stop; batch++) {
      const envelopes = Array.from({ length: 100 }, (_, i) =>
        envelope(`p${lane}-${batch}-${i}`, stamp(1700000000000 + batch, i, acc.device.id)));
      try {
        const r = await call(svc, "POST", "/log", { token: acc.token, json: { envelopes } });
        if (r.status !== 200) return;
        for (const id of r.body.accepted) answered.add(id);
      } catch {
        return; // the service went away mid-request: this batch was never answered
      }
    }
  };
  const pushers = [0, 1, 2, 3].map(pusher);
  while (answered.size < 1500) await sleep(20);
  await svc.kill9();
  stop = true;
  await Promise.all(pushers);
  expect(answered.size).toBeGreaterThanOrEqual(1500);

  await svc.restart();
  const token = await openSession(svc, acc.accountId, acc.device); // the old token survives too, but start clean
  const got: any[] = [];
  for (let after = 0; ;) {
    const r = await call(svc, "GET", `/log?after=${after}`, { token });
    got.push(...r.body.envelopes);
    if (!r.body.more) {
      expect(r.body.seq).toBe(got.length);
      break;
    }
    after = r.body.envelopes.at(-1).seq;
  }
  const ids = new Set(got.map((e) => e.id));
  for (const id of answered) expect(ids.has(id)).toBe(true);
  expect(got.map((e) => e.seq)).toEqual(Array.from({ length: got.length }, (_, i) => i + 1));
  expect(ids.size).toBe(got.length);
  // The log goes on from where it stopped.
  const more = await call(svc, "POST", "/log", { token: acc.token, json: { envelopes: [envelope("after", stamp(1800000000000, 0, "d"))] } });
  expect(more.body.seq).toBe(got.length + 1);
});

it("stops on SIGTERM with live sockets open, exiting 0 without a fault", async () => {
  const own = await startService();
  try {
    let stderr = "";
    own.proc.stderr?.on("data", (d) => (stderr += String(d)));
    const acc = await createAccount(own);
    const sockets = await Promise.all(
      [0, 1, 2].map(() => openSocket(own, `/live?token=${encodeURIComponent(acc.token)}`)),
    );
    await call(own, "POST", "/log", { token: acc.token, json: { envelopes: [envelope("e1", stamp(1700000000000, 0, acc.device.id))] } });
    await sleep(200);
    await own.stop();
    expect({ code: own.proc.exitCode, signal: own.proc.signalCode, stderr }).toEqual({ code: 0, signal: null, stderr: "" });
    await Promise.all(sockets.map((s) => s.closed));
  } finally {
    await own.cleanup();
  }
});
