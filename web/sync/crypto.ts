// Thin wrappers over the published primitives (HKDF-SHA-256, AES-256-GCM,
// X25519, Ed25519). Everything sealed by sync and drops goes through these, so
// their sizes and failure texts are part of the format other devices rely on.
import { ed25519, x25519 } from "@noble/curves/ed25519.js";
import { gcm } from "@noble/ciphers/aes.js";
import { hkdf } from "@noble/hashes/hkdf.js";
import { sha256 as nobleSha256 } from "@noble/hashes/sha2.js";
import { base64urlEncode, utf8Encode } from "./encoding";
import { randomBytes } from "./random";

export const KEY_BYTES = 32;
export const NONCE_BYTES = 12;
export const TAG_BYTES = 16;

export const BAD_KEY_OR_NONCE = "Bad AES-GCM key or nonce";
export const TAG_MISMATCH = "AES-GCM tag mismatch";

export interface KeyPair {
  secretKey: Uint8Array;
  publicKey: Uint8Array;
}

const EMPTY = new Uint8Array(0);

export function sha256(bytes: Uint8Array): Uint8Array {
  return nobleSha256(bytes);
}

// HKDF with the label's UTF-8 bytes as the info string (raw info bytes are
// accepted too). An empty salt is passed through as it is: HMAC pads it to
// the block size, which gives the same as the RFC's default salt.
export function derive(ikm: Uint8Array, label: string | Uint8Array, salt: Uint8Array = EMPTY, length = 32): Uint8Array {
  return hkdf(nobleSha256, ikm, salt, typeof label === "string" ? utf8Encode(label) : label, length);
}

function checkKeyAndNonce(key: Uint8Array, nonce: Uint8Array): void {
  if (key.length !== KEY_BYTES || nonce.length !== NONCE_BYTES) throw new Error(BAD_KEY_OR_NONCE);
}

export function aeadSeal(key: Uint8Array, nonce: Uint8Array, plaintext: Uint8Array, ad?: Uint8Array): Uint8Array {
  checkKeyAndNonce(key, nonce);
  return gcm(key, nonce, ad ?? EMPTY).encrypt(plaintext);
}

// Never hands back plaintext unless the tag matched.
export function aeadOpen(key: Uint8Array, nonce: Uint8Array, sealed: Uint8Array, ad?: Uint8Array): Uint8Array {
  checkKeyAndNonce(key, nonce);
  if (sealed.length < TAG_BYTES) throw new Error(TAG_MISMATCH);
  try {
    return gcm(key, nonce, ad ?? EMPTY).decrypt(sealed);
  } catch {
    throw new Error(TAG_MISMATCH);
  }
}

// The same AES-256-GCM through the platform's WebCrypto, for megabytes at a
// time (file and drop chunks) where the script implementation is too slow.
// Falls back to the script implementation where WebCrypto is unavailable
// (it exists only in secure contexts).
function subtle(): SubtleCrypto | undefined {
  return globalThis.crypto?.subtle;
}

function buffer(bytes: Uint8Array): Uint8Array<ArrayBuffer> {
  return bytes.buffer instanceof ArrayBuffer ? (bytes as Uint8Array<ArrayBuffer>) : new Uint8Array(bytes);
}

function gcmParams(nonce: Uint8Array, ad?: Uint8Array): AesGcmParams {
  const params: AesGcmParams = { name: "AES-GCM", iv: buffer(nonce), tagLength: 128 };
  if (ad && ad.length > 0) params.additionalData = buffer(ad);
  return params;
}

async function importKey(key: Uint8Array, use: KeyUsage): Promise<CryptoKey> {
  return subtle()!.importKey("raw", buffer(key), { name: "AES-GCM" }, false, [use]);
}

