import { defineConfig } from "vitest/config";

// Page tests: the built web app in Debian's Chromium (playwright-core), with a
// test double of the host bridge. Needs `make build` (build/web) first.
export default defineConfig({
  test: {
    include: ["tests/pages/**/*.test.ts"],
    environment: "node",
    testTimeout: 60000,
    hookTimeout: 60000,
    fileParallelism: false,
  },
});
