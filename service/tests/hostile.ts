// Tools for playing a hostile client: raw sockets that send part of a request and
// stop, never read, or hold connections open; and a watch on the service's memory.
import http from "node:http";
import net from "node:net";
import { rssMiB, sleep, type Service } from "./harness";

export interface RawConn {
  sock: net.Socket;
  text(): string;        // everything received so far
  closed: Promise<void>; // the service hung up (or the socket failed)
  isClosed(): boolean;
  answer(timeoutMs?: number): Promise<{ status: number; body: any; headers: string }>;
}

export function rawConnect(svc: Service, localAddress = "127.0.0.1"): Promise<RawConn> {
  return new Promise((res, rej) => {
    const sock = net.connect({ port: svc.port, host: "127.0.0.1", localAddress });
    let got = "";
    let closedFlag = false;
    const closed = new Promise<void>((r) => sock.once("close", () => ((closedFlag = true), r())));
    sock.on("data", (d) => (got += String(d)));
    sock.on("error", () => {});
    sock.once("connect", () =>
      res({
        sock,
        text: () => got,
        closed,
        isClosed: () => closedFlag,
        async answer(timeoutMs = 5000) {
          const deadline = Date.now() + timeoutMs;
          for (;;) {
            // Skip interim answers (100 Continue) to the final one.
            const text = got.replace(/^HTTP\/1\.1 100[^\r]*\r\n\r\n/, "");
            const end = text.indexOf("\r\n\r\n");
            if (end >= 0) {
              const headers = text.slice(0, end);
              const length = Number(/content-length: (\d+)/i.exec(headers)?.[1] ?? 0);
              if (text.length >= end + 4 + length) {
                const body = text.slice(end + 4, end + 4 + length);
                return { status: Number(headers.slice(9, 12)), body: body ? JSON.parse(body) : null, headers };
              }
            }
            if (closedFlag || Date.now() > deadline) throw new Error(`no answer; got ${JSON.stringify(got.slice(0, 200))}`);
            await sleep(10);
          }
        },
      }),
    );
    sock.once("error", rej);
  });
}

// One request from a chosen loopback address (127.0.0.2 is "another client").
export function requestFrom(svc: Service, localAddress: string, method: string, path: string, body?: unknown): Promise<{ status: number; body: any }> {
  return new Promise((res, rej) => {
    const data = body === undefined ? undefined : JSON.stringify(body);
    const req = http.request(
      { host: "127.0.0.1", port: svc.port, localAddress, method, path: "/v1" + path, agent: false,
        headers: data ? { "content-type": "application/json", "content-length": Buffer.byteLength(data) } : {} },
      (r) => {
        let text = "";
        r.on("data", (d) => (text += String(d)));
        r.on("end", () => res({ status: r.statusCode ?? 0, body: text ? JSON.parse(text) : null }));
      },
    );
    req.on("error", rej);
    req.end(data);
  });
}

// Samples the service's resident memory until stopped; answers the highest seen.
export function watchMemory(svc: Service): { stop(): number } {
  let peak = rssMiB(svc);
  const t = setInterval(() => {
    try {
      peak = Math.max(peak, rssMiB(svc));
    } catch {
      /* gone */
    }
  }, 25);
  return {
    stop() {
      clearInterval(t);
      return Math.max(peak, rssMiB(svc));
    },
  };
}

// How long a plain health check takes while an attack runs.
export async function healthMs(svc: Service, localAddress = "127.0.0.2"): Promise<number> {
  const t0 = performance.now();
  const r = await requestFrom(svc, localAddress, "GET", "/health");
  if (r.status !== 200) throw new Error(`health answered ${r.status}`);
  return performance.now() - t0;
}

// Waits until the service's memory is back near `idle` (allocator slack allowed).
export async function settles(svc: Service, idle: number, slackMiB: number, timeoutMs = 5000): Promise<number> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const now = rssMiB(svc);
    if (now <= idle + slackMiB || Date.now() > deadline) return now;
    await sleep(100);
  }
}
