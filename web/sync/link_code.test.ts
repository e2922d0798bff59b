import { expect, test } from "vitest";
import { formatLinkCode, parseLinkCode } from "./link_code";

const key = (c: string, n = 43) => c.repeat(n);
const good = formatLinkCode({ session: "S".repeat(22), sealKey: key("a"), signKey: key("b") });

test.each([
  ["a code as shown", good, true],
  ["surrounded by spaces and a line break", `  ${good}\n`, true],
  ["a session id of 16", formatLinkCode({ session: "s".repeat(16), sealKey: key("a"), signKey: key("b") }), true],
  ["a session id of 15", formatLinkCode({ session: "s".repeat(15), sealKey: key("a"), signKey: key("b") }), false],
  ["a session id of 65", formatLinkCode({ session: "s".repeat(65), sealKey: key("a"), signKey: key("b") }), false],
  ["a key of 42", formatLinkCode({ session: "S".repeat(22), sealKey: key("a", 42), signKey: key("b") }), false],
  ["a key with a character outside base64url", formatLinkCode({ session: "S".repeat(22), sealKey: key("a", 42) + "+", signKey: key("b") }), false],
  ["another prefix", good.replace("lirra:link:", "lirra:recover:"), false],
  ["spaces inside", good.replace(":", ": "), false],
])("%s is read: %s", (_n, text, ok) => {
  if (ok) expect(parseLinkCode(text).sealKey).toBe(key("a"));
  else expect(() => parseLinkCode(text)).toThrow(expect.objectContaining({ name: "SyncError", status: 400, code: "not-a-link", message: "That isn’t a Lirra code." }));
});
