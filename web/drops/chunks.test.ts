import { describe, expect, test } from "vitest";
import { chunkCount, openChunk, sealChunk } from "./chunks";
import { chunkBytes, chunkOverhead } from "./protocol";
import { sha256 } from "@noble/hashes/sha2.js";
import { fileHasher, newFileHasher } from "./file_hasher";
import { hexEncode } from "../sync/encoding";

const dropKey = Uint8Array.from({ length: 32 }, (_, i) => 3 * i);

describe("chunkCount", () => {
  test.each([
    [0, 1],
    [1, 1],
    [4194304, 1],
    [4194305, 2],
    [8388609, 3],
  ])("%i bytes make %i chunks", (size, count) => {
    expect(chunkCount(size)).toBe(count);
  });
});

describe("sealed chunks", () => {
  test("an empty file seals to one chunk of exactly 28 bytes whose digest is SHA-256 of nothing", async () => {
    const sealed = await sealChunk(dropKey, "drop1", 0, 0, chunkCount(0), new Uint8Array(0));
    expect(sealed).toHaveLength(chunkOverhead);
    expect(await openChunk(dropKey, "drop1", 0, 0, 1, sealed)).toHaveLength(0);
    const hasher = fileHasher();
    hasher.update(new Uint8Array(0));
    expect(hasher.hex()).toBe("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  });

  test("the last chunk of a 4194305-byte file holds 1 byte and seals to 29", async () => {
    const size = chunkBytes + 1;
    const last = new Uint8Array(size - chunkBytes).fill(7);
    const sealed = await sealChunk(dropKey, "drop1", 0, 1, chunkCount(size), last);
    expect(sealed).toHaveLength(29);
    expect(await openChunk(dropKey, "drop1", 0, 1, 2, sealed)).toEqual(last);
  });

  test("a full 4 MiB chunk round-trips", async () => {
    const plain = Uint8Array.from({ length: chunkBytes }, (_, i) => i & 0xff);
    const sealed = await sealChunk(dropKey, "drop1", 2, 0, 1, plain);
    expect(sealed.length).toBe(chunkBytes + chunkOverhead);
    const opened = await openChunk(dropKey, "drop1", 2, 0, 1, sealed);
    expect(Buffer.compare(opened, plain)).toBe(0);
  });

  test.each([
    ["another file", "drop1", 0, 0, 1],
    ["another position", "drop1", 1, 1, 1],
    ["another drop", "drop2", 1, 0, 1],
    ["another chunk count", "drop1", 1, 0, 2],
  ])("a chunk sealed as chunk 0 of file 1 does not open as %s", async (_, dropId, file, chunk, count) => {
    const sealed = await sealChunk(dropKey, "drop1", 1, 0, 1, Uint8Array.of(1, 2, 3));
    await expect(openChunk(dropKey, dropId, file, chunk, count, sealed)).rejects.toThrow("AES-GCM tag mismatch");
  });

  test.each([0, 27])("%i sealed bytes fail with Chunk too short", async (n) => {
    await expect(openChunk(dropKey, "drop1", 0, 0, 1, new Uint8Array(n))).rejects.toThrow("Chunk too short");
  });

  test("a damaged chunk does not open", async () => {
    const sealed = await sealChunk(dropKey, "drop1", 0, 0, 1, Uint8Array.of(1, 2, 3));
    sealed[14] ^= 1;
    await expect(openChunk(dropKey, "drop1", 0, 0, 1, sealed)).rejects.toThrow("AES-GCM tag mismatch");
  });
});

describe("fileHasher", () => {
  test("pieces give the digest of the whole", () => {
    const hasher = fileHasher();
    for (const piece of ["a", "b", "c"]) hasher.update(new TextEncoder().encode(piece));
    expect(hasher.hex()).toBe("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    expect(hasher.hex()).toBe("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  });

  // Sizes around the 64-byte block and pieces that are views into larger buffers.
  test.each([0, 1, 55, 56, 63, 64, 65, 1000, 65536 * 3 + 7])("the WebAssembly and the script digests agree for %i bytes", async (size) => {
    const whole = new Uint8Array(size + 10).map((_, i) => (i * 31 + 7) & 255).subarray(5, 5 + size);
    const fast = await newFileHasher();
    const script = fileHasher("script");
    expect([fast.kind, script.kind]).toEqual(["wasm", "script"]);
    for (let at = 0, step = 1; at < size; at += step, step = step * 3 + 1) {
      const piece = whole.subarray(at, Math.min(size, at + step));
      fast.update(piece);
      script.update(piece);
    }
    expect(fast.hex()).toBe(hexEncode(sha256(whole)));
    expect(script.hex()).toBe(hexEncode(sha256(whole)));
  });

  test("a digest once taken takes no more bytes, on both kinds", async () => {
    for (const hasher of [await newFileHasher(), fileHasher("script")]) {
      hasher.hex();
      expect(() => hasher.update(Uint8Array.of(1))).toThrow("File digest already taken");
    }
  });
});
