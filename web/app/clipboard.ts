// The page's own clipboard writes. Copying a reply or clip from the page puts
// it on the system clipboard, which the host's watcher then reports back as a
// new clip; remembering when the page last wrote lets the clip listener drop
// that echo.
import { OWN_WRITE_GUARD_MS } from "./history";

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
