// Runs the real lirra-sync on a free loopback port with a temporary data folder,
// and talks to it the way devices do: signed requests, bearer tokens, sockets.
import { spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync, rmSync, existsSync, readFileSync } from "node:fs";
import net from "node:net";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { ed25519 } from "@noble/curves/ed25519.js";
import { sha256 } from "@noble/hashes/sha2.js";
import { randomBytes } from "@noble/hashes/utils.js";
import { afterAll, beforeAll, inject } from "vitest";
import WebSocket from "ws";
import { createDatabase } from "./pg-cluster.mjs";
// The type of the value global-setup.ts provides to every test file.
import type {} from "./global-setup";

export const BIN = resolve(process.env.LIRRA_SYNC_BIN ?? join(dirname(fileURLToPath(import.meta.url)), "..", "..", "build", "lirra-sync"));

export const b64u = (bytes: Uint8Array): string => Buffer.from(bytes).toString("base64url");
export const utf8 = (text: string): Uint8Array => new TextEncoder().encode(text);
export const token = (n: number): string => b64u(randomBytes(n));

export async function freePort(): Promise<number> {
  return new Promise((res, rej) => {
    const srv = net.createServer();
    srv.once("error", rej);
    srv.listen(0, "127.0.0.1", () => {
      const addr = srv.address();
      const port = typeof addr === "object" && addr ? addr.port : 0;
      srv.close(() => res(port));
    });
  });
}

// The storage backend under test (LIRRA_SYNC_TEST_DB, see global-setup.ts), and
// the socket folder of the PostgreSQL cluster when that is the backend.
export const pgDir: string = inject("pgDir") ?? "";
export const backend: "sqlite" | "postgresql" = pgDir ? "postgresql" : "sqlite";

export interface Service {
  url: string;
  port: number;
  dataDir: string;
  db: string; // postgresql://… when the backend is PostgreSQL, else ""
  settings: Record<string, number>;
  proc: ChildProcess;
  stop(): Promise<void>;
  kill9(): Promise<void>;
  restart(): Promise<void>;
  cleanup(): Promise<void>;
}

async function launch(port: number, dataDir: string, settings: Record<string, number>, launcher: string[], db: string): Promise<ChildProcess> {
  if (!existsSync(BIN)) throw new Error(`lirra-sync not found at ${BIN} (build it or set LIRRA_SYNC_BIN)`);
  const args = ["--listen", `127.0.0.1:${port}`, "--data", dataDir, "--quiet"];
  if (db) args.push("--db", db);
  for (const [k, v] of Object.entries(settings)) args.push(`--${k}`, String(v));
  // A launcher that execs its command (prlimit) keeps the service's process id.
  const proc = launcher.length
    ? spawn(launcher[0], [...launcher.slice(1), BIN, ...args], { stdio: ["ignore", "ignore", "pipe"] })
    : spawn(BIN, args, { stdio: ["ignore", "ignore", "pipe"] });
  let err = "";
  proc.stderr?.on("data", (d) => (err += String(d)));
  const deadline = Date.now() + 15000;
  for (;;) {
    if (proc.exitCode !== null) throw new Error(`lirra-sync exited: ${err}`);
    try {
      const r = await fetch(`http://127.0.0.1:${port}/v1/health`);
      if (r.ok) return proc;
    } catch {
      /* not up yet */
    }
    if (Date.now() > deadline) throw new Error(`lirra-sync did not start: ${err}`);
    await sleep(30);
  }
}

function exited(proc: ChildProcess): Promise<void> {
  return new Promise((res) => {
    if (proc.exitCode !== null || proc.signalCode !== null) return res();
    proc.once("exit", () => res());
  });
}

// Every test talks from 127.0.0.1, so the per-address limits would count the whole
// suite as one client: tests raise them unless they are what the test is about.
const ONE_ADDRESS_IS_MANY: Record<string, number> = {
  addressAccountsPerMinute: 100000,
  addressRecoveriesPerMinute: 100000,
  addressLinksPerMinute: 100000,
  addressLinkWaitsPerMinute: 100000,
  addressFailedSessionsPerMinute: 100000,
  addressPackReadsPerMinute: 100000,
};

