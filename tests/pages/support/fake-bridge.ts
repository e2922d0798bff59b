// A test double of the host's bridge object (`window.__LIRRA__`). It is
// installed before any page script runs, answers commands from a table,
// records every call, and lets the test emit host events to the page.
import type { Page } from "playwright-core";

export interface Answer {
  /** The command's result (JSON); used when `error` is absent. */
  result?: unknown;
  /** Rejects the call with this text, as the host does. */
  error?: string;
}

export interface FakeBridgeOptions {
  /** Window label: "main" (the full app) or "pick" (Quick Pick). */
  label?: "main" | "pick";
  /** Fields of the `desktop_info` answer that differ from the defaults. */
  desktopInfo?: Record<string, unknown>;
  /** Answers by command name; commands not listed answer null. */
  answers?: Record<string, Answer>;
}

export interface RecordedCall {
  name: string;
  args: unknown;
}

export const DEFAULT_DESKTOP_INFO = {
  os: "windows",
  paused: false,
  hotkey: "CommandOrControl+Shift+V",
  startAtLogin: false,
  computer: "TEST-PC",
  canPaste: true,
};

interface FakeState {
  calls: RecordedCall[];
  listeners: Record<string, ((payload: unknown) => void)[]>;
  answers: Record<string, Answer>;
}

/** Runs in the page, before its scripts. Kept self-contained: it is serialised. */
function install(config: { label: string; answers: Record<string, Answer> }): void {
  const state: FakeState = { calls: [], listeners: {}, answers: config.answers };
  const w = window as unknown as { __LIRRA__: unknown; __fakeLirra: unknown };
  w.__fakeLirra = {
    state,
    emit(event: string, payload: unknown) {
      const handlers = state.listeners[event] ?? [];
      for (const h of handlers) h(payload);
      return handlers.length;
    },
  };
  w.__LIRRA__ = {
    label: config.label,
    invoke(name: string, args?: unknown) {
      state.calls.push({ name, args: args instanceof Uint8Array ? Array.from(args) : args ?? null });
      const answer = state.answers[name];
      if (answer && typeof answer.error === "string") return Promise.reject(answer.error);
      return Promise.resolve(answer ? structuredClone(answer.result ?? null) : null);
    },
    listen(event: string, handler: (payload: unknown) => void) {
      (state.listeners[event] ??= []).push(handler);
      return Promise.resolve(() => {
        state.listeners[event] = (state.listeners[event] ?? []).filter((h) => h !== handler);
      });
    },
  };
}

export class FakeBridge {
  constructor(readonly page: Page) {}

  /** Every command call so far, optionally only those of one command. */
  async calls(name?: string): Promise<RecordedCall[]> {
    const calls = await this.page.evaluate(
      () => (window as unknown as { __fakeLirra: { state: FakeState } }).__fakeLirra.state.calls,
    );
    return name ? calls.filter((c) => c.name === name) : calls;
  }

  /** Sends a host event to the page's listeners; answers how many listened. */
  emit(event: string, payload: unknown): Promise<number> {
    return this.page.evaluate(
      ([e, p]) => (window as unknown as { __fakeLirra: { emit(e: string, p: unknown): number } }).__fakeLirra.emit(e, p),
      [event, payload] as const,
    );
  }

  /** Waits until the page listens to an event (listeners are registered during start-up). */
  async waitForListener(event: string): Promise<void> {
    await this.page.waitForFunction(
      (e) => ((window as unknown as { __fakeLirra: { state: FakeState } }).__fakeLirra.state.listeners[e] ?? []).length > 0,
      event,
    );
  }

  /** Changes the answer of a command from now on. */
  setAnswer(name: string, answer: Answer): Promise<void> {
    return this.page.evaluate(
      ([n, a]) => {
        (window as unknown as { __fakeLirra: { state: FakeState } }).__fakeLirra.state.answers[n] = a;
      },
      [name, answer] as const,
    );
  }
}

/** Installs the fake bridge into every document the page loads from now on. */
export async function installFakeBridge(page: Page, options: FakeBridgeOptions = {}): Promise<FakeBridge> {
  const answers: Record<string, Answer> = {
    desktop_info: { result: { ...DEFAULT_DESKTOP_INFO, ...options.desktopInfo } },
    ...options.answers,
  };
  await page.addInitScript(install, { label: options.label ?? "main", answers });
  return new FakeBridge(page);
}
