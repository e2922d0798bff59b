// Pictures: storing a picture file with its thumbnail in the media store, and
// preparing a stored picture for the system clipboard.
import { mediaExtension, thumbSize, type MediaObject } from "./media_object";
import { newId } from "../text/ids";
import { putMedia } from "./media";

const THUMB_LONGEST = 240;
const THUMB_QUALITY = 0.82;

export class PictureError extends Error {
  override name = "PictureError";
}

// The picture is decoded into a bitmap of its own and closed as soon as it is
// drawn: an <img> would leave its decoded pixels in the engine's image cache,
// which keeps megabytes per captured picture until the system runs short.
async function decode(blob: Blob): Promise<ImageBitmap> {
  try {
    return await createImageBitmap(blob);
  } catch {
    throw new PictureError("That picture could not be read");
  }
}

function canvasBlob(canvas: HTMLCanvasElement, type: string, quality?: number): Promise<Blob> {
  return new Promise((resolve, reject) =>
    canvas.toBlob((b) => (b ? resolve(b) : reject(new PictureError("Could not encode the picture"))), type, quality),
  );
}

function drawn(img: ImageBitmap, w: number, h: number): HTMLCanvasElement {
  const canvas = document.createElement("canvas");
  canvas.width = w;
  canvas.height = h;
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new PictureError("No canvas");
  ctx.drawImage(img, 0, 0, w, h);
  return canvas;
}

/**
 * Stores a picture and a JPEG thumbnail (longest side 240 px, quality 0.82)
 * under a new id (or the given one), registers object URLs for both (only
 * the thumbnail's with `showNow` false: the captures of the clipboard, which
 * lists show as thumbnails) and describes them. The picture itself is stored
 * as given, so a GIF keeps its animation.
 */
export async function storePicture(file: Blob, id: string = newId(), { showNow = true }: { showNow?: boolean } = {}): Promise<MediaObject> {
  if (!file.type.startsWith("image/")) throw new PictureError("Not a picture");
  const img = await decode(file);
  const w = img.width;
  const h = img.height;
  let canvas: HTMLCanvasElement;
  try {
    if (!w || !h) throw new PictureError("That picture could not be read");
    const size = thumbSize(w, h, THUMB_LONGEST);
    canvas = drawn(img, size.w, size.h);
  } finally {
    img.close();
  }
  const thumb = await canvasBlob(canvas, "image/jpeg", THUMB_QUALITY);
  const media: MediaObject = {
    file: `${id}.${mediaExtension(file.type)}`,
    thumb: `${id}.thumb.jpg`,
    mime: file.type,
    w,
    h,
    bytes: file.size,
  };
  await putMedia(media.file, file, { url: showNow });
  await putMedia(media.thumb, thumb);
  return media;
}

/** Bytes of standard base64 text (the host's clip payload) as a typed blob. */
export function base64Blob(base64: string, type: string): Blob {
  const bin = atob(base64);
  const bytes = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
  return new Blob([bytes], { type });
}

/** A blob as standard base64, through the browser's own encoder. */
export function blobBase64(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const url = String(reader.result);
      resolve(url.slice(url.indexOf(",") + 1));
    };
    reader.onerror = () => reject(reader.error ?? new Error("Couldn’t read that picture"));
    reader.readAsDataURL(blob);
  });
}

/**
 * The clipboard form of a stored picture (`blob`, read from the media store).
 * The webview's clipboard takes only PNG pictures, so a GIF becomes its still
 * first frame and a JPEG is redrawn as PNG; a PNG goes as it is.
 */
export async function clipboardPicture(blob: Blob, media: MediaObject): Promise<Blob> {
  if (media.mime === "image/png") return blob.type === "image/png" ? blob : new Blob([blob], { type: "image/png" });
  const img = await decode(blob);
  let canvas: HTMLCanvasElement;
  try {
    canvas = drawn(img, img.width, img.height);
  } finally {
    img.close();
  }
  return canvasBlob(canvas, "image/png");
}
