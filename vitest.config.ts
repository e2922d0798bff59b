import { defineConfig } from "vitest/config";

// Logic tests: pure modules of the web app, sync and drops, run in Node.
export default defineConfig({
  test: {
    include: ["web/**/*.test.ts"],
    environment: "node",
    testTimeout: 20000,
  },
});
