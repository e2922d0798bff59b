// Around the engine: when runs happen (start-up, saves after a short quiet
// spell, the live channel's notices, returns to the front), the status the
// settings show, and switching sync off when the account or this device was
// removed elsewhere. It holds no page code; the app hands it what it needs.
import type { SyncEngine, SyncResult } from "./engine";
import type { OffReason, Timers } from "./live_channel";
import { realTimers } from "./live_channel";
import type { SyncedHistory, SyncedLibrary } from "./records";
import { isSyncError } from "./sync_error";
import { isKeyringError } from "./stores";

/** A failed run is tried again after this wait, doubling up to the longest, until one succeeds. */
export const RETRY_FIRST_MS = 2000;
export const RETRY_LONGEST_MS = 60000;
/** The most a busy service's Retry-After can hold a retry back. */
export const RETRY_AFTER_LONGEST_MS = 600000;

/**
 * A keyring that does not answer at start (it often starts after Lirra at
 * login, or waits to be unlocked) is asked again after this wait, doubling up
 * to the longest, and at once whenever the host says it may be usable.
 */
export const KEYRING_RETRY_FIRST_MS = 1000;
export const KEYRING_RETRY_LONGEST_MS = 30000;
/** How long Settings says "waiting" before it says the keyring can't be used (asking goes on). */
export const KEYRING_PATIENCE_MS = 120000;

/** Whether the identity's store answered: `waiting` at first, `unavailable` once patience ran out. */
export type KeyringState = "ok" | "waiting" | "unavailable";

export type SyncStatus = "off" | "syncing" | "synced" | "busy" | "error" | "offline";

export const SAVE_QUIET_MS = 800;
/**
 * A save after a quiet spell goes out after this short wait only: an edit
 * shows on the other devices at once, and the saves of one action (the
 * library and the history together) still make one run. Saves that follow
 * each other closely (typing) wait for the quiet spell.
 */
export const SAVE_SETTLE_MS = 40;

/** What the controller needs of an engine (the real one, or a double in tests). */
export type EngineLike = Pick<SyncEngine, "sync" | "startLive" | "stopLive" | "signOut" | "lastSeq"> & Partial<Pick<SyncEngine, "live">>;

export interface StatusFile {
  on: boolean;
  baseUrl: string;
  lastSeq: number;
  lastSyncAt: number;
  keepDays: number;
}

export interface ControllerHost {
  /** The engine of the stored identity, or null when sync is off. */
  open(): Promise<EngineLike | null>;
  local(): { library: SyncedLibrary; history: SyncedHistory };
  /** A run changed the library or the history: write them (without asking for a run) and redraw. */
  changed(what: { library: boolean; history: boolean }): void | Promise<void>;
  readOffReason(): string | null;
  writeOffReason(reason: OffReason | null): void;
  writeStatusFile(status: StatusFile): void;
  baseUrl(): string;
  /** Whether the page shows; in the desktop host the main page always counts as shown. */
  visible(): boolean;
  /** The desktop host keeps the live channel while hidden; a browser tab lets it go. */
  keepLiveWhenHidden: boolean;
  now?: () => number;
  timers?: Timers;
}

export class SyncController {
  engine: EngineLike | null = null;
  status: SyncStatus = "off";
  lastSyncAt = 0;
  capacityLow = false;
  private running: Promise<void> | null = null;
  private again = false;
  private soon: unknown = null;
  private soonSettles = false;
  private lastSaveAt = -Infinity;
  private retry: unknown = null;
  private retryDelay = RETRY_FIRST_MS;
  private stopListening: (() => void) | null = null;
  private readonly listeners = new Set<() => void>();
  keyring: KeyringState = "ok";
  /** The store's own words while it cannot be used. */
  keyringReason = "";
  private keyringSince = 0;
  private keyringDelay = KEYRING_RETRY_FIRST_MS;
  private keyringTimer: unknown = null;
  private opening: Promise<void> | null = null;
  private readonly timers: Timers;
  private readonly now: () => number;

  constructor(private readonly host: ControllerHost) {
    this.timers = host.timers ?? realTimers;
    this.now = host.now ?? Date.now;
  }

  get on(): boolean {
    return this.engine !== null;
  }

  get offReason(): string | null {
    return this.host.readOffReason();
  }

  listen(fn: () => void): () => void {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  }

  private tell(): void {
    for (const fn of [...this.listeners]) {
      try {
        fn();
      } catch (err) {
        console.warn("[lirra] sync listener failed", err);
      }
    }
  }

