// The file digest both transfer paths compare: SHA-256 over the plaintext,
// fed chunk by chunk so no file is ever held whole in memory.
import { sha256 } from "@noble/hashes/sha2.js";
import { hexEncode } from "../sync/encoding";

export interface FileHasher {
  update(bytes: Uint8Array): void;
  hex(): string;
}

export function fileHasher(): FileHasher {
  const hash = sha256.create();
  let digest: string | undefined;
  return {
    update(bytes) {
      if (digest !== undefined) throw new Error("File digest already taken");
      hash.update(bytes);
    },
    hex() {
      digest ??= hexEncode(hash.digest());
      return digest;
    },
  };
}
