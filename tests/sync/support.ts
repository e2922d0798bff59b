// Devices for the sync tests: engines in Node talking to the real
// build/lirra-sync over loopback, with in-memory stores and the `ws` socket.
import WebSocket from "ws";
import type { ClientConfig, Connect } from "../../web/sync/sync_client";
import { memoryStores } from "../../web/sync/stores";
import type { SyncedHistory, SyncedLibrary } from "../../web/sync/records";

export const nodeConnect: Connect = (url, events) => {
  const ws = new WebSocket(url);
  let closed = false;
  const close = () => {
    if (closed) return;
    closed = true;
    events.close();
  };
  ws.on("message", (data, binary) => events.message(binary ? "" : String(data)));
  ws.on("close", close);
  ws.on("error", close);
  return {
    close: () => ws.close(),
    send(text) {
      if (ws.readyState !== WebSocket.OPEN) throw new Error("Not connected");
      ws.send(text);
    },
  };
};

/** A fetch that counts requests by method and path (without the query). */
export function countingFetch() {
  const seen: string[] = [];
  const fetchFn = (url: string, init: RequestInit) => {
    seen.push(`${init.method ?? "GET"} ${new URL(url).pathname}`);
    return fetch(url, init);
  };
  return { fetch: fetchFn, seen };
}

export function deviceConfig(baseUrl: string, extra: Partial<ClientConfig> = {}): ClientConfig {
  return { baseUrl, connect: nodeConnect, ...extra };
}

export interface Local {
  library: SyncedLibrary;
  history: SyncedHistory;
}

export function emptyLocal(): Local {
  return { library: { folders: [], replies: [] }, history: { clips: [], keepDays: 30 } };
}

export function reply(id: string, text: string, extra: Record<string, unknown> = {}) {
  return { id, folderId: "", title: id, text, kind: "text", createdAt: 1, updatedAt: 1, ...extra };
}

export { memoryStores };

export async function until<T>(fn: () => T | Promise<T>, ms = 5000): Promise<T> {
  const deadline = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > deadline) throw new Error("condition not met in time");
    await new Promise((r) => setTimeout(r, 20));
  }
}
