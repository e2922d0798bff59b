// Starting lirra-sync for a benchmark and acting as a device (shared with bench/drops-service).
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, readFileSync, existsSync } from "node:fs";
import http from "node:http";
import net from "node:net";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { ed25519 } from "@noble/curves/ed25519.js";
import { sha256 } from "@noble/hashes/sha2.js";
import { randomBytes } from "node:crypto";
import WebSocket from "ws";
import { cpuMs } from "../support.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..", "..");
export const BIN = resolve(process.env.LIRRA_SYNC_BIN ?? join(root, "build", "lirra-sync"));
export const b64u = (b) => Buffer.from(b).toString("base64url");
export const token = (n) => b64u(randomBytes(n));
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function freePort() {
  return new Promise((res) => {
    const s = net.createServer();
    s.listen(0, "127.0.0.1", () => {
      const port = s.address().port;
      s.close(() => res(port));
    });
  });
}

// `db`: a postgresql:// address to share with other instances; SQLite in a fresh folder without one.
// `bin`: another lirra-sync program (an older build to compare with).
export async function startService(settings = {}, db = "", bin = BIN) {
  if (!existsSync(bin)) throw new Error(`lirra-sync not found at ${bin}; build it first (make build) or set LIRRA_SYNC_BIN`);
  const port = await freePort();
  const dataDir = mkdtempSync(join(tmpdir(), "lirra-sync-bench-"));
  const args = ["--listen", `127.0.0.1:${port}`, "--data", dataDir, "--quiet"];
  if (db) args.push("--db", db);
  for (const [k, v] of Object.entries(settings)) args.push(`--${k}`, String(v));
  const proc = spawn(bin, args, { stdio: ["ignore", "ignore", "inherit"] });
  const url = `http://127.0.0.1:${port}`;
  for (let i = 0; ; i++) {
    try {
      if ((await fetch(`${url}/v1/health`)).ok) break;
    } catch {}
    if (i > 300) throw new Error("lirra-sync did not start");
    await sleep(20);
  }
  return {
    url,
    pid: proc.pid,
    // CPU time the service has used so far (user + system), in ms: shows its own cost
    // even when the machine is busy with other work.
    cpuMs: () => cpuMs(proc.pid),
    // Write calls and bytes the service has made to files so far (the database, its
    // WAL and checkpoints; not sockets): what a push costs the disk path.
    fileWrites() {
      const io = Object.fromEntries(readFileSync(`/proc/${proc.pid}/io`, "utf8").trim().split("\n").map((l) => l.split(": ")));
      return { calls: Number(io.syscw), bytes: Number(io.wchar) };
    },
    rssMiB() {
      const status = readFileSync(`/proc/${proc.pid}/status`, "utf8");
      return Number(/^VmRSS:\s+(\d+)/m.exec(status)[1]) / 1024;
    },
    async stop() {
      proc.kill("SIGTERM");
      await new Promise((r) => proc.once("exit", r));
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

export async function call(svc, method, path, { token: tok, json, bytes } = {}) {
  const headers = {};
  if (tok) headers.authorization = `Bearer ${tok}`;
  let body;
  if (json !== undefined) {
    headers["content-type"] = "application/json";
    body = JSON.stringify(json);
  } else if (bytes) {
    headers["content-type"] = "application/octet-stream";
    body = bytes;
  }
  const r = await fetch(svc.url + "/v1" + path, { method, headers, body });
  if ((r.headers.get("content-type") ?? "").includes("octet-stream")) return { status: r.status, bytes: new Uint8Array(await r.arrayBuffer()) };
  return { status: r.status, body: await r.json() };
}

// A JSON POST through node's own HTTP client on kept-alive connections: for the
// push rate, where fetch() cost this process about a third more CPU per request
// than the service spends on it, on the same two cores. `json` may be a Buffer
// serialized beforehand (pushBodies), so that the clock sees only the request.
const agent = new http.Agent({ keepAlive: true, maxSockets: 64 });
export function postJson(svc, path, tok, json) {
  const data = Buffer.isBuffer(json) ? json : Buffer.from(JSON.stringify(json));
  const { hostname, port } = new URL(svc.url);
  return new Promise((res, rej) => {
    const req = http.request({ host: hostname, port, path: "/v1" + path, method: "POST", agent,
      headers: { authorization: `Bearer ${tok}`, "content-type": "application/json", "content-length": data.length } }, (r) => {
      const chunks = [];
      r.on("data", (d) => chunks.push(d));
      r.on("end", () => res({ status: r.statusCode, body: JSON.parse(Buffer.concat(chunks).toString("utf8")) }));
      r.on("error", rej);
    });
    req.on("error", rej);
    req.end(data);
  });
}

// The bodies of `batches` pushes of 100 envelopes with 1 KiB bodies for each of
// `clients` clients, serialized before the clock starts: building and printing
// 100 KB of JSON per request cost the bench client about as much CPU as the
// service's whole push, on the same two cores. Record ids are unique within a
// client's pushes (each client pushes to an account of its own), so every
// envelope is stored. `bodies`: a pool of envelope bodies (random bytes, drawn once).
export function pushBodies(clients, batches, bodies) {
  return Array.from({ length: clients }, (_, c) => Array.from({ length: batches }, (_, b) => Buffer.from(JSON.stringify({
    envelopes: Array.from({ length: 100 }, (_, i) => ({ id: `r${b}-${i}`, lane: "library", ts: stamp(1700000000000 + b, i, "d"), kv: 1,
      body: bodies[(c * 7919 + b * 100 + i) % bodies.length] })),
  }))));
}

export function newDevice(name = "Lirra on Windows") {
  const signSecret = ed25519.utils.randomSecretKey();
  return { id: token(12), name, platform: "windows", signSecret, signKey: b64u(ed25519.getPublicKey(signSecret)), sealKey: token(32) };
}
const deviceObject = (d) => ({ id: d.id, name: d.name, platform: d.platform, signKey: d.signKey, sealKey: d.sealKey });
const sign = (label, a, d, t, secret) => b64u(ed25519.sign(new TextEncoder().encode(`${label}|${a}|${d}|${t}`), secret));

export async function createAccount(svc) {
  const accountId = token(16);
  const device = newDevice();
  const time = Date.now();
  const r = await call(svc, "POST", "/accounts", { json: {
    accountId, device: deviceObject(device), recovery: { verifier: b64u(sha256(randomBytes(32))), sealKey: token(32) },
    keys: [{ version: 1, holder: device.id, sealed: token(92) }, { version: 1, holder: "recovery", sealed: token(92) }],
    time, sig: sign("lirra/create/v1", accountId, device.id, time, device.signSecret) } });
  if (r.status !== 201) throw new Error(`create failed: ${JSON.stringify(r.body)}`);
  return { accountId, device, token: r.body.token };
}

export async function linkDevice(svc, owner, name = "Lirra on Mac") {
  const device = newDevice(name);
  const session = token(16);
  await call(svc, "POST", "/link", { json: { session, device: deviceObject(device) } });
  await call(svc, "POST", `/link/${session}/approve`, { token: owner.token, json: { keys: [{ version: 1, holder: device.id, sealed: token(92) }] } });
  const time = Date.now();
  const r = await call(svc, "POST", "/session", { json: { accountId: owner.accountId, deviceId: device.id, time, sig: sign("lirra/session/v1", owner.accountId, device.id, time, device.signSecret) } });
  return { device, token: r.body.token };
}

export function openLive(svc, tok, onMessage) {
  return new Promise((res, rej) => {
    const ws = new WebSocket(`${svc.url.replace(/^http/, "ws")}/v1/live?token=${encodeURIComponent(tok)}`);
    ws.on("message", (d) => onMessage(JSON.parse(String(d))));
    ws.once("open", () => res(ws));
    ws.once("error", rej);
  });
}

export const stamp = (wall, counter, device) => `${String(wall).padStart(13, "0")}-${counter.toString(36).padStart(4, "0")}-${device}`;
