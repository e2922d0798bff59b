// Hostile HTTP clients: bodies without a session, bodies and answers that stall,
// headers that never end, and more connections than the service will hold.
import { readFileSync } from "node:fs";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { call, createAccount, envelope, rssMiB, sleep, stamp, startService, token, type Service } from "./harness";
import { healthMs, rawConnect, requestFrom, settles, watchMemory } from "./hostile";

const MiB = 1 << 20;
const BOUND = 150; // MiB above idle the service may take during an attack

describe("bodies", () => {
  let svc: Service;
  beforeAll(async () => {
    svc = await startService({ bodyBudget: 2 * MiB, spoolBudget: 2 * MiB, stallMs: 1000 });
  });
  afterAll(async () => {
    await svc?.cleanup();
  });

  it("answers 401 instead of 100 Continue to a stranger, and 100 to a signed-in device", async () => {
    const acc = await createAccount(svc);
    const head = (auth: string) =>
      `PUT /v1/files/f1 HTTP/1.1\r\nHost: x\r\n${auth}Content-Type: application/octet-stream\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\n`;
    const stranger = await rawConnect(svc);
    stranger.sock.write(head(""));
    const refused = await stranger.answer();
    expect([refused.status, stranger.text().includes(" 100 ")]).toEqual([401, false]);
    const device = await rawConnect(svc);
    device.sock.write(head(`Authorization: Bearer ${acc.token}\r\n`));
    for (let i = 0; i < 200 && !device.text().includes("100 Continue"); i++) await sleep(10);
    expect(device.text()).toMatch(/^HTTP\/1\.1 100 Continue/);
    device.sock.write("hello");
    expect((await device.answer()).status).toBe(200);
    device.sock.destroy();
    stranger.sock.destroy();
  });

  // Files go to disk as they arrive and count against the spool budget; JSON bodies
  // are read into memory and count against the body budget. Both hold the same way.
  const pushOf = (n: number) => ({ envelopes: Array.from({ length: n }, (_, i) => envelope(`b${i}`, stamp(1700000000000, i, "d"), { body: "A".repeat(98000) })) });
  it.each([
    { kind: "a file (spooled)", head: (id: string) => `PUT /v1/files/${id}`, finish: (tok: string) => call(svc, "PUT", "/files/b", { token: tok, bytes: new Uint8Array(1.5 * MiB) }) },
    { kind: "a push (in memory)", head: () => "POST /v1/log", finish: (tok: string) => call(svc, "POST", "/log", { token: tok, json: pushOf(15) }) },
  ])("keeps bodies in flight within the budget (503 busy) and drops a body that stalls: $kind", async ({ head, finish }) => {
    const acc = await createAccount(svc);
    const start = async (id: string) => {
      const c = await rawConnect(svc);
      c.sock.write(`${head(id)} HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer ${acc.token}\r\nContent-Length: ${1.5 * MiB}\r\n\r\n`);
      c.sock.write(Buffer.alloc(100_000, 1));
      return c;
    };
    const stalled = await start("a");
    await sleep(100);
    const second = await start("b");
    const busy = await second.answer();
    expect([busy.status, busy.body.error]).toEqual([503, "busy"]);
    expect(busy.headers).toMatch(/Retry-After: 1/i);
    // The first sender stopped: it is let go after the stall deadline, and its share comes back.
    const t0 = Date.now();
    await stalled.closed;
    expect(Date.now() - t0).toBeLessThan(3000);
    const r = await finish(acc.token);
    expect(r.status).toBe(200);
    second.sock.destroy();
  });

  it("answers 401 on the header alone: 20 strangers sending 25 MiB each cost it nothing", async () => {
    const idle = rssMiB(svc);
    const mem = watchMemory(svc);
    const chunk = Buffer.alloc(MiB, 7);
    const conns = await Promise.all(Array.from({ length: 20 }, () => rawConnect(svc)));
    for (const c of conns) {
      c.sock.write(`PUT /v1/files/x HTTP/1.1\r\nHost: x\r\nContent-Type: application/octet-stream\r\nContent-Length: ${25 * MiB}\r\n\r\n`);
      // Keep sending whatever the service takes, as the measured attack did.
      (async () => {
        for (let i = 0; i < 25 && !c.isClosed(); i++) if (!c.sock.write(chunk)) await new Promise((r) => c.sock.once("drain", r).once("close", r));
      })().catch(() => {});
    }
    const answers = await Promise.all(conns.map((c) => c.answer()));
    expect(await healthMs(svc)).toBeLessThan(1000);
    for (const a of answers) expect([a.status, a.body.error]).toEqual([401, "no-session"]);
    for (const c of conns) c.sock.destroy();
    expect(mem.stop() - idle).toBeLessThan(BOUND);
    expect(await settles(svc, idle, 30)).toBeLessThan(idle + 30);
  });
});

