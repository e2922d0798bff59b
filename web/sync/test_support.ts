// Test doubles for the sync client: a scripted fetch that records every
// request, and a made-up identity. Used by the sync tests only.
import { newSealingPair, newSigningPair } from "./crypto";
import { base64urlEncode } from "./encoding";
import type { Identity } from "./identity";
import { randomBytes } from "./random";

export interface SentRequest {
  url: string;
  method: string;
  headers: Record<string, string>;
  body?: unknown;
}

export interface Scripted {
  status?: number;
  json?: unknown;
  text?: string;
  bytes?: Uint8Array;
  headers?: Record<string, string>;
}

export function scriptedFetch(answer: (req: SentRequest, index: number) => Scripted) {
  const sent: SentRequest[] = [];
  const fetch = async (url: string, init: RequestInit): Promise<Response> => {
    const headers = { ...(init.headers as Record<string, string>) };
    let body: unknown = init.body;
    if (typeof body === "string" && headers["Content-Type"] === "application/json") body = JSON.parse(body);
    const req = { url, method: init.method ?? "GET", headers, body };
    sent.push(req);
    const a = answer(req, sent.length - 1);
    const payload = a.bytes ?? a.text ?? (a.json === undefined ? "" : JSON.stringify(a.json));
    return new Response(payload as BodyInit, { status: a.status ?? 200, headers: a.headers });
  };
  return { fetch, sent };
}

export function makeIdentity(overrides: Partial<Identity> = {}): Identity {
  const sign = newSigningPair();
  const seal = newSealingPair();
  return {
    accountId: base64urlEncode(randomBytes(16)),
    deviceId: base64urlEncode(randomBytes(12)),
    name: "Lirra on Windows",
    platform: "windows",
    signSecret: base64urlEncode(sign.secretKey),
    signPublic: base64urlEncode(sign.publicKey),
    sealSecret: base64urlEncode(seal.secretKey),
    sealPublic: base64urlEncode(seal.publicKey),
    vaultKeys: { "1": base64urlEncode(randomBytes(32)) },
    kv: 1,
    linkedAt: 1700000000000,
    ...overrides,
  };
}
