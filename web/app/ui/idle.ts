// Work that waits until the page has nothing else to do. A browser without
// idle callbacks runs it after a timer instead.

export interface IdleOptions {
  /** The longest the work waits for an idle moment, in ms (none: as long as it takes). */
  timeout?: number;
  /** The timer's delay where there are no idle callbacks, in ms. */
  fallbackDelay?: number;
}

/** Runs `work` at the page's next idle moment; answers a function that cancels it. */
export function whenIdle(work: () => void, { timeout, fallbackDelay = 0 }: IdleOptions = {}): () => void {
  if (typeof requestIdleCallback === "function") {
    const id = requestIdleCallback(() => work(), timeout === undefined ? undefined : { timeout });
    return () => cancelIdleCallback(id);
  }
  const id = setTimeout(work, fallbackDelay);
  return () => clearTimeout(id);
}
