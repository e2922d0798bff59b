// Arrow keys in a row of tabs (role "tablist"): the row is one stop in the
// Tab order (the selected tab), and the arrows, Home and End move between the
// tabs and choose the one reached, as screen-reader users expect of tabs.

const NEXT = new Set(["ArrowRight", "ArrowDown"]);
const PREVIOUS = new Set(["ArrowLeft", "ArrowUp"]);

/** The tab an arrow, Home or End press moves to, by index; null for other keys. */
export function tabKeyTarget(key: string, index: number, count: number): number | null {
  if (count === 0) return null;
  if (NEXT.has(key)) return (index + 1) % count;
  if (PREVIOUS.has(key)) return (index - 1 + count) % count;
  if (key === "Home") return 0;
  if (key === "End") return count - 1;
  return null;
}

/** Keydown listener for a tablist element: moves to and chooses (clicks) the tab reached. */
export function tabKeys(e: KeyboardEvent): void {
  if (e.altKey || e.ctrlKey || e.metaKey) return;
  const list = e.currentTarget as HTMLElement;
  const tabs = [...list.querySelectorAll<HTMLElement>("[role=tab]")];
  const index = tabs.indexOf(e.target as HTMLElement);
  if (index < 0) return;
  const target = tabKeyTarget(e.key, index, tabs.length);
  if (target === null) return;
  e.preventDefault();
  const tab = tabs[target]!;
  tab.click();
  // The click may draw the row again; the tab with the same place gets the focus.
  const again = list.isConnected ? list : null;
  const drawn = again ? [...again.querySelectorAll<HTMLElement>("[role=tab]")][target] : tab;
  (drawn ?? tab).focus();
}
