import { describe, expect, test } from "vitest";
import { sha256 } from "./crypto";
import { hexDecode, hexEncode } from "./encoding";
import {
  formatRecoveryCode,
  readRecoveryCode,
  recoveryProof,
  recoverySealingPair,
  recoveryVerifier,
  RECOVERY_ALPHABET,
} from "./recovery_code";

const secret = hexDecode("00112233445566778899aabbccddeeff");

describe("formatRecoveryCode", () => {
  const code = formatRecoveryCode(secret);

  test("gives seven groups of four from the 32-character alphabet", () => {
    expect(code).toMatch(/^[0-9A-HJKMNP-TV-Z]{4}(-[0-9A-HJKMNP-TV-Z]{4}){6}$/);
    expect(code).toHaveLength(34);
  });

  test("writes the bits five at a time, most significant first, then two check characters", () => {
    // 00000000 00010001 00100010 … read as 00000 00000 01000 10010 … = 0, 0, 8, 18
    expect(code.slice(0, 4)).toBe("008J");
    const check = sha256(secret);
    const first10 = (check[0] << 2) | (check[1] >> 6);
    expect(code.slice(-2)).toBe(RECOVERY_ALPHABET[first10 >> 5] + RECOVERY_ALPHABET[first10 & 31]);
  });

  test.each([15, 17, 0])("refuses a secret of %i bytes", (n) => {
    expect(() => formatRecoveryCode(new Uint8Array(n))).toThrow("Recovery secret must be 16 bytes");
  });

  test.each(["00".repeat(16), "ff".repeat(16), "8000000000000000000000000000000f"])("round-trips %s", (hex) => {
    expect(hexEncode(readRecoveryCode(formatRecoveryCode(hexDecode(hex))))).toBe(hex);
  });
});

describe("readRecoveryCode", () => {
  const code = formatRecoveryCode(secret);
  const plain = code.replace(/-/g, "");
  const swap = (at: number, c: string) => plain.slice(0, at) + c + plain.slice(at + 1);

  test.each([
    ["as shown", code],
    ["in lower case with spaces for dashes", code.toLowerCase().replace(/-/g, " ")],
    ["without separators and with punctuation", `  ${plain.slice(0, 10)}.${plain.slice(10)}! `],
    ["with O for 0 and I, L for 1", code.replace(/0/g, "O").replace("1", "I").replace("1", "l")],
  ])("reads a code %s", (_, typed) => {
    expect(readRecoveryCode(typed)).toEqual(secret);
  });

  const wrongCheck = swap(27, plain[27] === "0" ? "1" : "0");
  test.each([
    ["a wrong check character", wrongCheck, "That recovery code has a typo"],
    ["a changed body character", swap(5, plain[5] === "Z" ? "Y" : "Z"), "That recovery code has a typo"],
    ["a U among the first 26", swap(3, "U"), "Not a recovery code character"],
    ["27 characters", plain.slice(0, 27), "A recovery code has 28 characters"],
    ["29 characters", plain + "0", "A recovery code has 28 characters"],
    ["nothing", "", "A recovery code has 28 characters"],
  ])("fails on %s", (_, typed, message) => {
    expect(() => readRecoveryCode(typed)).toThrow(message);
  });
});

describe("keys from the recovery secret", () => {
  test("the verifier is the SHA-256 of the proof and the pair is a real X25519 pair", () => {
    const proof = recoveryProof(secret);
    expect(proof).toHaveLength(32);
    expect(recoveryVerifier(secret)).toEqual(sha256(proof));
    const pair = recoverySealingPair(secret);
    expect(pair.secretKey).not.toEqual(proof);
    expect(recoverySealingPair(secret).publicKey).toEqual(pair.publicKey);
  });
});
