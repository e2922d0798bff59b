// One place to start the browser and the static server for a test file, and
// to open the app in a fresh browser context (empty storage) with the fake
// host bridge. Typical use:
//
//   const h = useHarness();                       // in the describe body
//   const { page, bridge } = await h.open({ storage: { "lirra.setupDone": "1" } });
//   await bridge.emit("lirra://clip", { kind: "text", text: "Hi", base64: null, name: null });
//
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll } from "vitest";
import { launchChromium } from "./browser";
import { installFakeBridge, type FakeBridge, type FakeBridgeOptions } from "./fake-bridge";
import { BLANK_PATH, serveWeb, type StaticServer } from "./server";
import { composeStoredItems } from "../../../web/app/storage/doc_parts";

export interface OpenOptions {
  /** Path and query to open, e.g. "/?tab=clips". */
  path?: string;
  /** Options of the fake bridge; false opens the app as in a plain browser. */
  bridge?: FakeBridgeOptions | false;
  /** localStorage entries written before the app starts (values are stored as given). */
  storage?: Record<string, string>;
  /** Colour scheme the page sees. */
  colorScheme?: "light" | "dark";
  viewport?: { width: number; height: number };
  /** Wait for start-up to finish (html[data-ready]); default true. */
  waitReady?: boolean;
  /** Runs after the bridge is installed and before the app loads (e.g. `page.clock.install()`). */
  beforeLoad?: (page: Page) => Promise<unknown>;
  /** Browser permissions of the context, e.g. ["clipboard-read", "clipboard-write"]. */
  permissions?: string[];
}

export interface OpenedApp {
  context: BrowserContext;
  page: Page;
  /** The fake bridge, or null when opened without one. */
  bridge: FakeBridge;
  /** Console warnings and errors the page wrote. */
  console: string[];
}

export interface Harness {
  readonly browser: Browser;
  readonly server: StaticServer;
  open(options?: OpenOptions): Promise<OpenedApp>;
}

/** A JSON document of the document store, as the storage option wants it. */
export function doc(name: string, value: unknown): Record<string, string> {
  return { ["lirra.file." + name]: JSON.stringify(value) };
}

/**
 * Starts Chromium and the server once for the test file and closes every
 * context a test opened after it ends.
 */
export function useHarness(): Harness {
  let browser: Browser;
  let server: StaticServer;
  const contexts: BrowserContext[] = [];

  beforeAll(async () => {
    server = await serveWeb();
    browser = await launchChromium();
  });
  afterEach(async () => {
    await Promise.all(contexts.splice(0).map((c) => c.close().catch(() => {})));
  });
  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });

  return {
    get browser() {
      return browser;
    },
    get server() {
      return server;
    },
    async open(options: OpenOptions = {}): Promise<OpenedApp> {
      const context = await browser.newContext({
        colorScheme: options.colorScheme ?? "light",
        viewport: options.viewport ?? { width: 900, height: 700 },
      });
      contexts.push(context);
      if (options.permissions) await context.grantPermissions(options.permissions, { origin: server.origin });
      const page = await context.newPage();
      const messages: string[] = [];
      page.on("console", (m) => {
        if (m.type() === "warning" || m.type() === "error") messages.push(m.text());
      });
      page.on("pageerror", (e) => messages.push(String(e)));
      if (options.storage) {
        await page.goto(server.origin + BLANK_PATH);
        await page.evaluate((items) => {
          for (const [k, v] of Object.entries(items)) localStorage.setItem(k, v);
        }, options.storage);
      }
      const bridge = options.bridge === false ? null : await installFakeBridge(page, options.bridge || {});
      await options.beforeLoad?.(page);
      await page.goto(server.origin + (options.path ?? "/"));
      if (options.waitReady !== false) await page.waitForSelector("html[data-ready]", { state: "attached" });
      return { context, page, bridge: bridge as FakeBridge, console: messages };
    },
  };
}

/** A parsed document of the document store, or null when it is not there. */
export async function readDoc<T = any>(page: Page, name: string): Promise<T | null> {
  const text = (await storage(page))["lirra.file." + name];
  return text === undefined ? null : (JSON.parse(text) as T);
}

