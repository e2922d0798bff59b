import { describe, expect, test, vi } from "vitest";
import {
  aeadOpen,
  aeadOpenAsync,
  aeadSeal,
  aeadSealAsync,
  derive,
  newSealingPair,
  newSigningPair,
  randomToken,
  sharedSecret,
  sign,
  verify,
} from "./crypto";
import { hexDecode as h, hexEncode as hex, utf8Encode } from "./encoding";

const range = (from: number, to: number) => Uint8Array.from({ length: to - from + 1 }, (_, i) => from + i);

describe("derive", () => {
  // RFC 5869 appendix A, cases 1 to 3 (case 3 has an empty salt).
  test.each([
    {
      ikm: new Uint8Array(22).fill(0x0b),
      salt: range(0x00, 0x0c),
      info: range(0xf0, 0xf9),
      length: 42,
      okm: "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865",
    },
    {
      ikm: range(0x00, 0x4f),
      salt: range(0x60, 0xaf),
      info: range(0xb0, 0xff),
      length: 82,
      okm: "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c65e590e09da3275600c2f09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87",
    },
    {
      ikm: new Uint8Array(22).fill(0x0b),
      salt: new Uint8Array(0),
      info: new Uint8Array(0),
      length: 42,
      okm: "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8",
    },
  ])("RFC 5869 gives $okm", ({ ikm, salt, info, length, okm }) => {
    expect(hex(derive(ikm, info, salt, length))).toBe(okm);
  });

  test("an empty salt equals the default salt of 32 zero bytes and the label is UTF-8", () => {
    const ikm = range(1, 32);
    expect(derive(ikm, "lirra/record/v1")).toEqual(derive(ikm, utf8Encode("lirra/record/v1"), new Uint8Array(32)));
    expect(derive(ikm, "lirra/record/v1")).toHaveLength(32);
    expect(derive(ikm, "lirra/record/v1")).not.toEqual(derive(ikm, "lirra/file-key/v1"));
  });
});

describe("AES-256-GCM", () => {
  const k15 = "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308";
  const p15 =
    "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255";
  const c15 =
    "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad";
  // AES-256 test cases 13 to 16 of McGrew and Viega's GCM submission to NIST.
  const vectors = [
    { key: "00".repeat(32), nonce: "00".repeat(12), pt: "", ad: "", out: "530f8afbc74536b9a963b4f1c4cb738b" },
    {
      key: "00".repeat(32),
      nonce: "00".repeat(12),
      pt: "00".repeat(16),
      ad: "",
      out: "cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919",
    },
    { key: k15, nonce: "cafebabefacedbaddecaf888", pt: p15, ad: "", out: c15 + "b094dac5d93471bdec1a502270e3cc6c" },
    {
      key: k15,
      nonce: "cafebabefacedbaddecaf888",
      pt: p15.slice(0, 120),
      ad: "feedfacedeadbeeffeedfacedeadbeefabaddad2",
      out: c15.slice(0, 120) + "76fc6ece0f4e1768cddf8853bb2d551b",
    },
  ];

  test.each(vectors)("seals and opens $out with both implementations", async ({ key, nonce, pt, ad, out }) => {
    expect(hex(aeadSeal(h(key), h(nonce), h(pt), h(ad)))).toBe(out);
    expect(hex(await aeadSealAsync(h(key), h(nonce), h(pt), h(ad)))).toBe(out);
    expect(hex(aeadOpen(h(key), h(nonce), h(out), h(ad)))).toBe(pt);
    expect(hex(await aeadOpenAsync(h(key), h(nonce), h(out), h(ad)))).toBe(pt);
  });

  test("an empty plaintext with empty additional data gives just the 16-byte tag; absent and empty data agree", () => {
    const key = range(1, 32);
    const nonce = range(1, 12);
    const sealed = aeadSeal(key, nonce, new Uint8Array(0), new Uint8Array(0));
    expect(sealed).toHaveLength(16);
    expect(aeadSeal(key, nonce, new Uint8Array(0))).toEqual(sealed);
  });

  test.each([
    ["a 31-byte key", new Uint8Array(31), new Uint8Array(12)],
    ["a 33-byte key", new Uint8Array(33), new Uint8Array(12)],
    ["an 11-byte nonce", new Uint8Array(32), new Uint8Array(11)],
    ["a 16-byte nonce", new Uint8Array(32), new Uint8Array(16)],
  ])("%s is refused when sealing and opening", async (_, key, nonce) => {
    const msg = "Bad AES-GCM key or nonce";
    expect(() => aeadSeal(key, nonce, new Uint8Array(1))).toThrow(msg);
    expect(() => aeadOpen(key, nonce, new Uint8Array(17))).toThrow(msg);
    await expect(aeadSealAsync(key, nonce, new Uint8Array(1))).rejects.toThrow(msg);
    await expect(aeadOpenAsync(key, nonce, new Uint8Array(17))).rejects.toThrow(msg);
  });

  test.each([
    ["a flipped ciphertext bit", (s: Uint8Array) => (s[0] ^= 1), h("0102")],
    ["a flipped tag bit", (s: Uint8Array) => (s[s.length - 1] ^= 0x80), h("0102")],
    ["other additional data", () => {}, h("0103")],
  ])("%s does not open and gives no plaintext", async (_, damage, ad) => {
    const key = range(1, 32);
    const nonce = range(1, 12);
    const sealed = aeadSeal(key, nonce, utf8Encode("secret text"), h("0102"));
    damage(sealed);
    expect(() => aeadOpen(key, nonce, sealed, ad)).toThrow("AES-GCM tag mismatch");
    await expect(aeadOpenAsync(key, nonce, sealed, ad)).rejects.toThrow("AES-GCM tag mismatch");
  });
});

