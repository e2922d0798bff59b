// Text forms of bytes shared by records, keys, links and drops. Every key,
// id, signature and sealed object is written as base64url, so its reading is
// deliberately forgiving about the variants people and older tools produce.
import { bytesToHex, hexToBytes } from "@noble/hashes/utils.js";

const encoder = new TextEncoder();
const decoder = new TextDecoder();

export function utf8Encode(text: string): Uint8Array {
  return encoder.encode(text);
}

export function utf8Decode(bytes: Uint8Array): string {
  return decoder.decode(bytes);
}

export function hexEncode(bytes: Uint8Array): string {
  return bytesToHex(bytes);
}

export function hexDecode(hex: string): Uint8Array {
  return hexToBytes(hex);
}

// btoa/atob take "binary strings"; converting in slices keeps the argument
// lists of String.fromCharCode within engine limits for large inputs.
const SLICE = 0x8000;

export function base64urlEncode(bytes: Uint8Array): string {
  let binary = "";
  for (let i = 0; i < bytes.length; i += SLICE) {
    binary += String.fromCharCode.apply(null, bytes.subarray(i, i + SLICE) as unknown as number[]);
  }
  const standard = btoa(binary);
  let end = standard.length;
  while (end > 0 && standard.charCodeAt(end - 1) === 61 /* = */) end--;
  // One pass over the text: every record of a sync run is written this way.
  return standard.slice(0, end).replace(/[+/]/g, (c) => (c === "+" ? "-" : "_"));
}

const URL_ALPHABET = /^[A-Za-z0-9_-]*$/;

// Lenient reading: padding dropped and the standard alphabet's + and / taken
// as - and _ before anything is checked; leftover bits after the last whole
// byte are ignored (as the platform decoder does).
export function base64urlDecode(text: string): Uint8Array {
  const normalised = text.replace(/=+$/, "").replace(/\+/g, "-").replace(/\//g, "_");
  if (normalised.length % 4 === 1) throw new Error("Bad base64url length");
  if (!URL_ALPHABET.test(normalised)) throw new Error("Bad base64url character");
  const standard = normalised.replace(/-/g, "+").replace(/_/g, "/");
  const padded = standard + "===".slice(0, (4 - (standard.length % 4)) % 4);
  const binary = atob(padded);
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
  return out;
}

export function concatBytes(...parts: Uint8Array[]): Uint8Array {
  let length = 0;
  for (const p of parts) length += p.length;
  const out = new Uint8Array(length);
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}
