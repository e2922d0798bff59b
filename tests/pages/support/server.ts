// A static server for the built web app (build/web, or $LIRRA_WEB_OUT) on a
// free loopback port. Like the host, it answers unknown paths (such as "/add")
// with index.html, so start-up addresses can be tested as the host serves them.
import { createServer, type Server } from "node:http";
import { readFile } from "node:fs/promises";
import { existsSync } from "node:fs";
import { extname, join, normalize, sep } from "node:path";
import { fileURLToPath } from "node:url";

const TYPES: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".svg": "image/svg+xml",
  ".wav": "audio/wav",
  ".png": "image/png",
  ".json": "application/json",
};

export const WEB_ROOT =
  process.env.LIRRA_WEB_OUT ?? join(fileURLToPath(new URL("../../..", import.meta.url)), "build", "web");

/** An empty page on the app's origin, for seeding storage before the app starts. */
export const BLANK_PATH = "/__blank__";

export interface StaticServer {
  /** Origin such as "http://127.0.0.1:40123". */
  origin: string;
  close(): Promise<void>;
}

export async function serveWeb(root: string = WEB_ROOT): Promise<StaticServer> {
  if (!existsSync(join(root, "index.html"))) {
    throw new Error(`${root}/index.html is missing: run "node web/build.mjs" first`);
  }
  const server: Server = createServer(async (req, res) => {
    const path = decodeURIComponent(new URL(req.url ?? "/", "http://x").pathname);
    if (path === BLANK_PATH) {
      res.writeHead(200, { "content-type": "text/html; charset=utf-8" }).end("<!doctype html><title>blank</title>");
      return;
    }
    const candidates = [path, path + ".html", join(path, "index.html"), "/index.html"];
    for (const candidate of candidates) {
      const file = normalize(join(root, candidate));
      if (!file.startsWith(root + sep) && file !== root) continue;
      try {
        const body = await readFile(file);
        res.writeHead(200, { "content-type": TYPES[extname(file)] ?? "application/octet-stream", "cache-control": "no-store" });
        res.end(body);
        return;
      } catch {
        /* try the next fallback */
      }
    }
    res.writeHead(404).end();
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const address = server.address();
  if (!address || typeof address === "string") throw new Error("no port");
  return {
    origin: `http://127.0.0.1:${address.port}`,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}
