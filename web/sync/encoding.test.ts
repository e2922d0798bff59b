import { describe, expect, test } from "vitest";
import { base64urlDecode, base64urlEncode, hexDecode, hexEncode, utf8Decode, utf8Encode } from "./encoding";

describe("base64url", () => {
  test.each([
    ["", ""],
    ["66", "Zg"],
    ["666f", "Zm8"],
    ["666f6f", "Zm9v"],
    ["fbff", "-_8"],
    ["0102030405", "AQIDBAU"],
  ])("%s is written as %s without padding and read back", (hex, text) => {
    expect(base64urlEncode(hexDecode(hex))).toBe(text);
    expect(hexEncode(base64urlDecode(text))).toBe(hex);
  });

  test.each([
    [32, 43],
    [16, 22],
    [12, 16],
    [5, 7],
  ])("%i bytes give %i characters", (n, chars) => {
    expect(base64urlEncode(new Uint8Array(n).fill(0xa5))).toHaveLength(chars);
  });

  test("large inputs round-trip", () => {
    const bytes = Uint8Array.from({ length: 200_001 }, (_, i) => (i * 31) & 0xff);
    expect(hexEncode(base64urlDecode(base64urlEncode(bytes)))).toBe(hexEncode(bytes));
  });

  test.each([
    ["standard base64 with plus, slash and padding", "+/8=", "fbff"],
    ["padding only", "Zg==", "66"],
    ["a mixture of both alphabets", "-/+_", "fbffbf"],
    ["leftover bits that are not zero", "Zh", "66"],
  ])("reads %s", (_, text, hex) => {
    expect(hexEncode(base64urlDecode(text))).toBe(hex);
  });

  test.each([
    ["five characters", "AQIDB", "Bad base64url length"],
    ["one character", "A", "Bad base64url length"],
    ["an asterisk", "AQ*D", "Bad base64url character"],
    ["an inner equals sign", "Zg=A", "Bad base64url character"],
    ["a space", "Zm 9", "Bad base64url character"],
    ["a non-ASCII letter", "Zmé9", "Bad base64url character"],
  ])("fails on %s", (_, text, message) => {
    expect(() => base64urlDecode(text)).toThrow(message);
  });
});

describe("text and hex", () => {
  test("UTF-8 both ways, with characters beyond the basic plane", () => {
    const text = "Grüße ’ 👋";
    expect(hexEncode(utf8Encode(text))).toBe("4772c3bc c39f6520 e28099 20f09f918b".replace(/ /g, ""));
    expect(utf8Decode(utf8Encode(text))).toBe(text);
  });

  test("hex is two lower-case digits per byte", () => {
    expect(hexEncode(Uint8Array.of(0, 10, 255))).toBe("000aff");
    expect(hexDecode("000aff")).toEqual(Uint8Array.of(0, 10, 255));
  });
});
