// GET /v1/info: what a device learns about the service it was pointed at
// before it has an account: that it is a Lirra sync service, where its share
// page is and which STUN address direct file transfers use.
import { spawn } from "node:child_process";
import { createSocket } from "node:dgram";
import { tmpdir } from "node:os";
import { afterEach, expect, test } from "vitest";
import { BIN, startService, type Service } from "./harness";

let running: Service | null = null;
afterEach(async () => {
  await running?.cleanup();
  running = null;
});

/** Starts the service with these environment settings (flags' equivalents). */
async function startWith(env: Record<string, string>): Promise<Service> {
  const saved = { ...process.env };
  Object.assign(process.env, env);
  try {
    running = await startService();
    return running;
  } finally {
    for (const key of Object.keys(env)) if (!(key in saved)) delete process.env[key];
  }
}

async function freeUdpPort(): Promise<number> {
  const s = createSocket("udp4");
  await new Promise<void>((r) => s.bind(0, "127.0.0.1", r));
  const port = s.address().port;
  await new Promise<void>((r) => s.close(() => r()));
  return port;
}

type Case = [string, (port: number) => Record<string, string>, (port: number) => unknown];
const cases: Case[] = [
  ["nothing configured", () => ({}), () => ({ shareUrl: null, stun: null })],
  ["STUN on every address", (p) => ({ LIRRA_SYNC_STUN: `0.0.0.0:${p}` }), (p) => ({ shareUrl: null, stun: { host: null, port: p } })],
  ["STUN on one address", (p) => ({ LIRRA_SYNC_STUN: `127.0.0.1:${p}` }), (p) => ({ shareUrl: null, stun: { host: "127.0.0.1", port: p } })],
  [
    "a public share page and STUN address behind a proxy",
    (p) => ({ LIRRA_SYNC_STUN: `0.0.0.0:${p}`, LIRRA_SYNC_SHARE_URL: "https://links.example.org/p/", LIRRA_SYNC_STUN_PUBLIC: "stun.example.org:3478" }),
    () => ({ shareUrl: "https://links.example.org/p", stun: { host: "stun.example.org", port: 3478 } }),
  ],
  ["a public STUN address served by another program", () => ({ LIRRA_SYNC_STUN_PUBLIC: "[::1]:3479" }), () => ({ shareUrl: null, stun: { host: "::1", port: 3479 } })],
];

test.each(cases)("%s: the info says so, with no account and to any origin", async (_name, env, expected) => {
  const port = await freeUdpPort();
  const svc = await startWith(env(port));
  const res = await fetch(`${svc.url}/v1/info`, { headers: { Origin: "lirra://app" } });
  expect(res.status).toBe(200);
  expect(res.headers.get("access-control-allow-origin")).toBe("*");
  expect(await res.json()).toEqual({ service: "lirra-sync", v: 1, ...(expected(port) as object) });
});

test("only GET is answered", async () => {
  const svc = await startWith({});
  const res = await fetch(`${svc.url}/v1/info`, { method: "POST", body: "{}", headers: { "Content-Type": "application/json" } });
  expect(res.status).toBe(405);
});

test.each([
  ["--share-url", "javascript:alert(1)", "--share-url takes an address"],
  ["--share-url", "https://x.example/\"><script>", "--share-url takes an address"],
  ["--stun-public", "stun.example.org", "--stun-public wants HOST:PORT"],
  ["--stun-public", "bad host!:3478", "--stun-public wants HOST:PORT"],
])("%s %s is refused at start", async (flag, value, message) => {
  const proc = spawn(BIN, ["--listen", "127.0.0.1:0", "--data", tmpdir(), flag, value], { stdio: ["ignore", "ignore", "pipe"] });
  let err = "";
  proc.stderr!.on("data", (d) => (err += String(d)));
  const code = await new Promise<number | null>((r) => proc.once("exit", (c) => r(c)));
  expect(code).not.toBe(0);
  expect(err).toContain(message);
});
