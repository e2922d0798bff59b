// axe-core inside a page: injects the pinned axe build into the page under
// test and answers its violations as readable lines, so a failing check says
// which rule, where and why (not just "1 violation").
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import type { Page } from "playwright-core";

const require = createRequire(import.meta.url);
const AXE_SOURCE = readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

/** The WCAG 2.2 AA rule set, and axe's best practices that catch missing landmarks and headings. */
const TAGS = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22aa", "best-practice"];

/**
 * Waits until nothing on the page animates any more (sheets slide in, screens
 * fade in): a colour read mid-fade is not the colour the user reads.
 */
export async function settle(page: Page): Promise<void> {
  await page.waitForFunction(
    () =>
      document
        .getAnimations()
        .every((a) => a.playState !== "running" || a.effect?.getComputedTiming().iterations === Infinity),
    undefined,
    { timeout: 15_000 },
  );
}

/** Every axe violation on the page now, one line per element: rule, impact, target and axe's summary. */
export async function axeViolations(page: Page): Promise<string[]> {
  await settle(page);
  if (!(await page.evaluate(() => "axe" in window))) await page.evaluate(AXE_SOURCE);
  const results = await page.evaluate(
    (tags) =>
      (window as any).axe.run(document, {
        runOnly: { type: "tag", values: tags },
        resultTypes: ["violations"],
      }),
    TAGS,
  );
  const lines: string[] = [];
  for (const v of results.violations as any[]) {
    for (const node of v.nodes as any[]) {
      const summary = String(node.failureSummary ?? "").replace(/\s+/g, " ").trim();
      lines.push(`${v.id} (${v.impact}) ${node.target.join(" ")}: ${summary}`);
    }
  }
  return lines;
}
