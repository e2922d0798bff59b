// The page's only road to the native host. The host injects `window.__LIRRA__`
// before any page script runs; in a plain browser it is absent, and every call
// fails with the same sentence so that callers can tell the platforms apart.

export type WindowLabel = "main" | "pick";

export interface InvokeOptions {
  headers?: Record<string, string>;
}

export interface HostBridge {
  /** Label of the window this page runs in. */
  readonly label: WindowLabel;
  /**
   * Calls a host command. `args` is the argument object, or raw bytes for the
   * commands that take a byte body. Resolves with the JSON result (a Uint8Array
   * for commands that answer bytes); rejects with the host's error text.
   */
  invoke(name: string, args?: unknown, options?: InvokeOptions): Promise<unknown>;
  /** Listens to a host event; resolves with a function that stops listening. */
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
}

declare global {
  interface Window {
    __LIRRA__?: HostBridge;
  }
}

export const NOT_DESKTOP = "Not the desktop app";

export function bridge(): HostBridge | undefined {
  return typeof window === "undefined" ? undefined : window.__LIRRA__;
}

export function inHost(): boolean {
  return bridge() !== undefined;
}

export function windowLabel(): WindowLabel {
  return bridge()?.label ?? "main";
}

export function invoke<T = unknown>(name: string, args?: unknown, options?: InvokeOptions): Promise<T> {
  const b = bridge();
  if (!b) return Promise.reject(NOT_DESKTOP);
  return b.invoke(name, args, options) as Promise<T>;
}

export function listen(event: string, handler: (payload: unknown) => void): Promise<() => void> {
  const b = bridge();
  if (!b) return Promise.reject(NOT_DESKTOP);
  return b.listen(event, handler);
}