describe("large files", () => {
  let svc: Service;
  beforeAll(async () => {
    svc = await startService({ stallMs: 5000 });
  });
  afterAll(async () => {
    await svc?.cleanup();
  });

  it("spools 20 slow uploads of 25 MiB from a signed-in device to disk: memory stays far below the bodies and comes back", async () => {
    const acc = await createAccount(svc);
    const idle = rssMiB(svc);
    const mem = watchMemory(svc);
    const piece = Buffer.alloc(MiB, 5);
    const conns = await Promise.all(Array.from({ length: 20 }, () => rawConnect(svc)));
    const send = async (c: Awaited<ReturnType<typeof rawConnect>>, mebibytes: number) => {
      for (let m = 0; m < mebibytes; m++) {
        if (!c.sock.write(piece)) await new Promise((r) => c.sock.once("drain", r));
        await sleep(20); // slowly: the bodies arrive side by side
      }
    };
    // Everything but the last MiB: held whole in memory, these would be 480 MiB.
    await Promise.all(conns.map(async (c, i) => {
      c.sock.write(`PUT /v1/files/big${i} HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer ${acc.token}\r\nContent-Length: ${25 * MiB}\r\n\r\n`);
      await send(c, 24);
    }));
    expect(await healthMs(svc)).toBeLessThan(1000);
    // Two finish and are stored whole; the others give up, and their spools go with them.
    await Promise.all(conns.slice(0, 2).map((c) => send(c, 1)));
    const answers = await Promise.all(conns.slice(0, 2).map((c) => c.answer(30000)));
    for (const a of answers) expect([a.status, a.body.bytes]).toEqual([200, 25 * MiB]);
    expect(mem.stop() - idle).toBeLessThan(BOUND);
    for (const c of conns) c.sock.destroy();
    const back = await call(svc, "GET", "/files/big1", { token: acc.token });
    expect(Buffer.from(back.bytes!).equals(Buffer.alloc(25 * MiB, 5))).toBe(true);
    expect((await call(svc, "GET", "/files/big2", { token: acc.token })).status).toBe(404);
    expect(await settles(svc, idle, 30)).toBeLessThan(idle + 30);
  });

  it("never mixes two versions of a file: a download whose file is replaced meanwhile ends short", async () => {
    const acc = await createAccount(svc);
    expect((await call(svc, "PUT", "/files/v", { token: acc.token, bytes: new Uint8Array(8 * MiB).fill(1) })).status).toBe(200);
    const reader = await rawConnect(svc);
    reader.sock.pause(); // takes what the socket buffers hold (far less than 8 MiB), then waits
    reader.sock.write(`GET /v1/files/v HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer ${acc.token}\r\n\r\n`);
    await sleep(300);
    expect((await call(svc, "PUT", "/files/v", { token: acc.token, bytes: new Uint8Array(8 * MiB).fill(2) })).status).toBe(200);
    reader.sock.resume();
    await reader.closed;
    const text = reader.text();
    const body = text.slice(text.indexOf("\r\n\r\n") + 4);
    expect(text).toMatch(new RegExp(`^HTTP/1\\.1 200 OK\r\n[^]*Content-Length: ${8 * MiB}\r\n`, "i"));
    expect(body.length).toBeGreaterThan(0);
    expect(body.length).toBeLessThan(8 * MiB);
    expect(body.includes("\x02")).toBe(false);
    const now = await call(svc, "GET", "/files/v", { token: acc.token });
    expect(Buffer.from(now.bytes!).equals(Buffer.alloc(8 * MiB, 2))).toBe(true);
  });
});

