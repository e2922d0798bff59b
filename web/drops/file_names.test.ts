import { describe, expect, test } from "vitest";
import { cleanFileName, sizeText, typeForName } from "./file_names";

describe("cleanFileName", () => {
  test.each([
    [". . ..", "file"],
    ["a/b\\c.txt", "c.txt"],
    ["CON.txt", "_CON.txt"],
    ["com1", "_com1"],
    ["lpt²", "_lpt²"],
    ["com10", "com10"],
    ["console", "console"],
    ["aux .txt", "_aux .txt"],
    ["re:port?.pdf", "re_port_.pdf"],
    ["tab\there", "tab_here"],
    ["", "file"],
    ["x".repeat(179) + ". y", "x".repeat(179)],
  ])("%j becomes %j", (raw, clean) => {
    expect(cleanFileName(raw)).toBe(clean);
  });

  test("a 200-character name keeps its first 180", () => {
    expect(cleanFileName("é".repeat(200))).toBe("é".repeat(180));
  });
});

test.each([
  ["README", "application/octet-stream"],
  ["photo.JPG", "image/jpeg"],
  ["a.tar.gz", "application/octet-stream"],
  ["deck.pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"],
  ["pdf", "application/pdf"],
])("%s has the type %s", (name, type) => {
  expect(typeForName(name)).toBe(type);
});

test.each([
  [1023, "1023 B"],
  [1536, "2 KB"],
  [5 * 1024 * 1024, "5.0 MB"],
  [15 * 1024 * 1024, "15 MB"],
  [3 * 1024 ** 3, "3.0 GB"],
])("%i bytes show as %s", (bytes, text) => {
  expect(sizeText(bytes)).toBe(text);
});
