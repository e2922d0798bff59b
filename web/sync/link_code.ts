// The link code a joining device shows: "lirra:link:" + session id + its
// sealing key + its signing key. The approving device checks the keys against
// what the service holds, so a code swapped in transit is refused.
import { NOT_A_LINK_TEXT, SyncError } from "./sync_error";

export interface LinkCode {
  session: string;
  sealKey: string;
  signKey: string;
}

const LINK_CODE = /^lirra:link:([A-Za-z0-9_-]{16,64}):([A-Za-z0-9_-]{43}):([A-Za-z0-9_-]{43})$/;

export function formatLinkCode(code: LinkCode): string {
  return `lirra:link:${code.session}:${code.sealKey}:${code.signKey}`;
}

export function parseLinkCode(text: string): LinkCode {
  const m = LINK_CODE.exec(String(text ?? "").trim());
  if (!m) throw new SyncError(400, "not-a-link", NOT_A_LINK_TEXT);
  return { session: m[1], sealKey: m[2], signKey: m[3] };
}
