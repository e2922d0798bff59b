// The reply library document ("library.json"): its records, the folder colour
// table and the load rules (older documents are upgraded, a missing or broken
// one is replaced by an empty library).
import { newId } from "../text/ids";
import type { MediaObject } from "../storage/media_object";

export interface Folder {
  id: string;
  name: string;
  color?: string;
}

export interface Reply {
  id: string;
  folderId: string;
  title: string;
  text: string;
  more?: string[];
  shortcut?: string;
  pinned?: true;
  kind: "text" | "gif" | "image";
  media?: MediaObject;
  starter?: string;
  createdAt: number;
  updatedAt: number;
}

export interface LibraryDoc {
  version: 2;
  folders: Folder[];
  replies: Reply[];
  updatedAt: number;
}

export interface FolderColor {
  id: string;
  name: string;
  light: string;
  dark: string;
}

/** The nine folder colours, in the order new folders and upgrades take them. */
export const FOLDER_COLORS: readonly FolderColor[] = [
  { id: "sand", name: "Sand", light: "#cfc5b2", dark: "#26221d" },
  { id: "kopi", name: "Kopi", light: "#a7835f", dark: "#6b4f37" },
  { id: "pandan", name: "Pandan", light: "#93ad72", dark: "#536b3d" },
  { id: "teal", name: "Teal", light: "#6fa5a0", dark: "#3b6865" },
  { id: "sky", name: "Sky", light: "#84a6c9", dark: "#44627f" },
  { id: "ube", name: "Ube", light: "#a493c2", dark: "#5f507c" },
  { id: "rose", name: "Rose", light: "#d5939f", dark: "#84505b" },
  { id: "chilli", name: "Chilli", light: "#d0745c", dark: "#87402f" },
  { id: "slate", name: "Slate", light: "#8f949a", dark: "#4d5258" },
];

export function emptyLibrary(now: number = Date.now()): LibraryDoc {
  return { version: 2, folders: [], replies: [], updatedAt: now };
}

/**
 * Turns a stored document into a usable library. `save` is true when the
 * result differs from what is stored (upgraded or newly created) and must be
 * written at once, so every reader (Quick Pick, the phone) sees version 2.
 */
export function loadLibrary(stored: unknown, now: number = Date.now()): { lib: LibraryDoc; save: boolean } {
  const doc = stored as Partial<LibraryDoc> & { version?: unknown } | null;
  if (!doc || typeof doc !== "object" || !Array.isArray(doc.replies) || !Array.isArray(doc.folders)) {
    return { lib: emptyLibrary(now), save: true };
  }
  if (doc.version === 2) return { lib: doc as LibraryDoc, save: false };
  // Version 1 had no folder colours; giving them out from the second colour on
  // keeps the first folder from getting the neutral sand of folderless replies.
  const folders = doc.folders.map((f, i) =>
    f.color ? f : { ...f, color: FOLDER_COLORS[(i + 1) % FOLDER_COLORS.length]!.id },
  );
  const replies = doc.replies.map((r) => (r.kind ? r : { ...r, kind: "text" as const }));
  return {
    lib: { ...doc, version: 2, folders, replies, updatedAt: typeof doc.updatedAt === "number" ? doc.updatedAt : now },
    save: true,
  };
}

/** The folder with that name, created (with the next colour in turn) when missing. */
export function folderNamed(lib: LibraryDoc, name: string): Folder {
  const found = lib.folders.find((f) => f.name === name);
  if (found) return found;
  const folder: Folder = { id: newId(), name, color: FOLDER_COLORS[lib.folders.length % FOLDER_COLORS.length]!.id };
  lib.folders.push(folder);
  return folder;
}
