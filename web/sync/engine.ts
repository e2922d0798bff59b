// One sync engine exists while sync is on. A run commits local changes as new
// record versions, pushes them sealed in batches, pulls what other devices
// wrote in pages and applies it to the live library and history, moving
// media files up and down on the way.
import { commitChanges, DigestMemo } from "./commit";
import { base64urlDecode, base64urlEncode, utf8Decode, utf8Encode } from "./encoding";
import { makeKeyEntry, newFileKey, openFile, openKeyEntry, RecordCipher, sealFile, unwrapFileKey, wrapFileKey } from "./envelope";
import { HybridClock } from "./hybrid_clock";
import { heldVersions, sealingPair, type DeviceObject, type Identity } from "./identity";
import { parseLinkCode } from "./link_code";
import { LiveChannel, type LiveListener, type OffReason, type Timers } from "./live_channel";
import { arrivingWins, isRecordType, LocalIndex, removeLocal, sortClips, sortLibrary, takeDeletion, takeVersion, type LocalData } from "./merge";
import { PROTOCOL } from "./protocol";
import { isLocalMedia, type MediaDescriptor, type RecordType, type SyncedHistory, type SyncedLibrary } from "./records";
import type { SyncStores } from "./stores";
import { SyncClient, type ClientConfig, type Envelope } from "./sync_client";
import { MISMATCH_TEXT, SyncError } from "./sync_error";
import { randomBytes } from "./random";
import { has, readState, type PendingVersion, type SyncState } from "./sync_state";

export interface SyncResult {
  pushed: number;
  pulled: number;
  library: boolean;
  history: boolean;
  capacityLow: boolean;
}

export interface EngineOptions {
  timers?: Timers;
}

export interface PullResult {
  pulled: number;
  library: boolean;
  history: boolean;
}

/**
 * Writes the library and history a pull changed, before the state that
 * remembers those versions is saved: were the state saved first and the
 * program stopped before the library was written, the next commit would take
 * the missing objects for local deletions and remove them everywhere.
 */
export type KeepApplied = (what: PullResult) => Promise<void> | void;

// Records are sealed and opened a whole batch or page at a time (WebCrypto
// works beside the page's thread); files move a few at a time.
const FILE_TRANSFERS = 4;

// Accepted batches are remembered at least this often during a long push,
// rather than after each: a save writes the whole state, and a push that
// stops between two saves only sends those batches again, which the service
// ignores as versions it already has.
const PUSH_SAVE_MS = 1000;

interface OpenedBody {
  type: RecordType;
  data: Record<string, unknown>;
}

export class SyncEngine {
  readonly clock: HybridClock;
  readonly live: LiveChannel;
  private queue: Promise<unknown> = Promise.resolve();
  private readonly digests = new DigestMemo();
  private readonly ciphers = new Map<number, RecordCipher>();
  private readonly uploads = new Map<string, Promise<void>>();
  private readonly downloads = new Map<string, Promise<void>>();

  constructor(
    public identity: Identity,
    readonly client: SyncClient,
    public state: SyncState,
    readonly stores: SyncStores,
    options: EngineOptions = {},
  ) {
    this.clock = new HybridClock(identity.deviceId, client.now);
    if (state.clock) this.clock.observe(state.clock);
    this.live = new LiveChannel(client, options.timers);
  }

  /** The engine of the stored identity, or null when sync is off here. */
  static async open(config: ClientConfig, stores: SyncStores, options: EngineOptions = {}): Promise<SyncEngine | null> {
    const identity = await stores.identity.load();
    if (!identity) return null;
    const client = new SyncClient(config);
    client.use(identity);
    const state = readState(await stores.state.load());
    return new SyncEngine(identity, client, state, stores, options);
  }

  get accountId(): string {
    return this.identity.accountId;
  }

  get deviceId(): string {
    return this.identity.deviceId;
  }

  get lastSeq(): number {
    return this.state.lastSeq;
  }

  get pendingCount(): number {
    return Object.keys(this.state.pending).length;
  }

  async saveState(): Promise<void> {
    this.state.clock = this.clock.next();
    await this.stores.state.save(this.state);
  }

  // --- keys ------------------------------------------------------------------

