import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { defineConfig } from "vitest/config";

// The page's typed contract module (gitignored) is written by the web build;
// written here too, so the logic tests run in a fresh clone.
execFileSync(process.execPath, [new URL("./contract/generate.mjs", import.meta.url).pathname], { stdio: "inherit" });
const settings = JSON.parse(readFileSync(new URL("./contract/product.json", import.meta.url), "utf8"));

// Logic tests: pure modules of the web app, sync and drops, run in Node.
export default defineConfig({
  define: {
    __LIRRA_SYNC_ORIGIN__: JSON.stringify(process.env.LIRRA_SYNC_ORIGIN || settings.syncOrigin),
  },
  test: {
    include: ["web/**/*.test.ts", "contract/**/*.test.ts"],
    environment: "node",
    setupFiles: ["web/property_seed.ts"],
    testTimeout: 20000,
  },
});
