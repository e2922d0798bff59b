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

export async function putMedia(name: string, blob: Blob): Promise<void> {
  await run("readwrite", (s) => s.put(blob, name));
  setUrl(name, blob);
}

export async function deleteMedia(name: string): Promise<void> {
  await run("readwrite", (s) => s.delete(name));
  const url = urls.get(name);
  if (url) {
    URL.revokeObjectURL(url);
    urls.delete(name);
  }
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

const urls = new Map<string, string>();

function setUrl(name: string, blob: Blob): string {
  const old = urls.get(name);
  if (old) URL.revokeObjectURL(old);
  const url = URL.createObjectURL(blob);
  urls.set(name, url);
  return url;
}

/** The object URL of a media file already loaded, else undefined (show nothing). */
export function mediaUrl(name: string | undefined | null): string | undefined {
  return name ? urls.get(name) : undefined;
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
