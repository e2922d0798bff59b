// The contract's own checks: the places that still carry a version of their
// own agree with it, and the page hears every event it is sent.
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, test } from "vitest";
import { HOST_EVENTS, PRODUCT } from "../web/generated/contract";

const root = new URL("..", import.meta.url).pathname;
const text = (path: string) => readFileSync(join(root, path), "utf8");

describe("one version", () => {
  test("the npm package and the Debian changelog carry the contract's version", () => {
    expect(JSON.parse(text("package.json")).version).toBe(PRODUCT.version);
    expect(text("packaging/changelog").split("\n")[0]).toMatch(
      new RegExp(`^lirra \\(${PRODUCT.version.replace(/\./g, "\\.")}\\) `),
    );
  });

  test("no build file writes a version or a sync origin of its own", () => {
    for (const file of [
      "CMakeLists.txt",
      "host/CMakeLists.txt",
      "host/windows/CMakeLists.txt",
      "service/CMakeLists.txt",
    ]) {
      expect(text(file), file).not.toMatch(/project\([^)]*VERSION \d/);
      expect(text(file), file).not.toMatch(/https?:\/\/127\.0\.0\.1/);
    }
  });
});

// Every .ts file of the page outside tests, as one text per file.
function pageSources(dir = join(root, "web", "app"), out: string[] = []): string[] {
  for (const e of readdirSync(dir, { withFileTypes: true })) {
    const p = join(dir, e.name);
    if (e.isDirectory()) pageSources(p, out);
    else if (e.name.endsWith(".ts") && !e.name.endsWith(".test.ts")) out.push(readFileSync(p, "utf8"));
  }
  return out;
}

test("the page listens to every event it is sent, except those the contract says it does not", () => {
  const sources = pageSources().join("\n");
  for (const [name, event] of Object.entries(HOST_EVENTS)) {
    const heard = sources.includes(`listen(${JSON.stringify(name)}`);
    expect(heard, `${name}: ${event.unheard ?? "listened to"}`).toBe(event.unheard === null);
  }
});
