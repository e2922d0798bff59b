// The files module: owns the signalling hub of the current sync engine, the
// transfers of this run, the drops waiting on the service and the decision
// whether to take files from another device. It is pure logic; the page
// gives it the host, the questions and the notices (files_port.ts), and the
// Files sheet draws its state.
import type { FileMeta, FileSource, SavedFile, SinkFactory } from "./channel_protocol";
import { receiveDirect, sendDirect, type Acceptance, type DirectEnv, type OfferInfo } from "./direct";
import { DirectError, DropError } from "./errors";
import { sizeText } from "./file_names";
import { NOTES, reasonPhrase, SOME_DEVICE, waitingNotice, type TransferState } from "./files_text";
import { downloadDrop, peekDrop, RELAY_FILE_LIMIT, uploadDrop, type DropClient, type DropKeys, type DropRecord } from "./relay";
import { SignalHub, type HubEngine, type LocalValues } from "./signal_hub";

export const TRUSTED_KEY = "files.trusted";
export const DONE_LATER_KEY = "files.doneLater";
const DONE_LATER_KEEP = 200;
/** Waits after the first and second failed pickup; after the third none is tried on its own. */
export const RETRY_DELAYS_MS = [60000, 300000, 1800000];
export const AUTO_PICKUP_TRIES = 3;
const PROGRESS_REDRAW_MS = 150;

export interface TransferEntry {
  id: string;
  dir: "in" | "out";
  peer: string;
  peerName: string;
  files: FileMeta[];
  total: number;
  done: number;
  state: TransferState;
  via: "direct" | "drop";
  abort: AbortController;
  at: number;
  note?: string;
  dropId?: string;
  expiresAt?: number;
}

export interface ReceivedEntry {
  id: string;
  name: string;
  type: string;
  size: number;
  path: string;
  from: string;
  at: number;
}

export type Answer = "accept" | "always" | "decline";

/** One of the account's other devices as the Files sheet lists it. */
export interface ListedPeer {
  id: string;
  name: string;
  lastSeen: number;
  online: boolean;
}

/** What the module needs of the page and the host. */
export interface FilesHost {
  local: LocalValues;
  /** The desktop host's store is there (files_* commands). */
  desktop: boolean;
  /** Received-files preference `ask`; rejects when it cannot be read. */
  readAsk(): Promise<boolean>;
  /** files_batch: a batch id, or null when the user cancelled the folder prompt. */
  openBatch(count: number, from: string): Promise<number | null>;
  /** Where a batch's files go (the host sink on the desktop). */
  sink(batch: number): SinkFactory;
  showMain(): void;
  ask(question: { title: string; text: string; name: string }): Promise<Answer | null>;
  notice(text: string, action?: { label: string; run: () => void }): void;
  reveal(path: string): void;
  openSheet(): void;
  shortDate(ms: number): string;
  env(): DirectEnv;
}

/** What the module needs of the sync engine. */
export interface FilesEngine extends HubEngine {
  client: DropClient;
}

function readIds(local: LocalValues, key: string): string[] {
  try {
    const v: unknown = JSON.parse(local.get(key) ?? "[]");
    return Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : [];
  } catch {
    return [];
  }
}

function writeIds(local: LocalValues, key: string, ids: string[]): void {
  try {
    local.set(key, JSON.stringify(ids));
  } catch {
    /* kept for this run */
  }
}

function newId(): string {
  return Math.random().toString(36).slice(2, 10) + Date.now().toString(36);
}

function folderOf(path: string): string {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return cut > 0 ? path.slice(0, cut) : path;
}

