// The drop manifest: what a relay drop holds and the key of its chunks,
// sealed with a key derived from the vault key so only the account's devices
// read it. The vault key version travels beside it as the drop's kv.
import { aeadOpen, aeadSeal, derive, newNonce, NONCE_BYTES } from "../sync/crypto";
import { base64urlDecode, base64urlEncode, concatBytes, utf8Decode, utf8Encode } from "../sync/encoding";
import { chunkCount } from "./chunks";

export const DROP_LABEL = "lirra/drop/v1";

export interface ManifestFile {
  name: string;
  size: number;
  type: string;
  sha256: string;
  chunks: number;
}

export interface Manifest {
  v: 1;
  key: string;
  name: string;
  at: number;
  files: ManifestFile[];
}

export function dropManifestKey(vaultKey: Uint8Array): Uint8Array {
  return derive(vaultKey, DROP_LABEL);
}

function manifestAdditionalData(dropId: string): Uint8Array {
  return utf8Encode(`${DROP_LABEL}|${dropId}`);
}

// Written with its keys in the agreed order, whatever order the object has.
export function manifestText(m: Manifest): string {
  return JSON.stringify({
    v: m.v,
    key: m.key,
    name: m.name,
    at: m.at,
    files: m.files.map((f) => ({ name: f.name, size: f.size, type: f.type, sha256: f.sha256, chunks: f.chunks })),
  });
}

export function sealManifest(vaultKey: Uint8Array, dropId: string, manifest: Manifest): string {
  const nonce = newNonce();
  const sealed = aeadSeal(dropManifestKey(vaultKey), nonce, utf8Encode(manifestText(manifest)), manifestAdditionalData(dropId));
  return base64urlEncode(concatBytes(nonce, sealed));
}

function isValidFile(f: unknown): boolean {
  if (!f || typeof f !== "object") return false;
  const { size, chunks } = f as Record<string, unknown>;
  return typeof size === "number" && Number.isSafeInteger(size) && size >= 0 && chunks === chunkCount(size);
}

export function openManifest(vaultKey: Uint8Array, dropId: string, text: string): Manifest {
  const bytes = base64urlDecode(text);
  const plain = aeadOpen(dropManifestKey(vaultKey), bytes.subarray(0, NONCE_BYTES), bytes.subarray(NONCE_BYTES), manifestAdditionalData(dropId));
  const m = JSON.parse(utf8Decode(plain)) as Record<string, unknown> | null;
  if (!m || typeof m !== "object" || m.v !== 1 || typeof m.key !== "string" || !Array.isArray(m.files) || !m.files.every(isValidFile)) {
    throw new Error("Bad manifest");
  }
  return m as unknown as Manifest;
}
