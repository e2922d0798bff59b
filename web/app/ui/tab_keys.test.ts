import { describe, expect, test } from "vitest";
import { tabKeyTarget } from "./tab_keys";

describe("arrow keys in a row of tabs", () => {
  test.each([
    ["ArrowRight", 0, 4, 1],
    ["ArrowDown", 2, 4, 3],
    ["ArrowRight", 3, 4, 0],
    ["ArrowLeft", 0, 4, 3],
    ["ArrowUp", 2, 4, 1],
    ["Home", 3, 4, 0],
    ["End", 0, 4, 3],
    ["Enter", 1, 4, null],
    ["a", 1, 4, null],
    ["ArrowRight", 0, 0, null],
  ] as const)("%s from tab %i of %i goes to %s", (key, index, count, expected) => {
    expect(tabKeyTarget(key, index, count)).toBe(expected);
  });
});