describe("X25519", () => {
  // RFC 7748 section 5.2 (scalar multiplication) and 6.1 (Diffie-Hellman).
  test.each([
    {
      secret: "a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4",
      pub: "e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c",
      shared: "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552",
    },
    {
      secret: "4b66e9d4d1b4673c5ad22691957d6af5c11b6421e0ea01d42ca4169e7918ba0d",
      pub: "e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a493",
      shared: "95cbde9476e8907d7aade45cb4b873f88b595a68799fa152e6f8f7647aac7957",
    },
  ])("sharedSecret matches the RFC for $shared", ({ secret, pub, shared }) => {
    expect(hex(sharedSecret(h(secret), h(pub)))).toBe(shared);
  });

  test("the RFC's Alice and Bob key pairs and their shared secret", () => {
    const alice = newSealingPair(h("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a"));
    const bob = newSealingPair(h("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb"));
    expect(hex(alice.publicKey)).toBe("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    expect(hex(bob.publicKey)).toBe("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
    const shared = "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742";
    expect(hex(sharedSecret(alice.secretKey, bob.publicKey))).toBe(shared);
    expect(hex(sharedSecret(bob.secretKey, alice.publicKey))).toBe(shared);
  });

  test("fresh pairs are random and agree on their shared secret", () => {
    const a = newSealingPair();
    const b = newSealingPair();
    expect(a.secretKey).not.toEqual(b.secretKey);
    expect(sharedSecret(a.secretKey, b.publicKey)).toEqual(sharedSecret(b.secretKey, a.publicKey));
  });
});

describe("Ed25519", () => {
  // RFC 8032 section 7.1, tests 1 to 3.
  const vectors = [
    {
      seed: "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
      pub: "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a",
      msg: "",
      sig: "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b",
    },
    {
      seed: "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
      pub: "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c",
      msg: "72",
      sig: "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00",
    },
    {
      seed: "c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
      pub: "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025",
      msg: "af82",
      sig: "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a",
    },
  ];

  test.each(vectors)("signs and verifies the RFC's signature $sig", ({ seed, pub, msg, sig }) => {
    const pair = newSigningPair(h(seed));
    expect(hex(pair.publicKey)).toBe(pub);
    expect(hex(sign(h(msg), pair.secretKey))).toBe(sig);
    expect(verify(h(sig), h(msg), h(pub))).toBe(true);
  });

  const { pub, sig } = vectors[1];
  test.each([
    ["another message", h(sig), h("73"), h(pub)],
    ["a flipped signature bit", h("93" + sig.slice(2)), h("72"), h(pub)],
    ["another key", h(sig), h("72"), h(vectors[0].pub)],
    ["a 63-byte signature", h(sig).subarray(0, 63), h("72"), h(pub)],
    ["an empty signature", new Uint8Array(0), h("72"), h(pub)],
    ["a 31-byte key", h(sig), h("72"), h(pub).subarray(0, 31)],
    ["a key that is no curve point", h(sig), h("72"), new Uint8Array(32).fill(0xff)],
    ["a signature whose scalar is not reduced", h(sig.slice(0, 64) + "ff".repeat(32)), h("72"), h(pub)],
  ])("verify answers false, without throwing, for %s", (_, s, m, p) => {
    expect(verify(s, m, p)).toBe(false);
  });
});

describe("randomToken", () => {
  test.each([
    [12, 16],
    [16, 22],
    [32, 43],
  ])("%i bytes give %i base64url characters", (n, chars) => {
    const token = randomToken(n);
    expect(token).toMatch(new RegExp(`^[A-Za-z0-9_-]{${chars}}$`));
    expect(randomToken(n)).not.toBe(token);
  });

  test("the default is 12 bytes", () => {
    expect(randomToken()).toHaveLength(16);
  });
});

describe("bulk AES-GCM", () => {
  const key = range(1, 32);
  const nonce = range(20, 31);
  const plaintext = Uint8Array.from({ length: 70000 }, (_, i) => (i * 7) & 0xff);
  const ad = utf8Encode("lirra/drop-chunk/v1|d|0|0|1");

  test("WebCrypto and the script implementation give the same bytes", async () => {
    const viaScript = aeadSeal(key, nonce, plaintext, ad);
    const viaWebCrypto = await aeadSealAsync(key, nonce, plaintext, ad);
    expect(hex(viaWebCrypto)).toBe(hex(viaScript));
    expect(hex(await aeadOpenAsync(key, nonce, viaScript, ad))).toBe(hex(plaintext));
  });

  test("without WebCrypto (an insecure context) the script implementation is used", async () => {
    const subtle = vi.spyOn(Object.getPrototypeOf(globalThis.crypto), "subtle", "get").mockReturnValue(undefined);
    try {
      const sealed = await aeadSealAsync(key, nonce, plaintext, ad);
      expect(subtle).toHaveBeenCalled();
      expect(hex(sealed)).toBe(hex(aeadSeal(key, nonce, plaintext, ad)));
      expect(hex(await aeadOpenAsync(key, nonce, sealed, ad))).toBe(hex(plaintext));
      sealed[0] ^= 1;
      await expect(aeadOpenAsync(key, nonce, sealed, ad)).rejects.toThrow("AES-GCM tag mismatch");
    } finally {
      subtle.mockRestore();
    }
  });
});
