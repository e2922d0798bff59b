// The rules the host owns and the page applies too, checked against the
// contract's table of cases (the host's C++ tests run the same file).
import { readFileSync } from "node:fs";
import { describe, expect, test } from "vitest";
import { DEFAULT_HOTKEY } from "../web/app/text/format";
import { isOneTimeCode, OTP_MAX_LENGTH } from "../web/app/clips/history";
import { cleanFileName } from "../web/drops/file_names";

const rules = JSON.parse(readFileSync(new URL("./rules.json", import.meta.url), "utf8")) as {
  defaultHotkey: string;
  oneTimeCodeMaxCodePoints: number;
  oneTimeCodes: { text: string; code: boolean; why: string }[];
  fileNames: { given: Text; cleaned: Text }[];
};

/** A text of the table: itself, or a list of parts, each a text or [text, times]. */
type Text = string | (string | [string, number])[];
const expand = (t: Text): string =>
  typeof t === "string" ? t : t.map((p) => (typeof p === "string" ? p : p[0].repeat(p[1]))).join("");

describe("rules shared with the host", () => {
  test("the default shortcut and the code test's length limit", () => {
    expect(DEFAULT_HOTKEY).toBe(rules.defaultHotkey);
    expect(OTP_MAX_LENGTH).toBe(rules.oneTimeCodeMaxCodePoints);
  });

  test.each(rules.oneTimeCodes.map((c) => [c.why, c.text, c.code] as const))("one-time code: %s", (_, text, code) => {
    expect(isOneTimeCode(text)).toBe(code);
  });

  test("the table of file names is not empty", () => expect(rules.fileNames.length).toBeGreaterThan(20));
  test.each(rules.fileNames.map((c) => [expand(c.given), expand(c.cleaned)]))(
    "file name %j becomes %j",
    (given, cleaned) => {
      expect(cleanFileName(given)).toBe(cleaned);
    },
  );
});
