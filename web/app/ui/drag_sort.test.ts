import { describe, expect, test } from "vitest";
import { scrollDistance, scrollStep } from "./drag_sort";

describe("edge scrolling follows the clock", () => {
  const frame = 1000 / 60;
  test.each([
    // overlap, elapsed ms, pixels
    [60, frame, scrollStep(60)],
    [60, 2 * frame, 2 * scrollStep(60)],
    [60, 5 * frame, 5 * scrollStep(60)],
    [12, frame / 2, 1],
    [60, 5000, 6 * scrollStep(60)], // a stalled tab jumps at most a tenth of a second
    [60, -3, 0],
    [0, frame, 0],
  ])("overlap %d px for %d ms scrolls %d px", (overlap, elapsed, pixels) => {
    expect(scrollDistance(overlap, elapsed)).toBe(pixels);
  });
});
