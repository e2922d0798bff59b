import { describe, expect, test } from "vitest";
import { iceConfig } from "../drops/direct";
import { checkServer, fetchServerInfo, readInfo, sharePageOf, stunOf, type ProbeAnswer, type ServerInfo } from "./server_info";
import { linkOnPage } from "./packs";

const INFO = JSON.stringify({ service: "lirra-sync", v: 1, shareUrl: "https://links.example.org/p", stun: { host: null, port: 3478 } });

/** A probe that answers from a table of addresses; a missing address never reached a server. */
function probeOf(answers: Record<string, ProbeAnswer>) {
  const asked: string[] = [];
  const probe = async (url: string) => {
    asked.push(url);
    const answer = answers[url];
    if (!answer) throw new TypeError("Failed to fetch");
    return answer;
  };
  return { probe, asked };
}

describe("testing a server before it is stored", () => {
  const base = "https://sync.example.org";
  test.each<[string, Record<string, ProbeAnswer>, unknown]>([
    ["a service with its info", { [`${base}/v1/info`]: { status: 200, body: INFO } }, { ok: true, info: { shareUrl: "https://links.example.org/p", stun: { host: null, port: 3478 } } }],
    [
      "an older service without info but with its health answer",
      { [`${base}/v1/info`]: { status: 404, body: '{"error":"not-found"}' }, [`${base}/v1/health`]: { status: 200, body: '{"ok":true}' } },
      { ok: true, info: null },
    ],
    ["nothing answering", {}, { ok: false, problem: "unreachable" }],
    ["a web site answering every address with a page", { [`${base}/v1/info`]: { status: 200, body: "<!doctype html><p>Hello" } }, { ok: false, problem: "not-lirra" }],
    ["another JSON service", { [`${base}/v1/info`]: { status: 200, body: '{"service":"other","v":1}' } }, { ok: false, problem: "not-lirra" }],
    [
      "a site answering 404 everywhere",
      { [`${base}/v1/info`]: { status: 404, body: "Not Found" }, [`${base}/v1/health`]: { status: 404, body: "Not Found" } },
      { ok: false, problem: "not-lirra" },
    ],
    ["a proxy whose service is down", { [`${base}/v1/info`]: { status: 502, body: "Bad Gateway" } }, { ok: false, problem: "not-lirra" }],
  ])("%s", async (_name, answers, expected) => {
    const { probe } = probeOf(answers);
    expect(await checkServer(probe, base + "/")).toEqual(expected);
  });

  test("only the info is asked when it answers", async () => {
    const { probe, asked } = probeOf({ [`${base}/v1/info`]: { status: 200, body: INFO } });
    await checkServer(probe, base);
    expect(asked).toEqual([`${base}/v1/info`]);
  });
});

describe("reading the info", () => {
  test.each<[string, unknown, ServerInfo | null]>([
    ["full", JSON.parse(INFO), { shareUrl: "https://links.example.org/p", stun: { host: null, port: 3478 } }],
    ["nothing offered", { service: "lirra-sync", v: 1, shareUrl: null, stun: null }, { shareUrl: null, stun: null }],
    ["a later version with more fields", { service: "lirra-sync", v: 2, shareUrl: "https://s.example/p/", stun: { host: "stun.example", port: 3478 }, more: 1 }, { shareUrl: "https://s.example/p", stun: { host: "stun.example", port: 3478 } }],
    ["unusable values are left out", { service: "lirra-sync", shareUrl: "javascript:alert(1)", stun: { host: "a b", port: 3478 } }, { shareUrl: null, stun: null }],
    ["a port out of range", { service: "lirra-sync", stun: { host: "s.example", port: 70000 } }, { shareUrl: null, stun: null }],
    ["not a Lirra service", { ok: true }, null],
    ["not an object", "lirra-sync", null],
  ])("%s", (_name, value, expected) => {
    expect(readInfo(value)).toEqual(expected);
  });
});

describe("share links and direct drops follow the server in use", () => {
  const base = "https://sync.example.org:8443";
  test.each<[string, ServerInfo | null, string, string | null]>([
    ["the info's share page and STUN host", { shareUrl: "https://links.example.org/p", stun: { host: "stun.example.org", port: 3478 } }, "https://links.example.org/p", "stun.example.org:3478"],
    ["STUN on the service's own host", { shareUrl: null, stun: { host: null, port: 3479 } }, `${base}/p`, "sync.example.org:3479"],
    ["an IPv6 STUN host", { shareUrl: null, stun: { host: "::1", port: 3478 } }, `${base}/p`, "[::1]:3478"],
    ["a service that runs no STUN", { shareUrl: null, stun: null }, `${base}/p`, null],
    ["an older service without info", null, `${base}/p`, null],
  ])("%s", (_name, info, page, stun) => {
    expect(sharePageOf(base, info)).toBe(page);
    expect(linkOnPage(sharePageOf(base, info), "pack1", "k".repeat(43))).toBe(`${page}#pack1.${"k".repeat(43)}`);
    expect(stunOf(base, info)).toBe(stun);
    const local = { get: () => null, set: () => {}, remove: () => {} };
    expect(iceConfig(stun, local as never).iceServers).toEqual(stun ? [{ urls: `stun:${stun}` }] : []);
  });

  test("a service that does not answer the info gives none, whatever the failure", async () => {
    const failing: [string, typeof fetch][] = [
      ["404", (async () => new Response('{"error":"not-found"}', { status: 404 })) as typeof fetch],
      ["network", (async () => {
        throw new TypeError("Failed to fetch");
      }) as typeof fetch],
      ["not JSON", (async () => new Response("<html>", { status: 200 })) as typeof fetch],
    ];
    for (const [, f] of failing) expect(await fetchServerInfo(f, "https://s.example")).toBeNull();
    const good = (async (url: string) => (url === "https://s.example/v1/info" ? new Response(INFO) : new Response("", { status: 404 }))) as unknown as typeof fetch;
    expect(await fetchServerInfo(good, "https://s.example/")).toEqual(readInfo(JSON.parse(INFO)));
  });
});

test.each<[string, boolean]>([
  ["https://sync.example.org", true],
  ["https://sync.example.org:8443/lirra", true],
  ["http://127.0.0.1:8787", true],
  ["http://localhost:8787", true],
  ["http://[::1]:8787", true],
  ["http://sync.example.org", false],
  ["http://127.0.0.1.example.org", false],
  ["ftp://sync.example.org", false],
  ["not an address", false],
])("transport of %s allowed: %s", async (url, allowed) => {
  const { transportAllowed } = await import("./server_info");
  expect(transportAllowed(url)).toBe(allowed);
});