export class FilesModule {
  transfers: TransferEntry[] = [];
  received: ReceivedEntry[] = [];
  incoming: DropRecord[] = [];
  outgoing: { id: string; expiresAt: number }[] = [];
  readonly names = new Map<string, string>();
  readonly picking = new Set<string>();
  readonly offered = new Set<string>();
  readonly retry = new Map<string, { n: number; next: number }>();
  hub: SignalHub | null = null;
  private engine: FilesEngine | null = null;
  private readonly questions = new Map<string, Promise<boolean>>();
  private readonly listeners = new Set<() => void>();
  private progressTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    readonly host: FilesHost,
    readonly now: () => number = Date.now,
  ) {}

  // --- change listeners --------------------------------------------------------

  subscribe(fn: () => void): () => void {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  }

  changed(): void {
    if (this.progressTimer) clearTimeout(this.progressTimer);
    this.progressTimer = null;
    for (const fn of [...this.listeners]) {
      try {
        fn();
      } catch (err) {
        console.warn("[lirra] files listener failed", err);
      }
    }
  }

  /** Progress redraws at most every 150 ms. */
  private progressed(): void {
    this.progressTimer ??= setTimeout(() => this.changed(), PROGRESS_REDRAW_MS);
  }

  // --- engine and hub ------------------------------------------------------------

  get syncOn(): boolean {
    return this.engine !== null;
  }

  get keys(): DropKeys | null {
    return this.engine ? this.engine.filesKeys() : null;
  }

  /** A new sync engine (or none): a new hub, and the drop lists start over. */
  attach(engine: FilesEngine | null): void {
    this.hub?.close();
    this.hub = null;
    this.engine = engine;
    this.incoming = [];
    this.outgoing = [];
    if (engine) {
      const hub = new SignalHub(engine, this.host.local);
      hub.onOffer = (offer) => void receiveDirect(hub, offer, (info) => this.acceptDirect(info), this.host.env());
      hub.onDrop = () => void this.refreshDrops();
      hub.onReconnect = () => void this.refreshDrops();
      this.hub = hub;
      void this.refreshDrops();
    }
    this.changed();
  }

  /** The account's other devices, connected ones first, then the most recently seen. */
  async listDevices(): Promise<ListedPeer[]> {
    const engine = this.engine;
    if (!engine) return [];
    const own = engine.filesKeys().deviceId;
    const [listed, online] = await Promise.all([engine.devices(), this.hub?.who() ?? Promise.resolve([])]);
    const connected = new Set(online);
    const devices = listed
      .filter((d) => d.id !== own)
      .map((d) => ({ id: d.id, name: d.name, lastSeen: (d as { lastSeen?: number }).lastSeen ?? 0, online: connected.has(d.id) }))
      .sort((a, b) => Number(b.online) - Number(a.online) || b.lastSeen - a.lastSeen);
    for (const d of devices) this.names.set(d.id, d.name);
    return devices;
  }

  nameOf(deviceId: string): string {
    return this.names.get(deviceId) ?? this.hub?.names.get(deviceId) ?? SOME_DEVICE;
  }

  // --- trust and the question ------------------------------------------------------

  trusted(): string[] {
    return readIds(this.host.local, TRUSTED_KEY);
  }

  trust(deviceId: string): void {
    const ids = this.trusted();
    if (!ids.includes(deviceId)) writeIds(this.host.local, TRUSTED_KEY, [...ids, deviceId]);
    this.changed();
  }

  confirmFrom(deviceId: string, name: string, files: readonly FileMeta[]): Promise<boolean> {
    if (this.trusted().includes(deviceId)) return Promise.resolve(true);
    const open = this.questions.get(deviceId);
    if (open) return open;
    const asking = this.askFrom(deviceId, name, files).finally(() => this.questions.delete(deviceId));
    this.questions.set(deviceId, asking);
    return asking;
  }

  private async askFrom(deviceId: string, name: string, files: readonly FileMeta[]): Promise<boolean> {
    this.host.showMain();
    const total = files.reduce((n, f) => n + f.size, 0);
    const what = files.length === 1 ? files[0].name : `${files.length} files`;
    const text = `${name || "One of your devices"} is sending ${what} (${sizeText(total)}).`;
    const answer = await this.host.ask({ title: `Files From ${name}?`, text, name });
    if (answer === "always") this.trust(deviceId);
    return answer === "accept" || answer === "always";
  }

  private async askOn(fallback: boolean): Promise<boolean> {
    try {
      return await this.host.readAsk();
    } catch {
      return fallback;
    }
  }

  // --- receiving straight across -----------------------------------------------------

  async acceptDirect(info: OfferInfo): Promise<Acceptance | null> {
    if (!info.files.length) return null;
    const name = info.name || this.names.get(info.from) || SOME_DEVICE;
    this.names.set(info.from, name);
    // With ask on, the folder prompt is the user's consent.
    if (!(await this.askOn(false)) && !(await this.confirmFrom(info.from, name, info.files))) return null;
    let batch: number | null;
    try {
      batch = await this.host.openBatch(info.files.length, name);
    } catch {
      batch = null;
    }
    if (batch === null) return null;
    this.host.showMain();
    const entry = this.addEntry({
      id: info.sid,
      dir: "in",
      peer: info.from,
      peerName: name,
      files: info.files,
      total: info.files.reduce((n, f) => n + f.size, 0),
      state: "receiving",
      via: "direct",
    });
    return {
      sink: this.host.sink(batch),
      signal: entry.abort.signal,
      onProgress: (n) => {
        entry.done = n;
        this.progressed();
      },
      onFile: (file) => this.addReceived(file, name),
      done: (files, error) => {
        if (files?.length) {
          entry.state = "done";
          entry.done = entry.total;
          this.completed(entry, files);
        } else if (entry.done === 0 && !entry.abort.signal.aborted) {
          this.transfers = this.transfers.filter((t) => t !== entry);
        } else if (entry.abort.signal.aborted) {
          entry.state = "cancelled";
          entry.note = NOTES.cancelled;
        } else {
          entry.state = "failed";
          entry.note = NOTES.stoppedPartWay(name) + ((error as Error | undefined)?.message === "hash" ? NOTES.notKept : "");
        }
        this.changed();
      },
    };
  }

  private addEntry(fields: Omit<TransferEntry, "abort" | "at" | "done">): TransferEntry {
    const entry: TransferEntry = { ...fields, done: 0, abort: new AbortController(), at: this.now() };
    this.transfers = [entry, ...this.transfers.filter((t) => t.id !== entry.id)];
    this.changed();
    return entry;
  }

  private addReceived(file: SavedFile, from: string): void {
    this.received.unshift({ id: newId(), name: file.meta.name, type: file.meta.type, size: file.meta.size, path: file.saved, from, at: this.now() });
    this.changed();
  }

  private completed(entry: TransferEntry, saved: readonly SavedFile[]): void {
    const label = saved.length === 1 ? saved[0].meta.name || "A file" : `${saved.length} files`;
    if (!this.host.desktop || !saved.length) return;
    const first = saved[0].saved;
    entry.note = NOTES.savedTo(folderOf(first));
    this.host.notice(`${label} from ${entry.peerName}`, { label: "Show in Folder", run: () => this.host.reveal(first) });
  }

  // --- sending ------------------------------------------------------------------------

  async sendToDevice(device: { id: string; name: string }, sources: readonly FileSource[]): Promise<TransferEntry> {
    this.names.set(device.id, device.name);
    const entry = this.addEntry({
      id: newId(),
      dir: "out",
      peer: device.id,
      peerName: device.name,
      files: sources.map(({ name, size, type }) => ({ name, size, type })),
      total: sources.reduce((n, s) => n + s.size, 0),
      state: "connecting",
      via: "direct",
    });
    try {
      if (!this.hub) throw new DirectError("offline");
      await sendDirect(this.hub, device.id, sources, {
        env: this.host.env(),
        signal: entry.abort.signal,
        onSending: () => {
          entry.state = "sending";
          this.changed();
        },
        onProgress: (n) => {
          entry.done = n;
          this.progressed();
        },
      });
      entry.state = "done";
      entry.done = entry.total;
      entry.note = NOTES.straightAcross;
    } catch (err) {
      const code = err instanceof DirectError ? err.code : "transfer";
      const confirmed = err instanceof DirectError ? err.confirmed : [];
      if (code === "cancelled") {
        entry.state = "cancelled";
        entry.note = NOTES.cancelled;
      } else if (code === "declined") {
        entry.state = "failed";
        entry.note = NOTES.declined(device.name);
      } else if (code === "key-changed") {
        entry.state = "failed";
        entry.note = NOTES.keyChanged(device.name);
      } else if (code === "rate") {
        entry.state = "failed";
        entry.note = NOTES.rate;
      } else if (["offline", "timeout", "ice", "unsupported", "transfer"].includes(code)) {
        await this.relayFallback(entry, device, sources, confirmed, code);
      } else {
        entry.state = "failed";
        entry.note = NOTES.other;
      }
    }
    this.changed();
    return entry;
  }

  private async relayFallback(entry: TransferEntry, device: { id: string; name: string }, sources: readonly FileSource[], confirmed: number[], code: string): Promise<void> {
    const rest = sources.filter((_, i) => !confirmed.includes(i));
    const reason = reasonPhrase(code, device.name);
    const engine = this.engine;
    const keys = this.keys;
    if (!engine || !keys) {
      entry.state = "failed";
      entry.note = NOTES.syncOff(reason);
      return;
    }
    const big = rest.filter((s) => s.size > RELAY_FILE_LIMIT);
    if (big.length) {
      entry.state = "failed";
      entry.note = NOTES.tooBig(reason, big.map((s) => s.name));
      return;
    }
    Object.assign(entry, { via: "drop", state: "uploading", done: 0, total: rest.reduce((n, s) => n + s.size, 0), note: NOTES.uploading(reason, rest.length) });
    this.changed();
    try {
      const record = await uploadDrop(engine.client, keys, [device.id], rest, {
        signal: entry.abort.signal,
        onProgress: (n) => {
          entry.done = n;
          this.progressed();
        },
      });
      entry.state = "waiting";
      entry.dropId = record.id;
      entry.expiresAt = record.expiresAt;
      entry.note = NOTES.waiting(reason, rest.length, this.host.shortDate(record.expiresAt));
      void this.refreshDrops();
    } catch (err) {
      if (err instanceof DropError && err.code === "cancelled") {
        entry.state = "cancelled";
        entry.note = NOTES.cancelled;
      } else {
        entry.state = "failed";
        entry.note = NOTES.uploadFailed(reason);
      }
    }
  }

  async cancelTransfer(entry: TransferEntry): Promise<void> {
    entry.abort.abort();
    if (entry.dir === "out" && entry.via === "drop" && entry.state === "waiting" && entry.dropId) {
      await this.engine?.client.dropDone(entry.dropId).catch(() => {});
      entry.state = "cancelled";
      entry.note = NOTES.cancelledWaiting;
      await this.refreshDrops();
    }
    this.changed();
  }

  // --- drops waiting for this device ---------------------------------------------------

  doneLater(): string[] {
    return readIds(this.host.local, DONE_LATER_KEY);
  }

  private writeDoneLater(ids: string[]): void {
    writeIds(this.host.local, DONE_LATER_KEY, ids.slice(-DONE_LATER_KEEP));
  }

  async refreshDrops(): Promise<void> {
    const engine = this.engine;
    if (!engine) return;
    const client = engine.client;
    const later = this.doneLater();
    if (later.length) {
      const kept: string[] = [];
      for (const id of later) {
        await client.dropDone(id).catch((err: { status?: number }) => {
          if (err?.status !== 404) kept.push(id);
        });
      }
      this.writeDoneLater(kept);
    }
    let listed: { incoming?: DropRecord[]; outgoing?: { id: string; expiresAt: number }[] };
    try {
      listed = await client.listDrops();
    } catch {
      return;
    }
    if (this.engine !== engine) return;
    const hidden = new Set(this.doneLater());
    this.incoming = (listed.incoming ?? []).filter((d) => !hidden.has(d.id));
    this.outgoing = listed.outgoing ?? [];
    const out = new Map(this.outgoing.map((d) => [d.id, d]));
    for (const t of this.transfers) {
      if (t.dir !== "out" || !t.dropId) continue;
      const d = out.get(t.dropId);
      if (d) t.expiresAt = d.expiresAt;
      else if (t.state === "waiting") {
        t.state = "done";
        t.done = t.total;
        t.note = NOTES.pickedUp(t.peerName, t.files.length);
      }
    }
    this.changed();
    if (!this.incoming.length) return;

    if (this.host.desktop && this.keys && !(await this.askOn(true))) {
      for (const drop of this.incoming) {
        const r = this.retry.get(drop.id);
        if (r && (r.n >= AUTO_PICKUP_TRIES || r.next > this.now())) continue;
        if (this.trusted().includes(drop.from)) {
          void this.pickUp(drop);
        } else if (!this.picking.has(drop.id) && !this.offered.has(drop.id)) {
          this.offered.add(drop.id);
          const peek = peekDrop(this.keys, drop, (id) => this.nameOf(id));
          void this.confirmFrom(drop.from, peek?.from ?? this.nameOf(drop.from), peek?.files ?? []).then((yes) => {
            if (yes) void this.pickUp(drop);
          });
        }
      }
      return;
    }
    const fresh = this.incoming.filter((d) => !this.picking.has(d.id) && !this.offered.has(d.id));
    if (!fresh.length) return;
    for (const d of fresh) this.offered.add(d.id);
    const files = fresh.reduce((n, d) => n + (d.files?.length ?? 0), 0);
    const keys = this.keys;
    const first = (keys && peekDrop(keys, fresh[0], (id) => this.nameOf(id))?.from) || this.nameOf(fresh[0].from);
    this.host.notice(waitingNotice(files, first), { label: "Open", run: () => this.host.openSheet() });
  }

  async pickUp(drop: DropRecord): Promise<void> {
    const engine = this.engine;
    if (!engine || this.picking.has(drop.id) || this.doneLater().includes(drop.id)) return;
    this.picking.add(drop.id);
    try {
      if (!engine.filesKeys().vk(drop.kv)) await engine.refreshKeys().catch(() => {});
      const keys = engine.filesKeys();
      const peek = peekDrop(keys, drop, (id) => this.nameOf(id));
      const from = peek?.from ?? this.nameOf(drop.from);
      let batch: number | null;
      try {
        batch = await this.host.openBatch(drop.files?.length ?? peek?.files.length ?? 1, from);
      } catch {
        batch = null;
      }
      if (batch === null) return;
      const entry = this.addEntry({
        id: drop.id,
        dir: "in",
        peer: drop.from,
        peerName: from,
        files: peek?.files ?? (drop.files ?? []).map((f) => ({ name: "file", size: f.size, type: "" })),
        total: drop.bytes,
        state: "receiving",
        via: "drop",
      });
      try {
        const got = await downloadDrop(engine.client, keys, drop, this.host.sink(batch), {
          signal: entry.abort.signal,
          onProgress: (n) => {
            entry.done = n;
            this.progressed();
          },
          onFile: (file) => this.addReceived(file, from),
        });
        if (!got.done) this.writeDoneLater([...this.doneLater(), drop.id]);
        this.retry.delete(drop.id);
        entry.state = "done";
        entry.done = entry.total;
        this.completed(entry, got.files);
        this.incoming = this.incoming.filter((d) => d.id !== drop.id);
      } catch (err) {
        const code = err instanceof DropError ? err.code : "other";
        if (code === "cancelled") {
          entry.state = "cancelled";
          entry.note = NOTES.pickupCancelled;
        } else {
          entry.state = "failed";
          const n = (this.retry.get(drop.id)?.n ?? 0) + 1;
          this.retry.set(drop.id, { n, next: this.now() + RETRY_DELAYS_MS[Math.min(n, RETRY_DELAYS_MS.length) - 1] });
          entry.note = code === "hash" ? NOTES.pickupHash : code === "manifest" || code === "key" ? NOTES.pickupKey : NOTES.pickupOther;
        }
      }
    } finally {
      this.picking.delete(drop.id);
      this.changed();
    }
  }

  async declineDrop(drop: DropRecord): Promise<void> {
    await this.engine?.client.dropDone(drop.id).catch(() => {});
    this.incoming = this.incoming.filter((d) => d.id !== drop.id);
    this.retry.delete(drop.id);
    this.changed();
  }
}

