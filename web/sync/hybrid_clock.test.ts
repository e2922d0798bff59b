import { describe, expect, test } from "vitest";
import { HybridClock, MAX_COUNTER } from "./hybrid_clock";

describe("HybridClock", () => {
  test.each([
    [1700000000000, 0, "d1", "1700000000000-0000-d1"],
    [1700000000000, 1295, "d2", "1700000000000-00zz-d2"],
    [5, 1, "x", "0000000000005-0001-x"],
  ])("wall %i counter %i on %s gives %s", (wall, counter, device, stamp) => {
    const clock = new HybridClock(device, () => 0);
    clock.wall = wall;
    clock.counter = counter - 1;
    expect(clock.next()).toBe(stamp);
  });

  test("stamps keep increasing when the system clock goes back", () => {
    const times = [1000, 2000, 1500, 1500, 500, 2001];
    const clock = new HybridClock("d", () => times.shift()!);
    const stamps = Array.from({ length: 6 }, () => clock.next());
    expect(stamps).toEqual([
      "0000000001000-0000-d",
      "0000000002000-0000-d",
      "0000000002000-0001-d",
      "0000000002000-0002-d",
      "0000000002000-0003-d",
      "0000000002001-0000-d",
    ]);
    expect([...stamps].sort()).toEqual(stamps);
  });

  test("issues 1679616 stamps within one millisecond, then overflows", () => {
    const clock = new HybridClock("d", () => 42);
    let last = "";
    for (let i = 0; i <= MAX_COUNTER; i++) last = clock.next();
    expect(last).toBe("0000000000042-zzzz-d");
    expect(() => clock.next()).toThrow("Clock counter overflow");
  });

  test("observe takes over a later wall time, or the same wall time with a greater counter", () => {
    const clock = new HybridClock("d", () => 10);
    clock.observe("0000000000500-0003-other");
    expect(clock.next()).toBe("0000000000500-0004-d");
    clock.observe("0000000000500-0002-other");
    expect(clock.next()).toBe("0000000000500-0005-d");
    clock.observe("0000000000500-000a-other");
    expect(clock.next()).toBe("0000000000500-000b-d");
  });

  test.each([
    "",
    "garbage",
    "00000000005-0003-x",
    "0000000000500-0003-",
    "0000000000500-003-x",
    "0000000000500-00ZZ-x",
    "9999999999999-0000",
  ])("ignores %j", (text) => {
    const clock = new HybridClock("d", () => 10);
    clock.observe(text);
    expect(clock.next()).toBe("0000000000010-0000-d");
  });

  test("an observed counter at its maximum makes the next stamp in that millisecond overflow", () => {
    const clock = new HybridClock("d", () => 10);
    clock.observe("0000000000500-zzzz-x");
    expect(() => clock.next()).toThrow("Clock counter overflow");
  });
});
