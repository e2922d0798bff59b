import { defineConfig } from "vitest/config";

// End-to-end tests: the real host (build/lirra) under Xvfb with openbox, driven
// with xdotool, xclip and the pages' remote-debugging port.
export default defineConfig({
  test: {
    include: ["tests/e2e/**/*.test.ts"],
    environment: "node",
    testTimeout: 120000,
    hookTimeout: 120000,
    fileParallelism: false,
  },
});
