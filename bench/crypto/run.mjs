#!/usr/bin/env node
// Crypto benchmark: prints figures, asserts nothing.
//   node bench/crypto/run.mjs
// Seal + open of 2,000 record bodies and signalling messages in Node and in
// Chromium; sealChunk/openChunk throughput of 4 MiB chunks in Chromium
// (through WebCrypto) and in Node. Uses Debian's /usr/bin/chromium.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { importForNode, launchChromium, serveBenchScript } from "../support.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const work = mkdtempSync(join(tmpdir(), "lirra-bench-crypto-"));
const entry = join(here, "bench_entry.ts");
const fmt = (n, d = 1) => n.toFixed(d);

function report(where, { cold, records, signal, chunks }) {
  console.log(`${where} (best of 3; first run in brackets):`);
  console.log(`  2,000 record bodies: seal ${fmt(records.sealMs)} ms + open ${fmt(records.openMs)} ms = ${fmt(records.totalMs)} ms [${fmt(cold.records.totalMs)} ms]`);
  console.log(`  signalling offer: sealSignal ${fmt(signal.sealUs)} µs, openSignal ${fmt(signal.openUs)} µs per message [open ${fmt(cold.signal.openUs)} µs]`);
  console.log(`  4 MiB chunks: sealChunk ${fmt(chunks.sealMBps)} MB/s, openChunk ${fmt(chunks.openMBps)} MB/s [${fmt(cold.chunks.sealMBps)}, ${fmt(cold.chunks.openMBps)}]; bare WebCrypto encrypt on this machine ${fmt(chunks.rawMBps)} MB/s`);
}

let server;
let browser;
try {
  const b = await importForNode(entry, work);
  report(`Node ${process.version}`, await b.measureAll());

  // WebCrypto exists only in secure contexts: serve the page from loopback.
  server = await serveBenchScript(entry);
  browser = await launchChromium();
  const page = await browser.newPage();
  await page.goto(server.origin + "/");
  const version = browser.version();
  const result = await page.evaluate(() => {
    if (!crypto.subtle) throw new Error("no WebCrypto in this page");
    return globalThis.lirraBench.measureAll();
  });
  report(`Chromium ${version} (WebCrypto)`, result);
} finally {
  await browser?.close();
  server?.close();
  rmSync(work, { recursive: true, force: true });
}
