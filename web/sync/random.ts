// The one source of random bytes for keys, nonces and tokens: the platform's
// cryptographic generator. The test-vector generator swaps in a fixed source
// for the length of one synchronous call so that its output is reproducible.

export type RandomSource = (n: number) => Uint8Array;

const MAX_PER_CALL = 65536; // getRandomValues refuses more at once

function platformRandom(n: number): Uint8Array {
  const out = new Uint8Array(n);
  for (let i = 0; i < n; i += MAX_PER_CALL) {
    crypto.getRandomValues(out.subarray(i, Math.min(n, i + MAX_PER_CALL)));
  }
  return out;
}

let source: RandomSource = platformRandom;

export function randomBytes(n: number): Uint8Array {
  return source(n);
}

// Runs fn with a replaced random source and restores the platform source
// afterwards. Only synchronous work sees the replacement.
export function withRandomSource<T>(replacement: RandomSource, fn: () => T): T {
  const previous = source;
  source = replacement;
  try {
    return fn();
  } finally {
    source = previous;
  }
}
