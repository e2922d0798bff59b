// What both halves of the drops benchmark move and where the bytes go.
import type { FileSource, SinkFactory } from "../../web/drops/channel_protocol";

/** A file of `size` bytes made piece by piece, never held whole. */
export function generated(size: number): FileSource {
  return {
    name: "bench.bin",
    size,
    type: "application/octet-stream",
    read: async (offset, length) => new Uint8Array(length).fill(offset % 251),
  };
}

/** A sink that counts what it is given instead of saving it. */
export const countingSink: SinkFactory = () => {
  let n = 0;
  return {
    write: async (bytes) => void (n += bytes.length),
    close: async () => {},
    finish: async () => String(n),
    abort: async () => {},
  };
};
