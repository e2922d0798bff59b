import { defineConfig } from "vitest/config";

// Sync service tests: start build/lirra-sync on a loopback port and talk to it
// over HTTP and WebSocket, directly and through the web app's sync engine.
// LIRRA_SYNC_TEST_DB=postgresql runs the same tests on PostgreSQL (a
// throwaway cluster is started by global-setup.ts).
export default defineConfig({
  test: {
    include: ["service/tests/**/*.test.ts", "tests/sync/**/*.test.ts"],
    environment: "node",
    globalSetup: ["service/tests/global-setup.ts"],
    testTimeout: 120000,
    hookTimeout: 60000,
    fileParallelism: false,
  },
});
