// The keyboard's background photo in the page: reading a chosen picture,
// keeping its scaled source, and drawing the 1290 × 900 picture the keyboard
// shows ("background.jpg").
import {
  BG_HEIGHT, BG_QUALITY, BG_WIDTH, cropRect, readFraming, SOURCE_QUALITY, sourceSize, type Framing,
} from "./keyboard_look";
import { getLocal, removeLocal, setLocal, writeDoc } from "../storage/store";

export class PhotoError extends Error {
  override name = "PhotoError";
}

function loadImage(src: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => (img.naturalWidth && img.naturalHeight ? resolve(img) : reject(new PhotoError("empty picture")));
    img.onerror = () => reject(new PhotoError("unreadable picture"));
    img.src = src;
  });
}

function canvas(w: number, h: number): { canvas: HTMLCanvasElement; ctx: CanvasRenderingContext2D } {
  const c = document.createElement("canvas");
  c.width = w;
  c.height = h;
  const ctx = c.getContext("2d");
  if (!ctx) throw new PhotoError("no canvas");
  return { canvas: c, ctx };
}

export function framing(): Framing {
  return readFraming(getLocal("bg"));
}

export function saveFraming(value: Framing): void {
  setLocal("bg", JSON.stringify(value));
}

export function photoSource(): string | null {
  return getLocal("bgSource") || null;
}

export function removePhotoSource(): void {
  void removeLocal("bgSource");
}

/**
 * Scales a chosen picture so that its longer side is at most 1,800 pixels
 * and keeps it as a JPEG data URL, the source every later framing starts
 * from. Throws PhotoError when the file is not a readable picture. A full
 * storage only loses the source (the background picture is still drawn).
 */
export async function keepPhoto(file: Blob): Promise<string> {
  const url = URL.createObjectURL(file);
  try {
    const img = await loadImage(url);
    const size = sourceSize(img.naturalWidth, img.naturalHeight);
    const { canvas: c, ctx } = canvas(size.w, size.h);
    ctx.drawImage(img, 0, 0, size.w, size.h);
    const data = c.toDataURL("image/jpeg", SOURCE_QUALITY);
    setLocal("bgSource", data);
    return data;
  } finally {
    URL.revokeObjectURL(url);
  }
}

/**
 * Draws the keyboard's picture from the source: the 1290 : 900 crop placed by
 * `y`, blurred by `blur` pixels, as a JPEG of quality 0.86, and stores it as
 * the "background.jpg" document.
 */
export async function renderBackground(source: string, frame: Framing): Promise<void> {
  const img = await loadImage(source);
  const crop = cropRect(img.naturalWidth, img.naturalHeight, frame.y);
  const { canvas: c, ctx } = canvas(BG_WIDTH, BG_HEIGHT);
  // Drawn a little larger than the frame, so the blur does not fade the edges.
  const pad = frame.blur * 2;
  if (frame.blur > 0) ctx.filter = `blur(${frame.blur}px)`;
  ctx.drawImage(img, crop.x, crop.y, crop.w, crop.h, -pad, -pad, BG_WIDTH + 2 * pad, BG_HEIGHT + 2 * pad);
  await writeDoc("background.jpg", c.toDataURL("image/jpeg", BG_QUALITY));
}
