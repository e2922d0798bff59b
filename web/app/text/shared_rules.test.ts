// The rules the host owns and the page applies too, checked against the
// host's own table of cases (its C++ tests run the same file).
import { readFileSync } from "node:fs";
import { describe, expect, test } from "vitest";
import { DEFAULT_HOTKEY } from "./format";
import { isOneTimeCode, OTP_MAX_LENGTH } from "../clips/history";

const rules = JSON.parse(readFileSync(new URL("../../../host/tests/fixtures/shared_rules.json", import.meta.url), "utf8")) as {
  defaultHotkey: string;
  oneTimeCodeMaxCodePoints: number;
  oneTimeCodes: { text: string; code: boolean; why: string }[];
};

describe("rules shared with the host", () => {
  test("the default shortcut and the code test's length limit", () => {
    expect(DEFAULT_HOTKEY).toBe(rules.defaultHotkey);
    expect(OTP_MAX_LENGTH).toBe(rules.oneTimeCodeMaxCodePoints);
  });

  test.each(rules.oneTimeCodes.map((c) => [c.why, c.text, c.code] as const))("one-time code: %s", (_, text, code) => {
    expect(isOneTimeCode(text)).toBe(code);
  });
});
