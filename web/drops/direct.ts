// A direct transfer: the two devices set up a WebRTC data channel through
// the signalling hub and the file protocol runs over it, end to end, without
// the files passing through the service. Every failure ends in one
// DirectError that says which files arrived, so the caller can send the rest
// another way.
import { randomToken } from "../sync/crypto";
import { receiveFiles, sendFiles, type ChannelLike, type FileMeta, type FileSource, type Progress, type SavedFile, type SinkFactory } from "./channel_protocol";
import type { SignalMessage } from "./drop_crypto";
import { DirectError, TransferError } from "./errors";
import type { ExchangeHandler, LocalValues, SignalHub } from "./signal_hub";
import { ANSWER_WAIT_MS, CHANNEL_WAIT_MS, CLOSE_DELAY_MS, DATA_CHANNEL_LABEL, DRAIN_CHECKS, DRAIN_STEP_MS, POLL_STEP_MS } from "./timing";

export interface RtcFactory {
  create(config: RTCConfiguration): RTCPeerConnection;
}

export interface DirectEnv {
  /** Null where the engine has no WebRTC. */
  rtc: RtcFactory | null;
  ice: RTCConfiguration;
}

export const FILES_TEST_KEY = "filesTest";

/**
 * The sync service's STUN server, when it names one, and no TURN server;
 * without STUN only the devices' own (host) candidates are tried, which
 * serves devices on one network. The test switch "no-direct" asks for
 * relayed candidates only, which without a TURN server means no direct path
 * at all, so every send takes the relay.
 */
export function iceConfig(stunServer: string | null, local: LocalValues): RTCConfiguration {
  let noDirect = false;
  try {
    noDirect = local.get(FILES_TEST_KEY) === "no-direct";
  } catch {
    /* unreadable storage: the normal path */
  }
  return { iceServers: stunServer ? [{ urls: `stun:${stunServer}` }] : [], iceTransportPolicy: noDirect ? "relay" : "all" };
}

