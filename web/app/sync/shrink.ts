// Pictures larger than 2048 pixels on their longer side are sent scaled down:
// other devices show them small, and the service keeps less. Only PNG, JPEG
// and WebP pictures (never thumbnails, never GIFs, whose frames would be lost).
const LONGEST_SIDE = 2048;
const QUALITY = 0.88;
const SCALED: Record<string, string> = { png: "image/png", jpg: "image/jpeg", jpeg: "image/jpeg", webp: "image/webp" };

export async function shrinkForUpload(name: string, bytes: Uint8Array): Promise<Uint8Array> {
  const ext = name.split(".").pop()?.toLowerCase() ?? "";
  const type = SCALED[ext];
  if (!type || name.includes(".thumb.")) return bytes;
  try {
    const bitmap = await createImageBitmap(new Blob([bytes as BlobPart], { type }));
    const longer = Math.max(bitmap.width, bitmap.height);
    if (longer <= LONGEST_SIDE) return bytes;
    const scale = LONGEST_SIDE / longer;
    const w = Math.max(1, Math.round(bitmap.width * scale));
    const h = Math.max(1, Math.round(bitmap.height * scale));
    const canvas = new OffscreenCanvas(w, h);
    const ctx = canvas.getContext("2d")!;
    ctx.imageSmoothingEnabled = true;
    ctx.imageSmoothingQuality = "high";
    ctx.drawImage(bitmap, 0, 0, w, h);
    const blob = await canvas.convertToBlob(type === "image/png" ? { type } : { type, quality: QUALITY });
    const scaled = new Uint8Array(await blob.arrayBuffer());
    return scaled.length < bytes.length ? scaled : bytes;
  } catch {
    return bytes;
  }
}
