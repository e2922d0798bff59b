// The direct half of the drops benchmark, bundled for two pages: the sending
// page (the desktop program's) and the receiving page (Chromium's), each with
// its own peer connection. The benchmark passes the offer and the answer
// between them, whole, with their host candidates in them (no STUN), then
// the file protocol runs on the "lirra-files" channel with its flow control;
// the receiver hashes every byte as the real one does and counts instead of
// saving.
import { receiveFiles, sendFiles, type ChannelLike, type SavedFile } from "../../web/drops/channel_protocol";
import { DATA_CHANNEL_LABEL } from "../../web/drops/timing";
import { countingSink, generated } from "./bench_files";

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
export async function send(sdp: string, size: number): Promise<{ ms: number; heapStart: number; heapPeak: number; heapPeakEarly: number }> {
  const { pc, channel } = sender!;
  await pc.setRemoteDescription({ type: "answer", sdp });
  await opened(channel);
  const heap = new HeapSamples();
  const t0 = performance.now();
  await sendFiles(channel as unknown as ChannelLike, [generated(size)]);
  const ms = performance.now() - t0;
  const memory = heap.stop();
  setTimeout(() => pc.close(), 1000);
  return { ms, ...memory };
}

/** Receiving page: what arrived. */
export async function received(): Promise<{ bytes: number; heapStart: number; heapPeak: number; heapPeakEarly: number }> {
  const { pc, result } = receiver!;
  const r = await result;
  setTimeout(() => pc.close(), 1000);
  return { bytes: Number(r.saved[0]?.saved ?? 0), heapStart: r.heapStart, heapPeak: r.heapPeak, heapPeakEarly: r.heapPeakEarly };
}
