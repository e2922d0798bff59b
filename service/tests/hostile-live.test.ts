// Hostile clients on the live channel: sockets that never read, floods of `who`,
// too many sockets, and sockets that outlive their session.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { createAccount, linkDevice, openSocket, rssMiB, sleep, startService, type Service } from "./harness";
import { healthMs, settles, watchMemory } from "./hostile";

const BOUND = 150; // MiB above idle the service may take during an attack

describe("live sockets", () => {
  let svc: Service;
  beforeAll(async () => {
    svc = await startService({ relayPerSecond: 20, socketsPerDevice: 2, socketsPerAccount: 3, socketQueueBytes: 262144 });
  });
  afterAll(async () => {
    await svc?.cleanup();
  });

  it("caps sockets per device and per account with 429", async () => {
    const acc = await createAccount(svc);
    const phone = await linkDevice(svc, acc);
    const a = await openSocket(svc, `/live?token=${acc.token}`);
    const b = await openSocket(svc, `/live?token=${acc.token}`);
    await expect(openSocket(svc, `/live?token=${acc.token}`)).rejects.toMatchObject({ status: 429 });
    const p = await openSocket(svc, `/live?token=${phone.token}`);
    await expect(openSocket(svc, `/live?token=${phone.token}`)).rejects.toMatchObject({ status: 429 });
    // A closed socket makes room again.
    await b.close();
    await sleep(50);
    const c = await openSocket(svc, `/live?token=${acc.token}`);
    for (const s of [a, c, p]) await s.close();
  });

  it("answers `who` no more often than relays are allowed", async () => {
    const acc = await createAccount(svc);
    const s = await openSocket(svc, `/live?token=${acc.token}`);
    for (let i = 0; i < 200; i++) s.send({ who: true });
    await sleep(500);
    const answers = s.messages.filter((m) => "online" in m).length;
    expect(answers).toBeGreaterThan(0);
    expect(answers).toBeLessThanOrEqual(20);
    await s.close();
  });
});

describe("slow consumers", () => {
  let svc: Service;
  beforeAll(async () => {
    svc = await startService({ relayPerSecond: 200, socketQueueBytes: 262144 });
  });
  afterAll(async () => {
    await svc?.cleanup();
  });

  it("drops a socket that does not read instead of queueing for it", async () => {
    const acc = await createAccount(svc);
    const phone = await linkDevice(svc, acc);
    const desk = await openSocket(svc, `/live?token=${acc.token}`);
    const slow = await openSocket(svc, `/live?token=${phone.token}`);
    (slow.ws as any)._socket.pause(); // never reads again
    const idle = rssMiB(svc);
    const mem = watchMemory(svc);
    // 200 relays of 64 KiB a second: far more than a socket may have waiting.
    const data = "x".repeat(65536);
    let offline = false;
    for (let second = 0; second < 4 && !offline; second++) {
      for (let i = 0; i < 200; i++) desk.send({ relay: { to: phone.device.id, data } });
      await sleep(1000);
      offline = desk.messages.some((m) => m.relayError?.reason === "offline");
    }
    expect(offline).toBe(true);
    expect(await healthMs(svc)).toBeLessThan(1000);
    expect(mem.stop() - idle).toBeLessThan(BOUND);
    slow.ws.terminate();
    await desk.close();
    expect(await settles(svc, idle, 30)).toBeLessThan(idle + 30);
  });

  it("answers a flood of `who` from a socket that does not read within bounds, with ten devices online", async () => {
    const acc = await createAccount(svc);
    const online = [];
    for (let i = 0; i < 9; i++) {
      const d = await linkDevice(svc, acc, `Device ${i}`);
      online.push(await openSocket(svc, `/live?token=${d.token}`));
    }
    const flood = await openSocket(svc, `/live?token=${acc.token}`);
    (flood.ws as any)._socket.pause(); // asks and asks, never reads
    const idle = rssMiB(svc);
    const mem = watchMemory(svc);
    for (let second = 0; second < 3; second++) {
      for (let i = 0; i < 5000; i++) flood.send({ who: true });
      await sleep(1000);
      expect(await healthMs(svc)).toBeLessThan(1000);
    }
    expect(mem.stop() - idle).toBeLessThan(BOUND);
    flood.ws.terminate();
    for (const s of online) await s.close();
    expect(await settles(svc, idle, 30)).toBeLessThan(idle + 30);
  });
});

describe("many sockets under one token", () => {
  let svc: Service;
  beforeAll(async () => {
    svc = await startService({}); // the caps as shipped: 4 sockets per device, 64 per account
  });
  afterAll(async () => {
    await svc?.cleanup();
  });

  it("refuses 50 sockets of one device past its cap with 429, so relays copied to each stay within bounds", async () => {
    const acc = await createAccount(svc);
    const phone = await linkDevice(svc, acc);
    const sender = await openSocket(svc, `/live?token=${phone.token}`);
    const idle = rssMiB(svc);
    const mem = watchMemory(svc);
    const tries = await Promise.allSettled(Array.from({ length: 50 }, () => openSocket(svc, `/live?token=${acc.token}`)));
    const opened = tries.flatMap((t) => (t.status === "fulfilled" ? [t.value] : []));
    const refused = tries.flatMap((t) => (t.status === "rejected" ? [t.reason.status] : []));
    expect([opened.length, refused.length, new Set(refused)]).toEqual([4, 46, new Set([429])]);
    for (const s of opened) (s.ws as any)._socket.pause(); // they never read
    // Relays of 64 KiB to that device for three seconds: each is copied to every socket it has.
    const data = "x".repeat(65536);
    for (let second = 0; second < 3; second++) {
      for (let i = 0; i < 200; i++) sender.send({ relay: { to: acc.device.id, data } });
      await sleep(1000);
      expect(await healthMs(svc)).toBeLessThan(1000);
    }
    expect(mem.stop() - idle).toBeLessThan(BOUND);
    for (const s of opened) s.ws.terminate();
    await sender.close();
    expect(await settles(svc, idle, 30)).toBeLessThan(idle + 30);
  });
});

describe("sessions that end", () => {
  let svc: Service;
  beforeAll(async () => {
    svc = await startService({ tokenMs: 1500 });
  });
  afterAll(async () => {
    await svc?.cleanup();
  });

  it("closes a live socket when its token expires", async () => {
    const acc = await createAccount(svc);
    const s = await openSocket(svc, `/live?token=${acc.token}`);
    const t0 = Date.now();
    await s.closed;
    const lived = Date.now() - t0;
    expect(lived).toBeGreaterThan(500);
    expect(lived).toBeLessThan(3000);
  });
});
