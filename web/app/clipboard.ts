// The page's own clipboard writes. Copying a reply or clip from the page puts
// it on the system clipboard, which the host's watcher then reports back as a
// new clip; remembering when the page last wrote lets the clip listener drop
// that echo.
import { OWN_WRITE_GUARD_MS } from "./history";
import { inHost, invoke } from "./host";
import { base64Blob } from "./pictures";

let lastOwnWrite = -Infinity;

/** Wraps the webview's clipboard writes (text and items) so each records the time first. */
export function guardClipboardWrites(): void {
  const cb = typeof navigator !== "undefined" ? navigator.clipboard : undefined;
  if (!cb || (cb as { __lirraGuarded?: boolean }).__lirraGuarded) return;
  const writeText = cb.writeText?.bind(cb);
  const write = cb.write?.bind(cb);
  try {
    if (writeText) {
      cb.writeText = (text: string) => {
        lastOwnWrite = Date.now();
        return writeText(text);
      };
    }
    if (write) {
      cb.write = (items: ClipboardItems) => {
        lastOwnWrite = Date.now();
        return write(items);
      };
    }
    (cb as { __lirraGuarded?: boolean }).__lirraGuarded = true;
  } catch (err) {
    console.warn("[lirra] cannot watch clipboard writes", err);
  }
}

/** Whether a clip arriving now is the echo of the page's own write. */
export function isOwnEcho(now: number = Date.now()): boolean {
  return now - lastOwnWrite < OWN_WRITE_GUARD_MS;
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
    const answer = await invoke<{ text: string | null; png: string | null } | null>("clipboard_read");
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
