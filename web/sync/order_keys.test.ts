import { describe, expect, test } from "vitest";
import { assignOrderKeys, keyBetween, keysBetween } from "./order_keys";

describe("keyBetween", () => {
  test.each([
    [undefined, undefined, "V"],
    ["k", undefined, "s"],
    [undefined, "F", "7"],
    ["a", "b", "aV"],
    ["aV", "b", "ak"],
    ["b", "b1", "b0V"],
    ["zz", undefined, "zzV"],
    ["1V", "2", "1k"],
    ["", "1", "0V"],
  ])("(%s, %s) gives %s", (a, b, key) => {
    const k = keyBetween(a, b);
    expect(k).toBe(key);
    if (a !== undefined) expect(k > a).toBe(true);
    if (b !== undefined) expect(k < b).toBe(true);
  });

  test.each([
    ["B", "A", "Order keys out of order"],
    ["A", "A", "Order keys out of order"],
    ["A", "A0", "Order keys are equal"],
    ["~", undefined, "Not an order key"],
    ["a", "a~", "Not an order key"],
  ])("(%s, %s) fails with %s", (a, b, message) => {
    expect(() => keyBetween(a, b)).toThrow(message);
  });

  test("repeated inserts at the front and the back stay ordered and never end in 0", () => {
    let low = keyBetween();
    let high = low;
    for (let i = 0; i < 200; i++) {
      const before = keyBetween(undefined, low);
      const after = keyBetween(high, undefined);
      expect(before < low && after > high).toBe(true);
      expect(before.endsWith("0") || after.endsWith("0")).toBe(false);
      low = before;
      high = after;
    }
  });
});

describe("keysBetween", () => {
  test.each([
    [0, []],
    [-1, []],
    [1, ["V"]],
    [3, ["F", "V", "k"]],
    [7, ["7", "F", "N", "V", "c", "k", "s"]],
  ])("%i keys with no bounds", (n, keys) => {
    expect(keysBetween(undefined, undefined, n)).toEqual(keys);
  });

  test("fills a narrow gap in increasing order", () => {
    const keys = keysBetween("a", "b", 20);
    expect(keys).toHaveLength(20);
    expect([...keys].sort()).toEqual(keys);
    expect(new Set(keys).size).toBe(20);
    expect(keys[0] > "a" && keys[19] < "b").toBe(true);
  });
});

describe("assignOrderKeys", () => {
  const ids = Array.from({ length: 10 }, (_, i) => `r${i}`);
  const fresh = assignOrderKeys(ids, new Map());

  test("new lists get evenly spread increasing keys", () => {
    const keys = ids.map((id) => fresh.get(id)!);
    expect(keys).toEqual(keysBetween(undefined, undefined, 10));
  });

  test("moving the last of ten to the front changes that key only", () => {
    const moved = ["r9", ...ids.slice(0, 9)];
    const keys = assignOrderKeys(moved, fresh);
    const changed = moved.filter((id) => keys.get(id) !== fresh.get(id));
    expect(changed).toEqual(["r9"]);
    const ordered = moved.map((id) => keys.get(id)!);
    expect([...ordered].sort()).toEqual(ordered);
  });

  test("two equal keys: exactly one changes and the keys increase", () => {
    const known = { a: "V", b: "V" };
    const keys = assignOrderKeys(["a", "b"], known);
    expect([keys.get("a"), keys.get("b")].filter((k) => k === "V")).toHaveLength(1);
    expect(keys.get("a")! < keys.get("b")!).toBe(true);
  });

  test("an insert keeps every known key and gets a key between its neighbours", () => {
    const withNew = [...ids.slice(0, 4), "new", ...ids.slice(4)];
    const keys = assignOrderKeys(withNew, fresh);
    for (const id of ids) expect(keys.get(id)).toBe(fresh.get(id));
    expect(keys.get("new")! > fresh.get("r3")! && keys.get("new")! < fresh.get("r4")!).toBe(true);
  });

  test("keeps the longest increasing run of a shuffled list", () => {
    const known = { a: "1", b: "5", c: "2", d: "3", e: "0V", f: "4" };
    const keys = assignOrderKeys(["a", "b", "c", "d", "e", "f"], known);
    const kept = Object.entries(known).filter(([id, k]) => keys.get(id) === k).map(([id]) => id);
    expect(kept).toEqual(["a", "c", "d", "f"]);
    const ordered = ["a", "b", "c", "d", "e", "f"].map((id) => keys.get(id)!);
    expect([...ordered].sort()).toEqual(ordered);
  });

  test("a damaged known key counts as none", () => {
    const keys = assignOrderKeys(["a", "b"], { a: "V", b: "~~" });
    expect(keys.get("a")).toBe("V");
    expect(keys.get("b")! > "V").toBe(true);
  });
});

describe("assignOrderKeys with keys that leave no room below them", () => {
  // Found by the property test: another device's key "0" has nothing below it,
  // nor has "A0" above "A". The blocking item takes a new key; the rest stay.
  test.each([
    { list: ["new", "a"], known: { a: "0" }, kept: [] },
    { list: ["x", "new", "a", "b"], known: { x: "0", a: "00", b: "V" }, kept: ["x", "b"] },
    { list: ["a", "new", "b", "c"], known: { a: "A", b: "A0", c: "z" }, kept: ["a", "c"] },
  ])("$list with $known keeps $kept", ({ list, known, kept }) => {
    const keys = assignOrderKeys(list, known);
    const ordered = list.map((id) => keys.get(id)!);
    for (let i = 0; i + 1 < ordered.length; i++) expect(ordered[i] < ordered[i + 1]).toBe(true);
    const unchanged = Object.entries(known).filter(([id, k]) => keys.get(id) === k).map(([id]) => id);
    expect(unchanged).toEqual(kept);
  });
});
