import { describe, expect, it } from "vitest";
import { shortFolder } from "./folder_text";

describe("the received-files folder in one line", () => {
  it.each([
    ["/home/ana/Downloads/Lirra", "Downloads/Lirra"],
    ["/home/ana/Downloads/Lirra/", "Downloads/Lirra"],
    ["/srv//shared///inbox", "shared/inbox"],
    ["/data", "/data"],
    ["/", "/"],
    ["C:\\Users\\Ana\\Downloads\\Lirra", "Downloads\\Lirra"],
    ["\\\\nas\\share\\Lirra", "share\\Lirra"],
    ["D:\\Files", "D:\\Files"],
    ["/home/ana/odd\\name/Lirra", "odd\\name/Lirra"],
  ])("%s shows as %s", (folder, shown) => {
    expect(shortFolder(folder)).toBe(shown);
  });
});
