// The page's clipboard: its Copy buttons and its Paste buttons. In the
// desktop app both go through the host: the embedded engine refuses the
// page's own clipboard reads, and a copy the host writes is one its clip
// watcher knows as the program's own, so it never comes back as a new clip.
// A plain browser uses its own clipboard API.
import { inHost, invoke } from "./host";
import { base64Blob, blobBase64 } from "../storage/pictures";

/** Puts a text on the system clipboard. */
export async function writeClipboardText(text: string): Promise<void> {
  if (inHost()) await invoke("clipboard_write", { text });
  else await navigator.clipboard.writeText(text);
}

/**
 * Puts a picture on the system clipboard. The host offers the stored file as
 * it is (a GIF stays animated for applications that take files) beside a PNG;
 * the browser's clipboard takes `png`, the picture redrawn as PNG.
 */
export async function writeClipboardPicture(original: Blob, name: string, png: () => Promise<Blob>): Promise<void> {
  if (inHost()) {
    await invoke("clipboard_write", { base64: await blobBase64(original), name });
    return;
  }
  const blob = await png();
  await navigator.clipboard.write([new ClipboardItem({ [blob.type]: blob })]);
}

/** What the clipboard holds: its text and its picture, each null when absent. */
export interface ClipboardContent {
  text: string | null;
  picture: Blob | null;
}

/**
 * Reads the clipboard for the page's "Paste" buttons. The desktop's embedded
 * engine refuses the page's own clipboard API, so there the host reads it
 * (the picture comes as PNG); a plain browser uses its own API. Rejects when
 * the clipboard cannot be read.
 */
export async function readClipboard(): Promise<ClipboardContent> {
  if (inHost()) {
    const answer = await invoke("clipboard_read");
    return {
      text: answer?.text ?? null,
      picture: answer?.png ? base64Blob(answer.png, "image/png") : null,
    };
  }
  let picture: Blob | null = null;
  try {
    for (const item of await navigator.clipboard.read()) {
      const type = item.types.find((t) => t.startsWith("image/"));
      if (type) {
        picture = await item.getType(type);
        break;
      }
    }
  } catch (err) {
    // Some browsers read text but not items; the text read below decides.
    console.warn("[lirra] clipboard items unreadable", err);
  }
  if (picture) return { text: null, picture };
  const text = await navigator.clipboard.readText();
  return { text: text || null, picture: null };
}
