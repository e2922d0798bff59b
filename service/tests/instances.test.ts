// Several instances on one PostgreSQL database: notices, relay and presence reach
// a device whichever instance its socket is on; concurrent pushes through both
// keep one gap-free log; losing an instance or the database loses nothing answered.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { randomBytes } from "@noble/hashes/utils.js";
import {
  b64u,
  backend,
  call,
  createAccount,
  deviceObject,
  envelope,
  linkDevice,
  newDevice,
  openSocket,
  pgDir,
  sign,
  sleep,
  stamp,
  startService,
  token,
  type Account,
  type Service,
} from "./harness";
import { startServer, stopServer } from "./pg-cluster.mjs";
import { requestFrom } from "./hostile";

const live = (svc: Service, tok: string) => openSocket(svc, `/live?token=${encodeURIComponent(tok)}`);

// Reads the whole log through `svc` and checks it is one gap-free run of positions.
async function wholeLog(svc: Service, tok: string) {
  const got: any[] = [];
  let seq = 0;
  for (let after = 0; ;) {
    const r = await call(svc, "GET", `/log?after=${after}`, { token: tok });
    expect(r.status).toBe(200);
    got.push(...r.body.envelopes);
    seq = r.body.seq;
    if (!r.body.more) break;
    after = r.body.envelopes.at(-1).seq;
  }
  return { got, seq, ids: new Set(got.map((e) => e.id)) };
}

// Pushes batches of unique records through `svc` until `stop()` says so; keeps the answered ids.
function pusher(svc: Service, acc: Account, name: string, answered: Set<string>, stop: () => boolean) {
  return (async () => {
    for (let batch = 0; !stop(); batch++) {
      const envelopes = Array.from({ length: 20 }, (_, i) => envelope(`${name}-${batch}-${i}`, stamp(1700000000000 + batch, i, name)));
      try {
        const r = await call(svc, "POST", "/log", { token: acc.token, json: { envelopes } });
        if (r.status === 200) for (const id of r.body.accepted) answered.add(id);
        else await sleep(20);
      } catch {
        await sleep(20); // the instance went away mid-request: this batch was never answered
      }
    }
  })();
}

// Asks `who` until the answer is `expected`: a socket opened on the other instance
// is registered there a moment after its client sees it open.
async function whoBecomes(sock: Awaited<ReturnType<typeof live>>, expected: string[]) {
  let last: string[] = [];
  for (const deadline = Date.now() + 3000; Date.now() < deadline; await sleep(50)) {
    sock.messages.length = 0;
    sock.send({ who: 1 });
    last = (await sock.next((m) => "online" in m)).online.sort();
    if (JSON.stringify(last) === JSON.stringify([...expected].sort())) break;
  }
  expect(last).toEqual([...expected].sort());
}

// Two instances on one fresh database around the tests of a block: started
// before them, handed over through `started`, stopped after them.
function twoInstances(started: (one: Service, two: Service) => void, settings: Record<string, number> = {}) {
  let one: Service | undefined, two: Service | undefined;
  beforeAll(async () => {
    one = await startService(settings);
    two = await startService(settings, one);
    started(one, two);
  });
  afterAll(async () => {
    await two?.cleanup();
    await one?.cleanup();
  });
}

