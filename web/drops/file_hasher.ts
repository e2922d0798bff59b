// The file digest both transfer paths compare: SHA-256 over the plaintext,
// fed chunk by chunk so no file is ever held whole in memory.
//
// Hashing is the largest piece of a device's own work in a transfer, so it
// runs in WebAssembly (hash-wasm) where the page may compile it: about twice
// the speed of the script implementation. Where it may not (a page policy
// without 'wasm-unsafe-eval', an engine without WebAssembly) the script
// implementation gives the same digest.
import { sha256 } from "@noble/hashes/sha2.js";
import { createSHA256, type IHasher } from "hash-wasm";
import { hexEncode } from "../sync/encoding";

export interface FileHasher {
  readonly kind: "wasm" | "script";
  update(bytes: Uint8Array): void;
  hex(): string;
}

// A WebAssembly hasher is made asynchronously, so one is kept ready for the
// next file; `newFileHasher` waits for it.
let spare: IHasher | null = null;
let making: Promise<void> | null = null;
let unavailable = false;

function makeSpare(): Promise<void> {
  if (unavailable || spare) return Promise.resolve();
  making ??= createSHA256().then(
    (hasher) => {
      spare = hasher;
      making = null;
    },
    () => {
      unavailable = true;
      making = null;
    },
  );
  return making;
}

/** A digest in progress, the fast kind unless this page cannot have it; never rejects. */
export async function newFileHasher(): Promise<FileHasher> {
  await makeSpare();
  return fileHasher();
}

/**
 * A digest in progress, made at once: the fast kind only when one is ready
 * (see newFileHasher); `script` asks for the script implementation (for
 * tests that compare the two).
 */
export function fileHasher(kind: "fast" | "script" = "fast"): FileHasher {
  let update: (bytes: Uint8Array) => void;
  let digest: () => Uint8Array;
  const fast = kind === "fast" ? spare : null;
  if (fast) {
    spare = null;
    void makeSpare();
    fast.init();
    update = (bytes) => void fast.update(bytes);
    digest = () => fast.digest("binary");
  } else {
    const hash = sha256.create();
    update = (bytes) => void hash.update(bytes);
    digest = () => hash.digest();
  }
  let hex: string | undefined;
  return {
    kind: fast ? "wasm" : "script",
    update(bytes) {
      if (hex !== undefined) throw new Error("File digest already taken");
      update(bytes);
    },
    hex() {
      hex ??= hexEncode(digest());
      return hex;
    },
  };
}
