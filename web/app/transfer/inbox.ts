// The inbox: items the phone keyboard saved while this page was away, kept as
// a JSON array of JSON texts. Importing turns each into a reply or a clip.
import { addClip, type Clip, type ClipKind, type HistoryDoc } from "../clips/history";
import type { MediaObject } from "../storage/media_object";
import { titleFromText } from "../text/ids";
import { folderNamed, type LibraryDoc, type Reply } from "../library/library_doc";

interface InboxEntry {
  id: string;
  at: number;
  lane?: string;
  folderId?: string;
  title?: string;
  text?: string;
  source?: string;
  kind?: ClipKind;
  media?: MediaObject;
}

function parseEntry(raw: unknown): InboxEntry | null {
  if (typeof raw !== "string") return null;
  try {
    const entry = JSON.parse(raw) as InboxEntry;
    if (!entry || typeof entry !== "object" || !entry.id) return null;
    return entry;
  } catch {
    return null;
  }
}

function replyTitle(entry: InboxEntry): string {
  const title = typeof entry.title === "string" ? entry.title.trim() : "";
  if (title) return title;
  if (entry.kind === "gif") return "GIF";
  if (entry.kind === "image") return "Picture";
  return titleFromText(entry.text ?? "");
}

/**
 * Imports the entries into the library and history, oldest first, so that the
 * newest reply ends up first. Entries that do not parse or carry no id are
 * dropped. Returns how many replies and clips arrived.
 */
export function importInbox(entries: unknown, lib: LibraryDoc, history: HistoryDoc): { replies: number; clips: number } {
  const list = (Array.isArray(entries) ? entries : []).map(parseEntry).filter((e): e is InboxEntry => e !== null);
  list.sort((a, b) => (a.at ?? 0) - (b.at ?? 0));
  let replies = 0;
  let clips = 0;
  for (const entry of list) {
    if (entry.lane === "library") {
      const folder =
        (entry.folderId && lib.folders.find((f) => f.id === entry.folderId)) || folderNamed(lib, "Saved");
      const reply: Reply = {
        id: entry.id,
        folderId: folder.id,
        title: replyTitle(entry),
        text: entry.text ?? "",
        kind: entry.kind ?? "text",
        updatedAt: entry.at,
        createdAt: entry.at,
      };
      if (entry.media) reply.media = entry.media;
      lib.replies.unshift(reply);
      replies++;
    } else {
      const clip: Clip = {
        id: entry.id,
        text: entry.text ?? "",
        at: entry.at,
        source: entry.source ?? "",
        kind: entry.kind ?? "text",
      };
      if (entry.media) clip.media = entry.media;
      addClip(history, clip);
      clips++;
    }
  }
  return { replies, clips };
}
