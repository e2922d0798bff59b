// Reads a QR code out of a picture: a desktop has no camera, so a code shown
// on another device arrives as a screenshot on the clipboard. The decoder is
// loaded only when a picture is read.
/** The code's text, or null when the picture holds no readable QR code. */
export async function readQrPicture(picture: Blob): Promise<string | null> {
  const { default: jsQR } = await import("jsqr");
  const pixels = await picturePixels(picture);
  const found = jsQR(pixels.data, pixels.width, pixels.height, { inversionAttempts: "attemptBoth" });
  return found ? found.data : null;
}

async function picturePixels(picture: Blob): Promise<ImageData> {
  const bitmap = await createImageBitmap(picture);
  try {
    const canvas = document.createElement("canvas");
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    const context = canvas.getContext("2d", { willReadFrequently: true })!;
    context.drawImage(bitmap, 0, 0);
    return context.getImageData(0, 0, bitmap.width, bitmap.height);
  } finally {
    bitmap.close();
  }
}
