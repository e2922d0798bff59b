// The direct half of the drops benchmark, bundled for the page: two peer
// connections in one page joined over loopback (host candidates, no STUN),
// the file protocol on the "lirra-files" channel, the receiver hashing
// every byte as the real one does and counting instead of saving.
import { receiveFiles, sendFiles, type ChannelLike } from "../../web/drops/channel_protocol";
import { countingSink, generated } from "./bench_files";
import { DATA_CHANNEL_LABEL } from "../../web/drops/timing";

function heapMiB(): number {
  const memory = (performance as unknown as { memory?: { usedJSHeapSize: number } }).memory;
  return memory ? memory.usedJSHeapSize / 1048576 : NaN;
}

export async function direct(size: number) {
  const a = new RTCPeerConnection();
  const b = new RTCPeerConnection();
  a.onicecandidate = (e) => e.candidate && void b.addIceCandidate(e.candidate);
  b.onicecandidate = (e) => e.candidate && void a.addIceCandidate(e.candidate);
  const sending = a.createDataChannel(DATA_CHANNEL_LABEL, { ordered: true });
  const arrived = new Promise<RTCDataChannel>((resolve) => (b.ondatachannel = (e) => resolve(e.channel)));
  await a.setLocalDescription(await a.createOffer());
  await b.setRemoteDescription(a.localDescription!);
  await b.setLocalDescription(await b.createAnswer());
  await a.setRemoteDescription(b.localDescription!);
  const receiving = await arrived;
  await Promise.all(
    [sending, receiving].map((ch) => (ch.readyState === "open" ? null : new Promise((r) => ch.addEventListener("open", r, { once: true })))),
  );
  const heap: number[] = [heapMiB()];
  const t0 = performance.now();
  const got = receiveFiles(receiving as unknown as ChannelLike, countingSink, { onProgress: () => heap.push(heapMiB()) });
  await sendFiles(sending as unknown as ChannelLike, [generated(size)]);
  const saved = await got;
  const ms = performance.now() - t0;
  a.close();
  b.close();
  if (saved[0].saved !== String(size)) throw new Error(`received ${saved[0].saved} bytes`);
  return { ms, heapStart: heap[0], heapPeak: Math.max(...heap.filter((h) => !Number.isNaN(h))) };
}
