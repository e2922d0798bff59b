import { describe, expect, test } from "vitest";
import { aeadSeal, newSigningPair, sign } from "../sync/crypto";
import { base64urlDecode, base64urlEncode, concatBytes, utf8Encode } from "../sync/encoding";
import {
  newDropId,
  newDropKey,
  openSignal,
  sealSignal,
  signalBodyText,
  signallingKey,
  SignalError,
  signalVersion,
  type SignalMessage,
} from "./drop_crypto";

const vk1 = new Uint8Array(32).fill(1);
const vk2 = new Uint8Array(32).fill(2);
const vaults = new Map([
  [1, vk1],
  [2, vk2],
]);
const alice = newSigningPair(new Uint8Array(32).fill(0xa1));
const signKeys = new Map<string, Uint8Array | string>([["A", alice.publicKey]]);
const NOW = 1700000000000;
const SDP = "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\na=fingerprint:sha-256 AB:CD:EF:01\r\na=setup:actpass\r\n";

function msg(fields: Record<string, unknown>): SignalMessage {
  return { v: 1, sid: "s1", kind: "ice", cand: null, from: "A", to: "B", t: NOW, ...fields } as SignalMessage;
}

function open(text: string, opts: { from?: string; own?: string; now?: number; keys?: Map<string, Uint8Array | string> } = {}) {
  return openSignal(text, opts.from ?? "A", opts.own ?? "B", vaults, opts.keys ?? signKeys, opts.now ?? NOW);
}

function codeOf(fn: () => unknown): string {
  try {
    fn();
  } catch (e) {
    expect(e).toBeInstanceOf(SignalError);
    expect((e as SignalError).name).toBe("SignalError");
    return (e as SignalError).code;
  }
  return "opened";
}

// Builds a sealed message around an arbitrary plaintext, to reach the checks
// after the seal with content a correct sender never produces.
function sealPlain(plain: string, version = 1, from = "A", to = "B"): string {
  const nonce = new Uint8Array(12).fill(5);
  const key = signallingKey(vaults.get(version)!);
  const sealed = aeadSeal(key, nonce, utf8Encode(plain), utf8Encode(`lirra/signal/v1|${from}|${to}`));
  const head = new Uint8Array(4);
  new DataView(head.buffer).setUint32(0, version);
  return base64urlEncode(concatBytes(head, nonce, sealed));
}

function signedPlain(body: string): string {
  const sig = base64urlEncode(sign(utf8Encode(`lirra/signal/v1|${body}`), alice.secretKey));
  return JSON.stringify({ body, sig });
}

