// The document store: every document is one JSON text in the webview's
// localStorage under "lirra.file." + its file name. Both windows share this
// storage; only the main window writes the library, history and settings.

const PREFIX = "lirra.file.";

/** The parsed document, or null when it is missing, unreadable or not JSON. */
export function readDoc<T = unknown>(name: string): T | null {
  let text: string | null;
  try {
    text = localStorage.getItem(PREFIX + name);
  } catch (err) {
    console.warn("[lirra] read failed", name, err);
    return null;
  }
  if (text === null) return null;
  try {
    return JSON.parse(text) as T;
  } catch {
    return null;
  }
}

/**
 * The stored JSON text of a document, or null when missing or unreadable.
 * Quick Pick compares it with the text of its last opening and parses only
 * what changed, which keeps a big library quick to open.
 */
export function readDocText(name: string): string | null {
  try {
    return localStorage.getItem(PREFIX + name);
  } catch (err) {
    console.warn("[lirra] read failed", name, err);
    return null;
  }
}

/** Replaces the document. Throws when storage is full, so the action that saved fails visibly. */
export function writeDoc(name: string, value: unknown): void {
  localStorage.setItem(PREFIX + name, JSON.stringify(value));
}

export function removeDoc(name: string): void {
  try {
    localStorage.removeItem(PREFIX + name);
  } catch (err) {
    console.warn("[lirra] remove failed", name, err);
  }
}

/** Plain localStorage values under "lirra." + name (flags and small preferences). */
export function getLocal(name: string): string | null {
  try {
    return localStorage.getItem("lirra." + name);
  } catch {
    return null;
  }
}

export function setLocal(name: string, value: string): void {
  try {
    localStorage.setItem("lirra." + name, value);
  } catch (err) {
    console.warn("[lirra] write failed", name, err);
  }
}

export function getSession(name: string): string | null {
  try {
    return sessionStorage.getItem("lirra." + name);
  } catch {
    return null;
  }
}

export function setSession(name: string, value: string): void {
  try {
    sessionStorage.setItem("lirra." + name, value);
  } catch {
    /* a private window may refuse; the value only saves a tab choice */
  }
}
