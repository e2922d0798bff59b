import { defineConfig } from "vitest/config";

// Sync service tests: start build/lirra-sync on a loopback port and talk to it
// over HTTP and WebSocket, directly and through the web app's sync engine.
export default defineConfig({
  test: {
    include: ["service/tests/**/*.test.ts", "tests/sync/**/*.test.ts"],
    environment: "node",
    testTimeout: 120000,
    hookTimeout: 60000,
    fileParallelism: false,
  },
});
