import { describe, expect, test } from "vitest";
import { pad, unpad } from "./padding";

describe("pad", () => {
  test.each([
    [0, 256],
    [1, 256],
    [252, 256],
    [253, 512],
    [300, 512],
    [1000, 1024],
  ])("%i bytes pad to %i", (n, padded) => {
    const plain = Uint8Array.from({ length: n }, (_, i) => (i % 255) + 1);
    const out = pad(plain);
    expect(out).toHaveLength(padded);
    expect(new DataView(out.buffer).getUint32(0)).toBe(n);
    expect(out.subarray(4, 4 + n)).toEqual(plain);
    expect(out.subarray(4 + n).every((b) => b === 0)).toBe(true);
    expect(unpad(out)).toEqual(plain);
  });
});

describe("unpad", () => {
  const withLength = (size: number, stored: number) => {
    const q = new Uint8Array(size);
    new DataView(q.buffer).setUint32(0, stored);
    return q;
  };

  test.each([
    ["3 bytes", new Uint8Array(3), "Bad padding"],
    ["a length that is no multiple of 256", withLength(300, 1), "Bad padding"],
    ["an empty input", new Uint8Array(0), "Bad padding"],
    ["a stored length past the end", withLength(256, 253), "Bad padding length"],
    ["a huge stored length", withLength(512, 0xffffffff), "Bad padding length"],
  ])("fails on %s", (_, q, message) => {
    expect(() => unpad(q)).toThrow(message);
  });

  test("a stored length that exactly fills the block is read", () => {
    expect(unpad(withLength(256, 252))).toHaveLength(252);
  });
});
