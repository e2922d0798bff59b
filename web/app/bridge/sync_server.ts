// Which sync service the app talks to: the built-in address unless the
// Diagnostics screen stored an override in `lirra.syncUrl` (for testing
// against another server).
import { getLocal, removeLocal, setLocal } from "../storage/store";

// Set by the build from build-settings.json, the source the host's page
// policy is built from too.
declare const __LIRRA_SYNC_ORIGIN__: string;

/** The built-in service; the host's page policy allows the same origin. */
export const BUILT_IN_SYNC_URL: string = __LIRRA_SYNC_ORIGIN__;

export function syncServerUrl(): string {
  return getLocal("syncUrl") || BUILT_IN_SYNC_URL;
}

/**
 * Checks an address typed in Diagnostics: a scheme, a colon, two slashes and
 * a host. Answers the address to store (trailing slashes removed) or null.
 */
export function cleanServerUrl(text: string): string | null {
  const value = text.trim();
  if (!/^[a-z][a-z0-9+.-]*:\/\/[^/\s?#]+/i.test(value)) return null;
  return value.replace(/\/+$/, "");
}

export function setSyncServer(url: string): void {
  void setLocal("syncUrl", url);
}

export function clearSyncServer(): void {
  void removeLocal("syncUrl");
}
