// Every sentence of the share-link dialogs, and the count and date wording
// they share. Pure, so the wording is tested without a page.
import { countPhrase } from "../text/format";

const NBSP = "\u00a0";

export const TEXTS = {
  syncNeededTitle: "Sharing Uses Sync",
  syncNeeded: `A link is kept on Lirra’s server for the days you choose, encrypted so only people who have the link can read it. Turn on sync to make${NBSP}one.`,
  shareTitle: "Share as a Link",
  readyTitle: "Link Ready",
  linksTitle: "Shared Links",
  linksLoading: `Loading your${NBSP}links.`,
  linksNone: `No links are live. In the Library, tap Select, pick some replies and tap${NBSP}Share.`,
  otherDevice: "Made on Another Device",
  revokeTitle: "Revoke This Link?",
  revokeText: `It stops working at once for everyone who has it. Your replies stay in your${NBSP}Library.`,
  addTitle: "Add From a Link",
  addText: `Paste a Lirra link someone sent you. Its replies go into a folder of their${NBSP}own.`,
  notALink: "That isn’t a full Lirra link",
  openFailed: "This link couldn’t be opened",
  pickSome: "Pick some replies to share",
  settingsNote: `Share replies as a link from the Library: tap Select, pick some, then Share. Each link is encrypted and expires on its${NBSP}own.`,
  addMenuNote: `Replies someone sent you as a Lirra${NBSP}link.`,
} as const;

/** "3 replies" when no picture or GIF is among them, else "3 items". */
export function shareCount(n: number, media: boolean, locale?: string): string {
  return media ? countPhrase(n, "item", "items", locale) : countPhrase(n, "reply", "replies", locale);
}

export function itemCount(n: number, locale?: string): string {
  return countPhrase(n, "item", "items", locale);
}

/** Day, short month and year: "14 Dec 2026". */
export function dateText(at: number, locale?: string): string {
  return new Intl.DateTimeFormat(locale, { day: "numeric", month: "short", year: "numeric" }).format(new Date(at));
}

/** Day, short month, hour and two-digit minute: "13 Dec, 19:05". */
export function madeText(at: number, locale?: string): string {
  return new Intl.DateTimeFormat(locale, { day: "numeric", month: "short", hour: "numeric", minute: "2-digit" }).format(new Date(at));
}

export function shareText(n: number, media: boolean, locale?: string): string {
  return `Anyone with the link can read and copy these ${shareCount(n, media, locale)}, and they don’t need an app. It’s encrypted, and it stops working when it expires or you revoke${NBSP}it.`;
}

export function readyText(n: number, media: boolean, title: string, expiresAt: number, locale?: string): string {
  return `${shareCount(n, media, locale)} in “${title}”, until ${dateText(expiresAt, locale)}. Anyone who has the link can read${NBSP}them.`;
}

export function linkRowText(n: number, createdAt: number, expiresAt: number, locale?: string): string {
  return `${itemCount(n, locale)}, made ${madeText(createdAt, locale)}, until ${dateText(expiresAt, locale)}`;
}

/** The pack dialog's line: "3 items shared with Lirra, until 14 Dec 2026." */
export function packText(n: number, expiresAt: number, locale?: string): string {
  return `${itemCount(n, locale)} shared with Lirra${expiresAt ? ", until " + dateText(expiresAt, locale) : ""}.`;
}

/** The titles the pack dialog lists: the first six, then "and N more". */
export function packPreview(titles: readonly string[]): { titles: string[]; more: string | null } {
  const shown = titles.slice(0, 6).map((t) => (typeof t === "string" && t.trim() ? t : "Reply"));
  return { titles: shown, more: titles.length > 6 ? `and ${titles.length - 6} more` : null };
}

/** "Add 3 Items", "Add 1 Item". */
export function addButton(n: number, locale?: string): string {
  return "Add " + countPhrase(n, "Item", "Items", locale);
}

export function addedText(added: number, title: string, locale?: string): string {
  return added ? `Added ${itemCount(added, locale)} to ${title}` : "Nothing was added";
}
