// Codes from the clipboard. A desktop has no camera: the code another device
// shows arrives as its text, or as a screenshot of its QR code, which is
// read here.
import { readClipboard } from "../bridge/clipboard";
import { readQrPicture } from "../ui/qr_read";

export const CLIPBOARD_UNREADABLE = "Couldn’t read the clipboard";
export const NO_CODE_IN_PICTURE = "There’s no code in that picture. Copy the code or a screenshot of it, then try again.";
export const NOTHING_TO_PASTE = "The clipboard is empty. Copy the code or a screenshot of it, then try again.";

/** The clipboard's code as text; throws one of the sentences above. */
export async function pastedCode(): Promise<string> {
  let content;
  try {
    content = await readClipboard();
  } catch {
    throw new Error(CLIPBOARD_UNREADABLE);
  }
  if (content.picture) {
    let text: string | null = null;
    try {
      text = await readQrPicture(content.picture);
    } catch (err) {
      console.warn("[lirra] clipboard picture unreadable", err);
    }
    if (!text) throw new Error(NO_CODE_IN_PICTURE);
    return text.trim();
  }
  const text = content.text?.trim();
  if (!text) throw new Error(NOTHING_TO_PASTE);
  return text;
}
