// The one WebSocket a device keeps open to the service while sync is on. It
// tells the engine when the log has something new, tells it when the account
// or this device was removed elsewhere, and carries other messages (file-drop
// signalling) to whoever listens. It reconnects on its own with a growing
// pause, so a service that is down is not hammered.
import type { SocketHandle, SyncClient } from "./sync_client";
import { isSyncError } from "./sync_error";

export type OffReason = "deleted" | "unlinked";
export type LiveListener = (message: Record<string, unknown>) => void;

export interface Timers {
  set(fn: () => void, ms: number): unknown;
  clear(handle: unknown): void;
}

export const realTimers: Timers = {
  set: (fn, ms) => setTimeout(fn, ms),
  clear: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export const FIRST_DELAY_MS = 1000;
export const LONGEST_DELAY_MS = 30000;

export interface LiveHooks {
  /** The engine's pull cursor; notices at or below it are old news. */
  cursor(): number;
  onNewData(seq: number): void;
  onGone(reason: OffReason): void;
}

export class LiveChannel {
  private socket: SocketHandle | null = null;
  private stopped = true;
  private delay = FIRST_DELAY_MS;
  private timer: unknown = null;
  private readonly listeners = new Set<LiveListener>();
  /** Each connection gets a number so that events of an old socket are ignored. */
  private generation = 0;

  constructor(private readonly client: SyncClient, private readonly timers: Timers = realTimers) {}

  get running(): boolean {
    return !this.stopped;
  }

  get open(): boolean {
    return this.socket !== null;
  }

  onMessage(listener: LiveListener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  start(hooks: LiveHooks): void {
    if (!this.client.connect || !this.stopped) return;
    this.stopped = false;
    this.delay = FIRST_DELAY_MS;
    this.hooks = hooks;
    void this.connectNow();
  }

  stop(): void {
    this.stopped = true;
    this.generation++;
    if (this.timer !== null) this.timers.clear(this.timer);
    this.timer = null;
    const socket = this.socket;
    this.socket = null;
    if (socket) {
      socket.close();
      this.tell({ closed: true });
    }
  }

  send(message: unknown): boolean {
    if (!this.socket) return false;
    try {
      this.socket.send(JSON.stringify(message));
      return true;
    } catch {
      return false;
    }
  }

  private hooks: LiveHooks | null = null;

  private tell(message: Record<string, unknown>): void {
    for (const listener of [...this.listeners]) {
      try {
        listener(message);
      } catch (err) {
        console.warn("[lirra] live listener failed", err);
      }
    }
  }

  private gone(reason: OffReason): void {
    this.stop();
    this.hooks?.onGone(reason);
  }

  private scheduleRetry(): void {
    if (this.stopped || this.timer !== null) return;
    const wait = this.delay;
    this.delay = Math.min(this.delay * 2, LONGEST_DELAY_MS);
    this.timer = this.timers.set(() => {
      this.timer = null;
      void this.connectNow();
    }, wait);
  }

  private async connectNow(): Promise<void> {
    if (this.stopped) return;
    const generation = ++this.generation;
    let url: string;
    try {
      url = await this.client.socketUrl("/live", true);
    } catch (err) {
      if (generation !== this.generation) return;
      if (isSyncError(err) && err.code === "no-account") return this.gone("deleted");
      if (isSyncError(err) && err.code === "unlinked") return this.gone("unlinked");
      return this.scheduleRetry();
    }
    if (generation !== this.generation || this.stopped) return;
    try {
      this.socket = this.client.connect!(url, {
        message: (text) => {
          if (generation === this.generation) this.received(text);
        },
        close: () => {
          if (generation !== this.generation) return;
          this.socket = null;
          this.tell({ closed: true });
          this.scheduleRetry();
        },
      });
    } catch {
      this.socket = null;
      return this.scheduleRetry();
    }
    this.tell({ opened: true });
  }

  private received(text: string): void {
    this.delay = FIRST_DELAY_MS;
    let message: unknown;
    try {
      message = JSON.parse(text);
    } catch {
      return;
    }
    if (!message || typeof message !== "object" || Array.isArray(message)) return;
    const m = message as Record<string, unknown>;
    if (m.gone === true) return this.gone("deleted");
    if (m.unlinked === true) return this.gone("unlinked");
    if (typeof m.seq === "number") {
      if (m.seq > (this.hooks?.cursor() ?? 0)) this.hooks?.onNewData(m.seq);
      return;
    }
    this.tell(m);
  }
}

/** The platform's WebSocket as a connect function for the client. */
export function webSocketConnect(url: string, events: { message(text: string): void; close(): void }): SocketHandle {
  const ws = new WebSocket(url);
  ws.binaryType = "arraybuffer";
  let closed = false;
  const closeOnce = () => {
    if (closed) return;
    closed = true;
    events.close();
  };
  ws.onmessage = (e) => events.message(typeof e.data === "string" ? e.data : "");
  ws.onclose = closeOnce;
  ws.onerror = closeOnce;
  return {
    close: () => ws.close(),
    send(text: string) {
      if (ws.readyState !== WebSocket.OPEN) throw new Error("Not connected");
      ws.send(text);
    },
  };
}
