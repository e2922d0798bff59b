// Sealed, signed signalling messages between two devices of one account, and
// the keys of drops. The service relays these messages but can neither read
// nor forge them: they are sealed with a key derived from the vault key,
// bound to sender and recipient, and signed with the sender's device key.
import { aeadOpen, aeadSeal, derive, newNonce, randomToken, sign, verify } from "../sync/crypto";
import { base64urlDecode, base64urlEncode, concatBytes, utf8Decode, utf8Encode } from "../sync/encoding";
import { randomBytes } from "../sync/random";

export const SIGNAL_LABEL = "lirra/signal/v1";
export const SIGNAL_MAX_SKEW_MS = 120000;
const MIN_SEALED = 4 + 12 + 16;

export type SignalCode = "format" | "key" | "seal" | "from" | "to" | "stale" | "sig" | "fingerprint";

export class SignalError extends Error {
  override name = "SignalError";
  constructor(readonly code: SignalCode, message: string = code) {
    super(message);
  }
}

export interface SignalMessage {
  v: 1;
  sid: string;
  kind: string;
  from: string;
  to: string;
  t: number;
  [field: string]: unknown;
}

export function signallingKey(vaultKey: Uint8Array): Uint8Array {
  return derive(vaultKey, SIGNAL_LABEL);
}

export function newDropKey(): Uint8Array {
  return randomBytes(32);
}

export function newDropId(): string {
  return randomToken(16);
}

// Each kind's own fields, in the order they are written after sid and kind.
const KIND_FIELDS: Record<string, readonly string[]> = {
  offer: ["sdp", "files", "name"],
  answer: ["sdp"],
  ice: ["cand"],
  bye: ["reason"],
};
const FRAME_FIELDS = new Set(["v", "sid", "kind", "from", "to", "t"]);

function offerFile(f: unknown): unknown {
  if (!f || typeof f !== "object") return f;
  const { name, size, type } = f as Record<string, unknown>;
  return { name, size, type };
}

// The body text is signed as it stands, so its layout is fixed: v, sid,
// kind, the kind's fields, then from, to and t, without spaces.
export function signalBodyText(message: SignalMessage): string {
  const ordered: Record<string, unknown> = { v: message.v, sid: message.sid, kind: message.kind };
  const own = KIND_FIELDS[message.kind] ?? [];
  for (const field of own) {
    if (!(field in message)) continue;
    const value = message[field];
    ordered[field] = field === "files" && Array.isArray(value) ? value.map(offerFile) : value;
  }
  for (const field of Object.keys(message)) {
    if (!FRAME_FIELDS.has(field) && !own.includes(field)) ordered[field] = message[field];
  }
  ordered.from = message.from;
  ordered.to = message.to;
  ordered.t = message.t;
  return JSON.stringify(ordered);
}

function signalAdditionalData(from: string, to: string): Uint8Array {
  return utf8Encode(`${SIGNAL_LABEL}|${from}|${to}`);
}

export function sealSignal(vaultKey: Uint8Array, version: number, signSecret: Uint8Array, message: SignalMessage): string {
  const body = signalBodyText(message);
  const sig = base64urlEncode(sign(utf8Encode(`${SIGNAL_LABEL}|${body}`), signSecret));
  const plaintext = utf8Encode(JSON.stringify({ body, sig }));
  const nonce = newNonce();
  const sealed = aeadSeal(signallingKey(vaultKey), nonce, plaintext, signalAdditionalData(message.from, message.to));
  const head = new Uint8Array(4);
  new DataView(head.buffer).setUint32(0, version, false);
  return base64urlEncode(concatBytes(head, nonce, sealed));
}

function decodeSealed(text: string): Uint8Array {
  let bytes: Uint8Array;
  try {
    bytes = base64urlDecode(text);
  } catch {
    throw new SignalError("format");
  }
  if (bytes.length < MIN_SEALED) throw new SignalError("format");
  return bytes;
}

function readVersion(bytes: Uint8Array): number {
  return new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength).getUint32(0, false);
}

export function signalVersion(text: string): number {
  return readVersion(decodeSealed(text));
}

type Lookup<K, V> = ((key: K) => V | null | undefined) | ReadonlyMap<K, V>;

function find<K, V>(lookup: Lookup<K, V>, key: K): V | null | undefined {
  return typeof lookup === "function" ? lookup(key) : lookup.get(key);
}

// A line "a=fingerprint:<algorithm> <hex and colons>" with only white space
// after it. Without one the peer connection would not be tied to this
// signed message, so offers and answers must carry it.
const FINGERPRINT_LINE = /^a=fingerprint:\S+ [0-9A-Fa-f:]+[^\S\n]*$/m;

function parseObject(text: string): Record<string, unknown> | null {
  const value: unknown = JSON.parse(text);
  return value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
}

export function openSignal(
  text: string,
  expectedSender: string,
  ownDeviceId: string,
  vaultKeyByVersion: Lookup<number, Uint8Array>,
  signKeyByDevice: Lookup<string, Uint8Array | string>,
  now: number = Date.now(),
): SignalMessage {
  const bytes = decodeSealed(text);

  const version = readVersion(bytes);
  const vaultKey = find(vaultKeyByVersion, version);
  if (!vaultKey) throw new SignalError("key", `Key version ${version} isn’t on this device.`);

  let outer: Record<string, unknown> | null;
  try {
    const plain = aeadOpen(signallingKey(vaultKey), bytes.subarray(4, 16), bytes.subarray(16), signalAdditionalData(expectedSender, ownDeviceId));
    outer = parseObject(utf8Decode(plain));
  } catch {
    throw new SignalError("seal");
  }

  const body = outer?.body;
  const sig = outer?.sig;
  if (typeof body !== "string" || typeof sig !== "string") throw new SignalError("format");
  let message: Record<string, unknown> | null;
  try {
    message = parseObject(body);
  } catch {
    throw new SignalError("format");
  }
  if (!message || message.v !== 1 || typeof message.sid !== "string" || typeof message.kind !== "string" || typeof message.t !== "number") {
    throw new SignalError("format");
  }

  if (message.from !== expectedSender) throw new SignalError("from");
  if (message.to !== ownDeviceId) throw new SignalError("to");

  if (Math.abs(now - message.t) > SIGNAL_MAX_SKEW_MS) throw new SignalError("stale");

  const known = find(signKeyByDevice, expectedSender);
  let publicKey: Uint8Array | undefined;
  let signature: Uint8Array | undefined;
  try {
    publicKey = typeof known === "string" ? base64urlDecode(known) : known ?? undefined;
    signature = base64urlDecode(sig);
  } catch {
    throw new SignalError("sig");
  }
  if (!publicKey || !verify(signature, utf8Encode(`${SIGNAL_LABEL}|${body}`), publicKey)) throw new SignalError("sig");

  if (message.kind === "offer" || message.kind === "answer") {
    if (typeof message.sdp !== "string" || !FINGERPRINT_LINE.test(message.sdp)) throw new SignalError("fingerprint");
  }

  return message as SignalMessage;
}
