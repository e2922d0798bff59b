// What a device learns about the sync service it is pointed at (GET /v1/info):
// that it is a Lirra sync service, where its share page is and which STUN
// address direct file transfers use. Share links and direct drops follow the
// server in use, not the address a program was built with. A service too old
// to answer (404) still works: links then use the service's own address and
// direct drops only the devices' own (host) candidates.
import { sharePageAddress } from "./packs";

export interface ServerInfo {
  /** The share page's public address, or null: beside the service, at /p. */
  shareUrl: string | null;
  /** The STUN address; a null host means the host the service is reached at. */
  stun: { host: string | null; port: number } | null;
}

/** One answer as the tester got it: status and text, or a failure to reach. */
export interface ProbeAnswer {
  status: number;
  body: string;
}
/** GET of an address; rejects when it never reached a server. */
export type Probe = (url: string) => Promise<ProbeAnswer>;

export type ServerCheck =
  | { ok: true; info: ServerInfo | null }
  | { ok: false; problem: "unreachable" | "not-lirra" };

function parse(body: string): unknown {
  try {
    return JSON.parse(body);
  } catch {
    return null;
  }
}

const HOST = /^[A-Za-z0-9.:-]+$/;

/** The info's fields, each checked; null when the answer is not a Lirra service's info. */
export function readInfo(value: unknown): ServerInfo | null {
  if (!value || typeof value !== "object") return null;
  const v = value as Record<string, unknown>;
  if (v.service !== "lirra-sync") return null;
  const shareUrl = typeof v.shareUrl === "string" && /^https?:\/\/[^\s"'<>]+$/.test(v.shareUrl) ? v.shareUrl.replace(/\/+$/, "") : null;
  let stun: ServerInfo["stun"] = null;
  const s = v.stun as Record<string, unknown> | null | undefined;
  if (s && typeof s === "object" && Number.isInteger(s.port) && (s.port as number) > 0 && (s.port as number) < 65536) {
    const host = typeof s.host === "string" && HOST.test(s.host) ? s.host : null;
    if (s.host === null || host) stun = { host, port: s.port as number };
  }
  return { shareUrl, stun };
}

/**
 * Tests an address before it is stored: the service's info, or for a service
 * too old to have one, its health answer. Anything else answering is "not a
 * Lirra sync server"; no answer at all is "unreachable".
 */
export async function checkServer(probe: Probe, baseUrl: string): Promise<ServerCheck> {
  const base = baseUrl.replace(/\/+$/, "");
  let answer: ProbeAnswer;
  try {
    answer = await probe(base + "/v1/info");
  } catch {
    return { ok: false, problem: "unreachable" };
  }
  if (answer.status === 200) {
    const info = readInfo(parse(answer.body));
    return info ? { ok: true, info } : { ok: false, problem: "not-lirra" };
  }
  if (answer.status !== 404) return { ok: false, problem: "not-lirra" };
  try {
    answer = await probe(base + "/v1/health");
  } catch {
    return { ok: false, problem: "unreachable" };
  }
  const health = parse(answer.body) as { ok?: unknown } | null;
  return answer.status === 200 && health?.ok === true ? { ok: true, info: null } : { ok: false, problem: "not-lirra" };
}

/** The info of the service in use; null when it has none or cannot be asked now. */
export async function fetchServerInfo(fetchFn: typeof fetch, baseUrl: string): Promise<ServerInfo | null> {
  try {
    const res = await fetchFn(baseUrl.replace(/\/+$/, "") + "/v1/info", { cache: "no-store" });
    if (!res.ok) return null;
    return readInfo(await res.json());
  } catch {
    return null;
  }
}

/** Where share links point: the service's share page, else /p beside the service. */
export function sharePageOf(baseUrl: string, info: ServerInfo | null): string {
  return info?.shareUrl ?? sharePageAddress(baseUrl);
}

/** "host:port" of the service's STUN server, or null: direct drops use host candidates only. */
export function stunOf(baseUrl: string, info: ServerInfo | null): string | null {
  if (!info?.stun) return null;
  let host = info.stun.host;
  if (!host) {
    try {
      host = new URL(baseUrl).hostname;
    } catch {
      return null;
    }
  }
  if (host.includes(":") && !host.startsWith("[")) host = `[${host}]`;
  return `${host}:${info.stun.port}`;
}

/**
 * Whether devices may talk to this address: HTTPS, or plain HTTP to this
 * computer (a loopback address or "localhost"), where nothing crosses a
 * network. The desktop host applies the same rule before its page policy
 * admits an address.
 */
export function transportAllowed(url: string): boolean {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return false;
  }
  if (parsed.protocol === "https:") return true;
  if (parsed.protocol !== "http:") return false;
  const host = parsed.hostname.toLowerCase();
  return host === "localhost" || host === "[::1]" || /^127\.\d{1,3}\.\d{1,3}\.\d{1,3}$/.test(host);
}
