// The signalling hub: one per sync engine. It seals, signs and sends the
// set-up messages of direct transfers over the live channel, opens and checks
// the ones that arrive, and hands each to the exchange it belongs to. The
// service only relays them; a device's signing key is pinned the first time
// it is seen, so a service that swaps keys cannot slip in as that device.
import { openSignal, sealSignal, SignalError, signalVersion, type SignalMessage } from "./drop_crypto";
import { ONLINE_QUERY_WAIT_MS } from "./timing";

export interface FilesKeys {
  deviceId: string;
  name: string;
  kv: number;
  vk(version: number): Uint8Array | undefined;
  signSecret: Uint8Array;
}

export interface HubDevice {
  id: string;
  name: string;
  signKey: string;
}

/** What the hub needs of the sync engine. */
export interface HubEngine {
  onLive(listener: (message: Record<string, unknown>) => void): () => void;
  sendLive(message: unknown): boolean;
  refreshKeys(): Promise<void>;
  devices(): Promise<HubDevice[]>;
  filesKeys(): FilesKeys;
}

/** Small local values ("lirra." + name). */
export interface LocalValues {
  get(name: string): string | null;
  set(name: string, value: string): void;
}

export interface ExchangeHandler {
  readonly peer: string;
  on(message: SignalMessage): void;
  fail(reason: string): void;
}

/** A message as the caller gives it to send: v, from, to and t are added. */
export type OutgoingSignal = { sid: string; kind: string; [field: string]: unknown };

export const PINS_KEY = "files.pins";

function readPins(local: LocalValues): Record<string, string> {
  try {
    const value: unknown = JSON.parse(local.get(PINS_KEY) ?? "{}");
    return value && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, string>) : {};
  } catch {
    return {};
  }
}

export class SignalHub {
  onOffer: (message: SignalMessage) => void = () => {};
  onDrop: (dropId: string) => void = () => {};
  onReconnect: () => void = () => {};
  /** Names of the account's devices as last listed. */
  readonly names = new Map<string, string>();

  private readonly keys = new Map<string, string>();
  private readonly distrusted = new Set<string>();
  private readonly seen = new Set<string>();
  private readonly handlers = new Map<string, ExchangeHandler>();
  private whoWaiters: ((ids: string[]) => void)[] = [];
  private loading: Promise<void> | null = null;
  private chain: Promise<void> = Promise.resolve();
  private readonly stopListening: () => void;
  private closed = false;

  constructor(
    private readonly engine: HubEngine,
    private readonly local: LocalValues,
    private readonly now: () => number = Date.now,
  ) {
    this.stopListening = engine.onLive((message) => {
      // One after another: a relay may wait for keys, and what follows it must not overtake it.
      this.chain = this.chain.then(() => this.received(message)).catch((err) => console.warn("[lirra] signal", err));
    });
  }

  get deviceId(): string {
    return this.engine.filesKeys().deviceId;
  }

  get ownName(): string {
    return this.engine.filesKeys().name;
  }

  /** Which of the account's devices are connected now. */
  who(wait = ONLINE_QUERY_WAIT_MS): Promise<string[]> {
    return new Promise((resolve) => {
      if (!this.engine.sendLive({ who: 1 })) return resolve([]);
      let done = false;
      const finish = (ids: string[]) => {
        if (done) return;
        done = true;
        clearTimeout(timer);
        this.whoWaiters = this.whoWaiters.filter((w) => w !== finish);
        resolve(ids);
      };
      const timer = setTimeout(() => finish([]), wait);
      this.whoWaiters.push(finish);
    });
  }

  send(deviceId: string, message: OutgoingSignal): boolean {
    const keys = this.engine.filesKeys();
    const vaultKey = keys.vk(keys.kv);
    if (!vaultKey) return false;
    const full = { v: 1 as const, ...message, from: keys.deviceId, to: deviceId, t: this.now() };
    const data = sealSignal(vaultKey, keys.kv, keys.signSecret, full);
    return this.engine.sendLive({ relay: { to: deviceId, data } });
  }

