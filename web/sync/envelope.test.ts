import { describe, expect, test } from "vitest";
import { newSealingPair } from "./crypto";
import { base64urlDecode, utf8Decode, utf8Encode } from "./encoding";
import {
  makeKeyEntry,
  openFile,
  openKeyEntry,
  openPackBody,
  openPackFile,
  openRecord,
  openSealed,
  RecordCipher,
  sealFile,
  sealPackBody,
  sealPackFile,
  sealRecord,
  sealTo,
  unwrapFileKey,
  wrapFileKey,
} from "./envelope";

const vaultKey = Uint8Array.from({ length: 32 }, (_, i) => i + 1);
const otherVaultKey = Uint8Array.from({ length: 32 }, (_, i) => i + 2);
const body = utf8Encode('{"v":1,"type":"reply","data":{"id":"r1","text":"Thanks!"}}');

describe("sealed record", () => {
  test("is nonce, padded ciphertext and tag, and opens under its own id and lane", () => {
    const sealed = sealRecord(vaultKey, "r1", "library", body);
    expect(sealed).toHaveLength(12 + 256 + 16);
    expect(openRecord(vaultKey, "r1", "library", sealed)).toEqual(body);
  });

  test("two sealings differ (fresh nonce) and both open", () => {
    const a = sealRecord(vaultKey, "r1", "library", body);
    const b = sealRecord(vaultKey, "r1", "library", body);
    expect(a).not.toEqual(b);
    expect(openRecord(vaultKey, "r1", "library", a)).toEqual(body);
    expect(openRecord(vaultKey, "r1", "library", b)).toEqual(body);
  });

  test.each([
    ["another lane", vaultKey, "r1", "history"],
    ["another id", vaultKey, "r2", "library"],
    ["an id that shifts the separator", vaultKey, "r1|library", ""],
    ["another vault key", otherVaultKey, "r1", "library"],
  ])("does not open under %s", (_, key, id, lane) => {
    const sealed = sealRecord(vaultKey, "r1", "library", body);
    expect(() => openRecord(key, id, lane, sealed)).toThrow("AES-GCM tag mismatch");
  });

  test.each([
    [0, "Sealed record too short"],
    [27, "Sealed record too short"],
    [28, "AES-GCM tag mismatch"],
  ])("%i bytes fail with %s", (n, message) => {
    expect(() => openRecord(vaultKey, "r1", "library", new Uint8Array(n))).toThrow(message);
  });
});

describe("record cipher (many records under one key)", () => {
  test("gives what openRecord opens, and opens what sealRecord gives", async () => {
    const cipher = new RecordCipher(vaultKey);
    const sealed = await cipher.seal("r1", "library", body);
    expect(sealed).toHaveLength(12 + 256 + 16);
    expect(openRecord(vaultKey, "r1", "library", sealed)).toEqual(body);
    expect(await cipher.open("r1", "library", sealRecord(vaultKey, "r1", "library", body))).toEqual(body);
  });

  test.each([
    ["another lane", vaultKey, "r1", "history", "AES-GCM tag mismatch"],
    ["another id", vaultKey, "r2", "library", "AES-GCM tag mismatch"],
    ["another vault key", otherVaultKey, "r1", "library", "AES-GCM tag mismatch"],
  ])("does not open under %s", async (_, key, id, lane, message) => {
    const sealed = sealRecord(vaultKey, "r1", "library", body);
    await expect(new RecordCipher(key).open(id, lane, sealed)).rejects.toThrow(message);
  });

  test.each([
    [0, "Sealed record too short"],
    [28, "AES-GCM tag mismatch"],
  ])("%i bytes fail with %s", async (n, message) => {
    await expect(new RecordCipher(vaultKey).open("r1", "library", new Uint8Array(n))).rejects.toThrow(message);
  });

  test("a flipped byte in the body fails to open", async () => {
    const sealed = sealRecord(vaultKey, "r1", "library", body);
    sealed[40] ^= 1;
    await expect(new RecordCipher(vaultKey).open("r1", "library", sealed)).rejects.toThrow("AES-GCM tag mismatch");
  });
});

