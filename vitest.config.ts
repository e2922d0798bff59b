import { readFileSync } from "node:fs";
import { defineConfig } from "vitest/config";

const settings = JSON.parse(readFileSync(new URL("./build-settings.json", import.meta.url), "utf8"));

// Logic tests: pure modules of the web app, sync and drops, run in Node.
export default defineConfig({
  define: {
    __LIRRA_SYNC_ORIGIN__: JSON.stringify(process.env.LIRRA_SYNC_ORIGIN || settings.syncOrigin),
  },
  test: {
    include: ["web/**/*.test.ts"],
    environment: "node",
    setupFiles: ["web/property_seed.ts"],
    testTimeout: 20000,
  },
});
