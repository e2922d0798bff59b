// The page's only road to the native host. The host injects `window.__LIRRA__`
// before any page script runs; in a plain browser it is absent, and every call
// fails with the same sentence so that callers can tell the platforms apart.

import type { HostEventName, HostEventPayloads, WindowLabel } from "../../generated/contract";
import type { CommandAnswer, CommandArgs, CommandName } from "./commands";

export type { WindowLabel };

export interface InvokeOptions {
  headers?: Record<string, string>;
}

/** One host command as the host lists it. */
export interface HostCommandInfo {
  name: string;
  args: { key: string; type: "string" | "number" | "boolean"; optional: boolean }[];
  body: "json" | "bytes-in" | "bytes-out";
  /** False for a listed command this host cannot run yet. */
  handled: boolean;
}

export interface HostBridge {
  /** Label of the window this page runs in. */
  readonly label: WindowLabel;
  /** Every command the host lists. */
  readonly commands: readonly HostCommandInfo[];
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

/** Calls a host command of the page's command table; its name and arguments are checked by the compiler. */
export function invoke<K extends CommandName>(
  name: K,
  ...args: CommandArgs<K> extends void ? [] : [CommandArgs<K>]
): Promise<CommandAnswer<K>> {
  const b = bridge();
  if (!b) return Promise.reject(NOT_DESKTOP);
  return b.invoke(name, args[0]) as Promise<CommandAnswer<K>>;
}

/** Listens to a host event of the contract; its name and payload are checked by the compiler. */
export function listen<E extends HostEventName>(event: E, handler: (payload: HostEventPayloads[E]) => void): Promise<() => void> {
  const b = bridge();
  if (!b) return Promise.reject(NOT_DESKTOP);
  return b.listen(event, handler as (payload: unknown) => void);
}

// ---- desktop_info, fetched once and kept until the host says prefs changed.

export interface DesktopInfo {
  os: string;
  paused: boolean;
  hotkey: string;
  startAtLogin: boolean;
  computer: string;
  canPaste: boolean;
  /** The shortcut the program holds now (absent from older hosts; null: none works). */
  shortcutHeld?: string | null;
  /** Why the chosen shortcut is not the one that works ("… is taken by another app"), or null. */
  shortcutProblem?: string | null;
  /** The desktop's light or dark preference, null when it states none. */
  colorScheme?: "light" | "dark" | null;
}

/** The shortcut that opens Quick Pick now: the one held, else the chosen one. */
export function workingHotkey(info: DesktopInfo): string | null {
  if (info.shortcutHeld !== undefined) return info.shortcutHeld;
  return info.hotkey;
}

let infoPromise: Promise<DesktopInfo> | null = null;
let infoValue: DesktopInfo | null = null;
const infoListeners = new Set<(info: DesktopInfo) => void>();

/** The host's facts and preferences; the first call asks the host, later calls reuse the answer. */
export function desktopInfo(): Promise<DesktopInfo> {
  if (!infoPromise) {
    const asked = invoke("desktop_info");
    infoPromise = asked;
    asked.then(
      (info) => {
        if (infoPromise !== asked) return;
        infoValue = info;
        for (const fn of infoListeners) fn(info);
      },
      () => {
        // A failed answer is not kept, so the next caller asks again.
        if (infoPromise === asked) infoPromise = null;
      },
    );
  }
  return infoPromise;
}

/** Forgets the cached answer and asks the host again. */
export function refetchDesktopInfo(): Promise<DesktopInfo> {
  infoPromise = null;
  return desktopInfo();
}

/** The last answer of desktop_info, or null before the host has answered. */
export function cachedDesktopInfo(): DesktopInfo | null {
  return infoValue;
}

/** Calls `fn` with every new answer of desktop_info; returns the function that stops it. */
export function onDesktopInfo(fn: (info: DesktopInfo) => void): () => void {
  infoListeners.add(fn);
  return () => infoListeners.delete(fn);
}

/** Keeps desktop_info current: the host sends lirra://prefs whenever capture or the shortcut changes. */
export function watchPrefs(): void {
  if (!inHost()) return;
  listen("lirra://prefs", () => void refetchDesktopInfo().catch(() => {})).catch((err) =>
    console.warn("[lirra] cannot listen to prefs", err),
  );
}
