// The direct half of the drops benchmark, bundled for two pages: the sending
// page (the desktop program's) and the receiving page (Chromium's), each with
// its own peer connection. The benchmark passes the offer and the answer
// between them, whole, with their host candidates in them (no STUN), then
// the file protocol runs on the "lirra-files" channel with its flow control;
// the receiver hashes every byte as the real one does and counts instead of
// saving.
import { receiveFiles, sendFiles, type ChannelLike, type SavedFile } from "../../web/drops/channel_protocol";
import { BUFFER_CEILING_BYTES, DATA_CHANNEL_LABEL, FRAME_BYTES, READ_PIECE_BYTES } from "../../web/drops/timing";
import { countingSink, generated } from "./bench_files";
import { fileHasher, newFileHasher, type FileHasher } from "../../web/drops/file_hasher";

function heapMiB(): number {
  const memory = (performance as unknown as { memory?: { usedJSHeapSize: number } }).memory;
  return memory ? memory.usedJSHeapSize / 1048576 : NaN;
}

/** The page's JS heap, sampled while a side runs. */
class HeapSamples {
  private readonly values: number[] = [heapMiB()];
  private readonly timer = setInterval(() => this.values.push(heapMiB()), 100);
  /** The first sample and the peaks of the first and the second half: a heap that grows with the file peaks later and higher. */
  stop(): { heapStart: number; heapPeak: number; heapPeakEarly: number } {
    clearInterval(this.timer);
    this.values.push(heapMiB());
    const known = this.values.filter((h) => !Number.isNaN(h));
    const half = Math.ceil(known.length / 2);
    return { heapStart: this.values[0], heapPeak: Math.max(...known.slice(half)), heapPeakEarly: Math.max(...known.slice(0, half)) };
  }
}

/** The local description once every candidate is in it. */
async function described(pc: RTCPeerConnection): Promise<string> {
  if (pc.iceGatheringState !== "complete") {
    await new Promise<void>((resolve) => {
      const check = () => pc.iceGatheringState === "complete" && resolve();
      pc.addEventListener("icegatheringstatechange", check);
      pc.addEventListener("icecandidate", (e) => e.candidate === null && resolve());
    });
  }
  return pc.localDescription!.sdp;
}

function opened(channel: RTCDataChannel): Promise<void> {
  return channel.readyState === "open" ? Promise.resolve() : new Promise((r) => channel.addEventListener("open", () => r(), { once: true }));
}

let sender: { pc: RTCPeerConnection; channel: RTCDataChannel } | null = null;
let bareSender: { pc: RTCPeerConnection; channel: RTCDataChannel } | null = null;
let bareReceiver: Promise<number> | null = null;
let receiver: { pc: RTCPeerConnection; result: Promise<{ saved: SavedFile[]; heapStart: number; heapPeak: number; heapPeakEarly: number }> } | null = null;

/** Sending page, first step: the offer. */
export async function offer(): Promise<string> {
  const pc = new RTCPeerConnection();
  const channel = pc.createDataChannel(DATA_CHANNEL_LABEL, { ordered: true });
  sender = { pc, channel };
  await pc.setLocalDescription(await pc.createOffer());
  return described(pc);
}

/** Receiving page: takes the offer, gives the answer, and receives whatever comes. */
export async function answer(sdp: string): Promise<string> {
  const pc = new RTCPeerConnection();
  const channel = new Promise<RTCDataChannel>((resolve) => (pc.ondatachannel = (e) => resolve(e.channel)));
  await pc.setRemoteDescription({ type: "offer", sdp });
  await pc.setLocalDescription(await pc.createAnswer());
  const result = (async () => {
    const ch = await channel;
    await opened(ch);
    const heap = new HeapSamples();
    const saved = await receiveFiles(ch as unknown as ChannelLike, countingSink);
    return { saved, ...heap.stop() };
  })();
  receiver = { pc, result };
  return described(pc);
}

