// The device's sync identity: who it is in which account, its private keys
// and the vault keys it holds. Sync is on exactly while one is stored.
import { base64urlDecode } from "./encoding";
import type { KeyPair } from "./crypto";

export type DevicePlatform = "windows" | "mac" | "ios" | "android" | "web";

export interface Identity {
  accountId: string;
  deviceId: string;
  name: string;
  platform: string;
  signSecret: string;
  signPublic: string;
  sealSecret: string;
  sealPublic: string;
  /** Vault key version (as text) → vault key, base64url. */
  vaultKeys: Record<string, string>;
  kv: number;
  linkedAt: number;
}

/** What the service keeps of a device. */
export interface DeviceObject {
  id: string;
  name: string;
  platform: string;
  signKey: string;
  sealKey: string;
}

export function deviceObject(identity: Identity): DeviceObject {
  return {
    id: identity.deviceId,
    name: identity.name,
    platform: identity.platform,
    signKey: identity.signPublic,
    sealKey: identity.sealPublic,
  };
}

export function sealingPair(identity: Identity): KeyPair {
  return { secretKey: base64urlDecode(identity.sealSecret), publicKey: base64urlDecode(identity.sealPublic) };
}

export function heldVersions(identity: Identity): number[] {
  return Object.keys(identity.vaultKeys)
    .map(Number)
    .filter((v) => Number.isInteger(v) && v > 0)
    .sort((a, b) => a - b);
}

/** Reads a stored identity text; anything that is not a whole identity counts as none. */
export function parseIdentity(text: string | null | undefined): Identity | null {
  if (!text) return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (!value || typeof value !== "object") return null;
  const id = value as Identity;
  const texts = [id.accountId, id.deviceId, id.signSecret, id.signPublic, id.sealSecret, id.sealPublic];
  if (!texts.every((t) => typeof t === "string" && t.length > 0)) return null;
  if (!id.vaultKeys || typeof id.vaultKeys !== "object" || typeof id.kv !== "number") return null;
  return id;
}
