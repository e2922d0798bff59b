import { describe, expect, it, test } from "vitest";
import { ed25519 } from "@noble/curves/ed25519.js";
import { base64urlDecode, utf8Encode } from "./encoding";
import { SyncClient } from "./sync_client";
import { SyncError, syncErrorText } from "./sync_error";
import { makeIdentity, scriptedFetch, type Scripted, type SentRequest } from "./test_support";

const NOW = 1_700_000_000_000;
const session = (token: string, expires = NOW + 86400000): Scripted => ({ json: { token, expires } });

function client(answer: (req: SentRequest, i: number) => Scripted, baseUrl = "http://sync.test") {
  const f = scriptedFetch(answer);
  const c = new SyncClient({ baseUrl, fetch: f.fetch, now: () => NOW });
  return { c, sent: f.sent };
}

describe("session token", () => {
  test.each([
    ["exactly 300000 ms left", 300000, true],
    ["300001 ms left", 300001, false],
    ["already expired", -1, true],
  ])("a token with %s is renewed: %s", async (_n, left, renewed) => {
    const { c, sent } = client((req) => (req.url.endsWith("/session") ? session("fresh") : { json: { devices: [] } }));
    c.use(makeIdentity(), { token: "held", expires: NOW + left });
    await c.devices();
    const paths = sent.map((r) => new URL(r.url).pathname);
    expect(paths).toEqual(renewed ? ["/v1/session", "/v1/devices"] : ["/v1/devices"]);
    expect(sent.at(-1)!.headers.Authorization).toBe(`Bearer ${renewed ? "fresh" : "held"}`);
  });

  it("signs the session line with the device's key and sends the clock's time", async () => {
    const id = makeIdentity();
    const { c, sent } = client((req) => (req.url.endsWith("/session") ? session("t") : { json: { devices: [] } }));
    c.use(id);
    await c.devices();
    const body = sent[0].body as Record<string, unknown>;
    expect(body).toMatchObject({ accountId: id.accountId, deviceId: id.deviceId, time: NOW });
    const line = utf8Encode(`lirra/session/v1|${id.accountId}|${id.deviceId}|${NOW}`);
    expect(ed25519.verify(base64urlDecode(body.sig as string), line, base64urlDecode(id.signPublic))).toBe(true);
    expect(sent[0].headers.Authorization).toBeUndefined();
  });

  it("without an identity fails with no-identity before sending anything", async () => {
    const { c, sent } = client(() => ({ json: {} }));
    await expect(c.devices()).rejects.toMatchObject({ name: "SyncError", status: 401, code: "no-identity", message: "Sync is off on this device." });
    expect(sent).toEqual([]);
  });
});

describe("failed calls", () => {
  it("repeats an auth call once with a new session after no-session, then gives up", async () => {
    let sessions = 0;
    const { c, sent } = client((req) => {
      if (req.url.endsWith("/session")) return session(`s${++sessions}`);
      return { status: 401, json: { error: "no-session", message: "No valid session. Sign in again." } };
    });
    c.use(makeIdentity(), { token: "old", expires: NOW + 86400000 });
    const err = await c.devices().catch((e) => e);
    expect(err).toMatchObject({ status: 401, code: "no-session", message: "No valid session. Sign in again." });
    expect(sent.map((r) => [new URL(r.url).pathname, r.headers.Authorization])).toEqual([
      ["/v1/devices", "Bearer old"],
      ["/v1/session", undefined],
      ["/v1/devices", "Bearer s1"],
    ]);
  });

  it("succeeds when the repeat after no-session succeeds", async () => {
    let devicesCalls = 0;
    const { c } = client((req) => {
      if (req.url.endsWith("/session")) return session("new");
      return ++devicesCalls === 1 ? { status: 401, json: { error: "no-session" } } : { json: { devices: [{ id: "d" }] } };
    });
    c.use(makeIdentity(), { token: "old", expires: NOW + 86400000 });
    expect(await c.devices()).toEqual([{ id: "d" }]);
  });

  test.each([
    ["a 401 with another code", { status: 401, json: { error: "unlinked" } }, 401, "unlinked"],
    ["a body that is not JSON", { status: 502, text: "<html>bad gateway</html>" }, 502, "http"],
    ["a JSON body without error", { status: 500, json: { oops: 1 } }, 500, "http"],
  ])("%s is not repeated and fails with its status and code", async (_n, answer, status, code) => {
    const { c, sent } = client(() => answer);
    c.use(makeIdentity(), { token: "t", expires: NOW + 86400000 });
    const err = await c.devices().catch((e) => e);
    expect(err).toBeInstanceOf(SyncError);
    expect([err.status, err.code, err.message]).toEqual([status, code, code]);
    expect(sent).toHaveLength(1);
  });

  test.each([
    ["120", 120],
    [undefined, undefined],
    ["0", undefined],
    ["Wed, 21 Oct 2026 07:28:00 GMT", undefined],
  ])("Retry-After %s gives retryAfter %s", async (header, expected) => {
    const headers: Record<string, string> = header === undefined ? {} : { "Retry-After": header };
    const { c } = client(() => ({ status: 503, json: { error: "busy" }, headers }));
    c.use(makeIdentity(), { token: "t", expires: NOW + 86400000 });
    const err = await c.devices().catch((e) => e);
    expect(err.retryAfter).toBe(expected);
    expect("retryAfter" in err).toBe(expected !== undefined);
  });
});