describe("answers and connections", () => {
  let svc: Service;
  beforeAll(async () => {
    svc = await startService({ stallMs: 1000, addressConnections: 40, sendBudget: 60 * MiB });
  });
  afterAll(async () => {
    await svc?.cleanup();
  });

  // Answers of files sit on disk, not in memory (nor in the memory budget, 60 MiB
  // here): every reader is served, and each costs a 64 KiB piece while it reads.
  it.each([
    { kind: "a share link's picture", store: async (tok: string) => {
      let r = await call(svc, "POST", "/packs", { token: tok, json: { days: 1, items: 1, media: true } });
      const id = r.body.id;
      await call(svc, "PUT", `/packs/${id}/body`, { token: tok, bytes: new Uint8Array(100) });
      r = await call(svc, "PUT", `/packs/${id}/f/pic1`, { token: tok, bytes: new Uint8Array(25 * MiB).fill(3) });
      expect(r.status).toBe(200);
      return { path: `/p/${id}/f/pic1`, auth: "" };
    } },
    { kind: "a synced file", store: async (tok: string) => {
      const r = await call(svc, "PUT", "/files/big", { token: tok, bytes: new Uint8Array(25 * MiB).fill(3) });
      expect(r.status).toBe(200);
      return { path: "/files/big", auth: `Authorization: Bearer ${tok}\r\n` };
    } },
  ])("serves 20 slow readers of $kind of 25 MiB within bounds and lets them go", async ({ store }) => {
    const acc = await createAccount(svc);
    const { path, auth } = await store(acc.token);
    const whole = await call(svc, "GET", path, { token: acc.token });
    expect(Buffer.from(whole.bytes!).equals(Buffer.alloc(25 * MiB, 3))).toBe(true);
    await sleep(1500); // the first trim after the upload and download
    const idle = rssMiB(svc);
    const mem = watchMemory(svc);
    const readers = await Promise.all(Array.from({ length: 20 }, () => rawConnect(svc)));
    for (const c of readers) {
      c.sock.pause(); // never reads
      c.sock.write(`GET /v1${path} HTTP/1.1\r\nHost: x\r\n${auth}\r\n`);
    }
    await sleep(500);
    expect(await healthMs(svc)).toBeLessThan(1000);
    expect(mem.stop() - idle).toBeLessThan(BOUND);
    // They stall and are dropped; the memory goes back.
    await sleep(2500);
    // What reached them before they stopped reading begins with the whole answer's header.
    for (const c of readers) c.sock.resume();
    await Promise.all(readers.map((c) => c.closed));
    for (const c of readers) expect(c.text()).toMatch(new RegExp(`^HTTP/1\\.1 200 OK\r\n[^]*Content-Length: ${25 * MiB}\r\n`, "i"));
    expect(await settles(svc, idle, 30)).toBeLessThan(idle + 30);
  });

  it("caps connections per address with a 503, and other addresses still get in", async () => {
    const held = await Promise.all(Array.from({ length: 40 }, () => rawConnect(svc)));
    for (const c of held) c.sock.write("GET /v1/health HTTP/1.1\r\nHost: x\r\n"); // keep them open
    await sleep(100);
    const extra = await rawConnect(svc);
    const refused = await extra.answer();
    expect([refused.status, refused.body.error]).toEqual([503, "busy"]);
    expect((await requestFrom(svc, "127.0.0.2", "GET", "/health")).status).toBe(200);
    for (const c of held) c.sock.destroy();
    await sleep(100);
    expect((await requestFrom(svc, "127.0.0.1", "GET", "/health")).status).toBe(200);
  });
});

describe("idle connections", () => {
  let svc: Service;
  beforeAll(async () => {
    svc = await startService({ addressConnections: 100000 });
  });
  afterAll(async () => {
    await svc?.cleanup();
  });

  it("costs a few kilobytes per idle connection, and gives it back", async () => {
    const N = 1000;
    // Warm up the allocator with one round of requests, so the figure is the connections'.
    await Promise.all(Array.from({ length: 20 }, () => requestFrom(svc, "127.0.0.1", "GET", "/health")));
    const idle = rssMiB(svc);
    const conns: Awaited<ReturnType<typeof rawConnect>>[] = [];
    for (let i = 0; i < N; i += 100) conns.push(...(await Promise.all(Array.from({ length: 100 }, () => rawConnect(svc)))));
    // Half sit idle after a request on a kept-alive connection, half have sent part of a header.
    for (const [i, c] of conns.entries()) c.sock.write(i % 2 ? "GET /v1/health HTTP/1.1\r\nHost: x\r\n\r\n" : "GET /v1/health HTTP/1.1\r\n");
    for (const [i, c] of conns.entries()) if (i % 2) await c.answer();
    await sleep(200);
    const perConnKiB = ((rssMiB(svc) - idle) * 1024) / N;
    expect(perConnKiB).toBeLessThan(16);
    expect(await healthMs(svc)).toBeLessThan(1000);
    for (const c of conns) c.sock.destroy();
    expect(await settles(svc, idle, 8)).toBeLessThan(idle + 8);
  });
});