  private writeStatusFile(): void {
    try {
      const history = this.host.local().history;
      this.host.writeStatusFile({
        on: this.on,
        baseUrl: this.host.baseUrl(),
        lastSeq: this.engine?.lastSeq ?? 0,
        lastSyncAt: this.lastSyncAt,
        keepDays: typeof history.keepDays === "number" ? history.keepDays : 30,
      });
    } catch {
      /* the status file is a courtesy to the keyboard; failures change nothing here */
    }
  }

  /**
   * Opens the engine of the stored identity and starts syncing. While the
   * keyring cannot be read, whether sync is on is not known: nothing is
   * decided, and it is asked again until it answers.
   */
  start(): Promise<void> {
    this.opening ??= this.open().finally(() => {
      this.opening = null;
    });
    return this.opening;
  }

  private async open(): Promise<void> {
    this.clearKeyringTimer();
    try {
      this.engine = await this.host.open();
    } catch (err) {
      this.engine = null;
      if (isKeyringError(err)) return this.waitForKeyring(err.reason);
      console.warn("[lirra] sync did not open", err);
    }
    this.keyringAnswered();
    this.status = this.engine ? "syncing" : "off";
    this.writeStatusFile();
    this.tell();
    if (!this.engine) return;
    if (this.host.visible()) this.startLive();
    void this.run();
  }

  private waitForKeyring(reason: string): void {
    const now = this.now();
    if (this.keyring === "ok") {
      this.keyringSince = now;
      this.keyringDelay = KEYRING_RETRY_FIRST_MS;
    }
    this.keyring = now - this.keyringSince >= KEYRING_PATIENCE_MS ? "unavailable" : "waiting";
    this.keyringReason = reason;
    this.status = "off";
    this.keyringTimer = this.timers.set(() => {
      this.keyringTimer = null;
      void this.start();
    }, this.keyringDelay);
    this.keyringDelay = Math.min(this.keyringDelay * 2, KEYRING_RETRY_LONGEST_MS);
    this.tell();
  }

  private keyringAnswered(): void {
    this.clearKeyringTimer();
    this.keyring = "ok";
    this.keyringReason = "";
  }

  private clearKeyringTimer(): void {
    if (this.keyringTimer !== null) this.timers.clear(this.keyringTimer);
    this.keyringTimer = null;
  }

  /** The host says the keyring may just have become usable (it appeared on the bus, or was unlocked). */
  keyringChanged(): void {
    if (this.keyring !== "ok" && !this.engine) void this.start();
  }

  /**
   * Before an account operation: a keyring that was not answering is asked
   * once more; answers whether sync came on from an identity it already held.
   */
  async settleKeyring(): Promise<boolean> {
    if (this.keyring !== "ok" && !this.engine) await this.start();
    return this.on;
  }

  /** Puts in an engine made by turning sync on, joining or recovering, and syncs at once. */
  install(engine: EngineLike): Promise<void> {
    this.keyringAnswered();
    this.engine = engine;
    this.host.writeOffReason(null);
    this.status = "syncing";
    this.writeStatusFile();
    this.tell();
    const first = this.run();
    if (this.host.visible()) this.startLive();
    return first;
  }

  private startLive(): void {
    const engine = this.engine;
    if (!engine || engine.live?.running) return;
    // Notices sent while the channel was down are lost; a run after each
    // reconnection catches up with them, and with what failed while the
    // service could not be reached.
    this.stopListening?.();
    let dropped = false;
    this.stopListening =
      engine.live?.onMessage((message) => {
        if (message.closed) dropped = true;
        else if (message.opened && dropped && this.engine === engine) {
          dropped = false;
          void this.run();
        }
      }) ?? null;
    engine.startLive(
      () => void this.run(),
      (reason) => void this.switchOff(reason),
    );
  }

  /** A failed run is tried again: after the service's Retry-After when it gave one, else after a growing wait. */
  private retryLater(err: unknown): void {
    let wait: number;
    if (isSyncError(err) && err.retryAfter !== undefined) {
      wait = Math.min(Math.max(err.retryAfter * 1000, 1000), RETRY_AFTER_LONGEST_MS);
    } else {
      wait = this.retryDelay;
      this.retryDelay = Math.min(this.retryDelay * 2, RETRY_LONGEST_MS);
    }
    this.clearRetry();
    this.retry = this.timers.set(() => {
      this.retry = null;
      void this.run();
    }, wait);
  }