/**
 * Every stored "lirra." value of the page as an object: what is on disk in the
 * document store (IndexedDB "lirra-store"), over anything still waiting in
 * localStorage. A read transaction starts after the page's earlier writes and
 * so sees them. The clip history's records of single clips ("lirra.part.")
 * are put into its document as the app reads it.
 */
export async function storage(page: Page): Promise<Record<string, string>> {
  return composeStoredItems(await storedValues(page));
}

function storedValues(page: Page): Promise<Record<string, unknown>> {
  return page.evaluate(
    () =>
      new Promise<Record<string, unknown>>((resolve, reject) => {
        const out: Record<string, unknown> = {};
        for (let i = 0; i < localStorage.length; i++) {
          const key = localStorage.key(i)!;
          if (key.startsWith("lirra.")) out[key] = localStorage.getItem(key)!;
        }
        const req = indexedDB.open("lirra-store", 1);
        req.onupgradeneeded = () => {
          req.result.createObjectStore("items");
          req.result.createObjectStore("moved");
        };
        req.onerror = () => reject(req.error);
        req.onsuccess = () => {
          const db = req.result;
          const cursor = db.transaction("items", "readonly").objectStore("items").openCursor();
          cursor.onsuccess = () => {
            const c = cursor.result;
            if (!c) {
              db.close();
              return resolve(out);
            }
            out[String(c.key)] = c.value;
            c.continue();
          };
          cursor.onerror = () => reject(cursor.error);
        };
      }),
  );
}

/**
 * Writes values straight into the document store, as another writer (the
 * phone keyboard, another window) would; the page sees them when it next
 * reads from disk.
 */
export function putStored(page: Page, items: Record<string, string>): Promise<void> {
  return page.evaluate(
    (entries) =>
      new Promise<void>((resolve, reject) => {
        const req = indexedDB.open("lirra-store", 1);
        req.onupgradeneeded = () => {
          req.result.createObjectStore("items");
          req.result.createObjectStore("moved");
        };
        req.onerror = () => reject(req.error);
        req.onsuccess = () => {
          const db = req.result;
          const tx = db.transaction("items", "readwrite");
          for (const [k, v] of Object.entries(entries)) tx.objectStore("items").put(v, k);
          tx.oncomplete = () => {
            db.close();
            resolve();
          };
          tx.onerror = () => reject(tx.error);
        };
      }),
    items,
  );
}

/** Puts files into the media store, each from its base64 bytes with its type. */
export function putMedia(page: Page, files: { name: string; base64: string; type: string }[]): Promise<void> {
  return page.evaluate(async (list) => {
    const db = await new Promise<IDBDatabase>((resolve, reject) => {
      const req = indexedDB.open("lirra-media", 1);
      req.onupgradeneeded = () => req.result.createObjectStore("files");
      req.onsuccess = () => resolve(req.result);
      req.onerror = () => reject(req.error);
    });
    const tx = db.transaction("files", "readwrite");
    for (const file of list) {
      const bytes = Uint8Array.from(atob(file.base64), (c) => c.charCodeAt(0));
      tx.objectStore("files").put(new Blob([bytes], { type: file.type }), file.name);
    }
    await new Promise<void>((resolve, reject) => {
      tx.oncomplete = () => resolve();
      tx.onerror = () => reject(tx.error);
    });
    db.close();
  }, files);
}

/** The media store's file names. */
export function mediaKeys(page: Page): Promise<string[]> {
  return page.evaluate(
    () =>
      new Promise<string[]>((resolve, reject) => {
        const req = indexedDB.open("lirra-media", 1);
        req.onupgradeneeded = () => req.result.createObjectStore("files");
        req.onerror = () => reject(req.error);
        req.onsuccess = () => {
          const db = req.result;
          const keys = db.transaction("files", "readonly").objectStore("files").getAllKeys();
          keys.onsuccess = () => {
            db.close();
            resolve((keys.result as IDBValidKey[]).map(String).sort());
          };
          keys.onerror = () => reject(keys.error);
        };
      }),
  );
}
