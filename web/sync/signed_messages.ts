// The one-line messages a device signs to prove itself to the sync service.
// The service rebuilds the same line from the request's fields, so the text
// must match character for character: no spaces, no trailing bar.
import { sign } from "./crypto";
import { base64urlEncode, utf8Encode } from "./encoding";

export const SIGNED_LABELS = {
  create: "lirra/create/v1",
  session: "lirra/session/v1",
  recover: "lirra/recover/v1",
} as const;

export type SignedKind = keyof typeof SIGNED_LABELS;

export function signedMessageText(kind: SignedKind, accountId: string, deviceId: string, time: number): string {
  return [SIGNED_LABELS[kind], accountId, deviceId, String(time)].join("|");
}

export interface SignedProof {
  time: number;
  sig: string;
}

export function signRequest(kind: SignedKind, accountId: string, deviceId: string, time: number, signSecret: Uint8Array): SignedProof {
  const sig = sign(utf8Encode(signedMessageText(kind, accountId, deviceId, time)), signSecret);
  return { time, sig: base64urlEncode(sig) };
}