  register(sid: string, handler: ExchangeHandler): void {
    this.handlers.set(sid, handler);
  }

  unregister(sid: string): void {
    this.handlers.delete(sid);
  }

  /** The device's signing key; null when unknown or when it changed since it was pinned. */
  async keyOf(deviceId: string): Promise<string | null> {
    if (this.distrusted.has(deviceId)) return null;
    if (!this.keys.has(deviceId)) {
      try {
        await this.loadDevices();
      } catch {
        return null;
      }
    }
    return this.distrusted.has(deviceId) ? null : this.keys.get(deviceId) ?? null;
  }

  /** Lists the account's devices, pinning keys seen for the first time. */
  loadDevices(): Promise<void> {
    this.loading ??= this.load().finally(() => (this.loading = null));
    return this.loading;
  }

  private async load(): Promise<void> {
    const devices = await this.engine.devices();
    const pins = readPins(this.local);
    for (const d of devices) {
      if (typeof d.name === "string") this.names.set(d.id, d.name);
      if (typeof d.signKey !== "string") continue;
      if (pins[d.id] && pins[d.id] !== d.signKey) {
        this.keys.delete(d.id);
        this.distrusted.add(d.id);
        continue;
      }
      pins[d.id] = d.signKey;
      if (!this.distrusted.has(d.id)) this.keys.set(d.id, d.signKey);
    }
    try {
      this.local.set(PINS_KEY, JSON.stringify(pins));
    } catch {
      /* the pins are kept for this run */
    }
  }

  close(): void {
    if (this.closed) return;
    this.closed = true;
    this.stopListening();
    this.failAll(null, "offline");
    for (const w of this.whoWaiters) w([]);
  }

  private failAll(peer: string | null, reason: string): void {
    for (const h of [...this.handlers.values()]) if (peer === null || h.peer === peer) h.fail(reason);
  }

  private async received(m: Record<string, unknown>): Promise<void> {
    if (this.closed) return;
    if (m.opened === true) return this.onReconnect();
    if (m.closed === true) return this.failAll(null, "offline");
    if (Array.isArray(m.online)) {
      const ids = m.online.filter((x): x is string => typeof x === "string");
      for (const w of [...this.whoWaiters]) w(ids);
      return;
    }
    if (typeof m.drop === "string") return this.onDrop(m.drop);
    if (m.relayError && typeof m.relayError === "object") {
      const { to, reason } = m.relayError as Record<string, unknown>;
      return this.failAll(typeof to === "string" ? to : null, typeof reason === "string" && reason ? reason : "offline");
    }
    if (m.relay && typeof m.relay === "object") {
      const { from, data } = m.relay as Record<string, unknown>;
      if (typeof from !== "string" || typeof data !== "string") return;
      const message = await this.open(from, data);
      if (!message || this.closed) return;
      if (message.kind === "offer") {
        if (this.seen.has(message.sid) || this.handlers.has(message.sid)) return;
        this.seen.add(message.sid);
        return this.onOffer(message);
      }
      const handler = this.handlers.get(message.sid);
      if (handler && handler.peer === message.from) handler.on(message);
    }
  }

  private async open(from: string, data: string): Promise<SignalMessage | null> {
    try {
      const keys = this.engine.filesKeys();
      if (!keys.vk(signalVersion(data))) await this.engine.refreshKeys();
      const signKey = await this.keyOf(from);
      if (!signKey) return null;
      const fresh = this.engine.filesKeys();
      return openSignal(data, from, fresh.deviceId, (v) => fresh.vk(v), (id) => (id === from ? signKey : null), this.now());
    } catch (err) {
      if (!(err instanceof SignalError)) console.warn("[lirra] signal message dropped", err);
      return null;
    }
  }
}