describe("deadlines", () => {
  let svc: Service;
  beforeAll(async () => {
    svc = await startService({ headerMs: 1000, keepAliveMs: 500 });
  });
  afterAll(async () => {
    await svc?.cleanup();
  });

  it("closes a connection whose header never ends, and idle keep-alive connections sooner", async () => {
    const partial = await rawConnect(svc);
    partial.sock.write("GET /v1/health HTTP/1.1\r\nHost: x\r\n");
    const idle = await rawConnect(svc);
    idle.sock.write("GET /v1/health HTTP/1.1\r\nHost: x\r\n\r\n");
    const t0 = Date.now();
    await idle.closed;
    const idleMs = Date.now() - t0;
    await partial.closed;
    const partialMs = Date.now() - t0;
    expect(idle.text()).toMatch(/^HTTP\/1\.1 200/);
    expect(idleMs).toBeLessThan(partialMs);
    expect(partialMs).toBeGreaterThan(800);
    expect(partialMs).toBeLessThan(2500);
  });
});

describe("out of descriptors", () => {
  let svc: Service;
  beforeAll(async () => {
    // 128 descriptors: the service keeps its connections well below that.
    svc = await startService({ addressConnections: 100000 }, ["prlimit", "--nofile=128:128", "--"]);
  });
  afterAll(async () => {
    await svc?.cleanup();
  });

  it("refuses the connections past its descriptors with an answer, without spinning, and recovers", async () => {
    const held = await Promise.all(Array.from({ length: 100 }, () => rawConnect(svc)));
    for (const c of held) c.sock.write("GET /v1/health HTTP/1.1\r\nHost: x\r\n");
    await sleep(200);
    const cpu = () => {
      const f = readFileSync(`/proc/${svc.proc.pid}/stat`, "utf8").split(") ")[1].split(" ");
      return Number(f[11]) + Number(f[12]); // utime + stime in ticks
    };
    const before = cpu();
    const late = await rawConnect(svc);
    expect((await late.answer()).status).toBe(503);
    await sleep(1000);
    expect(cpu() - before).toBeLessThan(30); // under 0.3 s of CPU in a second
    for (const c of held) c.sock.destroy();
    await sleep(200);
    expect((await requestFrom(svc, "127.0.0.1", "GET", "/health")).status).toBe(200);
  });
});

describe("unread pull pages", () => {
  let svc: Service;
  beforeAll(async () => {
    svc = await startService({ pullBytes: 2 * MiB, stallMs: 2000 });
  });
  afterAll(async () => {
    await svc?.cleanup();
  });

  it("holds 8 clients that never read a page of the largest envelopes within bounds", async () => {
    const acc = await createAccount(svc);
    // 200 envelopes of about 96 KiB: one page by count would be about 20 MB of JSON,
    // 160 MB for the eight of them.
    for (let b = 0; b < 2; b++) {
      const envelopes = Array.from({ length: 100 }, (_, i) => envelope(`r${b}-${i}`, stamp(1700000000000 + b, i, "d"), { body: "A".repeat(98000) }));
      expect((await call(svc, "POST", "/log", { token: acc.token, json: { envelopes } })).status).toBe(200);
    }
    await sleep(1500); // the first trim after the pushes
    const idle = rssMiB(svc);
    const mem = watchMemory(svc);
    const readers = await Promise.all(Array.from({ length: 8 }, () => rawConnect(svc)));
    for (const c of readers) {
      c.sock.pause(); // never reads
      c.sock.write(`GET /v1/log?after=0 HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer ${acc.token}\r\n\r\n`);
    }
    await sleep(1000);
    expect(await healthMs(svc)).toBeLessThan(1000);
    expect(mem.stop() - idle).toBeLessThan(BOUND);
    for (const c of readers) c.sock.destroy();
    expect(await settles(svc, idle, 30)).toBeLessThan(idle + 30);
  });
});

describe("pull pages", () => {
  let svc: Service;
  beforeAll(async () => {
    svc = await startService({ pullBytes: 20000 });
  });
  afterAll(async () => {
    await svc?.cleanup();
  });

  it("bounds a page in bytes as well as in envelopes, and loses nothing across pages", async () => {
    const acc = await createAccount(svc);
    const envelopes = Array.from({ length: 30 }, (_, i) => envelope(`r${i}`, stamp(1700000000000 + i, 0, "d"), { body: token(1500) }));
    expect((await call(svc, "POST", "/log", { token: acc.token, json: { envelopes } })).status).toBe(200);
    const seen: string[] = [];
    const sizes: number[] = [];
    for (let after = 0; ;) {
      const r = await call(svc, "GET", `/log?after=${after}`, { token: acc.token });
      sizes.push(JSON.stringify(r.body).length);
      seen.push(...r.body.envelopes.map((e: any) => e.id));
      if (!r.body.more) break;
      after = r.body.envelopes.at(-1).seq;
    }
    expect(seen).toEqual(envelopes.map((e) => e.id));
    expect(sizes.length).toBeGreaterThan(2);
    for (const s of sizes) expect(s).toBeLessThan(25000);
  });
});