describe.skipIf(backend !== "postgresql")("two instances on one database", () => {
  let one: Service, two: Service;
  twoInstances((a, b) => ([one, two] = [a, b]));

  it("tells a device on one instance about pushes, unlinks and drops made through the other", async () => {
    const acc = await createAccount(one);
    const phone = await linkDevice(one, acc, "Phone");
    const desk = await live(one, acc.token);
    const ph = await live(two, phone.token);
    const r = await call(two, "POST", "/log", { token: phone.token, json: { envelopes: [envelope("a", stamp(1700000000000, 0, "p"))] } });
    expect(r.status).toBe(200);
    expect(await desk.next((m) => m.seq === r.body.seq)).toEqual({ seq: 1 });
    expect(await ph.next((m) => m.seq === r.body.seq)).toEqual({ seq: 1 });
    // Unlinking through instance one closes the phone's socket held by instance two.
    const del = await call(one, "DELETE", `/devices/${phone.device.id}`, { token: acc.token });
    expect(del.status).toBe(200);
    expect(await ph.next((m) => "unlinked" in m)).toEqual({ unlinked: true });
    await ph.closed;
    await desk.close();
  });

  it("relays and answers who across instances, large data included", async () => {
    const acc = await createAccount(one);
    const phone = await linkDevice(one, acc, "Phone");
    const tablet = await linkDevice(one, acc, "Tablet"); // linked, never connected
    const desk = await live(one, acc.token);
    const ph = await live(two, phone.token);
    await whoBecomes(desk, [acc.device.id, phone.device.id]);
    await whoBecomes(ph, [acc.device.id, phone.device.id]);

    desk.send({ relay: { to: phone.device.id, data: "c2VhbGVk" } });
    expect(await ph.next((m) => "relay" in m)).toEqual({ relay: { from: acc.device.id, data: "c2VhbGVk" } });
    const big = "Q".repeat(60000); // more than a notification may carry
    ph.send({ relay: { to: acc.device.id, data: big } });
    expect(await desk.next((m) => "relay" in m)).toEqual({ relay: { from: phone.device.id, data: big } });
    desk.send({ relay: { to: tablet.device.id, data: "aGk" } });
    expect(await desk.next((m) => "relayError" in m)).toEqual({ relayError: { to: tablet.device.id, reason: "offline" } });

    await ph.close();
    await whoBecomes(desk, [acc.device.id]);
    await desk.close();
  });

  it("relays a quick run of messages across instances whole and in order, repeats included", async () => {
    const acc = await createAccount(one);
    const phone = await linkDevice(one, acc, "Phone");
    const desk = await live(one, acc.token);
    const ph = await live(two, phone.token);
    await whoBecomes(desk, [acc.device.id, phone.device.id]);
    // Sent at once they cross the database together; the same data twice is two messages.
    const sent = [...["YQ", "YQ", "Yg", "YQ", "Q".repeat(9000), "Yw", "Yw", "ZA"], ...Array(30).fill("ZQ")];
    for (const data of sent) desk.send({ relay: { to: phone.device.id, data } });
    const relays = () => ph.messages.filter((m) => "relay" in m).map((m) => m.relay.data);
    for (const deadline = Date.now() + 5000; relays().length < sent.length && Date.now() < deadline; ) await sleep(20);
    await sleep(100); // nothing more comes after them
    expect(relays()).toEqual(sent);
    await ph.close();
    await desk.close();
  });

  it("keeps one gap-free log when 8 clients push through both instances at once", async () => {
    const acc = await createAccount(one);
    const answered = new Set<string>();
    let done = false;
    const clients = Array.from({ length: 8 }, (_, i) => pusher(i % 2 ? two : one, acc, `c${i}`, answered, () => done));
    while (answered.size < 2000) await sleep(20);
    done = true;
    await Promise.all(clients);
    const { got, seq, ids } = await wholeLog(two, acc.token);
    expect(seq).toBe(answered.size);
    expect(got.map((e) => e.seq)).toEqual(Array.from({ length: got.length }, (_, i) => i + 1));
    for (const id of answered) expect(ids.has(id)).toBe(true);
  });

  it("keeps the newest version when both instances push the same records at once", async () => {
    const acc = await createAccount(one);
    const pushes = [];
    for (let v = 0; v < 10; v++)
      for (const [n, svc] of [one, two].entries()) {
        const envelopes = Array.from({ length: 20 }, (_, i) => envelope(`same${i}`, stamp(1700000000000 + v, n, "x")));
        pushes.push(call(svc, "POST", "/log", { token: acc.token, json: { envelopes } }));
      }
    const answers = await Promise.all(pushes);
    const accepted = answers.reduce((n, r) => n + r.body.accepted.length, 0);
    const { got, seq } = await wholeLog(one, acc.token);
    expect(got).toHaveLength(20);
    for (const e of got) expect(e.ts).toBe(stamp(1700000000009, 1, "x"));
    expect(seq).toBe(accepted); // each accepted version took exactly one position
  });

  it("loses nothing answered when one instance is killed mid-push", async () => {
    const acc = await createAccount(one);
    const answered = new Set<string>();
    let done = false;
    const clients = [0, 1, 2, 3].map((i) => pusher(i % 2 ? two : one, acc, `k${i}`, answered, () => done));
    while (answered.size < 1000) await sleep(20);
    await one.kill9();
    const before = answered.size;
    while (answered.size < before + 200) await sleep(20); // instance two goes on
    done = true;
    await Promise.all(clients);
    const { got, seq, ids } = await wholeLog(two, acc.token);
    expect(seq).toBe(got.length);
    expect(got.map((e) => e.seq)).toEqual(Array.from({ length: got.length }, (_, i) => i + 1));
    for (const id of answered) expect(ids.has(id)).toBe(true);
    await one.restart();
  });
});