  vk(version: number): Uint8Array {
    const key = this.identity.vaultKeys[String(version)];
    if (!key) throw new SyncError(409, "missing-key", `Key version ${version} isn’t on this device.`);
    return base64urlDecode(key);
  }

  private holds(version: number): boolean {
    return has(this.identity.vaultKeys, String(version));
  }

  /** The record cipher of a vault key version, made once per engine. */
  private cipher(version: number): RecordCipher {
    let cipher = this.ciphers.get(version);
    if (!cipher) {
      cipher = new RecordCipher(this.vk(version));
      this.ciphers.set(version, cipher);
    }
    return cipher;
  }

  /** Fetches the vault key versions this device was given but does not hold yet. */
  async refreshKeys(): Promise<void> {
    const answer = await this.client.keys();
    const pair = sealingPair(this.identity);
    const vaultKeys = { ...this.identity.vaultKeys };
    for (const entry of answer.keys ?? []) {
      if (entry.holder !== this.identity.deviceId || has(vaultKeys, String(entry.version))) continue;
      try {
        vaultKeys[String(entry.version)] = base64urlEncode(openKeyEntry(entry, pair));
      } catch {
        console.warn("[lirra] a key entry did not open", entry.version);
      }
    }
    const versions = Object.keys(vaultKeys).map(Number);
    this.identity = { ...this.identity, vaultKeys, kv: Math.max(this.identity.kv, ...versions) };
    this.client.identity = this.identity;
    await this.stores.identity.save(this.identity);
  }

  filesKeys() {
    return {
      deviceId: this.identity.deviceId,
      name: this.identity.name,
      kv: this.identity.kv,
      vk: (version: number) => (this.holds(version) ? this.vk(version) : undefined),
      signSecret: base64urlDecode(this.identity.signSecret),
    };
  }

  // --- runs --------------------------------------------------------------------

  async commit(library: SyncedLibrary, history: SyncedHistory): Promise<number> {
    const count = commitChanges(this.state, this.clock, library, history, this.digests);
    if (count > 0) await this.saveState();
    return count;
  }

  /**
   * One run: commit, push, pull. Runs never overlap; a failed run does not
   * block the next. `keep` writes what a pull changed before the state is saved.
   */
  sync(library: SyncedLibrary, history: SyncedHistory, keep?: KeepApplied): Promise<SyncResult> {
    const run = async (): Promise<SyncResult> => {
      // A device that never synced reads the account first: otherwise its
      // own defaults (the history setting above all) would go out as the
      // newest versions and overwrite what the account already holds.
      const fresh = this.state.lastSeq === 0 && Object.keys(this.state.known).length === 0;
      const first = fresh ? await this.pull({ library, history }, keep) : { pulled: 0, library: false, history: false };
      await this.commit(library, history);
      const pushed = await this.push();
      const pulled = await this.pull({ library, history }, keep);
      return {
        pushed,
        pulled: first.pulled + pulled.pulled,
        library: first.library || pulled.library,
        history: first.history || pulled.history,
        capacityLow: this.client.capacityLow,
      };
    };
    const next = this.queue.then(run, run);
    this.queue = next.catch(() => undefined);
    return next;
  }

  /**
   * Sends the pending versions, oldest first, in batches. The next batch is
   * sealed while the previous one is on its way.
   */
  async push(): Promise<number> {
    const versions = Object.values(this.state.pending).sort((a, b) => (a.ts < b.ts ? -1 : a.ts > b.ts ? 1 : 0));
    const batches: PendingVersion[][] = [];
    for (let i = 0; i < versions.length; i += PROTOCOL.push) batches.push(versions.slice(i, i + PROTOCOL.push));
    let accepted = 0;
    let unsaved = false;
    let savedAt = performance.now();
    let sealing = batches.length ? this.sealBatch(batches[0]) : null;
    try {
      for (let i = 0; i < batches.length; i++) {
        const envelopes = await sealing!;
        const answer = this.client.push(envelopes);
        sealing = i + 1 < batches.length ? this.sealBatch(batches[i + 1]) : null;
        const { accepted: took = [], ignored = [] } = await answer;
        const sentTs = new Map(batches[i].map((v) => [v.id, v.ts]));
        for (const id of [...took, ...ignored]) {
          const pending = has(this.state.pending, id) ? this.state.pending[id] : undefined;
          if (pending && pending.ts === sentTs.get(id)) delete this.state.pending[id];
        }
        accepted += took.length;
        unsaved = true;
        if (i + 1 === batches.length || performance.now() - savedAt >= PUSH_SAVE_MS) {
          await this.saveState();
          unsaved = false;
          savedAt = performance.now();
        }
      }
    } catch (err) {
      sealing?.catch(() => undefined);
      // What the service took before the failure stays taken.
      if (unsaved) await this.saveState().catch(() => undefined);
      throw err;
    }
    return accepted;
  }

