// Content digests tell the sync engine whether a record changed since it was
// last sent: 16 bytes of SHA-256 over the canonical JSON, as hex.
import { canonicalJson } from "./canonical_json";
import { sha256 } from "./crypto";
import { hexEncode, utf8Encode } from "./encoding";

export function contentDigest(value: unknown): string {
  return hexEncode(sha256(utf8Encode(canonicalJson(value)))).slice(0, 32);
}

export type RecordType = "folder" | "reply" | "clip" | "history-settings";

// The wrapped file keys change with every sealing (fresh nonce), so they are
// left out: a record digests the same before sealing and after opening.
function withoutWrappedKeys(data: Record<string, unknown>): Record<string, unknown> {
  const media = data.media;
  if (!media || typeof media !== "object" || Array.isArray(media)) return data;
  const { fileKey: _f, thumbKey: _t, ...rest } = media as Record<string, unknown>;
  return { ...data, media: rest };
}

export function recordDigest(type: string, data: Record<string, unknown>, expiresAt?: number): string {
  switch (type) {
    case "reply":
      return contentDigest(withoutWrappedKeys(data));
    case "clip":
      return contentDigest({ data: withoutWrappedKeys(data), expiresAt });
    default:
      return contentDigest(data);
  }
}