// Starts an instance on a fresh database; with a launcher (e.g. prlimit) through it;
// given another instance, a further one on that instance's database (PostgreSQL only).
export async function startService(wanted: Record<string, number> = {}, launcherOrSameDb: string[] | Service = []): Promise<Service> {
  const settings = { ...ONE_ADDRESS_IS_MANY, ...wanted };
  const launcher = Array.isArray(launcherOrSameDb) ? launcherOrSameDb : [];
  const sameDbAs = Array.isArray(launcherOrSameDb) ? undefined : launcherOrSameDb;
  const port = await freePort();
  const dataDir = mkdtempSync(join(tmpdir(), "lirra-sync-test-"));
  const db = sameDbAs ? sameDbAs.db : pgDir ? createDatabase(pgDir) : "";
  if (sameDbAs && !db) throw new Error("several instances share a database only on PostgreSQL");
  const svc: Service = {
    url: `http://127.0.0.1:${port}`,
    port,
    dataDir,
    db,
    settings,
    proc: await launch(port, dataDir, settings, launcher, db),
    async stop() {
      svc.proc.kill("SIGTERM");
      await exited(svc.proc);
    },
    async kill9() {
      svc.proc.kill("SIGKILL");
      await exited(svc.proc);
    },
    async restart() {
      svc.proc = await launch(port, dataDir, settings, launcher, db);
    },
    async cleanup() {
      await svc.stop();
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
  return svc;
}

/**
 * A fresh service for the calling test file: started before its tests and
 * removed after them. Answers the running service (call it inside tests).
 */
export function useService(wanted: Record<string, number> = {}): () => Service {
  let svc: Service | undefined;
  beforeAll(async () => {
    svc = await startService(wanted);
  });
  afterAll(async () => {
    await svc?.cleanup();
  });
  return () => {
    if (!svc) throw new Error("the service starts before the tests");
    return svc;
  };
}

export const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

export interface Answer {
  status: number;
  body: any;
  headers: Headers;
  bytes?: Uint8Array;
}

export async function call(
  svc: Service,
  method: string,
  path: string,
  opts: { token?: string; json?: unknown; bytes?: Uint8Array; raw?: string } = {},
): Promise<Answer> {
  const headers: Record<string, string> = {};
  let body: BodyInit | undefined;
  if (opts.token) headers.authorization = `Bearer ${opts.token}`;
  if (opts.json !== undefined) {
    headers["content-type"] = "application/json";
    body = JSON.stringify(opts.json);
  } else if (opts.raw !== undefined) {
    headers["content-type"] = "application/json";
    body = opts.raw;
  } else if (opts.bytes) {
    headers["content-type"] = "application/octet-stream";
    body = opts.bytes as unknown as BodyInit;
  }
  const r = await fetch(svc.url + "/v1" + path, { method, headers, body });
  const type = r.headers.get("content-type") ?? "";
  if (type.includes("octet-stream")) {
    return { status: r.status, body: null, headers: r.headers, bytes: new Uint8Array(await r.arrayBuffer()) };
  }
  const text = await r.text();
  let parsed: any = null;
  try {
    parsed = JSON.parse(text);
  } catch {
    parsed = { unparsable: text };
  }
  return { status: r.status, body: parsed, headers: r.headers };
}

// A device as the web app makes it: Ed25519 signing pair, a sealing key, ids.
export interface Device {
  id: string;
  name: string;
  platform: string;
  signSecret: Uint8Array;
  signKey: string;
  sealKey: string;
}

export function newDevice(name = "Lirra on Windows"): Device {
  const signSecret = ed25519.utils.randomSecretKey();
  return {
    id: token(12),
    name,
    platform: "windows",
    signSecret,
    signKey: b64u(ed25519.getPublicKey(signSecret)),
    sealKey: b64u(randomBytes(32)),
  };
}

export const deviceObject = (d: Device) => ({
  id: d.id,
  name: d.name,
  platform: d.platform,
  signKey: d.signKey,
  sealKey: d.sealKey,
});

export function sign(label: string, accountId: string, deviceId: string, time: number, secret: Uint8Array): string {
  return b64u(ed25519.sign(utf8(`${label}|${accountId}|${deviceId}|${time}`), secret));
}

export interface Account {
  accountId: string;
  device: Device;
  token: string;
  expires: number;
  proof: Uint8Array;
  recoverySeal: string;
}

export function createBody(accountId: string, device: Device, proof: Uint8Array, recoverySeal: string, time = Date.now()) {
  return {
    accountId,
    device: deviceObject(device),
    recovery: { verifier: b64u(sha256(proof)), sealKey: recoverySeal },
    keys: [
      { version: 1, holder: device.id, sealed: token(92) },
      { version: 1, holder: "recovery", sealed: token(92) },
    ],
    time,
    sig: sign("lirra/create/v1", accountId, device.id, time, device.signSecret),
  };
}

export async function createAccount(svc: Service): Promise<Account> {
  const accountId = token(16);
  const device = newDevice();
  const proof = randomBytes(32);
  const recoverySeal = b64u(randomBytes(32));
  const r = await call(svc, "POST", "/accounts", { json: createBody(accountId, device, proof, recoverySeal) });
  if (r.status !== 201) throw new Error(`create failed: ${r.status} ${JSON.stringify(r.body)}`);
  return { accountId, device, token: r.body.token, expires: r.body.expires, proof, recoverySeal };
}

export function sessionBody(accountId: string, device: Device, time = Date.now()) {
  return {
    accountId,
    deviceId: device.id,
    time,
    sig: sign("lirra/session/v1", accountId, device.id, time, device.signSecret),
  };
}

export async function openSession(svc: Service, accountId: string, device: Device): Promise<string> {
  const r = await call(svc, "POST", "/session", { json: sessionBody(accountId, device) });
  if (r.status !== 200) throw new Error(`session failed: ${r.status} ${JSON.stringify(r.body)}`);
  return r.body.token;
}

// Adds a second device to an account through the link flow.
export async function linkDevice(svc: Service, owner: Account, name = "Lirra on Mac"): Promise<{ device: Device; token: string }> {
  const device = newDevice(name);
  const session = token(16);
  let r = await call(svc, "POST", "/link", { json: { session, device: deviceObject(device) } });
  if (r.status !== 201) throw new Error(`link failed: ${r.status}`);
  r = await call(svc, "POST", `/link/${session}/approve`, {
    token: owner.token,
    json: { keys: [{ version: 1, holder: device.id, sealed: token(92) }] },
  });
  if (r.status !== 200) throw new Error(`approve failed: ${r.status} ${JSON.stringify(r.body)}`);
  return { device, token: await openSession(svc, owner.accountId, device) };
}

// A WebSocket that keeps every message, and lets a test wait for one.
export interface Socket {
  ws: WebSocket;
  messages: any[];
  closed: Promise<void>;
  isClosed(): boolean;
  next(pred: (m: any) => boolean, timeoutMs?: number): Promise<any>;
  send(obj: unknown): void;
  close(): Promise<void>;
}

export function openSocket(svc: Service, path: string): Promise<Socket> {
  return new Promise((res, rej) => {
    const ws = new WebSocket(svc.url.replace(/^http/, "ws") + "/v1" + path);
    const messages: any[] = [];
    const waiters: { pred: (m: any) => boolean; resolve: (m: any) => void }[] = [];
    let closedFlag = false;
    const closed = new Promise<void>((r) => ws.once("close", () => ((closedFlag = true), r())));
    ws.on("message", (data) => {
      let m: any;
      try {
        m = JSON.parse(String(data));
      } catch {
        return;
      }
      messages.push(m);
      for (const w of [...waiters])
        if (w.pred(m)) {
          waiters.splice(waiters.indexOf(w), 1);
          w.resolve(m);
        }
    });
    ws.once("unexpected-response", (_req, resp) => rej(Object.assign(new Error("refused"), { status: resp.statusCode })));
    ws.once("error", (e) => rej(e));
    ws.once("open", () =>
      res({
        ws,
        messages,
        closed,
        isClosed: () => closedFlag,
        next(pred, timeoutMs = 5000) {
          const seen = messages.find(pred);
          if (seen) return Promise.resolve(seen);
          return new Promise((resolve, reject) => {
            const t = setTimeout(() => reject(new Error("no such message in time")), timeoutMs);
            waiters.push({ pred, resolve: (m) => (clearTimeout(t), resolve(m)) });
          });
        },
        send: (obj) => ws.send(JSON.stringify(obj)),
        async close() {
          if (!closedFlag) {
            ws.close();
            await closed;
          }
        },
      }),
    );
  });
}

// The client's hybrid clock stamp shape: 13-digit wall time, 4 base-36 digits, device id.
export function stamp(wall: number, counter: number, device: string): string {
  return `${String(wall).padStart(13, "0")}-${counter.toString(36).padStart(4, "0")}-${device}`;
}

export function envelope(id: string, ts: string, extra: Record<string, unknown> = {}) {
  return { id, lane: "library", ts, kv: 1, body: token(300), ...extra };
}

// Resident memory of the running service, from /proc.
export function rssMiB(svc: Service): number {
  const status = readFileSync(`/proc/${svc.proc.pid}/status`, "utf8");
  return Number(/VmRSS:\s+(\d+)/.exec(status)![1]) / 1024;
}