export function platformRtc(): RtcFactory | null {
  const Peer = (globalThis as { RTCPeerConnection?: typeof RTCPeerConnection }).RTCPeerConnection;
  return typeof Peer === "function" ? { create: (config) => new Peer(config) } : null;
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** The messages of one transfer attempt, on either side. */
export class Exchange implements ExchangeHandler {
  private readonly queue: SignalMessage[] = [];
  private failure: string | null = null;
  private waiters: (() => void)[] = [];
  private apply: ((m: SignalMessage) => void) | null = null;
  /** Gets the `ice` messages taken from the queue while waiting. */
  onCandidate: (m: SignalMessage) => void = () => {};

  constructor(readonly peer: string) {}

  private poke(): void {
    const w = this.waiters;
    this.waiters = [];
    for (const fn of w) fn();
  }

  on(message: SignalMessage): void {
    if (this.apply && message.kind === "ice") this.apply(message);
    else this.queue.push(message);
    this.poke();
  }

  fail(reason: string): void {
    this.failure ??= reason;
    this.poke();
  }

  async wait(kinds: readonly string[], deadline: number, signal?: AbortSignal): Promise<SignalMessage> {
    for (;;) {
      if (signal?.aborted) throw new DirectError("cancelled");
      if (this.failure !== null) {
        throw new DirectError(this.failure === "offline" ? "offline" : this.failure === "rate" ? "rate" : "unknown");
      }
      while (this.queue.length) {
        const m = this.queue.shift()!;
        if (m.kind === "ice") this.onCandidate(m);
        else if (m.kind === "bye") throw new DirectError(m.reason === "declined" ? "declined" : m.reason === "cancelled" ? "cancelled" : "transfer");
        else if (kinds.includes(m.kind)) return m;
      }
      const left = deadline - Date.now();
      if (left <= 0) throw new DirectError("timeout");
      await new Promise<void>((resolve) => {
        const done = () => {
          clearTimeout(timer);
          signal?.removeEventListener("abort", done);
          resolve();
        };
        const timer = setTimeout(done, Math.min(POLL_STEP_MS, left));
        this.waiters.push(done);
        signal?.addEventListener("abort", done);
      });
    }
  }

  /** From the answer on: candidates are applied as they come; nothing else is read. */
  pump(apply: (m: SignalMessage) => void): void {
    this.apply = apply;
    const rest = this.queue.splice(0);
    for (const m of rest) {
      if (m.kind === "ice") apply(m);
      else this.queue.push(m);
    }
  }
}

function applyCandidate(pc: RTCPeerConnection, m: SignalMessage): void {
  if (!("cand" in m)) return;
  const cand = m.cand === null ? null : (m.cand as RTCIceCandidateInit);
  Promise.resolve()
    .then(() => pc.addIceCandidate(cand ?? undefined))
    .catch(() => {});
}

function candidateJson(event: RTCPeerConnectionIceEvent): unknown {
  return event.candidate ? event.candidate.toJSON() : null;
}

/** Resolves when the data channel is open; `ice` after the channel wait or a failed connection. */
function waitForChannel(pc: RTCPeerConnection, current: () => ChannelLike | null, signal?: AbortSignal): Promise<ChannelLike> {
  return new Promise((resolve, reject) => {
    let watched: ChannelLike | null = null;
    // Set once the wait starts, and read by end(), which may run before that.
    // eslint-disable-next-line prefer-const
    let timer: ReturnType<typeof setTimeout> | undefined;
    const end = (err: DirectError | null, channel?: ChannelLike) => {
      clearTimeout(timer);
      pc.removeEventListener("connectionstatechange", check);
      pc.removeEventListener("datachannel", check);
      signal?.removeEventListener("abort", check);
      watched?.removeEventListener("open", check);
      if (err) reject(err);
      else resolve(channel!);
    };
    function check() {
      if (signal?.aborted) return end(new DirectError("cancelled"));
      if (pc.connectionState === "failed") return end(new DirectError("ice", [], "The connection failed"));
      const channel = current();
      if (channel && channel !== watched) {
        watched?.removeEventListener("open", check);
        watched = channel;
        channel.addEventListener("open", check);
      }
      if (channel?.readyState === "open") end(null, channel);
    }
    timer = setTimeout(() => end(new DirectError("ice", [], "The data channel did not open")), CHANNEL_WAIT_MS);
    pc.addEventListener("connectionstatechange", check);
    pc.addEventListener("datachannel", check);
    signal?.addEventListener("abort", check);
    check();
  });
}

function closeLater(pc: RTCPeerConnection | null): void {
  if (!pc) return;
  setTimeout(() => {
    try {
      pc.close();
    } catch {
      /* already closed */
    }
  }, CLOSE_DELAY_MS);
}

export interface SendDirectOptions {
  env: DirectEnv;
  onConnecting?: () => void;
  onSending?: () => void;
  onProgress?: Progress;
  signal?: AbortSignal;
}

export async function sendDirect(hub: SignalHub, deviceId: string, sources: readonly FileSource[], options: SendDirectOptions): Promise<void> {
  const { env, signal } = options;
  if (!env.rtc) throw new DirectError("unsupported");
  if (!(await hub.keyOf(deviceId))) throw new DirectError("key-changed");

  const sid = randomToken(12);
  const exchange = new Exchange(deviceId);
  hub.register(sid, exchange);
  let pc: RTCPeerConnection | null = null;
  const send = (kind: string, fields: Record<string, unknown>) => {
    if (!hub.send(deviceId, { sid, kind, ...fields })) throw new DirectError("offline");
  };
  try {
    pc = env.rtc.create(env.ice);
    const peer = pc;
    const channel = peer.createDataChannel(DATA_CHANNEL_LABEL, { ordered: true }) as unknown as ChannelLike;
    // Candidates found before the offer has gone out wait for it: the other
    // side drops messages of a transfer it has not heard of yet.
    let early: unknown[] | null = [];
    const sendCandidate = (cand: unknown) => void hub.send(deviceId, { sid, kind: "ice", cand });
    peer.onicecandidate = (event) => (early ? early.push(candidateJson(event)) : sendCandidate(candidateJson(event)));
    const offer = await peer.createOffer();
    await peer.setLocalDescription(offer);
    options.onConnecting?.();
    const files = sources.map(({ name, size, type }) => ({ name, size, type }));
    send("offer", { sdp: peer.localDescription?.sdp ?? offer.sdp, files, name: hub.ownName });
    for (const cand of early) sendCandidate(cand);
    early = null;

    const kept: SignalMessage[] = [];
    exchange.onCandidate = (m) => kept.push(m);
    const answer = await exchange.wait(["answer"], Date.now() + ANSWER_WAIT_MS, signal);
    await peer.setRemoteDescription({ type: "answer", sdp: String(answer.sdp) });
    for (const m of kept) applyCandidate(peer, m);
    exchange.pump((m) => applyCandidate(peer, m));

    const open = await waitForChannel(peer, () => channel, signal);
    options.onSending?.();
    try {
      await sendFiles(open, sources, { onProgress: options.onProgress, signal });
    } catch (err) {
      if (err instanceof TransferError) throw new DirectError(err.code === "cancelled" ? "cancelled" : "transfer", err.confirmed, err.message);
      throw err;
    }
    for (let i = 0; i < DRAIN_CHECKS && open.readyState === "open" && open.bufferedAmount > 0; i++) await sleep(DRAIN_STEP_MS);
  } catch (err) {
    const direct = err instanceof DirectError ? err : new DirectError("ice", [], err instanceof Error ? err.message : String(err));
    if (direct.code === "cancelled") {
      try {
        hub.send(deviceId, { sid, kind: "bye", reason: "cancelled" });
      } catch {
        /* the other side times out instead */
      }
    }
    throw direct;
  } finally {
    hub.unregister(sid);
    closeLater(pc);
  }
}

export interface OfferInfo {
  sid: string;
  from: string;
  name: string;
  files: FileMeta[];
}

export interface Acceptance {
  sink: SinkFactory;
  signal?: AbortSignal;
  onProgress?: Progress;
  onFile?: (file: SavedFile) => void;
  /** Called exactly once: with the saved files, or with nothing and the error. */
  done(files: SavedFile[] | undefined, error?: unknown): void;
}

function offeredFiles(value: unknown): FileMeta[] {
  if (!Array.isArray(value)) return [];
  return value
    .filter((f): f is Record<string, unknown> => !!f && typeof f === "object")
    .map((f) => ({ name: typeof f.name === "string" ? f.name : "file", size: typeof f.size === "number" ? f.size : 0, type: typeof f.type === "string" ? f.type : "" }));
}

export async function receiveDirect(
  hub: SignalHub,
  offer: SignalMessage,
  accept: (offer: OfferInfo) => Promise<Acceptance | null>,
  env: DirectEnv,
): Promise<void> {
  const peerId = offer.from;
  const sid = offer.sid;
  const bye = (reason: string) => {
    try {
      hub.send(peerId, { sid, kind: "bye", reason });
    } catch {
      /* nothing more to tell */
    }
  };
  if (!env.rtc) return bye("failed");

  const exchange = new Exchange(peerId);
  hub.register(sid, exchange);
  const files = offeredFiles(offer.files);
  let decision: Acceptance | null = null;
  try {
    decision = await accept({ sid, from: peerId, name: typeof offer.name === "string" ? offer.name : "", files });
  } catch (err) {
    console.warn("[lirra] files accept failed", err);
  }
  if (!decision) {
    hub.unregister(sid);
    return bye("declined");
  }

  let pc: RTCPeerConnection | null = null;
  try {
    pc = env.rtc.create(env.ice);
    const peer = pc;
    let channel: ChannelLike | null = null;
    peer.onicecandidate = (event) => void hub.send(peerId, { sid, kind: "ice", cand: candidateJson(event) });
    peer.addEventListener("datachannel", (event) => {
      channel = (event as RTCDataChannelEvent).channel as unknown as ChannelLike;
    });
    await peer.setRemoteDescription({ type: "offer", sdp: String(offer.sdp) });
    const answer = await peer.createAnswer();
    await peer.setLocalDescription(answer);
    exchange.pump((m) => applyCandidate(peer, m));
    if (!hub.send(peerId, { sid, kind: "answer", sdp: peer.localDescription?.sdp ?? answer.sdp })) throw new DirectError("offline");

    const open = await waitForChannel(peer, () => channel, decision.signal);
    const saved = await receiveFiles(open, decision.sink, {
      total: files.reduce((n, f) => n + f.size, 0),
      expected: files,
      onProgress: decision.onProgress,
      onFile: decision.onFile,
      signal: decision.signal,
    });
    decision.done(saved);
  } catch (err) {
    decision.done(undefined, err);
  } finally {
    hub.unregister(sid);
    closeLater(pc);
  }
}
