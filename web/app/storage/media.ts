// The media store: pictures and GIFs of replies and clips as blobs in the
// IndexedDB database "lirra-media", store "files", keyed by media file name
// (id + ".gif" / ".png" / ".jpg", and id + ".thumb.jpg" for the thumbnail).
// Beside it lives the page's map from media file name to object URL, which
// screens fill for a list before drawing it.
import { keyValueDb } from "./key_value_db";

const DB_NAME = "lirra-media";
const STORE = "files";

const run = keyValueDb(DB_NAME, STORE);

export function getMedia(name: string): Promise<Blob | undefined> {
  return run<Blob | undefined>("readonly", (s) => s.get(name));
}

/**
 * Stores a media file. With `url` false no object URL is made for it now:
 * a picture captured while nobody looks would otherwise keep its bytes in
 * memory until the budget below pushes it out (screens load what they show).
 */
export async function putMedia(name: string, blob: Blob, { url = true }: { url?: boolean } = {}): Promise<void> {
  await run("readwrite", (s) => s.put(blob, name));
  if (url) setUrl(name, blob);
  else urls.drop(name);
}

export async function deleteMedia(name: string): Promise<void> {
  await run("readwrite", (s) => s.delete(name));
  urls.drop(name);
}

/** Deletes several media files; failures are logged, the rest still go. */
export async function deleteMediaFiles(names: Iterable<string>): Promise<void> {
  for (const name of names) {
    try {
      await deleteMedia(name);
    } catch (err) {
      console.warn("[lirra] media delete failed", name, err);
    }
  }
}

/**
 * The page's object URLs, each keeping its picture's bytes alive. They are
 * kept up to a budget of bytes; past it, the ones no screen asked for the
 * longest are revoked, so a long session of captured pictures does not keep
 * every one of them in memory. A screen that draws a picture whose URL went
 * shows nothing for it and loads it again (every screen loads the URLs of
 * what it shows after drawing).
 */
export class UrlCache {
  // In order of use: the first is the one asked for longest ago.
  private entries = new Map<string, { url: string; bytes: number }>();
  private total = 0;

  constructor(
    private readonly budget: number,
    private readonly make: (blob: Blob) => string = (blob) => URL.createObjectURL(blob),
    private readonly revoke: (url: string) => void = (url) => URL.revokeObjectURL(url),
  ) {}

  /** The URL of a file, marked as just used. */
  get(name: string): string | undefined {
    const hit = this.entries.get(name);
    if (!hit) return undefined;
    this.entries.delete(name);
    this.entries.set(name, hit);
    return hit.url;
  }

  has(name: string): boolean {
    return this.entries.has(name);
  }

  /** Bytes of the pictures whose URLs are kept. */
  get bytes(): number {
    return this.total;
  }

  set(name: string, blob: Blob): string {
    this.drop(name);
    const url = this.make(blob);
    this.entries.set(name, { url, bytes: blob.size });
    this.total += blob.size;
    // The newest stays even when it alone is over the budget: it is being shown.
    for (const [old] of this.entries) {
      if (this.total <= this.budget || old === name) break;
      this.drop(old);
    }
    return url;
  }

  drop(name: string): void {
    const hit = this.entries.get(name);
    if (!hit) return;
    this.revoke(hit.url);
    this.entries.delete(name);
    this.total -= hit.bytes;
  }
}

/** Bytes of pictures a page keeps URLs for: many screens of thumbnails, a few full pictures. */
export const URL_BUDGET = 24 * 1024 * 1024;

const urls = new UrlCache(URL_BUDGET);

function setUrl(name: string, blob: Blob): string {
  return urls.set(name, blob);
}

/** The object URL of a media file already loaded, else undefined (show nothing). */
export function mediaUrl(name: string | undefined | null): string | undefined {
  return name ? urls.get(name) : undefined;
}

/** Whether the page's picture URLs have room for more without letting others go. */
export function mediaUrlRoom(): boolean {
  return urls.bytes < URL_BUDGET / 2;
}

/**
 * Loads object URLs for the named files that have none yet. Resolves with
 * true when any new URL was made, so a screen knows to draw again. A file that
 * cannot be read keeps no URL and simply shows nothing.
 */
export async function loadMediaUrls(names: Iterable<string | undefined | null>): Promise<boolean> {
  const wanted = [...new Set([...names].filter((n): n is string => !!n && !urls.has(n)))];
  if (!wanted.length) return false;
  const blobs = await Promise.all(
    wanted.map((name) =>
      getMedia(name).catch((err) => {
        console.warn("[lirra] media read failed", name, err);
        return undefined;
      }),
    ),
  );
  let made = false;
  blobs.forEach((blob, i) => {
    const name = wanted[i]!;
    if (blob instanceof Blob && !urls.has(name)) {
      setUrl(name, blob);
      made = true;
    }
  });
  return made;
}