describe("sealSignal and openSignal", () => {
  test("the body is v, sid, kind, the kind's fields, from, to, t without spaces", () => {
    const offer = { t: NOW, to: "B", from: "A", name: "Desk", files: [{ type: "a/b", size: 3, name: "x" }], sdp: "S", kind: "offer", sid: "s1", v: 1 };
    expect(signalBodyText(offer as SignalMessage)).toBe(
      '{"v":1,"sid":"s1","kind":"offer","sdp":"S","files":[{"name":"x","size":3,"type":"a/b"}],"name":"Desk","from":"A","to":"B","t":1700000000000}',
    );
    expect(signalBodyText(msg({ kind: "bye", reason: "declined", cand: undefined }))).toBe(
      '{"v":1,"sid":"s1","kind":"bye","reason":"declined","from":"A","to":"B","t":1700000000000}',
    );
    expect(signalBodyText(msg({}))).toBe('{"v":1,"sid":"s1","kind":"ice","cand":null,"from":"A","to":"B","t":1700000000000}');
  });

  test.each([
    ["ice", msg({})],
    ["bye", msg({ kind: "bye", reason: "cancelled", cand: undefined })],
    ["offer", msg({ kind: "offer", sdp: SDP, files: [{ name: "a", size: 1, type: "t" }], name: "Phone", cand: undefined })],
    ["answer", msg({ kind: "answer", sdp: SDP, cand: undefined })],
  ])("an %s seals, names its version and opens to the same message", (_, m) => {
    const text = sealSignal(vk2, 2, alice.secretKey, m);
    expect(signalVersion(text)).toBe(2);
    expect(base64urlDecode(text).subarray(0, 4)).toEqual(Uint8Array.of(0, 0, 0, 2));
    expect(open(text)).toEqual(JSON.parse(signalBodyText(m)));
  });

  test("the signing key may be given as base64url text, and lookups as functions", () => {
    const text = sealSignal(vk1, 1, alice.secretKey, msg({}));
    const opened = openSignal(text, "A", "B", (v) => vaults.get(v), () => base64urlEncode(alice.publicKey), NOW);
    expect(opened.kind).toBe("ice");
  });

  test.each([
    [-120000, "opened"],
    [120000, "opened"],
    [-120001, "stale"],
    [120001, "stale"],
  ])("a message %i ms from the receiver's clock: %s", (offset, code) => {
    const text = sealSignal(vk1, 1, alice.secretKey, msg({ t: NOW + offset }));
    expect(codeOf(() => open(text))).toBe(code);
  });

  test("a message sealed for B does not open on C, which holds the same vault key", () => {
    const text = sealSignal(vk1, 1, alice.secretKey, msg({}));
    expect(codeOf(() => open(text, { own: "C" }))).toBe("seal");
  });

  test("a message reported as coming from another device does not open", () => {
    const text = sealSignal(vk1, 1, alice.secretKey, msg({}));
    expect(codeOf(() => open(text, { from: "X" }))).toBe("seal");
  });

  test.each([
    ["31 bytes", base64urlEncode(new Uint8Array(31))],
    ["text that is not base64url", "abc*def"],
    ["a base64url length error", "AAAAA"],
  ])("%s fail with format", (_, text) => {
    expect(codeOf(() => open(text))).toBe("format");
    expect(() => signalVersion(text)).toThrow(SignalError);
  });

  test("a vault key version the device lacks fails with key and its message", () => {
    const text = sealSignal(vk1, 7, alice.secretKey, msg({}));
    try {
      open(text);
      expect.unreachable();
    } catch (e) {
      expect((e as SignalError).code).toBe("key");
      expect((e as Error).message).toBe("Key version 7 isn’t on this device.");
    }
  });

  test.each([
    ["a plaintext that is not JSON", "not json", "seal"],
    ["a body that is not text", JSON.stringify({ body: {}, sig: "x" }), "format"],
    ["a missing sig", JSON.stringify({ body: "{}" }), "format"],
    ["a body that is not JSON", JSON.stringify({ body: "{", sig: "x" }), "format"],
    ["v 2", signedPlain('{"v":2,"sid":"s1","kind":"ice","cand":null,"from":"A","to":"B","t":1700000000000}'), "format"],
    ["a t given as text", signedPlain('{"v":1,"sid":"s1","kind":"ice","from":"A","to":"B","t":"1"}'), "format"],
    ["a numeric sid", signedPlain('{"v":1,"sid":1,"kind":"ice","from":"A","to":"B","t":1700000000000}'), "format"],
    ["a body naming another sender", signedPlain('{"v":1,"sid":"s1","kind":"ice","from":"X","to":"B","t":1700000000000}'), "from"],
    ["a body naming another recipient", signedPlain('{"v":1,"sid":"s1","kind":"ice","from":"A","to":"C","t":1700000000000}'), "to"],
    ["a sig that is not base64url", JSON.stringify({ body: '{"v":1,"sid":"s1","kind":"ice","from":"A","to":"B","t":1700000000000}', sig: "**" }), "sig"],
    ["a sig over another text", JSON.stringify({ body: '{"v":1,"sid":"s1","kind":"ice","from":"A","to":"B","t":1700000000000}', sig: base64urlEncode(new Uint8Array(64)) }), "sig"],
  ])("%s fails with %s", (_, plain, code) => {
    expect(codeOf(() => open(sealPlain(plain)))).toBe(code);
  });

  test("a body re-serialised with other spacing no longer verifies", () => {
    const body = '{"v":1,"sid":"s1","kind":"ice","cand":null,"from":"A","to":"B","t":1700000000000}';
    const sig = base64urlEncode(sign(utf8Encode(`lirra/signal/v1|${body}`), alice.secretKey));
    expect(codeOf(() => open(sealPlain(JSON.stringify({ body, sig }))))).toBe("opened");
    const spaced = JSON.stringify(JSON.parse(body), null, 1);
    expect(codeOf(() => open(sealPlain(JSON.stringify({ body: spaced, sig }))))).toBe("sig");
  });

  test("an unknown sender key fails with sig", () => {
    const text = sealSignal(vk1, 1, alice.secretKey, msg({}));
    expect(codeOf(() => open(text, { keys: new Map() }))).toBe("sig");
    const mallory = newSigningPair();
    expect(codeOf(() => open(text, { keys: new Map([["A", mallory.publicKey]]) }))).toBe("sig");
  });

  test.each([
    ["an offer without a fingerprint line", "offer", "v=0\r\na=setup:actpass\r\n", "fingerprint"],
    ["an answer without sdp", "answer", undefined, "fingerprint"],
    ["a fingerprint line with text after the hex", "answer", "a=fingerprint:sha-256 AB:CD x\r\n", "fingerprint"],
    ["a fingerprint not at the start of a line", "offer", "x a=fingerprint:sha-256 AB:CD\r\n", "fingerprint"],
    ["a fingerprint line with trailing blanks", "answer", "v=0\na=fingerprint:sha-256 ab:cd:01 \t\r\nm=application", "opened"],
    ["a fingerprint line at the very end", "offer", "v=0\r\na=fingerprint:sha-1 0A", "opened"],
    ["an ice message without sdp", "ice", undefined, "opened"],
    ["a bye without sdp", "bye", undefined, "opened"],
  ])("%s: %s", (_, kind, sdp, code) => {
    const text = sealSignal(vk1, 1, alice.secretKey, msg({ kind, sdp }));
    expect(codeOf(() => open(text))).toBe(code);
  });
});

describe("drop keys and ids", () => {
  test("a drop key is 32 random bytes and a drop id 22 characters", () => {
    expect(newDropKey()).toHaveLength(32);
    expect(newDropKey()).not.toEqual(newDropKey());
    expect(newDropId()).toMatch(/^[A-Za-z0-9_-]{22}$/);
  });
});
