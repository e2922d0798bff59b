// Pushes that arrive together share one flush to the disk; each is still a request
// of its own: one refused among them changes nothing for the others, and every
// account's log stays gap-free however many push to it at once.
import { expect, it } from "vitest";
import { call, createAccount, envelope, openSocket, stamp, useService, type Account } from "./harness";

const QUOTA_OBJECTS = 250;
const service = useService({ accountObjects: QUOTA_OBJECTS });

const batch = (prefix: string, n: number, wall: number, device: string) =>
  Array.from({ length: n }, (_, i) => envelope(`${prefix}-${i}`, stamp(wall, i, device)));

async function pullAll(acc: Account) {
  const got: any[] = [];
  for (let after = 0; ;) {
    const r = await call(service(), "GET", `/log?after=${after}`, { token: acc.token });
    expect(r.status).toBe(200);
    got.push(...r.body.envelopes);
    if (!r.body.more) return got;
    after = r.body.envelopes.at(-1).seq;
  }
}

it("answers a refused push exactly as when alone, and stores the pushes made beside it", async () => {
  const svc = service();
  const [full, ...others] = await Promise.all(Array.from({ length: 5 }, () => createAccount(svc)));
  // One account close to its quota (240 of 250 objects): its next batch of 20 is refused whole.
  for (const part of [0, 1, 2])
    expect((await call(svc, "POST", "/log", { token: full.token, json: { envelopes: batch(`base${part}`, 80, 1700000000000 + part, "d") } })).status).toBe(200);
  const overQuota = { envelopes: batch("over", 20, 1700000000001, "d") };
  const unreadable = { envelopes: [{ id: "x", lane: "library" }] }; // no ts, kv or body
  const alone = [
    await call(svc, "POST", "/log", { token: full.token, json: overQuota }),
    await call(svc, "POST", "/log", { token: others[0].token, json: unreadable }),
  ].map((r) => ({ status: r.status, body: r.body }));
  expect(alone.map((a) => a.status)).toEqual([413, 400]);

  // Rounds of pushes at once: the refused ones in the middle of good ones.
  const answered = new Map<Account, Set<string>>(others.map((a) => [a, new Set<string>()]));
  for (let round = 0; round < 10; round++) {
    const good = others.map(async (acc, k) => {
      const r = await call(svc, "POST", "/log", { token: acc.token, json: { envelopes: batch(`g${round}-${k}`, 20, 1700000000100 + round, "d") } });
      expect(r.status).toBe(200);
      expect(r.body.accepted).toHaveLength(20);
      for (const id of r.body.accepted) answered.get(acc)!.add(id);
    });
    const bad = [
      call(svc, "POST", "/log", { token: full.token, json: overQuota }),
      call(svc, "POST", "/log", { token: others[round % others.length].token, json: unreadable }),
    ];
    const refused = (await Promise.all([...bad, ...good]).then((all) => all.slice(0, 2))) as Awaited<(typeof bad)[0]>[];
    expect(refused.map((r) => ({ status: r.status, body: r.body }))).toEqual(alone);
  }

  for (const [acc, ids] of answered) {
    const got = await pullAll(acc);
    expect(new Set(got.map((e) => e.id))).toEqual(ids);
    expect(got.map((e) => e.seq)).toEqual(Array.from({ length: got.length }, (_, i) => i + 1));
  }
  const kept = await pullAll(full);
  expect(kept.map((e) => e.id)).toEqual([0, 1, 2].flatMap((part) => batch(`base${part}`, 80, 0, "d").map((e) => e.id)));
});

it("hands out one gap-free run of positions to each push when 8 clients push to one account at once", async () => {
  const svc = service();
  const acc = await createAccount(svc);
  const runs: number[][] = [];
  await Promise.all(Array.from({ length: 8 }, async (_, c) => {
    for (let b = 0; b < 6; b++) {
      const envelopes = batch(`c${c}-${b}`, 5, 1700000000000 + b, `d${c}`);
      const r = await call(svc, "POST", "/log", { token: acc.token, json: { envelopes } });
      expect([r.status, r.body.accepted.length]).toEqual([200, 5]);
      // A push's answer names its last position; its records sit just before it.
      runs.push(Array.from({ length: 5 }, (_, i) => r.body.seq - 4 + i));
    }
  }));
  const got = await pullAll(acc);
  expect(got).toHaveLength(8 * 6 * 5);
  expect(got.map((e) => e.seq)).toEqual(Array.from({ length: got.length }, (_, i) => i + 1));
  // No two pushes were given the same positions, and each push's records are its own run.
  const bySeq = new Map(got.map((e) => [e.seq, e.id.split("-").slice(0, 2).join("-")]));
  expect(new Set(runs.flat()).size).toBe(got.length);
  for (const run of runs) expect(new Set(run.map((s) => bySeq.get(s))).size).toBe(1);
});

it("sends a seq notice only once a pull can already read that position", async () => {
  const svc = service();
  const acc = await createAccount(svc);
  const live = await openSocket(svc, `/live?token=${encodeURIComponent(acc.token)}`);
  const checks: Promise<void>[] = [];
  let highest = 0;
  live.ws.on("message", (data) => {
    const seq = JSON.parse(String(data)).seq;
    if (!seq) return;
    highest = Math.max(highest, seq);
    // Pulled the moment the notice arrives, while other pushes are still committing.
    checks.push(call(svc, "GET", `/log?after=${seq - 1}&limit=1`, { token: acc.token }).then((r) => {
      expect(r.status).toBe(200);
      expect(r.body.envelopes.map((e: any) => e.seq)).toEqual([seq]);
    }));
  });
  await Promise.all(Array.from({ length: 4 }, async (_, c) => {
    for (let b = 0; b < 6; b++) {
      const r = await call(svc, "POST", "/log", { token: acc.token, json: { envelopes: batch(`n${c}-${b}`, 10, 1700000000000 + b, `d${c}`) } });
      expect(r.status).toBe(200);
    }
  }));
  await live.next(() => highest === 4 * 6 * 10, 10000).catch(() => undefined);
  expect(highest).toBe(4 * 6 * 10);
  await Promise.all(checks);
  expect(checks.length).toBeGreaterThan(0);
  await live.close();
});
