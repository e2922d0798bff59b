// The rules behind the Sync settings that need no screen: how a pasted kit
// is read, how devices are labelled and ordered, how long ago one was seen.
import { relativeTime } from "../text/format";
import type { ListedDevice } from "../../sync/sync_client";

export interface KitFields {
  accountId: string;
  code: string;
}

const KIT_QR = /^lirra:recover:([A-Za-z0-9_-]{16,64}):([0-9A-Za-z]{28})$/;
// The kit's text may arrive with its line breaks gone (a one-line field
// drops them), so each value is read up to where the next label starts.
const KIT_ACCOUNT = /Account:\s*([A-Za-z0-9_-]+?)\s*(?:Recovery code:|$|\s)/;
const KIT_CODE = /Recovery code:\s*([0-9A-Za-z]{4}(?:-[0-9A-Za-z]{4}){6})/;

/** The code in groups of four, as the kit prints it. */
function grouped(code: string): string {
  return code.toUpperCase().match(/.{1,4}/g)!.join("-");
}

/**
 * The account and recovery code of a kit, from its QR code's text or from
 * the kit's text pasted whole; null when the text is neither.
 */
export function readKit(text: string): KitFields | null {
  const trimmed = text.trim();
  const qr = KIT_QR.exec(trimmed);
  if (qr) return { accountId: qr[1], code: grouped(qr[2]) };
  const account = KIT_ACCOUNT.exec(trimmed);
  const code = KIT_CODE.exec(trimmed);
  if (!account || !code) return null;
  return { accountId: account[1], code: code[1].toUpperCase() };
}

const PLATFORMS: Record<string, string> = {
  ios: "iPhone",
  android: "Android",
  web: "Browser",
  windows: "Windows",
  mac: "Mac",
  linux: "Linux",
};

export function platformLabel(platform: string): string {
  return PLATFORMS[platform] ?? platform;
}

/** "just now", "5 min", "3 h", "Yesterday", else the day and short month. */
export function lastSeenText(at: number, now = Date.now(), locale?: string): string {
  const text = relativeTime(at, now, locale);
  return text === "Just now" ? "just now" : text;
}

/** The line under a device's name: "Linux, last seen 5 min". */
export function deviceLine(device: Pick<ListedDevice, "platform" | "lastSeen">, now = Date.now(), locale?: string): string {
  return `${platformLabel(device.platform)}, last seen ${lastSeenText(device.lastSeen, now, locale)}`;
}

/** Most recently seen first. */
export function devicesInOrder<T extends Pick<ListedDevice, "lastSeen">>(devices: readonly T[]): T[] {
  return [...devices].sort((a, b) => (b.lastSeen ?? 0) - (a.lastSeen ?? 0));
}