  private sealBatch(batch: PendingVersion[]): Promise<Envelope[]> {
    return Promise.all(batch.map((version) => this.seal(version)));
  }

  private async seal(version: PendingVersion): Promise<Envelope> {
    const kv = this.identity.kv;
    if (version.deleted || version.data === undefined) return { id: version.id, lane: version.lane, ts: version.ts, kv, deleted: true };
    let plain = version.data;
    if (version.files?.length) {
      const body = JSON.parse(version.data);
      if ((body.type === "reply" || body.type === "clip") && isLocalMedia(body.data?.media)) {
        await this.completeMedia(body.data.media as MediaDescriptor);
        plain = JSON.stringify(body);
      }
    }
    const sealed = await this.cipher(kv).seal(version.id, version.lane, utf8Encode(plain));
    const envelope: Envelope = { id: version.id, lane: version.lane, ts: version.ts, kv, body: base64urlEncode(sealed) };
    if (version.expiresAt !== undefined) envelope.expiresAt = version.expiresAt;
    if (version.files && version.files.length) envelope.files = version.files;
    return envelope;
  }

  private async completeMedia(media: MediaDescriptor): Promise<void> {
    const vault = this.vk(this.identity.kv);
    const uploads: Promise<void>[] = [];
    for (const [name, fileId, field] of [
      [media.file, media.fileId, "fileKey"],
      [media.thumb, media.thumbId, "thumbKey"],
    ] as const) {
      let key = this.state.fileKeys[fileId];
      if (!key) {
        key = base64urlEncode(newFileKey());
        this.state.fileKeys[fileId] = key;
      }
      const fileKey = base64urlDecode(key);
      if (!this.state.uploaded[fileId] && this.stores.media) uploads.push(this.upload(name, fileId, fileKey, field === "fileKey"));
      media[field] = base64urlEncode(wrapFileKey(vault, fileId, fileKey));
    }
    await Promise.all(uploads);
  }

  /** Puts one local file on the service, once per file id even when several records name it at once. */
  private upload(name: string, fileId: string, fileKey: Uint8Array, picture: boolean): Promise<void> {
    let going = this.uploads.get(fileId);
    if (!going) {
      going = this.transfer(async () => {
        let bytes = await this.stores.media!.read(name);
        if (!bytes) return;
        if (picture && this.stores.media!.shrinkForUpload) {
          const unscaled = bytes;
          bytes = await this.stores.media!.shrinkForUpload(name, bytes).catch(() => unscaled);
        }
        await this.client.putFile(fileId, await sealFile(fileKey, fileId, bytes));
        this.state.uploaded[fileId] = true;
      }).finally(() => this.uploads.delete(fileId));
      this.uploads.set(fileId, going);
    }
    return going;
  }

  // File transfers of one engine, FILE_TRANSFERS at a time.
  private transfers = 0;
  private readonly waiting: (() => void)[] = [];

  private async transfer<T>(work: () => Promise<T>): Promise<T> {
    if (this.transfers >= FILE_TRANSFERS) await new Promise<void>((go) => this.waiting.push(go));
    this.transfers++;
    try {
      return await work();
    } finally {
      this.transfers--;
      this.waiting.shift()?.();
    }
  }