it("sets capacityLow from each response's Lirra-Capacity, success or not", async () => {
  const answers: Scripted[] = [
    { json: { devices: [] }, headers: { "Lirra-Capacity": "low" } },
    { json: { devices: [] } },
    { status: 503, json: { error: "busy" }, headers: { "Lirra-Capacity": "low" } },
  ];
  const { c } = client((_r, i) => answers[i]);
  c.use(makeIdentity(), { token: "t", expires: NOW + 86400000 });
  await c.devices();
  expect(c.capacityLow).toBe(true);
  await c.devices();
  expect(c.capacityLow).toBe(false);
  await c.devices().catch(() => {});
  expect(c.capacityLow).toBe(true);
});

describe("addresses", () => {
  it("a base address with trailing slashes gives the same URLs as without", async () => {
    const urls: string[][] = [];
    for (const base of ["https://sync.example.org", "https://sync.example.org//"]) {
      const { c, sent } = client(() => ({ json: { envelopes: [], more: false, seq: 0, kv: 1, resync: false } }), base);
      c.use(makeIdentity(), { token: "t", expires: NOW + 86400000 });
      await c.pull(7);
      await c.unlink("a/b c");
      urls.push(sent.map((r) => r.url));
    }
    expect(urls[0]).toEqual(["https://sync.example.org/v1/log?after=7&limit=500", "https://sync.example.org/v1/devices/a%2Fb%20c"]);
    expect(urls[1]).toEqual(urls[0]);
  });

  test.each([
    ["https://sync.example.org/", "/live", true, "wss://sync.example.org/v1/live?token=a%2Bb%2Fc%3D"],
    ["http://127.0.0.1:8787", "/live", true, "ws://127.0.0.1:8787/v1/live?token=a%2Bb%2Fc%3D"],
    ["http://127.0.0.1:8787", "/link/S1/wait", false, "ws://127.0.0.1:8787/v1/link/S1/wait"],
  ])("socketUrl of %s %s (token %s) is %s", async (base, path, withToken, expected) => {
    const { c } = client(() => ({}), base);
    c.use(makeIdentity(), { token: "a+b/c=", expires: NOW + 86400000 });
    expect(await c.socketUrl(path, withToken)).toBe(expected);
  });
});

describe("bytes", () => {
  it("uploads a file as octet-stream with an explicit length and reads one back", async () => {
    const bytes = new Uint8Array([1, 2, 3, 250]);
    const { c, sent } = client((req) => (req.method === "PUT" ? { json: { ok: true } } : { bytes, headers: { "Content-Type": "application/octet-stream" } }));
    c.use(makeIdentity(), { token: "t", expires: NOW + 86400000 });
    await c.putFile("abc_png", bytes);
    expect(sent[0]).toMatchObject({ method: "PUT", url: "http://sync.test/v1/files/abc_png" });
    expect(sent[0].headers).toMatchObject({ "Content-Type": "application/octet-stream", "Content-Length": "4", Authorization: "Bearer t" });
    expect(await c.getFile("abc_png")).toEqual(bytes);
  });

  test.each([
    ["404", { status: 404, json: { error: "no-file" } }, "absent"],
    ["500 with a JSON body", { status: 500, json: { error: "boom", message: "x" } }, "http"],
  ])("getFile on %s", async (_n, answer, outcome) => {
    const { c } = client(() => answer);
    c.use(makeIdentity(), { token: "t", expires: NOW + 86400000 });
    if (outcome === "absent") expect(await c.getFile("f")).toBeUndefined();
    else await expect(c.getFile("f")).rejects.toMatchObject({ status: 500, code: outcome });
  });

  it("byte uploads are not repeated on no-session", async () => {
    const { c, sent } = client(() => ({ status: 401, json: { error: "no-session", message: "m" } }));
    c.use(makeIdentity(), { token: "t", expires: NOW + 86400000 });
    await expect(c.putDropChunk("d/1", 0, 2, new Uint8Array(3))).rejects.toMatchObject({ status: 401, code: "no-session", message: "m" });
    expect(sent.map((r) => r.url)).toEqual(["http://sync.test/v1/drops/d%2F1/0/2"]);
  });
});

describe("what the user is told", () => {
  const network = new TypeError("Failed to fetch");
  test.each([
    [new SyncError(404, "no-account", "No such account"), "That sync account was deleted."],
    [new SyncError(410, "expired"), "That code expired. Show a new one."],
    [new SyncError(410, "cancelled", "That code expired. Show a new one."), "That code expired. Show a new one."],
    [new SyncError(410, "gone-away"), "That code expired. Show a new one."],
    [new SyncError(409, "mismatch", "That code doesn’t match what the server holds, so it wasn’t approved."), "That code doesn’t match what the server holds, so it wasn’t approved."],
    [new SyncError(400, "not-a-link", "whatever"), "That isn’t a Lirra code."],
    [new SyncError(403, "bad-proof"), "That recovery code doesn’t match this account."],
    [new SyncError(403, "unlinked", "Unlinked"), "That recovery code doesn’t match this account."],
    [new SyncError(429, "rate-limited", "Slow down"), "The sync server is busy. Try again later."],
    [new SyncError(503, "busy"), "The sync server is busy. Try again later."],
    [new SyncError(400, "bad-envelope", "Envelope 1 has a bad lane"), "Envelope 1 has a bad lane"],
    [new SyncError(409, "already-approved"), "Sync didn’t work. Try again."],
    [network, "Can’t reach the sync server. Check your connection."],
    [new Error("That recovery code has a typo"), "That recovery code has a typo"],
    ["nothing useful", "Sync didn’t work. Try again."],
  ])("%s → %s", (err, text) => {
    expect(syncErrorText(err)).toBe(text);
  });
});
