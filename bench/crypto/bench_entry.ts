// Measurements shared by the Node and the Chromium runs of the crypto
// benchmark; each returns plain numbers for the runner to print.
import { newSigningPair } from "../../web/sync/crypto";
import { utf8Encode } from "../../web/sync/encoding";
import { openRecord, sealRecord } from "../../web/sync/envelope";
import { openSignal, sealSignal, type SignalMessage } from "../../web/drops/drop_crypto";
import { openChunk, sealChunk } from "../../web/drops/chunks";
import { chunkBytes } from "../../web/drops/protocol";

const vaultKey = new Uint8Array(32).fill(7);

export function recordBench(count = 2000): { sealMs: number; openMs: number; totalMs: number } {
  const bodies = Array.from({ length: count }, (_, i) =>
    utf8Encode(JSON.stringify({ v: 1, type: "reply", data: { id: `r${i}`, title: `Reply ${i}`, text: "Thanks for getting in touch! ".repeat(1 + (i % 12)), order: "V" } })),
  );
  const t0 = performance.now();
  const sealed = bodies.map((b, i) => sealRecord(vaultKey, `r${i}`, "library", b));
  const t1 = performance.now();
  let bytes = 0;
  sealed.forEach((s, i) => (bytes += openRecord(vaultKey, `r${i}`, "library", s).length));
  const t2 = performance.now();
  if (bytes === 0) throw new Error("nothing opened");
  return { sealMs: t1 - t0, openMs: t2 - t1, totalMs: t2 - t0 };
}

export function signalBench(count = 1000): { openUs: number; sealUs: number } {
  const sender = newSigningPair(new Uint8Array(32).fill(1));
  const now = 1700000000000;
  const sdp = "v=0\r\n" + "a=candidate:1 1 udp 2122260223 192.168.1.2 54321 typ host\r\n".repeat(20) + "a=fingerprint:sha-256 " + "AB:".repeat(31) + "CD\r\n";
  const message: SignalMessage = { v: 1, sid: "sid", kind: "offer", sdp, files: [{ name: "a.jpg", size: 1000, type: "image/jpeg" }], name: "Desk", from: "A", to: "B", t: now };
  const t0 = performance.now();
  const texts = Array.from({ length: count }, () => sealSignal(vaultKey, 1, sender.secretKey, message));
  const t1 = performance.now();
  const keys = new Map([[1, vaultKey]]);
  const signKeys = new Map([["A", sender.publicKey]]);
  for (const text of texts) openSignal(text, "A", "B", keys, signKeys, now);
  const t2 = performance.now();
  return { sealUs: ((t1 - t0) * 1000) / count, openUs: ((t2 - t1) * 1000) / count };
}

// The platform's own AES-GCM on the same data, as the ceiling that
// sealChunk/openChunk can reach on this machine.
async function rawWebCryptoMBps(plain: Uint8Array<ArrayBuffer>, chunks: number): Promise<number> {
  const key = await crypto.subtle.importKey("raw", new Uint8Array(32), { name: "AES-GCM" }, false, ["encrypt"]);
  const t0 = performance.now();
  for (let c = 0; c < chunks; c++) await crypto.subtle.encrypt({ name: "AES-GCM", iv: new Uint8Array(12) }, key, plain);
  return (chunks * plain.length) / 1e6 / ((performance.now() - t0) / 1000);
}

export async function chunkBench(chunks = 16): Promise<{ sealMBps: number; openMBps: number; rawMBps: number }> {
  const dropKey = new Uint8Array(32).fill(9);
  const plain = new Uint8Array(chunkBytes);
  for (let i = 0; i < plain.length; i += 65536) crypto.getRandomValues(plain.subarray(i, i + 65536));
  await openChunk(dropKey, "d", 0, 0, 1, await sealChunk(dropKey, "d", 0, 0, 1, plain)); // warm-up
  const sealed: Uint8Array[] = [];
  const t0 = performance.now();
  for (let c = 0; c < chunks; c++) sealed.push(await sealChunk(dropKey, "drop", 0, c, chunks, plain));
  const t1 = performance.now();
  for (let c = 0; c < chunks; c++) await openChunk(dropKey, "drop", 0, c, chunks, sealed[c]);
  const t2 = performance.now();
  const mb = (chunks * chunkBytes) / 1e6;
  return { sealMBps: mb / ((t1 - t0) / 1000), openMBps: mb / ((t2 - t1) / 1000), rawMBps: await rawWebCryptoMBps(plain, chunks) };
}

type Round = { records: ReturnType<typeof recordBench>; signal: ReturnType<typeof signalBench>; chunks: Awaited<ReturnType<typeof chunkBench>> };

// Runs every measurement three times (the machine is shared) and keeps the
// best of each, with the first, cold round beside it.
export async function measureAll(): Promise<Round & { cold: Round }> {
  const rounds: Round[] = [];
  for (let i = 0; i < 3; i++) rounds.push({ records: recordBench(), signal: signalBench(), chunks: await chunkBench() });
  const best = <T>(pick: (r: Round) => T, better: (c: T, a: T) => boolean) => rounds.map(pick).reduce((a, c) => (better(c, a) ? c : a));
  return {
    cold: rounds[0],
    records: best((r) => r.records, (c, a) => c.totalMs < a.totalMs),
    signal: best((r) => r.signal, (c, a) => c.openUs < a.openUs),
    chunks: best((r) => r.chunks, (c, a) => c.sealMBps + c.openMBps > a.sealMBps + a.openMBps),
  };
}