export async function aeadSealAsync(key: Uint8Array, nonce: Uint8Array, plaintext: Uint8Array, ad?: Uint8Array): Promise<Uint8Array> {
  checkKeyAndNonce(key, nonce);
  if (!subtle()) return aeadSeal(key, nonce, plaintext, ad);
  const k = await importKey(key, "encrypt");
  return new Uint8Array(await subtle()!.encrypt(gcmParams(nonce, ad), k, buffer(plaintext)));
}

export async function aeadOpenAsync(key: Uint8Array, nonce: Uint8Array, sealed: Uint8Array, ad?: Uint8Array): Promise<Uint8Array> {
  checkKeyAndNonce(key, nonce);
  if (!subtle()) return aeadOpen(key, nonce, sealed, ad);
  if (sealed.length < TAG_BYTES) throw new Error(TAG_MISMATCH);
  const k = await importKey(key, "decrypt");
  try {
    return new Uint8Array(await subtle()!.decrypt(gcmParams(nonce, ad), k, buffer(sealed)));
  } catch {
    throw new Error(TAG_MISMATCH);
  }
}

/**
 * One AES-256-GCM key for many small messages (the records of a sync run).
 * Through WebCrypto the key is imported once, so a record costs no key set-up;
 * the script implementation sets up its tables per message and is several
 * times slower there. Both give the same bytes.
 */
export class AeadKey {
  private imported: Promise<CryptoKey> | null = null;

  constructor(private readonly key: Uint8Array) {
    if (key.length !== KEY_BYTES) throw new Error(BAD_KEY_OR_NONCE);
  }

  private cryptoKey(): Promise<CryptoKey> {
    this.imported ??= subtle()!.importKey("raw", buffer(this.key), { name: "AES-GCM" }, false, ["encrypt", "decrypt"]);
    return this.imported;
  }

  async seal(nonce: Uint8Array, plaintext: Uint8Array, ad?: Uint8Array): Promise<Uint8Array> {
    checkKeyAndNonce(this.key, nonce);
    if (!subtle()) return aeadSeal(this.key, nonce, plaintext, ad);
    return new Uint8Array(await subtle()!.encrypt(gcmParams(nonce, ad), await this.cryptoKey(), buffer(plaintext)));
  }

  async open(nonce: Uint8Array, sealed: Uint8Array, ad?: Uint8Array): Promise<Uint8Array> {
    checkKeyAndNonce(this.key, nonce);
    if (!subtle()) return aeadOpen(this.key, nonce, sealed, ad);
    if (sealed.length < TAG_BYTES) throw new Error(TAG_MISMATCH);
    const key = await this.cryptoKey();
    try {
      return new Uint8Array(await subtle()!.decrypt(gcmParams(nonce, ad), key, buffer(sealed)));
    } catch {
      throw new Error(TAG_MISMATCH);
    }
  }
}

export function newNonce(): Uint8Array {
  return randomBytes(NONCE_BYTES);
}

export function newSealingPair(secret: Uint8Array = randomBytes(32)): KeyPair {
  return { secretKey: secret, publicKey: x25519.getPublicKey(secret) };
}

export function newSigningPair(seed: Uint8Array = randomBytes(32)): KeyPair {
  return { secretKey: seed, publicKey: ed25519.getPublicKey(seed) };
}

export function sharedSecret(secret: Uint8Array, publicKey: Uint8Array): Uint8Array {
  return x25519.getSharedSecret(secret, publicKey);
}

export function sign(message: Uint8Array, seed: Uint8Array): Uint8Array {
  return ed25519.sign(message, seed);
}

// A forged or garbled signature is an everyday input (it comes off the
// network), so this answers false instead of throwing. Strict RFC 8032
// decoding, as the native side's library does.
export function verify(signature: Uint8Array, message: Uint8Array, publicKey: Uint8Array): boolean {
  try {
    return ed25519.verify(signature, message, publicKey, { zip215: false });
  } catch {
    return false;
  }
}

export function randomToken(n = 12): string {
  return base64urlEncode(randomBytes(n));
}
