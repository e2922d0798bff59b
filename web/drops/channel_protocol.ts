// The file protocol on the "lirra-files" data channel. The sender announces
// each file with `begin`, sends its bytes in frames, closes it with `end` and
// its digest, and waits for the receiver's `ok` before the next file, so a
// break tells both sides exactly which files arrived intact.
import { TransferError } from "./errors";
import { newFileHasher, type FileHasher } from "./file_hasher";
import { cleanFileName } from "./file_names";
import { BUFFER_CEILING_BYTES, FRAME_BYTES, READ_PIECE_BYTES } from "./timing";

/** What this module needs of an RTCDataChannel. */
export interface ChannelLike {
  readonly readyState: string;
  readonly bufferedAmount: number;
  bufferedAmountLowThreshold: number;
  binaryType: string;
  send(data: string | Uint8Array): void;
  addEventListener(type: string, listener: (event: any) => void): void;
  removeEventListener(type: string, listener: (event: any) => void): void;
}

export interface FileMeta {
  name: string;
  size: number;
  type: string;
}

/** A file to send: its description and a way to read it piece by piece. */
export interface FileSource extends FileMeta {
  read(offset: number, length: number): Promise<Uint8Array>;
}

export interface FileWriter {
  write(bytes: Uint8Array): Promise<void>;
  close(): Promise<void>;
  /** What was saved: on the desktop, the final path. */
  finish(): Promise<string>;
  abort(): Promise<void>;
}

export type SinkFactory = (meta: FileMeta, index: number) => Promise<FileWriter> | FileWriter;

export interface SavedFile {
  meta: FileMeta;
  index: number;
  saved: string;
}

export type Progress = (bytes: number, total: number) => void;