  /**
   * Takes what other devices wrote, page by page: the next page is asked for
   * while this one is opened and applied.
   */
  async pull(local: LocalData, keep?: KeepApplied): Promise<PullResult> {
    const startSeq = this.state.lastSeq;
    let cursor = startSeq;
    let resynced = false;
    let received = 0;
    const seen = new Set<string>();
    const result: PullResult = { pulled: 0, library: false, history: false };
    let asked = this.client.pull(cursor);
    try {
      for (;;) {
        const page = await asked;
        if (page.resync && !resynced) {
          resynced = true;
          cursor = 0;
          asked = this.client.pull(0);
          continue;
        }
        const envelopes = page.envelopes ?? [];
        const last = envelopes.reduce((m, e) => (typeof e.seq === "number" && e.seq > m ? e.seq : m), cursor);
        if (page.more) asked = this.client.pull(last);
        if (page.kv > this.identity.kv || envelopes.some((e) => !this.holds(e.kv))) await this.refreshKeys();
        await this.applyPage(envelopes, local, seen, result);
        received += envelopes.length;
        cursor = last;
        if (page.more) continue;
        if (typeof page.seq === "number" && page.seq > cursor) cursor = page.seq;
        break;
      }
    } catch (err) {
      asked.catch(() => undefined);
      throw err;
    }
    if (resynced) this.dropUnseen(seen, local, result);
    if (result.library) sortLibrary(this.state, local.library);
    if (result.history) sortClips(local.history);
    if (result.library || result.history) await keep?.(result);
    this.state.lastSeq = cursor;
    // An empty pull changed nothing worth writing down.
    if (received > 0 || resynced || cursor !== startSeq) await this.saveState();
    return result;
  }

  // After the service compacted deletions this device never saw, whatever it
  // still knows that the full log no longer lists is gone elsewhere.
  private dropUnseen(seen: Set<string>, local: LocalData, result: PullResult): void {
    for (const [id, known] of Object.entries(this.state.known)) {
      if (known.deleted || seen.has(id) || has(this.state.pending, id)) continue;
      if (removeLocal(local, known.type, id)) {
        if (known.lane === "library") result.library = true;
        else result.history = true;
      }
      delete this.state.known[id];
    }
  }

  /**
   * Applies one page. The versions that may win are opened, and their media
   * fetched, all at once; then every envelope is taken in log order, without
   * a wait in between, so nothing else touches the library meanwhile.
   */
  private async applyPage(envelopes: Envelope[], local: LocalData, seen: Set<string>, result: PullResult): Promise<void> {
    const opened = await Promise.all(envelopes.map((e) => (!e.deleted && arrivingWins(this.state, e) ? this.open(e) : null)));
    await Promise.all(opened.map((body, i) => (body ? this.fetchMedia(body, envelopes[i].kv) : undefined)));
    const index = new LocalIndex();
    envelopes.forEach((envelope, i) => {
      seen.add(envelope.id);
      if (this.apply(envelope, opened[i], local, index)) {
        result.pulled++;
        if (envelope.lane === "library") result.library = true;
        else result.history = true;
      }
    });
  }

  /** The body of an arriving version, or null when it is damaged or sealed with a key this device never got. */
  private async open(envelope: Envelope): Promise<OpenedBody | null> {
    try {
      if (!this.holds(envelope.kv) || !envelope.body) return null;
      const plain = await this.cipher(envelope.kv).open(envelope.id, envelope.lane, base64urlDecode(envelope.body));
      const body = JSON.parse(utf8Decode(plain)) as { type?: unknown; data?: unknown };
      if (!isRecordType(body.type) || !body.data || typeof body.data !== "object") return null;
      return { type: body.type, data: body.data as Record<string, unknown> };
    } catch {
      return null;
    }
  }

  /** Applies one arriving version; answers whether it changed anything here. */
  private apply(envelope: Envelope, body: OpenedBody | null, local: LocalData, index: LocalIndex): boolean {
    this.clock.observe(envelope.ts);
    if (!arrivingWins(this.state, envelope)) return false;
    delete this.state.pending[envelope.id];
    if (envelope.deleted) {
      takeDeletion(this.state, local, envelope, index);
      return true;
    }
    if (!body) return false; // damaged, or sealed with a key this device never got
    takeVersion(this.state, local, envelope, body.type, body.data, index);
    return true;
  }