// A client that spreads its requests over the instances behind a load balancer
// gets no more than from one: every limit is counted in the shared database.
describe.skipIf(backend !== "postgresql")("limits of two instances on one database", () => {
  let one: Service, two: Service;
  const limits = { accountDaily: 6, packsDaily: 2, addressLinksPerMinute: 2, recoveryBackoffMs: 60000, relayPerSecond: 10 };
  twoInstances((a, b) => ([one, two] = [a, b]), limits);
  const alternate = (i: number) => (i % 2 ? two : one);

  it("counts an account's requests of the day through both instances together", async () => {
    const acc = await createAccount(one);
    const seen: number[] = [];
    for (let i = 0; i < 8; i++) seen.push((await call(alternate(i), "GET", "/devices", { token: acc.token })).status);
    expect(seen).toEqual([200, 200, 200, 200, 200, 200, 429, 429]);
  });

  it("counts share links made through both instances together", async () => {
    const acc = await createAccount(one);
    const seen: number[] = [];
    for (let i = 0; i < 3; i++)
      seen.push((await call(alternate(i), "POST", "/packs", { token: acc.token, json: { days: 7, items: 1, media: false } })).status);
    expect(seen).toEqual([201, 201, 429]);
  });

  it("counts link codes asked from one address through both instances together", async () => {
    const ask = (i: number, address = "127.0.0.21") =>
      requestFrom(alternate(i), address, "POST", "/link", { session: token(16), device: deviceObject(newDevice()) });
    const seen: number[] = [];
    for (let i = 0; i < 4; i++) seen.push((await ask(i)).status);
    expect(seen).toEqual([201, 201, 429, 429]);
    expect((await ask(1, "127.0.0.22")).status).toBe(201); // another address has its own bucket
  });

  it("counts a device's relays per second through both instances together", async () => {
    const acc = await createAccount(one);
    const phone = await linkDevice(one, acc, "Phone");
    const ph = await live(one, phone.token);
    // The same device with a socket on each instance, sending as fast as it can through both.
    const deskOne = await live(one, acc.token);
    const deskTwo = await live(two, acc.token);
    await whoBecomes(deskTwo, [acc.device.id, phone.device.id]);
    await sleep(1100); // the second the `who` looks were counted in is over
    for (let i = 0; i < 10; i++) {
      deskOne.send({ relay: { to: phone.device.id, data: `one${i}` } });
      deskTwo.send({ relay: { to: phone.device.id, data: `two${i}` } });
    }
    const refused = () => [...deskOne.messages, ...deskTwo.messages].filter((m) => m.relayError?.reason === "rate").length;
    const delivered = () => ph.messages.filter((m) => "relay" in m).length;
    for (const deadline = Date.now() + 10000; refused() + delivered() < 20 && Date.now() < deadline; ) await sleep(50);
    await sleep(300); // anything delivered late would show now
    // One allowance of 10 for the device, not 10 on each instance.
    expect([delivered(), refused()]).toEqual([10, 10]);
    await Promise.all([ph.close(), deskOne.close(), deskTwo.close()]);
  });

  it("pauses recovery on both instances after a wrong code through one", async () => {
    const acc = await createAccount(one);
    const attempt = (svc: Service, proof: Uint8Array) => {
      const device = newDevice();
      const time = Date.now();
      return call(svc, "POST", "/recover", {
        json: { accountId: acc.accountId, device: deviceObject(device), time, proof: b64u(proof),
          sig: sign("lirra/recover/v1", acc.accountId, device.id, time, device.signSecret) },
      });
    };
    expect((await attempt(one, randomBytes(32))).body.error).toBe("bad-proof");
    const r = await attempt(two, acc.proof);
    expect([r.status, r.body.error]).toEqual([429, "slow-down"]);
  });
});

describe.skipIf(backend !== "postgresql")("when the database restarts", () => {
  let one: Service, two: Service;
  twoInstances((a, b) => ([one, two] = [a, b]));

  it("both instances recover by themselves and tell live sockets to pull", async () => {
    const acc = await createAccount(one);
    const desk = await live(one, acc.token);
    const answered = new Set<string>();
    let done = false;
    const clients = [0, 1].map((i) => pusher(i ? two : one, acc, `r${i}`, answered, () => done));
    while (answered.size < 200) await sleep(20);
    stopServer(pgDir);
    await sleep(300);
    desk.messages.length = 0;
    startServer(pgDir);
    const after = answered.size;
    const deadline = Date.now() + 30000;
    while (answered.size < after + 200 && Date.now() < deadline) await sleep(50);
    done = true;
    await Promise.all(clients);
    expect(answered.size).toBeGreaterThanOrEqual(after + 200);
    // The socket on instance one hears a seq (the catch-up notice or new pushes).
    expect(await desk.next((m) => typeof m.seq === "number", 10000)).toBeTruthy();
    // Notices flow between the instances again.
    desk.messages.length = 0;
    const r = await call(two, "POST", "/log", { token: acc.token, json: { envelopes: [envelope("late", stamp(1900000000000, 0, "x"))] } });
    expect(await desk.next((m) => m.seq === r.body.seq, 10000)).toEqual({ seq: r.body.seq });
    const { got, seq, ids } = await wholeLog(one, acc.token);
    expect(seq).toBe(got.length);
    for (const id of answered) expect(ids.has(id)).toBe(true);
    await desk.close();
  });
});
