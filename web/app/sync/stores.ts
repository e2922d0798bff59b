// The engine's stores on this page: the identity in the desktop host's
// credential store (or IndexedDB in a plain browser), the sync state in
// IndexedDB, and the media files of the media store.
import { parseIdentity, type Identity } from "../../sync/identity";
import { KeyringError, type IdentityStore, type MediaStore, type StateStore, type SyncStores } from "../../sync/stores";
import type { SyncState } from "../../sync/sync_state";
import { inHost, invoke } from "../bridge/host";
import { getMedia, putMedia } from "../storage/media";
import { clearValue, loadValue, saveValue } from "./sync_db";
import { shrinkForUpload } from "./shrink";

// The host keeps the identity as one opaque text; its failures are the
// keyring's own words, carried in a KeyringError whose sentence the user
// sees. Nothing falls back to page storage when the keyring does not answer.
async function keyring<T>(call: () => Promise<T>): Promise<T> {
  try {
    return await call();
  } catch (err) {
    throw new KeyringError(typeof err === "string" ? err : err instanceof Error ? err.message : "");
  }
}

const hostIdentity: IdentityStore = {
  load: () => keyring(async () => parseIdentity(await invoke("identity_load"))),
  save: (identity: Identity) => keyring(async () => void (await invoke("identity_save", { json: JSON.stringify(identity) }))),
  clear: () => keyring(async () => void (await invoke("identity_clear"))),
  check: () => keyring(async () => void (await invoke("identity_check"))),
};

const browserIdentity: IdentityStore = {
  async load() {
    const stored = await loadValue<Identity>("identity");
    return stored ? parseIdentity(JSON.stringify(stored)) : null;
  },
  save: (identity) => saveValue("identity", identity),
  clear: () => clearValue("identity"),
};

const state: StateStore = {
  load: () => loadValue<SyncState>("state"),
  save: (value) => saveValue("state", value),
  clear: () => clearValue("state"),
};

const MIME: Record<string, string> = { png: "image/png", jpg: "image/jpeg", jpeg: "image/jpeg", gif: "image/gif", webp: "image/webp" };

function mimeOf(name: string): string {
  return MIME[name.split(".").pop()?.toLowerCase() ?? ""] ?? "application/octet-stream";
}

const media: MediaStore = {
  async read(name) {
    const blob = await getMedia(name);
    return blob ? new Uint8Array(await blob.arrayBuffer()) : undefined;
  },
  async write(name, bytes) {
    await putMedia(name, new Blob([bytes as BlobPart], { type: mimeOf(name) }));
  },
  async has(name) {
    return (await getMedia(name)) !== undefined;
  },
  shrinkForUpload,
};

export function pageStores(): SyncStores {
  return { identity: inHost() ? hostIdentity : browserIdentity, state, media };
}
