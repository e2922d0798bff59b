// Test doubles for the drops tests: a pair of linked data channels that count
// what is queued like a real one, and in-memory file sources and sinks.
import type { ChannelLike, FileMeta, FileSource, FileWriter, SinkFactory } from "./channel_protocol";

type Listener = (event: any) => void;

export class FakeChannel implements ChannelLike {
  readyState = "open";
  bufferedAmount = 0;
  bufferedAmountLowThreshold = 0;
  binaryType = "blob";
  peer!: FakeChannel;
  /** Delivers each message on the next microtask; off, `deliver` moves them. */
  auto = true;
  /** Highest bufferedAmount seen right after a send. */
  peak = 0;
  /** Everything sent: texts as they are, binary messages by their length. */
  readonly log: (string | number)[] = [];
  private readonly queue: (string | ArrayBuffer)[] = [];
  private readonly listeners = new Map<string, Set<Listener>>();

  constructor(readonly label = "lirra-files") {}

  static pair(): [FakeChannel, FakeChannel] {
    const a = new FakeChannel();
    const b = new FakeChannel();
    a.peer = b;
    b.peer = a;
    return [a, b];
  }

  addEventListener(type: string, fn: Listener): void {
    if (!this.listeners.has(type)) this.listeners.set(type, new Set());
    this.listeners.get(type)!.add(fn);
  }

  removeEventListener(type: string, fn: Listener): void {
    this.listeners.get(type)?.delete(fn);
  }

  emit(type: string, event: unknown = {}): void {
    for (const fn of [...(this.listeners.get(type) ?? [])]) fn(event);
    const prop = (this as unknown as Record<string, unknown>)["on" + type];
    if (typeof prop === "function") prop(event);
  }

  listenerCount(): number {
    let n = 0;
    for (const set of this.listeners.values()) n += set.size;
    return n;
  }

  send(data: string | Uint8Array): void {
    if (this.readyState !== "open") throw new Error("InvalidStateError");
    if (typeof data !== "string" && data.length > 262144) throw new Error("message too big");
    const copy = typeof data === "string" ? data : data.slice().buffer;
    this.log.push(typeof data === "string" ? data : data.length);
    this.bufferedAmount += typeof data === "string" ? data.length : data.length;
    this.peak = Math.max(this.peak, this.bufferedAmount);
    this.queue.push(copy);
    if (this.auto) queueMicrotask(() => this.deliver(1));
  }

  /** Hands up to n queued messages to the other side. */
  deliver(n = Infinity): number {
    let moved = 0;
    while (moved < n && this.queue.length) {
      const data = this.queue.shift()!;
      const before = this.bufferedAmount;
      this.bufferedAmount -= typeof data === "string" ? data.length : data.byteLength;
      moved++;
      if (this.peer.readyState === "open") this.peer.emit("message", { data });
      if (before > this.bufferedAmountLowThreshold && this.bufferedAmount <= this.bufferedAmountLowThreshold) this.emit("bufferedamountlow");
    }
    return moved;
  }

  /** Closes both ends, as a broken connection does. */
  close(): void {
    if (this.readyState === "closed") return;
    for (const ch of [this, this.peer]) ch.readyState = "closed";
    queueMicrotask(() => {
      this.emit("close");
      this.peer.emit("close");
    });
  }

  texts(): Record<string, unknown>[] {
    return this.log.filter((m): m is string => typeof m === "string").map((m) => JSON.parse(m));
  }
}

export function bytesOf(size: number, seed = 1): Uint8Array {
  const out = new Uint8Array(size);
  let x = seed * 2654435761;
  for (let i = 0; i < size; i++) {
    x = (x * 1103515245 + 12345) >>> 0;
    out[i] = x >>> 24;
  }
  return out;
}

export function memorySource(name: string, bytes: Uint8Array, type = "application/octet-stream"): FileSource & { reads: number[] } {
  const reads: number[] = [];
  return {
    name,
    size: bytes.length,
    type,
    reads,
    async read(offset, length) {
      reads.push(length);
      return bytes.slice(offset, offset + length);
    },
  };
}

export interface MemoryFile {
  meta: FileMeta;
  index: number;
  chunks: Uint8Array[];
  state: "open" | "closed" | "finished" | "aborted";
}

/** A sink that keeps every file in memory and remembers what became of it. */
export function memorySink(options: { failWriteAt?: number } = {}): { factory: SinkFactory; files: MemoryFile[]; bytes(i: number): Uint8Array } {
  const files: MemoryFile[] = [];
  const factory: SinkFactory = (meta, index) => {
    const file: MemoryFile = { meta, index, chunks: [], state: "open" };
    files.push(file);
    const writer: FileWriter = {
      async write(bytes) {
        if (options.failWriteAt !== undefined && files.length - 1 === options.failWriteAt) throw new Error("disk full");
        file.chunks.push(bytes.slice());
      },
      async close() {
        file.state = "closed";
      },
      async finish() {
        file.state = "finished";
        return `/saved/${meta.name}`;
      },
      async abort() {
        file.state = "aborted";
      },
    };
    return writer;
  };
  const bytes = (i: number) => {
    const parts = files[i].chunks;
    const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
    let at = 0;
    for (const p of parts) {
      out.set(p, at);
      at += p.length;
    }
    return out;
  };
  return { factory, files, bytes };
}
