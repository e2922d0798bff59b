// Where received bytes go on the desktop: the host's received-files store.
// Frames of 64 KiB are gathered and handed over at least 1 MiB at a time, so
// a file costs one host call per megabyte rather than sixteen.
import type { FileMeta, FileWriter, SinkFactory } from "./channel_protocol";
import { concatBytes } from "../sync/encoding";
import { SINK_BATCH_BYTES } from "./timing";

/** A host command call: JSON arguments, or raw bytes with request headers. */
export type HostCall = (name: string, args?: unknown, options?: { headers?: Record<string, string> }) => Promise<unknown>;

export function hostSink(call: HostCall, batch: number): SinkFactory {
  return async (meta: FileMeta): Promise<FileWriter> => {
    const begun = (await call("files_begin", { batch, name: meta.name, size: meta.size })) as { handle: number };
    const handle = begun.handle;
    let parts: Uint8Array[] = [];
    let held = 0;
    const flush = async () => {
      if (held === 0) return;
      const bytes = parts.length === 1 ? parts[0] : concatBytes(...parts);
      parts = [];
      held = 0;
      await call("files_append", bytes, { headers: { "Lirra-Handle": String(handle) } });
    };
    return {
      async write(bytes) {
        parts.push(bytes);
        held += bytes.length;
        if (held >= SINK_BATCH_BYTES) await flush();
      },
      async close() {
        await flush();
        await call("files_close", { handle });
      },
      async finish() {
        return (await call("files_finish", { handle })) as string;
      },
      async abort() {
        parts = [];
        held = 0;
        await call("files_abort", { handle });
      },
    };
  };
}
