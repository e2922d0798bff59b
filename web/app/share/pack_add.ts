// Adding an opened pack to the library: one folder named after the pack, a
// new reply per item, pictures fetched and stored as local media. The
// receiver keeps nothing of the link itself: what was added is ordinary
// library content from then on.
import { folderNamed, type LibraryDoc, type Reply } from "../library/library_doc";
import type { MediaObject } from "../storage/media_object";
import { isPictureItem, type Pack, type PackItem } from "../../sync/packs";
import { newId } from "../text/ids";

/** Folder names and reply titles are kept to what the Library shows well. */
export const PACK_FOLDER_CHARS = 40;
export const PACK_TITLE_CHARS = 80;
/** The follow-up messages a reply keeps, as the Library allows. */
export const PACK_MORE_MAX = 20;
export const SHARED_FOLDER = "Shared With Me";

/** The folder a pack goes into: its title cut to 40 characters, "Shared With Me" when empty. */
export function packFolderName(title: string): string {
  return cutChars(title.trim(), PACK_FOLDER_CHARS) || SHARED_FOLDER;
}

// Cut by characters, not UTF-16 units, so an emoji is never split in two.
function cutChars(text: string, max: number): string {
  const chars = Array.from(text);
  return chars.length > max ? chars.slice(0, max).join("") : text;
}

/** The file name a pack picture is stored under, after its type. */
export function packMediaName(file: string, kind: string, mime: string): string {
  if (kind === "gif") return file + ".gif";
  return file + (mime.includes("png") ? ".png" : ".jpg");
}

export interface PackAddDeps {
  /** Downloads and opens a picture of the pack. */
  fetchPicture(file: string): Promise<Uint8Array>;
  /** Stores picture bytes as local media under the given name. */
  importPicture(bytes: Uint8Array, name: string, mime: string): Promise<MediaObject>;
  now?: () => number;
  makeId?: () => string;
}

function textOf(value: unknown): string {
  return typeof value === "string" ? value : "";
}

function baseReply(item: PackItem, folderId: string, id: string, now: number): Reply {
  const reply: Reply = {
    id,
    folderId,
    title: cutChars(textOf(item.title), PACK_TITLE_CHARS) || "Reply",
    text: textOf(item.text),
    kind: "text",
    createdAt: now,
    updatedAt: now,
  };
  const more = Array.isArray(item.more) ? item.more.filter((m): m is string => typeof m === "string") : [];
  if (more.length) reply.more = more.slice(0, PACK_MORE_MAX);
  return reply;
}

/**
 * Appends the pack's items to the library (the caller saves it). A picture
 * that cannot be fetched or stored leaves its item out, counted as left.
 */
export async function addPackToLibrary(
  lib: LibraryDoc,
  pack: Pack,
  deps: PackAddDeps,
): Promise<{ added: number; left: number; folder: string }> {
  const now = (deps.now ?? Date.now)();
  const makeId = deps.makeId ?? (() => newId());
  const folderName = packFolderName(textOf(pack.title));
  const replies: Reply[] = [];
  let left = 0;
  for (const item of pack.items) {
    if (item.kind === "gif" || item.kind === "image") {
      if (!isPictureItem(item)) {
        left++;
        continue;
      }
      try {
        const bytes = await deps.fetchPicture(item.media.file);
        const name = packMediaName(item.media.file, item.kind, textOf(item.media.mime));
        const media = await deps.importPicture(bytes, name, textOf(item.media.mime));
        replies.push({ ...baseReply(item, "", makeId(), now), kind: item.kind, media });
      } catch (err) {
        console.warn("[lirra] a shared picture was skipped", err);
        left++;
      }
      continue;
    }
    replies.push(baseReply(item, "", makeId(), now));
  }
  if (replies.length) {
    const folder = folderNamed(lib, folderName);
    for (const r of replies) r.folderId = folder.id;
    lib.replies.push(...replies);
    lib.updatedAt = now;
  }
  return { added: replies.length, left, folder: folderName };
}
