// The web app's only way to the sync service: JSON calls under /v1, the
// session token, byte transfers and the service's WebSocket addresses. It
// knows nothing of records; the engine, the account flows, share links and
// file drops call it.
import { base64urlDecode } from "./encoding";
import type { KeyEntry, Lane } from "./envelope";
import type { DeviceObject, Identity } from "./identity";
import { PROTOCOL, TOKEN_RENEW_MS } from "./protocol";
import { signRequest } from "./signed_messages";
import { SYNC_OFF_TEXT, SyncError } from "./sync_error";

export type FetchLike = (url: string, init: RequestInit) => Promise<Response>;

/** An open (or opening) WebSocket as the client sees it. */
export interface SocketHandle {
  close(): void;
  /** Throws "Not connected" unless the socket is open. */
  send(text: string): void;
}

export interface SocketEvents {
  /** Every message as text (a binary one as the empty text). */
  message(text: string): void;
  /** The socket closed, or could not be opened. */
  close(): void;
}

export type Connect = (url: string, events: SocketEvents) => SocketHandle;

export interface ClientConfig {
  baseUrl: string;
  fetch?: FetchLike;
  connect?: Connect;
  now?: () => number;
}

export interface Session {
  token: string;
  expires: number;
}

/** A sealed record as it travels through the service's log. */
export interface Envelope {
  id: string;
  lane: Lane;
  ts: string;
  kv: number;
  body?: string;
  expiresAt?: number;
  files?: string[];
  deleted?: boolean;
  seq?: number;
}

export interface PullPage {
  envelopes: Envelope[];
  more: boolean;
  seq: number;
  kv: number;
  resync: boolean;
}

export interface ListedDevice {
  id: string;
  name: string;
  platform: string;
  lastSeen: number;
  signKey: string;
}

export interface KeysAnswer {
  current: number;
  holders: { holder: string; sealKey: string }[];
  keys: KeyEntry[];
}

interface Request {
  method: string;
  path: string;
  auth: boolean;
  json?: unknown;
}

function readRetryAfter(res: Response): number | undefined {
  const value = Number(res.headers.get("Retry-After") ?? "");
  return Number.isFinite(value) && value > 0 ? value : undefined;
}

async function readJson(res: Response): Promise<Record<string, unknown>> {
  try {
    const body = await res.json();
    return body && typeof body === "object" ? body : {};
  } catch {
    return {};
  }
}

function errorFrom(res: Response, body: Record<string, unknown>): SyncError {
  const code = typeof body.error === "string" && body.error ? body.error : "http";
  const message = typeof body.message === "string" ? body.message : undefined;
  return new SyncError(res.status, code, message, readRetryAfter(res));
}

function asBytes(bytes: Uint8Array): BodyInit {
  return bytes as unknown as BodyInit;
}

export class SyncClient {
  readonly baseUrl: string;
  identity: Identity | null = null;
  token = "";
  expires = 0;
  capacityLow = false;
  private readonly fetchFn: FetchLike;
  readonly connect?: Connect;
  readonly now: () => number;

  constructor(config: ClientConfig) {
    this.baseUrl = config.baseUrl.replace(/\/+$/, "");
    this.fetchFn = config.fetch ?? ((url, init) => globalThis.fetch(url, init));
    this.connect = config.connect;
    this.now = config.now ?? Date.now;
  }

  /** Sets the identity (none forgets it) and, when given, the session it already has. */
  use(identity: Identity | null, session?: Session): void {
    this.identity = identity;
    this.token = session?.token ?? "";
    this.expires = session?.token ? session.expires : 0;
  }

  url(path: string): string {
    return `${this.baseUrl}/v1${path}`;
  }

  async socketUrl(path: string, withToken: boolean): Promise<string> {
    const base = this.baseUrl.replace(/^http/, "ws") + "/v1" + path;
    if (!withToken) return base;
    return `${base}?token=${encodeURIComponent(await this.ensureToken())}`;
  }

  // --- session ---------------------------------------------------------------

