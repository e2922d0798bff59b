import { describe, expect, test } from "vitest";
import { canonicalJson } from "./canonical_json";
import { contentDigest, recordDigest } from "./digest";

describe("canonicalJson", () => {
  test.each([
    [null, "null"],
    [undefined, "null"],
    [3.5, "3.5"],
    ["a\"b\n", '"a\\"b\\n"'],
    [true, "true"],
    [[1, undefined, "x"], '[1,null,"x"]'],
    [{ b: 1, a: { d: [], c: null }, e: undefined }, '{"a":{"c":null,"d":[]},"b":1}'],
    [{ B: 1, a: 2, _: 3, "é": 4 }, '{"B":1,"_":3,"a":2,"é":4}'],
  ])("%j is written %s", (value, text) => {
    expect(canonicalJson(value)).toBe(text);
  });

  test("key order of the input does not matter", () => {
    expect(canonicalJson({ x: 1, y: { p: 1, q: 2 } })).toBe(canonicalJson({ y: { q: 2, p: 1 }, x: 1 }));
  });
});

describe("digests", () => {
  test("are the first 32 hex digits of SHA-256 over the canonical JSON", () => {
    // SHA-256("{}") = 44136fa355b3678a1146ad16f7e8649e94fb4fc21fe77e8310c060f61caaff8a
    expect(contentDigest({})).toBe("44136fa355b3678a1146ad16f7e8649e");
    expect(contentDigest({ a: 1, b: 2 })).toBe(contentDigest({ b: 2, a: 1 }));
    expect(contentDigest({ a: 1 })).not.toBe(contentDigest({ a: 2 }));
  });

  const media = { file: "x.png", thumb: "x.thumb.jpg", mime: "image/png", w: 1, h: 1, bytes: 9, fileId: "x_png", thumbId: "x_thumb_jpg" };

  test("a reply digests the same with or without its wrapped file keys", () => {
    const data = { id: "r1", text: "hi", order: "V", media };
    const sealed = { ...data, media: { ...media, fileKey: "k1", thumbKey: "k2" } };
    expect(recordDigest("reply", sealed)).toBe(recordDigest("reply", data));
    expect(recordDigest("reply", data)).toBe(contentDigest(data));
  });

  test("a clip digests its expiry with its data; a pinned clip without one differs", () => {
    const data = { id: "c1", text: "hi", at: 5, pinned: false };
    expect(recordDigest("clip", data, 100)).toBe(contentDigest({ data, expiresAt: 100 }));
    expect(recordDigest("clip", { ...data, pinned: true })).toBe(contentDigest({ data: { ...data, pinned: true } }));
    expect(recordDigest("clip", data, 100)).not.toBe(recordDigest("clip", data, 101));
  });
});
