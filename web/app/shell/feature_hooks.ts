// What features run as the page starts and comes back, registered from their
// own modules so that the frame never imports them: work in every window
// before Quick Pick takes its own road, work in the main window once its
// documents are loaded, work for the first idle moment, and the refresh that
// runs at start and on each return to the front.

type Hook = () => void;

const pageStart: Hook[] = [];
const mainStart: Hook[] = [];
const idleWork: Hook[] = [];

/** Runs `fn` as the page starts, in both windows. */
export function onPageStart(fn: Hook): void {
  pageStart.push(fn);
}

/** Runs `fn` in the main window once its documents are loaded and sync has started. */
export function onMainStart(fn: Hook): void {
  mainStart.push(fn);
}

/** Runs `fn` once the main window has nothing else to do after start. */
export function onIdleAfterStart(fn: Hook): void {
  idleWork.push(fn);
}

export function runPageStart(): void {
  for (const fn of pageStart) fn();
}

export function runMainStart(): void {
  for (const fn of mainStart) fn();
}

export function runIdleWork(): void {
  for (const fn of idleWork) fn();
}

/** Takes in what arrived while away; answers whether any reply or clip arrived. */
export type Refresh = (withToasts: boolean, now?: number) => boolean;

let refresher: Refresh = () => false;

export function setRefresh(fn: Refresh): void {
  refresher = fn;
}

export function runRefresh(withToasts: boolean, now: number = Date.now()): boolean {
  return refresher(withToasts, now);
}
