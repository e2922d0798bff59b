// The HTTP surface itself: unreadable requests, unknown addresses, other origins.
import net from "node:net";
import { afterAll, beforeAll, expect, it, test } from "vitest";
import { call, startService, type Service } from "./harness";

let svc: Service;
beforeAll(async () => {
  svc = await startService();
});
afterAll(async () => {
  await svc?.cleanup();
});

function raw(text: string): Promise<string> {
  return new Promise((res, rej) => {
    const sock = net.connect(svc.port, "127.0.0.1", () => sock.write(text));
    let got = "";
    sock.on("data", (d) => (got += String(d)));
    sock.on("end", () => res(got));
    sock.on("error", rej);
  });
}

test.each([
  ["text that is not HTTP", "GARBAGE\r\n\r\n", 400, "bad-http"],
  ["a header over 16 KiB", `GET /v1/health HTTP/1.1\r\nHost: x\r\nX-Big: ${"a".repeat(20000)}\r\n\r\n`, 431, "header-too-large"],
])("answers %s with a JSON failure and closes", async (_n, text, status, code) => {
  const answer = await raw(text);
  expect(answer.startsWith(`HTTP/1.1 ${status}`)).toBe(true);
  expect(JSON.parse(answer.slice(answer.indexOf("\r\n\r\n") + 4))).toEqual({ error: code, message: expect.any(String) });
});

it("answers unknown addresses with 404 and other methods with 405, as JSON", async () => {
  let r = await call(svc, "GET", "/nothing-here");
  expect([r.status, r.body.error]).toEqual([404, "not-found"]);
  r = await call(svc, "PATCH", "/log");
  expect([r.status, r.body.error]).toEqual([405, "bad-method"]);
  const outside = await fetch(`${svc.url}/index.html`);
  expect(outside.status).toBe(404);
});

it("answers a browser's preflight and lets pages on other origins read the answers", async () => {
  const pre = await fetch(`${svc.url}/v1/log`, {
    method: "OPTIONS",
    headers: { origin: "lirra://app", "access-control-request-method": "POST", "access-control-request-headers": "authorization,content-type" },
  });
  expect(pre.status).toBe(204);
  expect(pre.headers.get("access-control-allow-origin")).toBe("*");
  expect(pre.headers.get("access-control-allow-headers")).toMatch(/Authorization/);
  expect(pre.headers.get("access-control-allow-methods")).toMatch(/PUT/);
  const r = await call(svc, "GET", "/devices");
  expect(r.headers.get("access-control-allow-origin")).toBe("*");
  expect(r.headers.get("access-control-expose-headers")).toMatch(/Lirra-Capacity.*Retry-After.*Lirra-Expires/);
});
