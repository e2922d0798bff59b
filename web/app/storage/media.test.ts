import { describe, expect, test } from "vitest";
import { UrlCache } from "./media";

function cache(budget: number) {
  const revoked: string[] = [];
  let n = 0;
  const c = new UrlCache(budget, () => "blob:" + ++n, (url) => revoked.push(url));
  return { c, revoked };
}
const blob = (bytes: number) => new Blob([new Uint8Array(bytes)]);

describe("picture URLs kept to a budget", () => {
  test("past the budget the URL asked for longest ago is revoked, and only it", () => {
    const { c, revoked } = cache(300);
    c.set("a", blob(100));
    c.set("b", blob(100));
    c.set("c", blob(100));
    expect(c.get("a")).toBe("blob:1"); // a was just shown: b is now the oldest
    c.set("d", blob(100));
    expect(revoked).toEqual(["blob:2"]);
    expect([c.has("a"), c.has("b"), c.has("c"), c.has("d")]).toEqual([true, false, true, true]);
    expect(c.bytes).toBe(300);
  });

  test("a picture bigger than the budget is kept while it is the newest; replacing or dropping revokes", () => {
    const { c, revoked } = cache(300);
    c.set("small", blob(100));
    c.set("huge", blob(1000));
    expect(revoked).toEqual(["blob:1"]);
    expect(c.get("huge")).toBe("blob:2");
    c.set("huge", blob(50));
    expect(revoked).toEqual(["blob:1", "blob:2"]);
    expect(c.bytes).toBe(50);
    c.drop("huge");
    expect(revoked).toEqual(["blob:1", "blob:2", "blob:3"]);
    expect(c.bytes).toBe(0);
    expect(c.get("huge")).toBeUndefined();
  });
});
