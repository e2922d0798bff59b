// Share links: a few replies sealed as a pack under a fresh key, stored on the
// sync service for a chosen number of days, and a link whose fragment holds
// the pack id and the key. The service never sees the key, so only people
// holding the link can read the pack. Pure: the web app and the public share
// page both use it, each with its own way to fetch and to read pictures.
import { base64urlDecode, base64urlEncode, utf8Decode, utf8Encode } from "./encoding";
import { openPackBody, openPackFile, sealPackBody, sealPackFile } from "./envelope";
import { randomBytes } from "./random";

/** The lifetimes a link may have, in days. */
export const PACK_DAYS = [1, 7, 30] as const;
export type PackDays = (typeof PACK_DAYS)[number];

/** The service's limits for links; the client never applies them itself. */
export const PACK_LIMITS = {
  items: 200,
  bodyBytes: 1048576,
  files: 50,
  daily: 30,
  reportsToDisable: 3,
  reportsKept: 50,
  noteChars: 1000,
} as const;

export type PackKind = "text" | "gif" | "image";

export interface PackMedia {
  file: string;
  mime: string;
  w: number;
  h: number;
  bytes: number;
}

export interface PackItem {
  title: string;
  text: string;
  kind: PackKind;
  more?: string[];
  media?: PackMedia;
}

export interface Pack {
  v: 1;
  title: string;
  createdAt: number;
  items: PackItem[];
}

export const BAD_KEY_TEXT = "This link is incomplete. Ask for it again, copied in full.";
export const NO_FILE_TEXT = "This picture is no longer available.";
export const OPEN_FAILED_TEXT = "This link couldn’t be opened.";
export const SYNC_IS_OFF_TEXT = "Sync is off";
export const NOTHING_TO_SHARE_TEXT = "Nothing to share";

/** The error of opening a link or one of its pictures. */
export class PackError extends Error {
  override name = "PackError";
  readonly code: string;

  constructor(code: string, message: string) {
    super(message);
    this.code = code;
  }
}

export function isPackError(err: unknown): err is PackError {
  return err instanceof PackError || (!!err && typeof err === "object" && (err as Error).name === "PackError" && "code" in err);
}

// ---- links

export interface LinkParts {
  id: string;
  /** The pack key as written in the link (base64url, 43 characters). */
  keyText: string;
  key: Uint8Array;
}

// 4 to 64 alphabet characters, ".", 43 alphabet characters, then anything
// outside the alphabet or the end: a link stays readable with a sentence or
// a full stop around it, and a key one character short is refused.
const LINK_PATTERN = /([A-Za-z0-9_-]{4,64})\.([A-Za-z0-9_-]{43})(?![A-Za-z0-9_-])/;

/** Reads a share link out of text (a pasted message, an address); null when there is none. */
export function readLink(text: string): LinkParts | null {
  const trimmed = text.trim();
  const hash = trimmed.lastIndexOf("#");
  const part = hash >= 0 ? trimmed.slice(hash + 1) : trimmed;
  const found = LINK_PATTERN.exec(part);
  if (!found) return null;
  const [, id, keyText] = found as unknown as [string, string, string];
  let key: Uint8Array;
  try {
    key = base64urlDecode(keyText);
  } catch {
    return null;
  }
  if (key.length !== 32) return null;
  return { id, keyText, key };
}

/** The share page of a service: its public origin and the path /p. */
export function sharePageAddress(publicBase: string): string {
  return publicBase.replace(/\/+$/, "") + "/p";
}

/** The link a person is given: the share page, "#", the pack id, ".", the key. */
export function linkAddress(publicBase: string, id: string, keyText: string): string {
  return linkOnPage(sharePageAddress(publicBase), id, keyText);
}

/** The same on a share page given by its full address (the service's info names it). */
export function linkOnPage(sharePage: string, id: string, keyText: string): string {
  return `${sharePage.replace(/\/+$/, "")}#${id}.${keyText}`;
}

// ---- making a link

/** A reply as the share flow sees it. */
export interface ShareSource {
  title: string;
  text: string;
  kind: PackKind;
  more?: readonly string[];
  media?: { file: string; mime: string; w: number; h: number };
}

export interface PackService {
  createPack(body: { days: number; items: number; media: boolean }): Promise<{ id: string; expiresAt: number }>;
  putPack(subPath: string, bytes: Uint8Array): Promise<void>;
}

/** The entry of the local list of links, and what making a link answers. */
export interface LinkEntry {
  id: string;
  key: string;
  title: string;
  items: number;
  media: boolean;
  createdAt: number;
  expiresAt: number;
}

function hasMedia(item: ShareSource): boolean {
  return (item.kind === "gif" || item.kind === "image") && !!item.media;
}

/** The pack's title as the sender typed it, trimmed; "Replies" when empty. */
export function packTitle(name: string): string {
  return name.trim() || "Replies";
}

/**
 * Seals the items as a pack and stores it: the service entry first, then each
 * picture as read (a missing one is left out), then the body, which makes the
 * link ready. A failure part-way leaves an entry that never lists as ready.
 */
