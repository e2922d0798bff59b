import { describe, expect, test } from "vitest";
import { aeadOpen, aeadSeal, newNonce } from "../sync/crypto";
import { base64urlDecode, base64urlEncode, concatBytes, utf8Decode, utf8Encode } from "../sync/encoding";
import { dropManifestKey, manifestText, openManifest, sealManifest, type Manifest } from "./manifest";

const vaultKey = Uint8Array.from({ length: 32 }, (_, i) => 255 - i);
const manifest: Manifest = {
  v: 1,
  key: base64urlEncode(new Uint8Array(32).fill(9)),
  name: "Anna’s phone",
  at: 1700000000000,
  files: [
    { name: "a.txt", size: 100, type: "text/plain", sha256: "00".repeat(32), chunks: 1 },
    { name: "b.bin", size: 4194305, type: "application/octet-stream", sha256: "11".repeat(32), chunks: 2 },
  ],
};

// Seals any JSON text the way a sender would, to try manifests a correct
// sender would never produce.
function sealRaw(json: unknown, dropId = "drop1"): string {
  const nonce = newNonce();
  const sealed = aeadSeal(dropManifestKey(vaultKey), nonce, utf8Encode(JSON.stringify(json)), utf8Encode(`lirra/drop/v1|${dropId}`));
  return base64urlEncode(concatBytes(nonce, sealed));
}

describe("drop manifest", () => {
  test("round-trips, written with its keys in the agreed order", () => {
    const text = sealManifest(vaultKey, "drop1", { files: manifest.files, at: manifest.at, name: manifest.name, key: manifest.key, v: 1 });
    expect(openManifest(vaultKey, "drop1", text)).toEqual(manifest);
    const bytes = base64urlDecode(text);
    const plain = aeadOpen(dropManifestKey(vaultKey), bytes.subarray(0, 12), bytes.subarray(12), utf8Encode("lirra/drop/v1|drop1"));
    expect(utf8Decode(plain)).toBe(manifestText(manifest));
    expect(utf8Decode(plain)).toMatch(/^\{"v":1,"key":"[^"]+","name":"Anna’s phone","at":1700000000000,"files":\[\{"name":"a.txt","size":100,"type":"text\/plain","sha256":"0+","chunks":1\}/);
  });

  test("does not open under another drop id or vault key", () => {
    const text = sealManifest(vaultKey, "drop1", manifest);
    expect(() => openManifest(vaultKey, "drop2", text)).toThrow("AES-GCM tag mismatch");
    expect(() => openManifest(new Uint8Array(32), "drop1", text)).toThrow("AES-GCM tag mismatch");
  });

  test.each([
    ["a file of 100 bytes claiming 2 chunks", { ...manifest, files: [{ ...manifest.files[0], chunks: 2 }] }],
    ["v 2", { ...manifest, v: 2 }],
    ["no files", { ...manifest, files: undefined }],
    ["a key that is not text", { ...manifest, key: 5 }],
    ["a size given as text", { ...manifest, files: [{ ...manifest.files[0], size: "100" }] }],
    ["a file that is not an object", { ...manifest, files: [null] }],
    ["an array instead of an object", [manifest]],
  ])("fails with Bad manifest for %s", (_, json) => {
    expect(() => openManifest(vaultKey, "drop1", sealRaw(json))).toThrow("Bad manifest");
  });

  test("an empty file list is a valid manifest", () => {
    expect(openManifest(vaultKey, "drop1", sealRaw({ ...manifest, files: [] })).files).toEqual([]);
  });
});
