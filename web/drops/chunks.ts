// Sealed chunks of a relay drop. The additional data names the drop, the
// file, the chunk's place and the file's chunk count, so a chunk moved to
// another place, or a file whose chunk count was altered, does not open.
import { aeadOpenAsync, aeadSealAsync, newNonce, NONCE_BYTES } from "../sync/crypto";
import { concatBytes, utf8Encode } from "../sync/encoding";
import { chunkBytes, chunkOverhead } from "./protocol";

export function chunkCount(size: number): number {
  return Math.max(1, Math.ceil(size / chunkBytes));
}

function chunkAdditionalData(dropId: string, fileIndex: number, chunkIndex: number, count: number): Uint8Array {
  return utf8Encode(`lirra/drop-chunk/v1|${dropId}|${fileIndex}|${chunkIndex}|${count}`);
}

export async function sealChunk(
  dropKey: Uint8Array,
  dropId: string,
  fileIndex: number,
  chunkIndex: number,
  count: number,
  plaintext: Uint8Array,
): Promise<Uint8Array> {
  const nonce = newNonce();
  const sealed = await aeadSealAsync(dropKey, nonce, plaintext, chunkAdditionalData(dropId, fileIndex, chunkIndex, count));
  return concatBytes(nonce, sealed);
}

export async function openChunk(
  dropKey: Uint8Array,
  dropId: string,
  fileIndex: number,
  chunkIndex: number,
  count: number,
  sealed: Uint8Array,
): Promise<Uint8Array> {
  if (sealed.length < chunkOverhead) throw new Error("Chunk too short");
  return aeadOpenAsync(
    dropKey,
    sealed.subarray(0, NONCE_BYTES),
    sealed.subarray(NONCE_BYTES),
    chunkAdditionalData(dropId, fileIndex, chunkIndex, count),
  );
}
