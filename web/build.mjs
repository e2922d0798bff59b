// Bundles the web app into build/web: index.html, hashed script and style files,
// and the static files under web/public (brand pictures, key sounds).
// The host embeds everything in build/web at its own build time.
import * as esbuild from "esbuild";
import { cpSync, mkdirSync, readFileSync, rmSync, writeFileSync, readdirSync } from "node:fs";
import { dirname, join, relative } from "node:path";
import { fileURLToPath } from "node:url";
import { generate } from "../contract/generate.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, "..");
const out = process.env.LIRRA_WEB_OUT ?? join(root, "build", "web");

// The contract with the host and the service (contract/*.json) as the page's
// typed module, written before anything imports it.
const contract = generate({ ts: join(here, "generated", "contract.ts") });

// The built-in sync service: contract/product.json, or LIRRA_SYNC_ORIGIN, the
// same source the host's build reads for its page policy.
const syncOrigin = process.env.LIRRA_SYNC_ORIGIN || contract.product.syncOrigin;

// The host's engine is Chromium 102 (Qt WebEngine 6.4).
const target = ["chrome102"];

rmSync(out, { recursive: true, force: true });
mkdirSync(join(out, "assets"), { recursive: true });

const result = await esbuild.build({
  entryPoints: { index: join(here, "app", "main.ts") },
  bundle: true,
  format: "esm",
  splitting: true,
  minify: process.env.LIRRA_WEB_DEBUG ? false : true,
  sourcemap: false,
  target,
  outdir: join(out, "assets"),
  entryNames: "[name]-[hash]",
  chunkNames: "[name]-[hash]",
  assetNames: "[name]-[hash]",
  metafile: true,
  absWorkingDir: root,
  loader: { ".svg": "file", ".wav": "file", ".png": "file" },
  define: { "process.env.NODE_ENV": '"production"', __LIRRA_SYNC_ORIGIN__: JSON.stringify(syncOrigin) },
  legalComments: "none",
  logLevel: "warning",
});

// Find the entry script and its style sheet among the outputs.
// Modules loaded on demand (the QR decoder) are entry points of their own in
// the metafile; the page's script is the one made from main.ts.
const mainEntry = relative(root, join(here, "app", "main.ts")).split("\\").join("/");
let script = "";
let style = "";
for (const [file, meta] of Object.entries(result.metafile.outputs)) {
  if (meta.entryPoint === mainEntry && file.endsWith(".js")) {
    script = "/" + relative(out, join(root, file)).split("\\").join("/");
    if (meta.cssBundle) style = "/" + relative(out, join(root, meta.cssBundle)).split("\\").join("/");
  }
}
if (!script) throw new Error("esbuild produced no entry script");

const html = readFileSync(join(here, "index.html"), "utf8")
  .replace("%SCRIPT%", script)
  .replace("%STYLE%", style ? `<link rel="stylesheet" href="${style}">` : "");
writeFileSync(join(out, "index.html"), html);
cpSync(join(here, "public"), out, { recursive: true });

await buildSharePage();

const files = [];
const walk = (dir) => {
  for (const e of readdirSync(dir, { withFileTypes: true })) {
    const p = join(dir, e.name);
    if (e.isDirectory()) walk(p);
    else files.push("/" + relative(out, p).split("\\").join("/"));
  }
};
walk(out);
console.log(`web app built into ${relative(process.cwd(), out) || "."}: ${files.length} files`);

// The public share page, served by lirra-sync at /p: its own small bundle
// with fixed names (the service embeds them), each address carrying the
// content's hash so a new version is never mixed with a cached old one.
async function buildSharePage() {
  const shareOut = process.env.LIRRA_SHARE_OUT ?? join(root, "build", "share-page");
  rmSync(shareOut, { recursive: true, force: true });
  mkdirSync(shareOut, { recursive: true });
  const built = await esbuild.build({
    entryPoints: { share: join(here, "share", "share_page.ts"), "share-style": join(here, "share", "share.css") },
    bundle: true,
    format: "esm",
    minify: process.env.LIRRA_WEB_DEBUG ? false : true,
    target: ["chrome100", "firefox100", "safari15"],
    outdir: shareOut,
    write: false,
    absWorkingDir: root,
    legalComments: "none",
    logLevel: "warning",
  });
  const hashes = {};
  for (const file of built.outputFiles) {
    const name = file.path.endsWith(".css") ? "share.css" : "share.js";
    writeFileSync(join(shareOut, name), file.contents);
    hashes[name] = file.hash.replace(/[^A-Za-z0-9]/g, "").slice(0, 12);
  }
  const page = readFileSync(join(here, "share", "index.html"), "utf8")
    .replace("%SCRIPT%", `/p/share.js?v=${hashes["share.js"]}`)
    .replace("%STYLE%", `/p/share.css?v=${hashes["share.css"]}`);
  writeFileSync(join(shareOut, "index.html"), page);
  cpSync(join(here, "public", "brand", "mark.svg"), join(shareOut, "icon.svg"));
}
