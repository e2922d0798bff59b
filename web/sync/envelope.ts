// Byte layouts of every sealed object of sync: records, sealed boxes (key
// entries), wrapped file keys, files and share-link packs. Each binds its
// place (id, lane, file id, pack id) through the additional data, so sealed
// bytes copied elsewhere do not open.
import {
  AeadKey,
  aeadOpen,
  aeadOpenAsync,
  aeadSeal,
  aeadSealAsync,
  derive,
  newNonce,
  newSealingPair,
  sharedSecret,
  NONCE_BYTES,
  TAG_BYTES,
  type KeyPair,
} from "./crypto";
import { base64urlDecode, base64urlEncode, concatBytes, utf8Encode } from "./encoding";
import { pad, unpad } from "./padding";
import { randomBytes } from "./random";

export const RECORD_LABEL = "lirra/record/v1";
export const FILE_KEY_LABEL = "lirra/file-key/v1";
export const SEAL_LABEL = "lirra/seal/v1";

export type Lane = "library" | "history" | "settings";

export function recordKey(vaultKey: Uint8Array): Uint8Array {
  return derive(vaultKey, RECORD_LABEL);
}

export function fileKeyWrappingKey(vaultKey: Uint8Array): Uint8Array {
  return derive(vaultKey, FILE_KEY_LABEL);
}

function splitNonce(sealed: Uint8Array): [Uint8Array, Uint8Array] {
  return [sealed.subarray(0, NONCE_BYTES), sealed.subarray(NONCE_BYTES)];
}

function sealWithNonce(key: Uint8Array, plaintext: Uint8Array, ad: Uint8Array): Uint8Array {
  const nonce = newNonce();
  return concatBytes(nonce, aeadSeal(key, nonce, plaintext, ad));
}

function openWithNonce(key: Uint8Array, sealed: Uint8Array, ad: Uint8Array): Uint8Array {
  const [nonce, body] = splitNonce(sealed);
  return aeadOpen(key, nonce, body, ad);
}

async function sealWithNonceAsync(key: Uint8Array, plaintext: Uint8Array, ad: Uint8Array): Promise<Uint8Array> {
  const nonce = newNonce(); // drawn before the first await
  return concatBytes(nonce, await aeadSealAsync(key, nonce, plaintext, ad));
}

async function openWithNonceAsync(key: Uint8Array, sealed: Uint8Array, ad: Uint8Array): Promise<Uint8Array> {
  const [nonce, body] = splitNonce(sealed);
  return aeadOpenAsync(key, nonce, body, ad);
}

// --- records ---------------------------------------------------------------

export function recordAdditionalData(id: string, lane: string): Uint8Array {
  return utf8Encode(`lirra/v1|${id}|${lane}`);
}

export function sealRecord(vaultKey: Uint8Array, id: string, lane: string, plaintext: Uint8Array): Uint8Array {
  return sealWithNonce(recordKey(vaultKey), pad(plaintext), recordAdditionalData(id, lane));
}

export function openRecord(vaultKey: Uint8Array, id: string, lane: string, sealed: Uint8Array): Uint8Array {
  if (sealed.length < NONCE_BYTES + TAG_BYTES) throw new Error("Sealed record too short");
  return unpad(openWithNonce(recordKey(vaultKey), sealed, recordAdditionalData(id, lane)));
}

/**
 * Seals and opens many records under one vault key version, as a sync run
 * does: the record key is derived and imported once instead of per record.
 * The bytes are those of `sealRecord` and `openRecord`.
 */
export class RecordCipher {
  private readonly aead: AeadKey;

  constructor(vaultKey: Uint8Array) {
    this.aead = new AeadKey(recordKey(vaultKey));
  }

  async seal(id: string, lane: string, plaintext: Uint8Array): Promise<Uint8Array> {
    const nonce = newNonce(); // drawn before the first await
    return concatBytes(nonce, await this.aead.seal(nonce, pad(plaintext), recordAdditionalData(id, lane)));
  }

  async open(id: string, lane: string, sealed: Uint8Array): Promise<Uint8Array> {
    if (sealed.length < NONCE_BYTES + TAG_BYTES) throw new Error("Sealed record too short");
    const [nonce, body] = splitNonce(sealed);
    return unpad(await this.aead.open(nonce, body, recordAdditionalData(id, lane)));
  }
}

// --- sealed box ------------------------------------------------------------

const BOX_OVERHEAD = 32 + NONCE_BYTES + TAG_BYTES;