  async ensureToken(): Promise<string> {
    if (this.token && this.expires - this.now() > TOKEN_RENEW_MS) return this.token;
    // Requests that go out together (a page and the files it names) share one renewal.
    this.renewing ??= this.renew().finally(() => {
      this.renewing = null;
    });
    return this.renewing;
  }

  private renewing: Promise<string> | null = null;

  private async renew(): Promise<string> {
    const id = this.identity;
    if (!id) throw new SyncError(401, "no-identity", SYNC_OFF_TEXT);
    const proof = signRequest("session", id.accountId, id.deviceId, this.now(), base64urlDecode(id.signSecret));
    const session = (await this.call({ method: "POST", path: "/session", auth: false, json: { accountId: id.accountId, deviceId: id.deviceId, ...proof } })) as Session;
    if (this.identity?.deviceId !== id.deviceId) throw new SyncError(401, "no-identity", SYNC_OFF_TEXT); // signed out meanwhile
    this.token = session.token;
    this.expires = session.expires;
    return this.token;
  }

  private noteCapacity(res: Response): void {
    this.capacityLow = res.headers.get("Lirra-Capacity") === "low";
  }

  private async send(req: Request): Promise<Response> {
    const headers: Record<string, string> = {};
    if (req.auth) headers.Authorization = `Bearer ${await this.ensureToken()}`;
    const init: RequestInit = { method: req.method, headers };
    if (req.json !== undefined) {
      headers["Content-Type"] = "application/json";
      init.body = JSON.stringify(req.json);
    }
    const res = await this.fetchFn(this.url(req.path), init);
    this.noteCapacity(res);
    return res;
  }

  /** One JSON request; an auth call whose session the service no longer knows is repeated once. */
  async call(req: Request): Promise<any> {
    for (let attempt = 0; ; attempt++) {
      const res = await this.send(req);
      if (res.ok) return res.json();
      const body = await readJson(res);
      if (res.status === 401 && body.error === "no-session" && req.auth && attempt === 0) {
        this.token = "";
        continue;
      }
      throw errorFrom(res, body);
    }
  }

  private async sendBytes(method: string, path: string, bytes?: Uint8Array): Promise<Response> {
    const headers: Record<string, string> = { Authorization: `Bearer ${await this.ensureToken()}` };
    const init: RequestInit = { method, headers };
    if (bytes) {
      headers["Content-Type"] = "application/octet-stream";
      headers["Content-Length"] = String(bytes.length);
      init.body = asBytes(bytes);
    }
    const res = await this.fetchFn(this.url(path), init);
    this.noteCapacity(res);
    return res;
  }

  private async putBytes(path: string, bytes: Uint8Array): Promise<void> {
    const res = await this.sendBytes("PUT", path, bytes);
    if (!res.ok) throw errorFrom(res, await readJson(res));
  }

  private async getBytes(path: string): Promise<Uint8Array> {
    const res = await this.sendBytes("GET", path);
    if (!res.ok) throw errorFrom(res, await readJson(res));
    return new Uint8Array(await res.arrayBuffer());
  }

  // --- account, session and keys ---------------------------------------------

  createAccount(body: {
    accountId: string;
    device: DeviceObject;
    recovery: { verifier: string; sealKey: string };
    keys: KeyEntry[];
    time: number;
    sig: string;
  }): Promise<Session> {
    return this.call({ method: "POST", path: "/accounts", auth: false, json: body });
  }

  recover(body: { accountId: string; device: DeviceObject; time: number; proof: string; sig: string }): Promise<Session & { keys: KeyEntry[] }> {
    return this.call({ method: "POST", path: "/recover", auth: false, json: body });
  }

  async devices(): Promise<ListedDevice[]> {
    return (await this.call({ method: "GET", path: "/devices", auth: true })).devices ?? [];
  }

  unlink(deviceId: string): Promise<unknown> {
    return this.call({ method: "DELETE", path: `/devices/${encodeURIComponent(deviceId)}`, auth: true });
  }

