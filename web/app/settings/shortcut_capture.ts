// Turning a key press in the shortcut sheet into the accelerator text the
// host registers ("Control+Shift+V"). Only combinations that a global
// shortcut can safely own are captured: at least one of Control, Command or
// Alt, and a letter, digit, symbol, function key or the space bar.

export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

/** Keys the sheet keeps for itself: leaving (Escape), moving focus (Tab) and saving (Enter). */
export function isSheetKey(key: string): boolean {
  return key === "Escape" || key === "Tab" || key === "Enter";
}

function keyName(key: string): string | null {
  if (key === " " || key === "Spacebar") return "Space";
  if (/^F\d{1,2}$/.test(key)) return key;
  if ([...key].length === 1) return key.toUpperCase();
  return null;
}

/** The shortcut text of a key press, or null when it makes no shortcut. */
export function captureShortcut(press: KeyPress): string | null {
  if (isSheetKey(press.key)) return null;
  const name = keyName(press.key);
  if (!name) return null;
  const parts: string[] = [];
  if (press.ctrlKey) parts.push("Control");
  if (press.metaKey) parts.push("Command");
  if (press.altKey) parts.push("Alt");
  // Shift alone would steal capital letters from every other program.
  if (!parts.length) return null;
  if (press.shiftKey) parts.push("Shift");
  parts.push(name);
  return parts.join("+");
}
