// The one error of every failed sync request. Callers branch on `code` or
// `status`; the user sees a sentence from syncErrorText, never the raw error.
export class SyncError extends Error {
  override name = "SyncError";
  readonly status: number;
  readonly code: string;
  readonly retryAfter?: number;

  constructor(status: number, code: string, message?: string, retryAfter?: number) {
    super(message || code);
    this.status = status;
    this.code = code;
    if (retryAfter !== undefined) this.retryAfter = retryAfter;
  }
}

export function isSyncError(err: unknown): err is SyncError {
  return err instanceof SyncError || (!!err && typeof err === "object" && (err as Error).name === "SyncError" && "code" in err);
}

export const EXPIRED_TEXT = "That code expired. Show a new one.";
export const MISMATCH_TEXT = "That code doesn’t match what the server holds, so it wasn’t approved.";
export const NOT_A_LINK_TEXT = "That isn’t a Lirra code.";
export const NO_KEYS_TEXT = "The approving device sent no keys.";
export const SYNC_OFF_TEXT = "Sync is off on this device.";

const FALLBACK = "Sync didn’t work. Try again.";

// fetch rejects with a TypeError when the request never reached the service
// (no network, refused connection, DNS); that is the only thing it throws.
export function isNetworkFailure(err: unknown): boolean {
  return err instanceof TypeError || (!!err && typeof err === "object" && (err as Error).name === "TypeError");
}

/** The sentence shown for a failed sync operation, tried in this order. */
export function syncErrorText(err: unknown): string {
  if (isSyncError(err)) {
    if (err.code === "no-account") return "That sync account was deleted.";
    if (err.code === "expired" || err.status === 410) return EXPIRED_TEXT;
    if (err.code === "mismatch") return err.message || MISMATCH_TEXT;
    if (err.code === "not-a-link") return NOT_A_LINK_TEXT;
    if (err.code === "bad-proof" || err.status === 403) return "That recovery code doesn’t match this account.";
    if (err.status === 429 || err.status === 503) return "The sync server is busy. Try again later.";
    return err.message && err.message !== err.code ? err.message : FALLBACK;
  }
  if (isNetworkFailure(err)) return "Can’t reach the sync server. Check your connection.";
  return err instanceof Error && err.message ? err.message : FALLBACK;
}
