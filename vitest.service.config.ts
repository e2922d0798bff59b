import { defineConfig } from "vitest/config";

// Sync service tests: start build/lirra-sync on a loopback port and talk to it
// over HTTP and WebSocket.
export default defineConfig({
  test: {
    include: ["service/tests/**/*.test.ts"],
    environment: "node",
    testTimeout: 120000,
    hookTimeout: 60000,
    fileParallelism: false,
  },
});