export async function makePack(
  sources: readonly ShareSource[],
  options: { title: string; days: number; now?: () => number },
  service: PackService,
  readMedia: (file: string) => Promise<Uint8Array | null>,
): Promise<LinkEntry> {
  if (!sources.length) throw new Error(NOTHING_TO_SHARE_TEXT);
  const now = options.now ?? Date.now;
  const media = sources.some(hasMedia);
  const made = await service.createPack({ days: options.days, items: sources.length, media });
  const key = randomBytes(32);
  const items: PackItem[] = [];
  for (const source of sources) {
    if (hasMedia(source)) {
      const local = source.media!;
      const bytes = await readMedia(local.file);
      if (!bytes) continue;
      const file = base64urlEncode(randomBytes(12));
      await service.putPack(`${made.id}/f/${file}`, await sealPackFile(key, made.id, file, bytes));
      items.push({
        title: source.title,
        text: "",
        kind: source.kind,
        media: { file, mime: local.mime, w: local.w, h: local.h, bytes: bytes.length },
      });
      continue;
    }
    const item: PackItem = { title: source.title, text: source.text, kind: "text" };
    if (source.more?.length) item.more = [...source.more];
    items.push(item);
  }
  const title = packTitle(options.title);
  const createdAt = now();
  const pack: Pack = { v: 1, title, createdAt, items };
  await service.putPack(`${made.id}/body`, sealPackBody(key, made.id, utf8Encode(JSON.stringify(pack))));
  return { id: made.id, key: base64urlEncode(key), title, items: items.length, media, createdAt, expiresAt: made.expiresAt };
}

// ---- opening a link

export type Fetch = (url: string, init?: RequestInit) => Promise<Response>;

function publicUrl(baseUrl: string, path: string): string {
  return `${baseUrl.replace(/\/+$/, "")}/v1/p/${path}`;
}

// The public downloads carry no credentials and no referrer: the page's own
// address holds the key in its fragment.
const PUBLIC_INIT: RequestInit = { credentials: "omit", referrerPolicy: "no-referrer", cache: "no-store" };

async function refusal(res: Response, fallbackCode: string, fallback: string): Promise<PackError> {
  let body: { error?: unknown; message?: unknown } = {};
  try {
    body = (await res.json()) as typeof body;
  } catch {
    // not JSON: the plain sentence
  }
  const code = typeof body?.error === "string" && body.error ? body.error : fallbackCode;
  const message = typeof body?.message === "string" && body.message ? body.message : fallback;
  return new PackError(code, message);
}

/** The pack as read from its JSON; null when it is not a pack this version reads. */
export function readPack(json: string): Pack | null {
  let value: unknown;
  try {
    value = JSON.parse(json);
  } catch {
    return null;
  }
  const pack = value as Partial<Pack> | null;
  if (!pack || typeof pack !== "object" || pack.v !== 1 || !Array.isArray(pack.items)) return null;
  return {
    v: 1,
    title: typeof pack.title === "string" ? pack.title : "",
    createdAt: typeof pack.createdAt === "number" ? pack.createdAt : 0,
    items: pack.items.filter((i): i is PackItem => !!i && typeof i === "object"),
  };
}

/** Downloads and opens the pack of a link; answers it with its expiry (0 when unknown). */
export async function openPack(baseUrl: string, link: LinkParts, fetchFn: Fetch = fetch): Promise<{ pack: Pack; expiresAt: number }> {
  const res = await fetchFn(publicUrl(baseUrl, encodeURIComponent(link.id)), PUBLIC_INIT);
  if (!res.ok) throw await refusal(res, "http", OPEN_FAILED_TEXT);
  const sealed = new Uint8Array(await res.arrayBuffer());
  let pack: Pack | null = null;
  try {
    pack = readPack(utf8Decode(openPackBody(link.key, link.id, sealed)));
  } catch {
    pack = null;
  }
  if (!pack) throw new PackError("bad-key", BAD_KEY_TEXT);
  const expires = Number(res.headers.get("Lirra-Expires"));
  return { pack, expiresAt: Number.isFinite(expires) && expires > 0 ? expires : 0 };
}

/** Downloads and opens one picture of a pack. */
export async function openPackPicture(baseUrl: string, link: LinkParts, file: string, fetchFn: Fetch = fetch): Promise<Uint8Array> {
  const res = await fetchFn(publicUrl(baseUrl, `${encodeURIComponent(link.id)}/f/${encodeURIComponent(file)}`), PUBLIC_INIT);
  if (!res.ok) throw new PackError("no-file", NO_FILE_TEXT);
  const sealed = new Uint8Array(await res.arrayBuffer());
  try {
    return await openPackFile(link.key, link.id, file, sealed);
  } catch {
    throw new PackError("no-file", NO_FILE_TEXT);
  }
}

/** A picture item that carries a picture to fetch. */
export function isPictureItem(item: PackItem): item is PackItem & { media: PackMedia } {
  return (item.kind === "gif" || item.kind === "image") && !!item.media && typeof item.media.file === "string";
}
