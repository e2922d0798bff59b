// The recovery code: the account's 16-byte recovery secret as 28 characters
// people can copy by hand. The alphabet leaves out I, L, O and U so that the
// usual misreadings map back (I, L → 1, O → 0) and two check characters
// catch typos before anything is sent to the service.
import { derive, newSealingPair, sha256, type KeyPair } from "./crypto";

export const RECOVERY_ALPHABET = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
export const RECOVERY_PLACEHOLDER = "XXXX-XXXX-XXXX-XXXX-XXXX-XXXX-XXXX";
const SECRET_BYTES = 16;
const BODY_CHARS = 26;
const CODE_CHARS = 28;

function toChars(bytes: Uint8Array, bits: number): string {
  let out = "";
  for (let at = 0; at < bits; at += 5) {
    let value = 0;
    for (let b = at; b < at + 5; b++) {
      const bit = b < bits ? (bytes[b >> 3] >> (7 - (b & 7))) & 1 : 0;
      value = (value << 1) | bit;
    }
    out += RECOVERY_ALPHABET[value];
  }
  return out;
}

function checkChars(secret: Uint8Array): string {
  return toChars(sha256(secret), 10);
}

export function formatRecoveryCode(secret: Uint8Array): string {
  if (secret.length !== SECRET_BYTES) throw new Error("Recovery secret must be 16 bytes");
  const chars = toChars(secret, 128) + checkChars(secret);
  return chars.match(/.{4}/g)!.join("-");
}

export function readRecoveryCode(typed: string): Uint8Array {
  const chars = typed
    .toUpperCase()
    .replace(/[^0-9A-Z]/g, "")
    .replace(/[IL]/g, "1")
    .replace(/O/g, "0");
  if (chars.length !== CODE_CHARS) throw new Error("A recovery code has 28 characters");
  const secret = new Uint8Array(SECRET_BYTES);
  let bit = 0;
  for (const c of chars.slice(0, BODY_CHARS)) {
    const value = RECOVERY_ALPHABET.indexOf(c);
    if (value < 0) throw new Error("Not a recovery code character");
    for (let i = 4; i >= 0; i--, bit++) {
      if (bit < 128 && (value >> i) & 1) secret[bit >> 3] |= 0x80 >> (bit & 7);
    }
  }
  if (checkChars(secret) !== chars.slice(BODY_CHARS)) throw new Error("That recovery code has a typo");
  return secret;
}

export function recoveryProof(secret: Uint8Array): Uint8Array {
  return derive(secret, "lirra/recover-auth/v1");
}

export function recoveryVerifier(secret: Uint8Array): Uint8Array {
  return sha256(recoveryProof(secret));
}

export function recoverySealingPair(secret: Uint8Array): KeyPair {
  return newSealingPair(derive(secret, "lirra/recover-key/v1"));
}
