#!/usr/bin/env node
// Import and export benchmark: prints figures, asserts nothing.
//   node bench/import/run.mjs
// (1) import of a 10,000-row CSV, in Node and in Chromium;
// (2) backup of a library with 200 pictures (800 × 600 JPEGs in the media
//     store) in Chromium: time and file size, and restoring that backup into
//     an empty library (new ids and thumbnails for every picture).
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { figure, importForNode, launchChromium, serveBenchScript } from "../support.mjs";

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
  const node = await importForNode(join(here, "node_entry.ts"), work);
  const nodeRuns = [];
  for (let i = 0; i < 3; i++) nodeRuns.push(await node.importCsvBench(ROWS));
  figure(`Node ${process.version}: import ${ROWS.toLocaleString()}-row CSV (best of 3)`, Math.min(...nodeRuns.map((r) => r.ms)), "ms");
  console.log(`  (${(nodeRuns[0].bytes / MiB).toFixed(2)} MiB; "${nodeRuns[0].message}")`);

  server = await serveBenchScript(entry);
  browser = await launchChromium();
  const page = await browser.newPage();
  await page.goto(server.origin + "/");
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
