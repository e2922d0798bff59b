// The committed crypto test-vector document must match what this code makes
// from the same fixed inputs, and every sealed value in it must open through
// the ordinary opening functions.
import { readFileSync } from "node:fs";
import { describe, expect, test } from "vitest";
import { makeVectors } from "../../tests/crypto-vectors/make_vectors";
import { aeadOpen, derive, newSealingPair, newSigningPair, sharedSecret, verify } from "./crypto";
import { base64urlDecode, base64urlEncode, hexDecode as h, hexEncode as hex, utf8Decode, utf8Encode } from "./encoding";
import { openFile, openKeyEntry, openPackBody, openPackFile, openRecord, openSealed, unwrapFileKey } from "./envelope";
import { unpad } from "./padding";
import { readRecoveryCode } from "./recovery_code";

const doc = JSON.parse(readFileSync(new URL("../../tests/crypto-vectors/vectors-v1.json", import.meta.url), "utf8"));

describe("crypto test vectors v1", () => {
  test("the committed document is what the generator makes", async () => {
    expect(JSON.parse(JSON.stringify(await makeVectors()))).toEqual(doc);
    expect(doc.version).toBe(1);
  });

  test("every hkdf, x25519 and ed25519 value re-derives", () => {
    for (const v of doc.hkdf) expect(hex(derive(h(v.ikm), v.label, h(v.salt), v.length))).toBe(v.okm);
    for (const v of doc.x25519) {
      expect(hex(newSealingPair(h(v.secret)).publicKey)).toBe(v.public);
      expect(hex(sharedSecret(h(v.peerSecret), h(v.public)))).toBe(v.shared);
    }
    for (const v of doc.ed25519) {
      expect(hex(newSigningPair(h(v.seed)).publicKey)).toBe(v.public);
      expect(verify(h(v.signature), utf8Encode(v.text), h(v.public))).toBe(true);
      expect(base64urlEncode(h(v.signature))).toBe(v.sig);
    }
  });

  test("every sealed value opens", async () => {
    for (const v of doc.aesGcm) expect(hex(aeadOpen(h(v.key), h(v.nonce), h(v.sealed), h(v.ad)))).toBe(v.plaintext);
    for (const v of doc.record) {
      expect(utf8Decode(openRecord(h(v.vaultKey), v.id, v.lane, h(v.sealed)))).toBe(v.body);
      expect(base64urlDecode(v.base64url)).toEqual(h(v.sealed));
    }
    for (const v of doc.padding) expect(hex(unpad(h(v.padded)))).toBe(v.plaintext);
    for (const v of doc.sealTo) {
      expect(hex(openSealed(h(v.recipientSecret), h(v.recipientPublic), h(v.box)))).toBe(v.plaintext);
      const pair = { secretKey: h(v.recipientSecret), publicKey: h(v.recipientPublic) };
      expect(hex(openKeyEntry(v.entry, pair))).toBe(v.plaintext);
    }
    const [wrapped, sealed, packBody, packFile] = doc.file;
    expect(hex(unwrapFileKey(h(wrapped.vaultKey), wrapped.fileId, base64urlDecode(wrapped.wrapped)))).toBe(wrapped.fileKey);
    expect(hex(await openFile(h(sealed.key), sealed.fileId, h(sealed.sealed)))).toBe(sealed.plaintext);
    expect(utf8Decode(openPackBody(h(packBody.key), packBody.packId, h(packBody.sealed)))).toBe(packBody.text);
    expect(hex(await openPackFile(h(packFile.key), packFile.packId, packFile.fileId, h(packFile.sealed)))).toBe(packFile.plaintext);
  });

  test("every recovery code reads back to its secret", () => {
    for (const v of doc.recovery.codes) expect(hex(readRecoveryCode(v.code))).toBe(v.secret);
    for (const v of doc.recovery.readings) expect(hex(readRecoveryCode(v.typed))).toBe(v.secret);
    for (const v of doc.recovery.errors) expect(() => readRecoveryCode(v.typed)).toThrow(v.error);
  });
});
