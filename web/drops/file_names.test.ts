import { expect, test } from "vitest";
import { sizeText, typeForName } from "./file_names";

// cleanFileName runs the table of cases the host runs too: contract/rules.json
// (contract/rules.test.ts).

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
