// The public share page that lirra-sync serves at /p: its files, their
// headers (a strict content policy, no referrer, caching), the per-address
// limit it shares with the pack downloads, --public-url, and a request log
// that never holds a link's key.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { connect } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { BIN, freePort, sleep, startService, type Service } from "./harness";

let svc: Service;
beforeAll(async () => {
  svc = await startService();
});
afterAll(async () => {
  await svc?.cleanup();
});

describe("the page and its files", () => {
  test("/p is the page under a strict policy, asked again each time, naming its script and style by content", async () => {
    const res = await fetch(`${svc.url}/p`);
    expect(res.status).toBe(200);
    expect(res.headers.get("content-type")).toBe("text/html; charset=utf-8");
    expect(res.headers.get("cache-control")).toBe("no-cache");
    expect(res.headers.get("referrer-policy")).toBe("no-referrer");
    expect(res.headers.get("x-content-type-options")).toBe("nosniff");
    const policy = res.headers.get("content-security-policy")!;
    for (const part of ["default-src 'none'", "script-src 'self'", "style-src 'self'", "img-src 'self' blob:", "connect-src 'self'", "frame-ancestors 'none'", "base-uri 'none'"])
      expect(policy).toContain(part);
    expect(policy).not.toContain("unsafe");
    const html = await res.text();
    expect(html).toContain('<meta name="lirra-api" content="">');
    const script = /src="(\/p\/share\.js\?v=[A-Za-z0-9]+)"/.exec(html)?.[1];
    const style = /href="(\/p\/share\.css\?v=[A-Za-z0-9]+)"/.exec(html)?.[1];
    expect(script && style).toBeTruthy();
    for (const [path, type] of [[script!, "text/javascript; charset=utf-8"], [style!, "text/css; charset=utf-8"]]) {
      const asset = await fetch(svc.url + path);
      expect(asset.status).toBe(200);
      expect(asset.headers.get("content-type")).toBe(type);
      expect(asset.headers.get("cache-control")).toBe("public, max-age=86400");
      expect((await asset.arrayBuffer()).byteLength).toBeGreaterThan(100);
    }
  });

  test.each([
    ["GET", "/p/index.html", 404],
    ["GET", "/p/share.js.map", 404],
    ["POST", "/p", 405],
    ["PUT", "/p/share.js", 405],
    ["GET", "/v1/p", 404],
    ["GET", "/v1/p/", 404],
  ])("%s %s answers %i: nothing else is served and nothing is listed", async (method, path, status) => {
    const res = await fetch(svc.url + path, { method });
    expect(res.status).toBe(status);
  });
});

test("the page and the pack downloads share one per-address limit", async () => {
  const limited = await startService({ addressPackReadsPerMinute: 3 });
  try {
    const answers = [];
    for (const path of ["/p", "/v1/p/abcdEFGH", "/p/share.css", "/p", "/v1/p/abcdEFGH"]) answers.push((await fetch(limited.url + path)).status);
    expect(answers).toEqual([200, 404, 200, 429, 429]);
    const refused = await fetch(limited.url + "/p");
    expect(Number(refused.headers.get("retry-after"))).toBeGreaterThan(0);
  } finally {
    await limited.cleanup();
  }
});

// Sends one raw request line; fetch itself would drop a fragment.
function rawGet(port: number, target: string): Promise<string> {
  return new Promise((resolve, reject) => {
    const socket = connect(port, "127.0.0.1", () => socket.write(`GET ${target} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n`));
    let answer = "";
    socket.on("data", (d) => (answer += String(d)));
    socket.on("end", () => resolve(answer));
    socket.on("error", reject);
  });
}

test("with --public-url the page talks to that address; the request log never holds a key", async () => {
  const port = await freePort();
  const data = mkdtempSync(join(tmpdir(), "lirra-share-page-"));
  const proc = spawn(BIN, ["--listen", `127.0.0.1:${port}`, "--data", data, "--public-url", "https://sync.example.test/"], { stdio: ["ignore", "pipe", "pipe"] });
  let log = "";
  proc.stdout!.on("data", (d) => (log += String(d)));
  try {
    for (let i = 0; ; i++) {
      try {
        if ((await fetch(`http://127.0.0.1:${port}/v1/health`)).ok) break;
      } catch {
        if (i > 300) throw new Error("lirra-sync did not start");
        await sleep(30);
      }
    }
    const key = "K".repeat(43);
    const page = await fetch(`http://127.0.0.1:${port}/p#abcdEFGH.${key}`);
    expect(await page.text()).toContain('<meta name="lirra-api" content="https://sync.example.test">');
    expect(page.headers.get("content-security-policy")).toContain("connect-src 'self' https://sync.example.test;");
    const raw = await rawGet(port, `/p#abcdEFGH.${key}`);
    expect(raw).toMatch(/^HTTP\/1\.1 200/);
    expect(await rawGet(port, `/v1/p/abcdEFGH#abcdEFGH.${key}`)).toMatch(/^HTTP\/1\.1 404/);
    for (let i = 0; i < 100 && log.split("\n").filter((l) => l.includes(" GET /")).length < 4; i++) await sleep(30);
    expect(log).toMatch(/ GET \/p 200 /);
    expect(log).toMatch(/ GET \/v1\/p\/abcdEFGH 404 /);
    expect(log).not.toContain(key);
    expect(log).not.toContain("#");
  } finally {
    proc.kill("SIGTERM");
    await new Promise((r) => proc.once("exit", r));
    rmSync(data, { recursive: true, force: true });
  }
});

test.each([["javascript:alert(1)"], ["https://x.example/\"><script>"], ["ftp://x.example"]])("--public-url %s is refused", async (url) => {
  const proc = spawn(BIN, ["--listen", "127.0.0.1:0", "--data", tmpdir(), "--public-url", url], { stdio: ["ignore", "ignore", "pipe"] });
  let err = "";
  proc.stderr!.on("data", (d) => (err += String(d)));
  const code = await new Promise<number | null>((r) => proc.once("exit", (c) => r(c)));
  expect(code).not.toBe(0);
  expect(err).toContain("--public-url takes an address");
});