  deleteAccount(): Promise<unknown> {
    return this.call({ method: "DELETE", path: "/account", auth: true });
  }

  keys(): Promise<KeysAnswer> {
    return this.call({ method: "GET", path: "/keys", auth: true });
  }

  putKeys(version: number, entries: KeyEntry[]): Promise<unknown> {
    return this.call({ method: "POST", path: "/keys", auth: true, json: { version, entries } });
  }

  // --- linking ---------------------------------------------------------------

  openLink(session: string, device: DeviceObject): Promise<{ expires: number }> {
    return this.call({ method: "POST", path: "/link", auth: false, json: { session, device } });
  }

  linkInfo(session: string): Promise<{ device: DeviceObject; state: string }> {
    return this.call({ method: "GET", path: `/link/${session}`, auth: true });
  }

  approveLink(session: string, keys: KeyEntry[]): Promise<unknown> {
    return this.call({ method: "POST", path: `/link/${session}/approve`, auth: true, json: { keys } });
  }

  pollLink(session: string): Promise<{ state: string; accountId?: string; keys?: KeyEntry[]; expires?: number }> {
    return this.call({ method: "GET", path: `/link/${session}/wait`, auth: false });
  }

  // --- records and files -----------------------------------------------------

  pull(after: number): Promise<PullPage> {
    return this.call({ method: "GET", path: `/log?after=${after}&limit=${PROTOCOL.pull}`, auth: true });
  }

  push(envelopes: Envelope[]): Promise<{ accepted: string[]; ignored: string[] }> {
    return this.call({ method: "POST", path: "/log", auth: true, json: { envelopes } });
  }

  putFile(fileId: string, sealed: Uint8Array): Promise<void> {
    return this.putBytes(`/files/${fileId}`, sealed);
  }

  /** The sealed file, or nothing when the service does not have it. */
  async getFile(fileId: string): Promise<Uint8Array | undefined> {
    const res = await this.sendBytes("GET", `/files/${fileId}`);
    if (res.status === 404) return undefined;
    if (!res.ok) throw new SyncError(res.status, "http", undefined, readRetryAfter(res));
    return new Uint8Array(await res.arrayBuffer());
  }

  // --- share links -------------------------------------------------------------

  createPack(body: { days: number; items: unknown; media: unknown }): Promise<{ id: string; expiresAt: number }> {
    return this.call({ method: "POST", path: "/packs", auth: true, json: body });
  }

  async listPacks(): Promise<unknown[]> {
    return (await this.call({ method: "GET", path: "/packs", auth: true })).packs ?? [];
  }

  revokePack(packId: string): Promise<unknown> {
    return this.call({ method: "DELETE", path: `/packs/${encodeURIComponent(packId)}`, auth: true });
  }

  putPack(subPath: string, bytes: Uint8Array): Promise<void> {
    return this.putBytes(`/packs/${subPath}`, bytes);
  }

  // --- file drops --------------------------------------------------------------

  createDrop(body: unknown): Promise<any> {
    return this.call({ method: "POST", path: "/drops", auth: true, json: body });
  }

  listDrops(): Promise<any> {
    return this.call({ method: "GET", path: "/drops", auth: true });
  }

  dropReady(dropId: string, body: { manifest: string; kv: number }): Promise<any> {
    return this.call({ method: "POST", path: `/drops/${encodeURIComponent(dropId)}/ready`, auth: true, json: body });
  }

  dropDone(dropId: string): Promise<any> {
    return this.call({ method: "POST", path: `/drops/${encodeURIComponent(dropId)}/done`, auth: true });
  }

  putDropChunk(dropId: string, file: number, chunk: number, bytes: Uint8Array): Promise<void> {
    return this.putBytes(`/drops/${encodeURIComponent(dropId)}/${file}/${chunk}`, bytes);
  }

  getDropChunk(dropId: string, file: number, chunk: number): Promise<Uint8Array> {
    return this.getBytes(`/drops/${encodeURIComponent(dropId)}/${file}/${chunk}`);
  }
}
