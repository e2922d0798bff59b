import { describe, expect, it } from "vitest";
import { NBSP, speedText } from "./files_text";

const MB = 1024 * 1024;

describe("a transfer's speed and time left", () => {
  it.each([
    ["too early to tell", 5 * MB, 10 * MB, 900, ""],
    ["nothing moved yet", 0, 10 * MB, 5000, ""],
    ["seconds left, rounded up", 10 * MB, 25 * MB, 2000, `5.0 MB/s, about 5${NBSP}s left`],
    ["a slow line: minutes left", 100 * 1024, 30 * MB, 1000, `100 KB/s, about 6${NBSP}min left`],
    ["all moved: the rate alone", 100 * MB, 0, 2500, "40 MB/s"],
  ])("%s", (_what, moved, remaining, elapsed, text) => {
    expect(speedText(moved, remaining, elapsed)).toBe(text);
  });
});
