import { describe, expect, test } from "vitest";
import { newSigningPair, verify } from "./crypto";
import { base64urlDecode, utf8Encode } from "./encoding";
import { signedMessageText, signRequest } from "./signed_messages";

describe("signed requests", () => {
  test.each([
    ["create", "lirra/create/v1|acc|dev|1700000000000"],
    ["session", "lirra/session/v1|acc|dev|1700000000000"],
    ["recover", "lirra/recover/v1|acc|dev|1700000000000"],
  ] as const)("the %s line is %s", (kind, text) => {
    expect(signedMessageText(kind, "acc", "dev", 1700000000000)).toBe(text);
  });

  test("the signature is 86 base64url characters over exactly that line", () => {
    const pair = newSigningPair();
    const proof = signRequest("session", "acc", "dev", 1700000000123, pair.secretKey);
    expect(proof.time).toBe(1700000000123);
    expect(proof.sig).toMatch(/^[A-Za-z0-9_-]{86}$/);
    const sig = base64urlDecode(proof.sig);
    expect(verify(sig, utf8Encode("lirra/session/v1|acc|dev|1700000000123"), pair.publicKey)).toBe(true);
    expect(verify(sig, utf8Encode("lirra/session/v1|acc|dev|1700000000124"), pair.publicKey)).toBe(false);
    expect(verify(sig, utf8Encode("lirra/create/v1|acc|dev|1700000000123"), pair.publicKey)).toBe(false);
  });
});
