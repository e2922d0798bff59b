import { describe, expect, test } from "vitest";
import { SEQUENCE_MS, sequenceActive, startSequence, takeNext } from "./pick_sequence";

describe("message sequence", () => {
  test("a single message starts none", () => {
    expect(startSequence("r", "T", ["only"], 5)).toBeNull();
  });

  test("messages 2 and 3 follow one per paste, then the sequence ends", () => {
    let seq = startSequence("r", "T", ["one", "two", "three"], 0)!;
    expect(sequenceActive(seq, 10)).toBe(true);
    const second = takeNext(seq, 50_000);
    expect(second.text).toBe("two");
    seq = second.after!;
    expect(seq).toMatchObject({ next: 2, at: 50_000 });
    // Each paste restarts the two minutes.
    expect(sequenceActive(seq, 50_000 + SEQUENCE_MS - 1)).toBe(true);
    const third = takeNext(seq, 60_000);
    expect(third).toEqual({ text: "three", after: null });
  });

  test.each([
    [SEQUENCE_MS - 1, true],
    [SEQUENCE_MS, false],
  ])("%i ms after the last paste it is offered: %s", (after, active) => {
    expect(sequenceActive(startSequence("r", "T", ["a", "b"], 1000), 1000 + after)).toBe(active);
  });

  test("none is never active", () => {
    expect(sequenceActive(null, 0)).toBe(false);
  });
});
