// Where the engine keeps what must outlive a page: the identity (the host's
// credential store, or IndexedDB without a host), the sync state, and the
// media files of replies and clips.
import type { Identity } from "./identity";
import type { SyncState } from "./sync_state";

export interface IdentityStore {
  load(): Promise<Identity | null>;
  save(identity: Identity): Promise<void>;
  clear(): Promise<void>;
  /**
   * Whether an identity could be kept now (the desktop stores a throw-away
   * entry and reads it back); throws a KeyringError saying why not. Asked
   * before anything is made on the service. Stores that always can omit it.
   */
  check?(): Promise<void>;
}

/**
 * The store that keeps the identity (the desktop's keyring) cannot be used:
 * it is missing, locked or refused. `reason` is the store's own words; the
 * message is the sentence the user sees.
 */
export class KeyringError extends Error {
  override name = "KeyringError";
  readonly code = "keyring";
  constructor(readonly reason: string) {
    super(keyringText(reason));
  }
}

export function isKeyringError(err: unknown): err is KeyringError {
  return err instanceof KeyringError || (!!err && typeof err === "object" && (err as Error).name === "KeyringError");
}

/** Why an account operation cannot go ahead without the keyring. */
export function keyringText(reason: string): string {
  const why = reason.trim().replace(/\.$/, "") || "it didn’t answer";
  return `Lirra keeps this device’s sync keys in the system keyring and can’t use it now (${why}). Unlock it or start it, then try\u00a0again.`;
}

export interface StateStore {
  load(): Promise<SyncState | undefined>;
  save(state: SyncState): Promise<void>;
  clear(): Promise<void>;
}

export interface MediaStore {
  read(name: string): Promise<Uint8Array | undefined>;
  write(name: string, bytes: Uint8Array): Promise<void>;
  has(name: string): Promise<boolean>;
  /** Makes a picture smaller before upload where that pays (the page does it; tests need not). */
  shrinkForUpload?(name: string, bytes: Uint8Array): Promise<Uint8Array>;
}

export interface SyncStores {
  identity: IdentityStore;
  state: StateStore;
  media?: MediaStore;
}

/** Stores in memory, for tests and benchmarks. */
export function memoryStores(): SyncStores & { media: MediaStore; files: Map<string, Uint8Array>; saved: { identity: Identity | null; state: SyncState | undefined } } {
  const saved: { identity: Identity | null; state: SyncState | undefined } = { identity: null, state: undefined };
  const files = new Map<string, Uint8Array>();
  const copy = <T>(v: T): T => (v === undefined || v === null ? v : JSON.parse(JSON.stringify(v)));
  return {
    saved,
    files,
    identity: {
      load: async () => copy(saved.identity),
      save: async (identity) => void (saved.identity = copy(identity)),
      clear: async () => void (saved.identity = null),
    },
    state: {
      load: async () => copy(saved.state),
      save: async (state) => void (saved.state = copy(state)),
      clear: async () => void (saved.state = undefined),
    },
    media: {
      read: async (name) => files.get(name),
      write: async (name, bytes) => void files.set(name, bytes),
      has: async (name) => files.has(name),
    },
  };
}
