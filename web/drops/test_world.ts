// A small world for the drops tests: devices of one account whose sync
// engines meet through a fake service (live relay, online query) and whose
// peer connections meet through a fake network.
import { newSigningPair } from "../sync/crypto";
import { base64urlEncode } from "../sync/encoding";
import { randomBytes } from "../sync/random";
import type { FilesKeys, HubDevice, HubEngine, LocalValues } from "./signal_hub";
import { FakeChannel } from "./test_channel";

export class MemoryLocal implements LocalValues {
  readonly values: Map<string, string>;
  constructor(entries: [string, string][] = []) {
    this.values = new Map(entries);
  }
  get(name: string) {
    return this.values.get(name) ?? null;
  }
  set(name: string, value: string) {
    this.values.set(name, value);
  }
}

type Listener = (m: Record<string, unknown>) => void;

export class FakeService {
  readonly engines = new Map<string, FakeEngine>();
  readonly offline = new Set<string>();
  /** Every relay that passed, for tests that repeat or alter one. */
  readonly relayed: { from: string; to: string; data: string }[] = [];

  deliver(to: string, message: Record<string, unknown>): void {
    const engine = this.engines.get(to);
    if (!engine || this.offline.has(to)) return;
    queueMicrotask(() => engine.tell(message));
  }

  devices(): HubDevice[] {
    return [...this.engines.values()].map((e) => ({ id: e.id, name: e.name, signKey: e.signPublic }));
  }
}

export class FakeEngine implements HubEngine {
  readonly listeners = new Set<Listener>();
  readonly vaultKeys = new Map<number, Uint8Array>();
  kv = 1;
  liveUp = true;
  refreshed = 0;
  /** Keys the service would hand out on refreshKeys. */
  readonly given = new Map<number, Uint8Array>();
  signPublic: string;
  private signSecret: Uint8Array;
  /** What the service lists as this device's key, when it differs. */
  listedKeys = new Map<string, string>();

  constructor(
    readonly service: FakeService,
    readonly id: string,
    readonly name: string,
    vaultKey: Uint8Array,
  ) {
    const pair = newSigningPair();
    this.signPublic = base64urlEncode(pair.publicKey);
    this.signSecret = pair.secretKey;
    this.vaultKeys.set(1, vaultKey);
    service.engines.set(id, this);
  }

  tell(message: Record<string, unknown>): void {
    for (const l of [...this.listeners]) l(message);
  }

  onLive(listener: Listener) {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  sendLive(message: any): boolean {
    if (!this.liveUp) return false;
    if (message.who) {
      const online = [...this.service.engines.keys()].filter((id) => !this.service.offline.has(id));
      this.service.deliver(this.id, { online });
    } else if (message.relay) {
      const { to, data } = message.relay;
      this.service.relayed.push({ from: this.id, to, data });
      if (this.service.offline.has(to) || !this.service.engines.has(to)) this.service.deliver(this.id, { relayError: { to, reason: "offline" } });
      else this.service.deliver(to, { relay: { from: this.id, data } });
    }
    return true;
  }

  async refreshKeys() {
    this.refreshed++;
    for (const [v, k] of this.given) this.vaultKeys.set(v, k);
  }

  async devices() {
    return this.service.devices().map((d) => ({ ...d, signKey: this.listedKeys.get(d.id) ?? d.signKey }));
  }

  filesKeys(): FilesKeys {
    return { deviceId: this.id, name: this.name, kv: this.kv, vk: (v) => this.vaultKeys.get(v), signSecret: this.signSecret };
  }
}

export function twoDevices() {
  const service = new FakeService();
  const vaultKey = randomBytes(32);
  const a = new FakeEngine(service, "devA", "Lirra on A", vaultKey);
  const b = new FakeEngine(service, "devB", "Lirra on B", vaultKey);
  return { service, a, b, vaultKey };
}

// ---- peer connections -------------------------------------------------------

type PeerListener = (event: any) => void;

/** Peer connections that find each other through the SDP text they exchange. */
export class FakeNetwork {
  readonly peers = new Map<string, FakePeer>();
  /** False: ICE never completes, as behind a firewall. */
  works = true;
  /** When set, channels open only once this resolves. */
  gate: Promise<void> | null = null;
  made: FakePeer[] = [];
  private next = 1;

  rtc = {
    create: (config: RTCConfiguration) => {
      const peer = new FakePeer(this, `p${this.next++}`, config);
      this.peers.set(peer.token, peer);
      this.made.push(peer);
      return peer as unknown as RTCPeerConnection;
    },
  };
}

export class FakePeer {
  connectionState = "new";
  localDescription: { type: string; sdp: string } | null = null;
  remote: FakePeer | null = null;
  channel: FakeChannel | null = null;
  closed = false;
  readonly candidates: unknown[] = [];
  onicecandidate: PeerListener | null = null;
  ondatachannel: PeerListener | null = null;
  onconnectionstatechange: PeerListener | null = null;
  private readonly listeners = new Map<string, Set<PeerListener>>();

  constructor(
    readonly net: FakeNetwork,
    readonly token: string,
    readonly config: RTCConfiguration,
  ) {}

