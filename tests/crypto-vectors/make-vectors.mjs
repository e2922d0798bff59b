#!/usr/bin/env node
// Writes vectors-v1.json beside this script: bundles make_vectors.ts with
// esbuild (the web modules are TypeScript) and runs it.
//   node tests/crypto-vectors/make-vectors.mjs
import { build } from "esbuild";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const out = mkdtempSync(join(tmpdir(), "lirra-vectors-"));
try {
  const bundle = join(out, "make_vectors.mjs");
  await build({ entryPoints: [join(here, "make_vectors.ts")], bundle: true, format: "esm", platform: "node", outfile: bundle, logLevel: "warning" });
  const { makeVectors } = await import(pathToFileURL(bundle).href);
  const doc = await makeVectors();
  writeFileSync(join(here, "vectors-v1.json"), JSON.stringify(doc, null, 2) + "\n");
  console.log("wrote", join(here, "vectors-v1.json"));
} finally {
  rmSync(out, { recursive: true, force: true });
}
