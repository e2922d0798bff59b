// A stored picture or GIF as the documents refer to it (a clip, a reply, a
// shared pack), and the rules for its stored file and its thumbnail. Clips,
// the library, share links, import and Quick Pick all carry it; the storage
// layer owns it because it stores the files.

export interface MediaObject {
  file: string;
  thumb: string;
  mime: string;
  w: number;
  h: number;
  bytes: number;
}

export function mediaExtension(mime: string): "gif" | "png" | "jpg" {
  if (mime === "image/gif") return "gif";
  if (mime === "image/png") return "png";
  return "jpg";
}

/** Size of the thumbnail: the longest side at most 240 pixels, never enlarged. */
export function thumbSize(w: number, h: number, longest = 240): { w: number; h: number } {
  const scale = Math.min(1, longest / Math.max(w, h, 1));
  return { w: Math.max(1, Math.round(w * scale)), h: Math.max(1, Math.round(h * scale)) };
}
