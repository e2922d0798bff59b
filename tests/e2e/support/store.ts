// The page's document store as it is on disk (IndexedDB "lirra-store"): every
// "lirra." key and its text, the clip history with its records of single
// clips applied as the app reads it. A read starts after the page's earlier
// writes and so sees them.
import type { CdpPage } from "./cdp";
import { composeStoredItems } from "../../../web/app/storage/doc_parts";

export async function storedItems(page: CdpPage): Promise<Record<string, string>> {
  return composeStoredItems(await page.evaluate(`new Promise((resolve, reject) => {
    const req = indexedDB.open("lirra-store", 1);
    req.onupgradeneeded = () => { req.result.createObjectStore("items"); req.result.createObjectStore("moved"); };
    req.onerror = () => reject(req.error);
    req.onsuccess = () => {
      const out = {};
      const cursor = req.result.transaction("items", "readonly").objectStore("items").openCursor();
      cursor.onsuccess = () => {
        const c = cursor.result;
        if (!c) { req.result.close(); return resolve(out); }
        out[c.key] = c.value;
        c.continue();
      };
      cursor.onerror = () => reject(cursor.error);
    };
  })`));
}

/** One stored document, parsed; null when it is not there. */
export async function storedDoc<T = any>(page: CdpPage, name: string): Promise<T | null> {
  const text = (await storedItems(page))["lirra.file." + name];
  return text === undefined ? null : (JSON.parse(text) as T);
}