describe("sealed box", () => {
  const recipient = newSealingPair(Uint8Array.from({ length: 32 }, (_, i) => 100 + i));

  test("carries a vault key in 92 bytes that only the recipient opens", () => {
    const box = sealTo(recipient.publicKey, vaultKey);
    expect(box).toHaveLength(92);
    expect(openSealed(recipient.secretKey, recipient.publicKey, box)).toEqual(vaultKey);
    const stranger = newSealingPair();
    expect(() => openSealed(stranger.secretKey, stranger.publicKey, box)).toThrow();
  });

  test("the ephemeral public key leads the box and a given ephemeral secret is used", () => {
    const ephemeral = newSealingPair(Uint8Array.from({ length: 32 }, (_, i) => 7 * i));
    const box = sealTo(recipient.publicKey, vaultKey, ephemeral.secretKey);
    expect(box.subarray(0, 32)).toEqual(ephemeral.publicKey);
  });

  test("is bound to the recipient's public key through the salt", () => {
    const box = sealTo(recipient.publicKey, vaultKey);
    const wrongPublic = newSealingPair().publicKey;
    expect(() => openSealed(recipient.secretKey, wrongPublic, box)).toThrow("AES-GCM tag mismatch");
  });

  test.each([0, 59])("%i bytes fail with Sealed box too short", (n) => {
    expect(() => openSealed(recipient.secretKey, recipient.publicKey, new Uint8Array(n))).toThrow("Sealed box too short");
  });
});

describe("key entry", () => {
  test("holds version, holder and a sealed vault key that the holder opens", () => {
    const device = newSealingPair();
    const entry = makeKeyEntry(3, "dev123", device.publicKey, vaultKey);
    expect(entry.version).toBe(3);
    expect(entry.holder).toBe("dev123");
    expect(base64urlDecode(entry.sealed)).toHaveLength(92);
    expect(openKeyEntry(entry, device)).toEqual(vaultKey);
    expect(() => openKeyEntry(entry, newSealingPair())).toThrow();
  });
});

describe("file keys and files", () => {
  const fileKey = Uint8Array.from({ length: 32 }, (_, i) => 200 - i);

  test("a wrapped file key is 60 bytes and opens only for its file id and vault key", () => {
    const wrapped = wrapFileKey(vaultKey, "abc_png", fileKey);
    expect(wrapped).toHaveLength(60);
    expect(unwrapFileKey(vaultKey, "abc_png", wrapped)).toEqual(fileKey);
    expect(() => unwrapFileKey(vaultKey, "abc_thumb_jpg", wrapped)).toThrow("AES-GCM tag mismatch");
    expect(() => unwrapFileKey(otherVaultKey, "abc_png", wrapped)).toThrow("AES-GCM tag mismatch");
  });

  test("a sealed file is unpadded, opens for its id only", async () => {
    const bytes = Uint8Array.from({ length: 1000 }, (_, i) => i & 0xff);
    const sealed = await sealFile(fileKey, "abc_png", bytes);
    expect(sealed).toHaveLength(1000 + 28);
    expect(await openFile(fileKey, "abc_png", sealed)).toEqual(bytes);
    await expect(openFile(fileKey, "abd_png", sealed)).rejects.toThrow("AES-GCM tag mismatch");
  });
});

describe("packs", () => {
  const packKey = Uint8Array.from({ length: 32 }, (_, i) => 50 + i);

  test("a pack body opens for its pack id only", () => {
    const json = utf8Encode('{"v":1,"replies":[]}');
    const sealed = sealPackBody(packKey, "p1", json);
    expect(sealed).toHaveLength(json.length + 28);
    expect(utf8Decode(openPackBody(packKey, "p1", sealed))).toBe('{"v":1,"replies":[]}');
    expect(() => openPackBody(packKey, "p2", sealed)).toThrow("AES-GCM tag mismatch");
  });

  test("a pack file is bound to pack id and file id", async () => {
    const bytes = Uint8Array.of(1, 2, 3);
    const sealed = await sealPackFile(packKey, "p1", "f1", bytes);
    expect(await openPackFile(packKey, "p1", "f1", sealed)).toEqual(bytes);
    await expect(openPackFile(packKey, "p1", "f2", sealed)).rejects.toThrow();
    await expect(openPackFile(packKey, "p2", "f1", sealed)).rejects.toThrow();
  });
});
