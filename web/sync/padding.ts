// Records are padded to 256-byte steps so that the service cannot tell one
// short reply from another by its length.
const STEP = 256;
const PREFIX = 4;

export function paddedLength(length: number): number {
  return Math.ceil((length + PREFIX) / STEP) * STEP;
}

export function pad(plaintext: Uint8Array): Uint8Array {
  const out = new Uint8Array(paddedLength(plaintext.length));
  new DataView(out.buffer).setUint32(0, plaintext.length, false);
  out.set(plaintext, PREFIX);
  return out;
}

export function unpad(padded: Uint8Array): Uint8Array {
  if (padded.length < PREFIX || padded.length % STEP !== 0) throw new Error("Bad padding");
  const length = new DataView(padded.buffer, padded.byteOffset, padded.byteLength).getUint32(0, false);
  if (length > padded.length - PREFIX) throw new Error("Bad padding length");
  return padded.slice(PREFIX, PREFIX + length);
}