function parseText(data: unknown): Record<string, unknown> | null {
  if (typeof data !== "string") return null;
  try {
    const value: unknown = JSON.parse(data);
    return value && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

function sendJson(channel: ChannelLike, message: unknown): void {
  channel.send(JSON.stringify(message));
}

function trySend(channel: ChannelLike, message: unknown): void {
  try {
    sendJson(channel, message);
  } catch {
    /* the other side is gone already */
  }
}

/** A promise that the next `poke` resolves: how the sender waits for any event. */
class Wakeup {
  private waiters: (() => void)[] = [];
  next(): Promise<void> {
    return new Promise((resolve) => this.waiters.push(resolve));
  }
  poke(): void {
    const waiters = this.waiters;
    this.waiters = [];
    for (const w of waiters) w();
  }
}

/**
 * A read started now and awaited later. Its failure is reported where it is
 * awaited; one left behind by a failed transfer is not reported at all.
 */
function readAhead(source: FileSource, offset: number): Promise<Uint8Array> {
  const read = source.read(offset, Math.min(READ_PIECE_BYTES, source.size - offset));
  read.catch(() => {});
  return read;
}

export interface SendOptions {
  onProgress?: Progress;
  signal?: AbortSignal;
}

export async function sendFiles(channel: ChannelLike, sources: readonly FileSource[], options: SendOptions = {}): Promise<number[]> {
  const confirmed: number[] = [];
  const total = sources.reduce((sum, s) => sum + s.size, 0);
  const wake = new Wakeup();
  let failure: TransferError | null = null;
  let current = -1;
  const fail = (code: "hash" | "cancelled" | "closed") => {
    failure ??= new TransferError(code, [...confirmed]);
    wake.poke();
  };
  const onMessage = (event: { data: unknown }) => {
    const m = parseText(event.data);
    if (!m) return;
    if (m.t === "ok" && m.i === current && !confirmed.includes(current)) confirmed.push(current);
    else if (m.t === "bad") fail("hash");
    else if (m.t === "cancel") fail("cancelled");
    wake.poke();
  };
  const onClose = () => fail("closed");
  const onLow = () => wake.poke();
  const onAbort = () => {
    trySend(channel, { t: "cancel" });
    fail("cancelled");
  };
  const check = () => {
    if (failure) throw failure;
  };
  const waitForRoom = async () => {
    while (channel.bufferedAmount > BUFFER_CEILING_BYTES) {
      check();
      if (channel.readyState !== "open") fail("closed");
      else await wake.next();
    }
  };

  channel.bufferedAmountLowThreshold = READ_PIECE_BYTES;
  channel.binaryType = "arraybuffer";
  channel.addEventListener("message", onMessage);
  channel.addEventListener("close", onClose);
  channel.addEventListener("bufferedamountlow", onLow);
  options.signal?.addEventListener("abort", onAbort);
  try {
    if (options.signal?.aborted) onAbort();
    let sent = 0;
    for (let i = 0; i < sources.length; i++) {
      check();
      const source = sources[i];
      current = i;
      const hasher = await newFileHasher();
      check();
      sendJson(channel, { t: "begin", i, name: source.name, size: source.size, type: source.type });
      // The next piece is read while this one is sent, so a slow read (the
      // host's, on a busy disk) does not leave the channel idle. At most two
      // pieces are held besides what the channel queues.
      let next = source.size > 0 ? readAhead(source, 0) : null;
      for (let offset = 0; offset < source.size; ) {
        const piece = await next!;
        if (piece.length === 0) throw new Error(`${source.name} ended early`);
        next = offset + piece.length < source.size ? readAhead(source, offset + piece.length) : null;
        hasher.update(piece);
        for (let at = 0; at < piece.length; at += FRAME_BYTES) {
          check();
          await waitForRoom();
          check();
          channel.send(piece.subarray(at, Math.min(at + FRAME_BYTES, piece.length)));
        }
        offset += piece.length;
        sent += piece.length;
        options.onProgress?.(sent, total);
      }
      check();
      sendJson(channel, { t: "end", i, sha256: hasher.hex() });
      while (!confirmed.includes(i)) {
        check();
        await wake.next();
      }
    }
    check();
    sendJson(channel, { t: "done" });
    return confirmed;
  } catch (err) {
    if (err instanceof TransferError) throw err;
    throw new TransferError("closed", [...confirmed], err instanceof Error ? err.message : String(err));
  } finally {
    channel.removeEventListener("message", onMessage);
    channel.removeEventListener("close", onClose);
    channel.removeEventListener("bufferedamountlow", onLow);
    options.signal?.removeEventListener("abort", onAbort);
  }
}

export interface ReceiveOptions {
  total?: number;
  expected?: readonly { name: string; size: number }[];
  onProgress?: Progress;
  onFile?: (file: SavedFile) => void;
  signal?: AbortSignal;
}

interface Current {
  index: number;
  meta: FileMeta;
  writer: FileWriter;
  hasher: FileHasher;
  count: number;
}

function binaryOf(data: unknown): Uint8Array | null {
  if (data instanceof ArrayBuffer) return new Uint8Array(data);
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  return null;
}

export function receiveFiles(channel: ChannelLike, sinkFactory: SinkFactory, options: ReceiveOptions = {}): Promise<SavedFile[]> {
  return new Promise((resolve, reject) => {
    const saved: SavedFile[] = [];
    const total = options.total ?? 0;
    let received = 0;
    let current: Current | null = null;
    let finished = false;
    let chain: Promise<void> = Promise.resolve();

    const stop = () => {
      finished = true;
      channel.removeEventListener("message", onMessage);
      channel.removeEventListener("close", onClose);
      options.signal?.removeEventListener("abort", onAbort);
    };
    const fail = (code: "closed" | "cancelled" | "hash" | "protocol" | "sink", sendCancel: boolean) => {
      if (finished) return;
      stop();
      if (sendCancel) trySend(channel, { t: "cancel" });
      const writer = current?.writer;
      current = null;
      if (writer) void writer.abort().catch(() => {});
      reject(new TransferError(code, saved.map((f) => f.index)));
    };

    const onBinary = async (bytes: Uint8Array) => {
      if (!current) return fail("protocol", true);
      current.hasher.update(bytes);
      current.count += bytes.length;
      if (current.count > current.meta.size) return fail("protocol", true);
      try {
        await current.writer.write(bytes);
      } catch {
        return fail("sink", true);
      }
      received += bytes.length;
      options.onProgress?.(received, total);
    };

    const onBegin = async (m: Record<string, unknown>) => {
      const { i, size } = m;
      if (current || typeof i !== "number" || typeof size !== "number" || size < 0) return fail("protocol", true);
      const meta: FileMeta = {
        name: cleanFileName(typeof m.name === "string" ? m.name : "file"),
        size,
        type: m.type === undefined || m.type === null ? "" : String(m.type),
      };
      if (options.expected) {
        const want = options.expected[i];
        if (!want || cleanFileName(want.name) !== meta.name || want.size !== size) return fail("protocol", true);
      }
      let writer: FileWriter;
      let hasher: FileHasher;
      try {
        hasher = await newFileHasher();
        writer = await sinkFactory(meta, i);
      } catch {
        return fail("sink", true);
      }
      if (finished) return void writer.abort().catch(() => {});
      current = { index: i, meta, writer, hasher, count: 0 };
    };

    const onEnd = async (m: Record<string, unknown>) => {
      const file = current;
      if (!file || m.i !== file.index) return fail("protocol", true);
      current = null;
      if (file.count !== file.meta.size || file.hasher.hex() !== m.sha256) {
        void file.writer.abort().catch(() => {});
        trySend(channel, { t: "bad", i: file.index });
        return fail("hash", false);
      }
      let path: string;
      try {
        await file.writer.close();
        path = await file.writer.finish();
      } catch {
        current = file; // so that failing aborts it
        return fail("sink", true);
      }
      if (finished) return;
      const entry: SavedFile = { meta: file.meta, index: file.index, saved: path };
      saved.push(entry);
      options.onFile?.(entry);
      trySend(channel, { t: "ok", i: file.index });
    };

    const handle = async (data: unknown) => {
      if (finished) return;
      const bytes = binaryOf(data);
      if (bytes) return onBinary(bytes);
      const m = parseText(data);
      if (!m) return;
      if (m.t === "begin") return onBegin(m);
      if (m.t === "end") return onEnd(m);
      if (m.t === "done") {
        stop();
        return resolve(saved);
      }
      if (m.t === "cancel") return fail("cancelled", false);
    };

    // Strictly one message after another, writes included, so bytes reach the
    // host in the order they were sent.
    const onMessage = (event: { data: unknown }) => {
      chain = chain.then(() => handle(event.data)).catch(() => fail("sink", true));
    };
    const onClose = () => {
      chain = chain.then(() => fail("closed", false));
    };
    const onAbort = () => fail("cancelled", true);

    channel.binaryType = "arraybuffer";
    channel.addEventListener("message", onMessage);
    channel.addEventListener("close", onClose);
    options.signal?.addEventListener("abort", onAbort);
    if (options.signal?.aborted) onAbort();
  });
}
