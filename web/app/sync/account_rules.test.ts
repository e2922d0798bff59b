import { describe, expect, test } from "vitest";
import { recoveryKitText } from "../../sync/accounts";
import { deviceLine, devicesInOrder, platformLabel, readKit } from "./account_rules";

const ACCOUNT = "AbCdEfGhIjKlMnOpQr-_12";
const CODE = "0123-4567-89AB-CDEF-GHJK-MNPQ-RSTV";
const kitText = recoveryKitText({ accountId: ACCOUNT, code: CODE, qr: "" });

describe("readKit", () => {
  test.each([
    ["the kit's text as saved", kitText],
    ["the kit's text with its line breaks gone, as a one-line field keeps it", kitText.replace(/\n/g, "")],
    ["the kit's text with Windows line breaks and spaces around", `  ${kitText.replace(/\n/g, "\r\n")}  `],
    ["the kit's QR code", `lirra:recover:${ACCOUNT}:${CODE.replace(/-/g, "")}`],
    ["the kit's QR code in lower case", ` lirra:recover:${ACCOUNT}:${CODE.replace(/-/g, "").toLowerCase()}\n`],
  ])("reads %s", (_, text) => {
    expect(readKit(text)).toEqual({ accountId: ACCOUNT, code: CODE });
  });

  test.each([
    ["a bare recovery code", CODE],
    ["a link code", `lirra:link:${"a".repeat(22)}:${"b".repeat(43)}:${"c".repeat(43)}`],
    ["a kit without its code", `Lirra Recovery Kit\n\nAccount: ${ACCOUNT}\n`],
    ["a QR code with a short recovery code", `lirra:recover:${ACCOUNT}:${CODE.replace(/-/g, "").slice(1)}`],
  ])("answers null for %s", (_, text) => {
    expect(readKit(text)).toBeNull();
  });
});

describe("devices", () => {
  const now = Date.UTC(2026, 5, 15, 12, 0, 0);
  test.each([
    [{ platform: "linux", lastSeen: now - 30_000 }, "Linux, last seen just now"],
    [{ platform: "ios", lastSeen: now - 5 * 60_000 }, "iPhone, last seen 5 min"],
    [{ platform: "android", lastSeen: now - 3 * 3_600_000 - 1 }, "Android, last seen 3 h"],
    [{ platform: "web", lastSeen: now - 30 * 3_600_000 }, "Browser, last seen Yesterday"],
    [{ platform: "windows", lastSeen: Date.UTC(2026, 5, 1, 12) }, "Windows, last seen 1 Jun"],
    [{ platform: "mac", lastSeen: now }, "Mac, last seen just now"],
    [{ platform: "toaster", lastSeen: now }, "toaster, last seen just now"],
  ])("%o reads %s", (device, line) => {
    expect(deviceLine(device, now, "en-GB")).toBe(line);
  });

  test("the platform label of an unknown platform is the platform as it is", () => {
    expect(platformLabel("linux")).toBe("Linux");
    expect(platformLabel("")).toBe("");
  });

  test("the most recently seen device comes first", () => {
    const list = [{ id: "a", lastSeen: 5 }, { id: "b", lastSeen: 50 }, { id: "c", lastSeen: 20 }];
    expect(devicesInOrder(list).map((d) => d.id)).toEqual(["b", "c", "a"]);
    expect(list.map((d) => d.id)).toEqual(["a", "b", "c"]);
  });
});