function boxKey(shared: Uint8Array, ephemeralPublic: Uint8Array, recipientPublic: Uint8Array): Uint8Array {
  return derive(shared, SEAL_LABEL, concatBytes(ephemeralPublic, recipientPublic));
}

// Anonymous sealing to a public key: only the holder of the matching secret
// opens it. Carries vault keys to devices and to the recovery key pair.
export function sealTo(recipientPublic: Uint8Array, plaintext: Uint8Array, ephemeralSecret: Uint8Array = randomBytes(32)): Uint8Array {
  const ephemeral = newSealingPair(ephemeralSecret);
  const key = boxKey(sharedSecret(ephemeral.secretKey, recipientPublic), ephemeral.publicKey, recipientPublic);
  const nonce = newNonce();
  return concatBytes(ephemeral.publicKey, nonce, aeadSeal(key, nonce, plaintext));
}

export function openSealed(recipientSecret: Uint8Array, recipientPublic: Uint8Array, box: Uint8Array): Uint8Array {
  if (box.length < BOX_OVERHEAD) throw new Error("Sealed box too short");
  const ephemeralPublic = box.subarray(0, 32);
  const nonce = box.subarray(32, 32 + NONCE_BYTES);
  const key = boxKey(sharedSecret(recipientSecret, ephemeralPublic), ephemeralPublic, recipientPublic);
  return aeadOpen(key, nonce, box.subarray(32 + NONCE_BYTES));
}

// --- key entries -----------------------------------------------------------

export const RECOVERY_HOLDER = "recovery";

export interface KeyEntry {
  version: number;
  holder: string;
  sealed: string;
}

export function makeKeyEntry(version: number, holder: string, holderSealPublic: Uint8Array, vaultKey: Uint8Array): KeyEntry {
  return { version, holder, sealed: base64urlEncode(sealTo(holderSealPublic, vaultKey)) };
}

export function openKeyEntry(entry: KeyEntry, holderPair: KeyPair): Uint8Array {
  return openSealed(holderPair.secretKey, holderPair.publicKey, base64urlDecode(entry.sealed));
}

// --- file keys and files ---------------------------------------------------

function fileKeyAdditionalData(fileId: string): Uint8Array {
  return utf8Encode(`${FILE_KEY_LABEL}|${fileId}`);
}

function fileAdditionalData(fileId: string): Uint8Array {
  return utf8Encode(`lirra/file/v1|${fileId}`);
}

export function wrapFileKey(vaultKey: Uint8Array, fileId: string, fileKey: Uint8Array): Uint8Array {
  return sealWithNonce(fileKeyWrappingKey(vaultKey), fileKey, fileKeyAdditionalData(fileId));
}

export function unwrapFileKey(vaultKey: Uint8Array, fileId: string, wrapped: Uint8Array): Uint8Array {
  return openWithNonce(fileKeyWrappingKey(vaultKey), wrapped, fileKeyAdditionalData(fileId));
}

export function newFileKey(): Uint8Array {
  return randomBytes(32);
}

export function sealFile(fileKey: Uint8Array, fileId: string, bytes: Uint8Array): Promise<Uint8Array> {
  return sealWithNonceAsync(fileKey, bytes, fileAdditionalData(fileId));
}

export function openFile(fileKey: Uint8Array, fileId: string, sealed: Uint8Array): Promise<Uint8Array> {
  return openWithNonceAsync(fileKey, sealed, fileAdditionalData(fileId));
}

// --- share-link packs ------------------------------------------------------

function packAdditionalData(packId: string): Uint8Array {
  return utf8Encode(`lirra/pack/v1|${packId}`);
}

function packFileAdditionalData(packId: string, fileId: string): Uint8Array {
  return utf8Encode(`lirra/pack-file/v1|${packId}|${fileId}`);
}

export function sealPackBody(packKey: Uint8Array, packId: string, json: Uint8Array): Uint8Array {
  return sealWithNonce(packKey, json, packAdditionalData(packId));
}

export function openPackBody(packKey: Uint8Array, packId: string, sealed: Uint8Array): Uint8Array {
  return openWithNonce(packKey, sealed, packAdditionalData(packId));
}

export function sealPackFile(packKey: Uint8Array, packId: string, fileId: string, bytes: Uint8Array): Promise<Uint8Array> {
  return sealWithNonceAsync(packKey, bytes, packFileAdditionalData(packId, fileId));
}

export function openPackFile(packKey: Uint8Array, packId: string, fileId: string, sealed: Uint8Array): Promise<Uint8Array> {
  return openWithNonceAsync(packKey, sealed, packFileAdditionalData(packId, fileId));
}
