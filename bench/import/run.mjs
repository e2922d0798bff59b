#!/usr/bin/env node
// Import and export benchmark: prints figures, asserts nothing.
//   node bench/import/run.mjs
// (1) import of a 10,000-row CSV, in Node and in Chromium;
// (2) backup of a library with 200 pictures (800 × 600 JPEGs in the media
//     store) in Chromium: time and file size, and restoring that backup into
//     an empty library (new ids and thumbnails for every picture).
import { build } from "esbuild";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { chromium } from "playwright-core";
import { figure } from "../support.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const work = mkdtempSync(join(tmpdir(), "lirra-bench-import-"));
const entry = join(here, "bench_entry.ts");
const ROWS = Number(process.env.ROWS ?? 10_000);
const PICTURES = Number(process.env.PICTURES ?? 200);
const MiB = 1024 * 1024;

let server;
let browser;
try {
  // Node: the import rules alone (no media store is touched by a CSV).
  const nodeBundle = join(work, "bench.mjs");
  await build({ entryPoints: [join(here, "node_entry.ts")], bundle: true, format: "esm", platform: "node", outfile: nodeBundle, logLevel: "warning" });
  const node = await import(pathToFileURL(nodeBundle).href);
  const nodeRuns = [];
  for (let i = 0; i < 3; i++) nodeRuns.push(await node.importCsvBench(ROWS));
  figure(`Node ${process.version}: import ${ROWS.toLocaleString()}-row CSV (best of 3)`, Math.min(...nodeRuns.map((r) => r.ms)), "ms");
  console.log(`  (${(nodeRuns[0].bytes / MiB).toFixed(2)} MiB; "${nodeRuns[0].message}")`);

  const pageBundle = join(work, "bench.js");
  await build({ entryPoints: [entry], bundle: true, format: "iife", globalName: "lirraBench", platform: "browser", target: "chrome102", outfile: pageBundle, logLevel: "warning" });
  const script = readFileSync(pageBundle, "utf8");
  server = createServer((req, res) => {
    res.setHeader("content-type", req.url === "/bench.js" ? "text/javascript" : "text/html");
    res.end(req.url === "/bench.js" ? script : '<!doctype html><script src="/bench.js"></script>');
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const args = ["--disable-gpu", "--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run"];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args });
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  console.log(`Chromium ${browser.version()}:`);

  const pageRuns = [];
  for (let i = 0; i < 3; i++) pageRuns.push(await page.evaluate((rows) => globalThis.lirraBench.importCsvBench(rows), ROWS));
  figure(`  import ${ROWS.toLocaleString()}-row CSV (best of 3)`, Math.min(...pageRuns.map((r) => r.ms)), "ms");

  const b = await page.evaluate((n) => globalThis.lirraBench.backupBench(n), PICTURES);
  figure(`  backup of ${PICTURES} pictures`, b.backupMs, "ms");
  figure(`    of which reading the pictures as base64`, b.readMs, "ms");
  figure(`  backup file size`, b.bytes / MiB, "MiB");
  figure(`  (pictures themselves)`, b.pictureBytes / MiB, "MiB");
  figure(`  restore of that backup into an empty library`, b.restoreMs, "ms");
  console.log(`  (restore says "${b.message}")`);
} finally {
  await browser?.close();
  server?.close();
  rmSync(work, { recursive: true, force: true });
}