  addEventListener(type: string, fn: PeerListener) {
    if (!this.listeners.has(type)) this.listeners.set(type, new Set());
    this.listeners.get(type)!.add(fn);
  }
  removeEventListener(type: string, fn: PeerListener) {
    this.listeners.get(type)?.delete(fn);
  }
  private emit(type: string, event: unknown) {
    (this as any)["on" + type]?.(event);
    for (const fn of [...(this.listeners.get(type) ?? [])]) fn(event);
  }

  createDataChannel(label: string) {
    this.channel = new FakeChannel(label);
    this.channel.readyState = "connecting";
    return this.channel;
  }

  private sdp(type: string) {
    return { type, sdp: `v=0\r\na=x-peer:${this.token}\r\na=fingerprint:sha-256 AB:CD:${this.token.length}\r\n` };
  }

  async createOffer() {
    return this.sdp("offer");
  }
  async createAnswer() {
    return this.sdp("answer");
  }

  async setLocalDescription(d: { type: string; sdp: string }) {
    this.localDescription = d;
    queueMicrotask(() => {
      this.emit("icecandidate", { candidate: { toJSON: () => ({ candidate: `candidate:${this.token}`, sdpMid: "0" }) } });
      this.emit("icecandidate", { candidate: null });
    });
  }

  async setRemoteDescription(d: { type: string; sdp: string }) {
    const token = /a=x-peer:(\S+)/.exec(d.sdp)?.[1];
    this.remote = (token && this.net.peers.get(token)) || null;
    if (d.type === "answer") void this.connect();
  }

  async addIceCandidate(c: unknown) {
    this.candidates.push(c);
  }

  private async connect() {
    const other = this.remote;
    const relayOnly = this.config.iceTransportPolicy === "relay" || other?.config.iceTransportPolicy === "relay";
    if (!other || !this.net.works || relayOnly) {
      setTimeout(() => {
        this.connectionState = "failed";
        this.emit("connectionstatechange", {});
      }, 5000);
      return;
    }
    if (this.net.gate) await this.net.gate;
    const mine = this.channel!;
    const theirs = new FakeChannel(mine.label);
    mine.peer = theirs;
    theirs.peer = mine;
    mine.readyState = "open";
    this.connectionState = other.connectionState = "connected";
    other.emit("datachannel", { channel: theirs });
    mine.emit("open");
  }

  close() {
    this.closed = true;
    this.connectionState = "closed";
    if (this.channel && this.channel.readyState === "open") this.channel.close();
  }
}

// ---- the service's drop endpoints ------------------------------------------

export class FakeDrops {
  readonly drops = new Map<string, any>();
  readonly chunks = new Map<string, Uint8Array>();
  readonly calls: string[] = [];
  /** Throws the error for calls whose name starts with the key. */
  readonly failing = new Map<string, Error>();
  private seq = 0;

  constructor(readonly sender = "devA") {}

  /** The endpoints as one device sees them. */
  clientFor(device: string) {
    return {
      ...this.client,
      createDrop: async (body: any) => {
        const record = await this.client.createDrop(body);
        record.from = device;
        this.drops.get(body.id).from = device;
        return record;
      },
      listDrops: async () => {
        this.note("list");
        const ready = [...this.drops.values()].filter((d) => d.ready);
        return {
          incoming: ready.filter((d) => d.to.includes(device)).map(({ ready: _r, to: _t, ...d }) => d),
          outgoing: ready.filter((d) => d.from === device).map((d) => ({ id: d.id, expiresAt: d.expiresAt })),
        };
      },
    };
  }

  note(call: string) {
    this.calls.push(call);
    for (const [prefix, err] of this.failing) if (call.startsWith(prefix)) throw err;
  }

  client = {
    createDrop: async (body: any) => {
      this.note("create");
      const record = { id: body.id, from: this.sender, to: body.to, files: body.files, bytes: body.files.reduce((n: number, f: any) => n + f.size, 0), expiresAt: 1_800_000_000_000 + this.seq++, kv: 0, manifest: "", ready: false };
      this.drops.set(body.id, record);
      return { ...record };
    },
    putDropChunk: async (id: string, f: number, c: number, bytes: Uint8Array) => {
      this.note(`put ${f}/${c}`);
      this.chunks.set(`${id}/${f}/${c}`, bytes.slice());
    },
    dropReady: async (id: string, body: { manifest: string; kv: number }) => {
      this.note("ready");
      Object.assign(this.drops.get(id), body, { ready: true });
    },
    dropDone: async (id: string) => {
      this.note(`done ${id}`);
      if (!this.drops.delete(id)) throw Object.assign(new Error("No such drop"), { status: 404 });
    },
    listDrops: async () => {
      this.note("list");
      const ready = [...this.drops.values()].filter((d) => d.ready);
      return { incoming: ready.map((d) => ({ ...d })), outgoing: ready.map((d) => ({ id: d.id, expiresAt: d.expiresAt })) };
    },
    getDropChunk: async (id: string, f: number, c: number) => {
      this.note(`get ${f}/${c}`);
      const bytes = this.chunks.get(`${id}/${f}/${c}`);
      if (!bytes) throw Object.assign(new Error("No such chunk"), { status: 404 });
      return bytes.slice();
    },
  };

  record(id: string) {
    const { ready: _ready, to: _to, ...rest } = this.drops.get(id);
    return rest;
  }
}