/** Sending page, last step: takes the answer and sends `size` bytes; resolves when the receiver confirmed them. */
export async function send(sdp: string, size: number): Promise<{ ms: number; readMs: number; hashMs: number; scriptHashMs: number; heapStart: number; heapPeak: number; heapPeakEarly: number }> {
  const { pc, channel } = sender!;
  await pc.setRemoteDescription({ type: "answer", sdp });
  await opened(channel);
  const heap = new HeapSamples();
  const file = generated(size);
  let readMs = 0;
  const timed = {
    ...file,
    read: async (offset: number, length: number) => {
      const t = performance.now();
      const bytes = await file.read(offset, length);
      readMs += performance.now() - t;
      return bytes;
    },
  };
  const t0 = performance.now();
  await sendFiles(channel as unknown as ChannelLike, [timed]);
  const ms = performance.now() - t0;
  const memory = heap.stop();
  setTimeout(() => pc.close(), 1000);
  const fast = await newFileHasher();
  const hashMs = fast.kind === "wasm" ? hashTime(size, fast) : NaN;
  return { ms, readMs, hashMs, scriptHashMs: hashTime(size, fileHasher("script")), ...memory };
}

/** How long this page takes to digest `size` bytes alone with `hasher`, piece by piece as the sender does. */
function hashTime(size: number, hasher: FileHasher): number {
  const piece = new Uint8Array(READ_PIECE_BYTES).fill(3);
  const t0 = performance.now();
  for (let at = 0; at < size; at += piece.length) hasher.update(piece.subarray(0, Math.min(piece.length, size - at)));
  hasher.hex();
  return performance.now() - t0;
}

/** Receiving page: what arrived. */
export async function received(): Promise<{ bytes: number; heapStart: number; heapPeak: number; heapPeakEarly: number }> {
  const { pc, result } = receiver!;
  const r = await result;
  setTimeout(() => pc.close(), 1000);
  return { bytes: Number(r.saved[0]?.saved ?? 0), heapStart: r.heapStart, heapPeak: r.heapPeak, heapPeakEarly: r.heapPeakEarly };
}

// --- The bare ceiling: the same two engines, the same frames and flow
// control, and nothing else (no file protocol, no digests, no reads): what the
// data channels themselves move.

/** Sending page: the offer of a second, bare connection. */
export async function bareOffer(): Promise<string> {
  const pc = new RTCPeerConnection();
  const channel = pc.createDataChannel(DATA_CHANNEL_LABEL, { ordered: true });
  channel.binaryType = "arraybuffer";
  bareSender = { pc, channel };
  await pc.setLocalDescription(await pc.createOffer());
  return described(pc);
}

/** Receiving page: counts bytes and answers "got" once `size` arrived. */
export async function bareAnswer(sdp: string, size: number): Promise<string> {
  const pc = new RTCPeerConnection();
  bareReceiver = new Promise<number>((resolve) => {
    pc.ondatachannel = (e) => {
      const ch = e.channel;
      ch.binaryType = "arraybuffer";
      let n = 0;
      ch.onmessage = (m) => {
        n += (m.data as ArrayBuffer).byteLength;
        if (n >= size) {
          ch.send("got");
          resolve(n);
        }
      };
    };
  });
  await pc.setRemoteDescription({ type: "offer", sdp });
  await pc.setLocalDescription(await pc.createAnswer());
  return described(pc);
}

/** Sending page: `size` bytes in frames with the protocol's thresholds; resolves when the receiver counted them all. */
export async function bareSend(sdp: string, size: number): Promise<{ ms: number }> {
  const { pc, channel } = bareSender!;
  await pc.setRemoteDescription({ type: "answer", sdp });
  await opened(channel);
  const frame = new Uint8Array(FRAME_BYTES).fill(7);
  const got = new Promise<void>((r) => (channel.onmessage = () => r()));
  channel.bufferedAmountLowThreshold = READ_PIECE_BYTES;
  const t0 = performance.now();
  for (let sent = 0; sent < size; ) {
    while (channel.bufferedAmount > BUFFER_CEILING_BYTES) await new Promise((r) => channel.addEventListener("bufferedamountlow", r, { once: true }));
    const n = Math.min(FRAME_BYTES, size - sent);
    channel.send(n === FRAME_BYTES ? frame : frame.subarray(0, n));
    sent += n;
  }
  await got;
  const ms = performance.now() - t0;
  setTimeout(() => pc.close(), 1000);
  return { ms };
}

/** Receiving page: the bytes the bare connection counted. */
export function bareReceived(): Promise<number> {
  return bareReceiver!;
}