  private clearRetry(): void {
    if (this.retry !== null) this.timers.clear(this.retry);
    this.retry = null;
  }

  /** A run now; during a run, one more pass after it. */
  run(): Promise<void> {
    if (!this.engine) return Promise.resolve();
    if (this.running) {
      this.again = true;
      return this.running;
    }
    this.running = this.passes(this.engine).finally(() => {
      this.running = null;
    });
    return this.running;
  }

  private async passes(engine: EngineLike): Promise<void> {
    this.status = "syncing";
    this.tell();
    try {
      do {
        this.again = false;
        const { library, history } = this.host.local();
        let kept = false;
        // What a pull brought is written before the engine saves its state.
        const keep = async (what: { library: boolean; history: boolean }) => {
          kept = true;
          await this.host.changed({ library: what.library, history: what.history });
        };
        const result: SyncResult = await engine.sync(library, history, keep);
        this.capacityLow = result.capacityLow;
        if (!kept && (result.library || result.history)) await this.host.changed({ library: result.library, history: result.history });
      } while (this.again && this.engine === engine);
      if (this.engine !== engine) return;
      this.status = this.capacityLow ? "busy" : "synced";
      this.lastSyncAt = this.now();
      this.clearRetry();
      this.retryDelay = RETRY_FIRST_MS;
    } catch (err) {
      if (this.engine !== engine) return;
      if (isSyncError(err) && err.code === "no-account") return this.switchOff("deleted");
      if (isSyncError(err) && err.code === "unlinked") return this.switchOff("unlinked");
      if (isSyncError(err)) this.status = err.status === 429 || err.status === 503 ? "busy" : "error";
      else this.status = "offline";
      this.retryLater(err);
    }
    this.writeStatusFile();
    this.tell();
  }

  /**
   * A run for a save: soon after a save that follows a quiet spell, otherwise
   * after the quiet spell, which each further save starts again.
   */
  runSoon(ms = SAVE_QUIET_MS): void {
    if (!this.engine) return;
    const now = this.now();
    const quiet = now - this.lastSaveAt >= ms;
    this.lastSaveAt = now;
    if (!quiet && this.soon !== null && this.soonSettles) return; // this save joins the run about to start
    if (this.soon !== null) this.timers.clear(this.soon);
    this.soonSettles = quiet;
    this.soon = this.timers.set(() => {
      this.soon = null;
      void this.run();
    }, quiet ? SAVE_SETTLE_MS : ms);
  }

  /** The page was shown or hidden. */
  visibility(visible: boolean): void {
    if (!this.engine) return;
    if (visible || this.host.keepLiveWhenHidden) {
      if (visible) this.startLive();
      void this.run();
    } else {
      this.engine.stopLive();
    }
  }

  private stopTimers(): void {
    if (this.soon !== null) this.timers.clear(this.soon);
    this.soon = null;
    this.clearRetry();
    this.retryDelay = RETRY_FIRST_MS;
    this.stopListening?.();
    this.stopListening = null;
  }

  /** Sync goes off here because the account or this device was removed elsewhere. */
  async switchOff(reason: OffReason): Promise<void> {
    const engine = this.engine;
    this.engine = null;
    this.status = "off";
    this.stopTimers();
    try {
      await engine?.signOut();
    } catch (err) {
      console.warn("[lirra] sign-out failed", err);
    }
    this.host.writeOffReason(reason);
    this.writeStatusFile();
    this.tell();
  }

  /** This device left on purpose (turned off here, account deleted): no off reason is kept. */
  dropped(): void {
    this.engine = null;
    this.status = "off";
    this.stopTimers();
    this.host.writeOffReason(null);
    this.writeStatusFile();
    this.tell();
  }

  statusText(now = this.now()): string {
    if (!this.engine) return "Off";
    switch (this.status) {
      case "syncing":
        return "Syncing";
      case "offline":
        return "Offline, will sync when back";
      case "busy":
        return "Server busy, will try again";
      case "error":
        return "Couldn’t sync, will try again";
      case "synced": {
        const seconds = (now - this.lastSyncAt) / 1000;
        if (seconds < 60) return "Synced just now";
        if (seconds < 3600) return `Synced ${Math.round(seconds / 60)} min ago`;
        return "Synced";
      }
      default:
        return "Off";
    }
  }
}

export const CAPACITY_NOTE = "The sync server is near its daily limit. Your devices keep working and catch up\u00a0later.";