  /** The media of a reply or clip that may win, before it replaces the local object. */
  private async fetchMedia(body: OpenedBody, kv: number): Promise<void> {
    if ((body.type !== "reply" && body.type !== "clip") || !isLocalMedia(body.data.media)) return;
    const media = body.data.media as MediaDescriptor;
    const vault = this.vk(kv);
    const downloads: Promise<void>[] = [];
    for (const [name, fileId, wrapped] of [
      [media.file, media.fileId, media.fileKey],
      [media.thumb, media.thumbId, media.thumbKey],
    ] as const) {
      if (!wrapped || !fileId) continue;
      const fileKey = unwrapFileKey(vault, fileId, base64urlDecode(wrapped));
      this.state.fileKeys[fileId] = base64urlEncode(fileKey);
      this.state.uploaded[fileId] = true;
      if (this.stores.media) downloads.push(this.download(name, fileId, fileKey));
    }
    await Promise.all(downloads);
  }

  /** Brings one file down unless it is here, once even when several records of a page name it. */
  private download(name: string, fileId: string, fileKey: Uint8Array): Promise<void> {
    const media = this.stores.media!;
    let going = this.downloads.get(name);
    if (!going) {
      going = this.transfer(async () => {
        if (await media.has(name)) return;
        const sealed = await this.client.getFile(fileId);
        if (sealed) await media.write(name, await openFile(fileKey, fileId, sealed));
      }).finally(() => this.downloads.delete(name));
      this.downloads.set(name, going);
    }
    return going;
  }

  // --- live channel --------------------------------------------------------------

  startLive(onNewData: (seq: number) => void, onGone: (reason: OffReason) => void): void {
    this.live.start({ cursor: () => this.state.lastSeq, onNewData, onGone });
  }

  stopLive(): void {
    this.live.stop();
  }

  onLive(listener: LiveListener): () => void {
    return this.live.onMessage(listener);
  }

  sendLive(message: unknown): boolean {
    return this.live.send(message);
  }

  liveOpen(): boolean {
    return this.live.open;
  }

  // --- devices and the account ------------------------------------------------

  devices() {
    return this.client.devices();
  }

  /** Leaves the account on this device; the library and clips stay. */
  async signOut(): Promise<void> {
    this.stopLive();
    await this.stores.identity.clear();
    await this.stores.state.clear();
    this.client.use(null);
  }

  /** The waiting device of a link code, after checking the code against what the service holds. */
  async inspectLink(code: string): Promise<DeviceObject> {
    const link = parseLinkCode(code);
    const info = await this.client.linkInfo(link.session);
    if (info.device?.sealKey !== link.sealKey || info.device?.signKey !== link.signKey) {
      throw new SyncError(409, "mismatch", MISMATCH_TEXT);
    }
    if (info.state !== "waiting") throw new SyncError(409, "already-approved");
    return info.device;
  }

  /** Hands every vault key version this device holds to the waiting device. */
  async approveLink(code: string): Promise<DeviceObject> {
    const device = await this.inspectLink(code);
    const sealKey = base64urlDecode(parseLinkCode(code).sealKey);
    const entries = heldVersions(this.identity).map((v) => makeKeyEntry(v, device.id, sealKey, this.vk(v)));
    await this.client.approveLink(parseLinkCode(code).session, entries);
    return device;
  }

  /** Removes a device from the account; another device's removal rotates the vault key. */
  async unlink(deviceId: string): Promise<void> {
    await this.client.unlink(deviceId);
    if (deviceId === this.identity.deviceId) return this.signOut();
    await this.rotate();
  }

  /** A new vault key version for every current holder, so a removed device cannot read what follows. */
  async rotate(): Promise<void> {
    const answer = await this.client.keys();
    const version = answer.current + 1;
    const vaultKey = randomBytes(32);
    const entries = answer.holders.map((h) => makeKeyEntry(version, h.holder, base64urlDecode(h.sealKey), vaultKey));
    await this.client.putKeys(version, entries);
    this.identity = { ...this.identity, vaultKeys: { ...this.identity.vaultKeys, [String(version)]: base64urlEncode(vaultKey) }, kv: version };
    this.client.identity = this.identity;
    await this.stores.identity.save(this.identity);
  }

  async deleteAccount(): Promise<void> {
    this.stopLive();
    await this.client.deleteAccount();
    await this.signOut();
  }
}
