// Reordering a list by dragging a handle: the row follows the pointer, the
// rows it passes make room, and the list scrolls while the pointer rests near
// an edge. Nothing is re-rendered during the drag; on release the caller gets
// the old and new index and draws the new order itself.

export interface DragSortOptions {
  /** Rows, in their order. */
  rows: string;
  /** The grip inside a row that starts a drag. */
  handle: string;
  /** What scrolls: the window (the tab) or an element (a sheet). */
  scroller?: HTMLElement | null;
  /** Extra room at the bottom edge that is not part of the list's view (the tab dock). */
  bottomInset?: number;
  onDrop(from: number, to: number): void;
}

/** Pointer distance from an edge within which the list scrolls. */
export const EDGE_ZONE = 72;

/** Pixels per 60 Hz frame to scroll for a pointer `overlap` pixels into an edge zone. */
export const scrollStep = (overlap: number): number => Math.ceil(overlap / 6);

/**
 * Pixels to scroll after `elapsed` ms: the speed follows the clock, not the
 * frame rate, so a busy or slow machine that drops frames scrolls just as far.
 * A long stall (a hidden tab) counts as at most a tenth of a second.
 */
export const scrollDistance = (overlap: number, elapsed: number): number =>
  Math.round((scrollStep(overlap) * Math.min(Math.max(elapsed, 0), 100)) / (1000 / 60));

/** Starts listening on `container`; answers the function that stops it. */
export function dragSort(container: HTMLElement, options: DragSortOptions): () => void {
  const scroller = options.scroller ?? null;
  const scrollTop = () => (scroller ? scroller.scrollTop : window.scrollY);
  const scrollBy = (dy: number) => (scroller ? (scroller.scrollTop += dy) : window.scrollBy(0, dy));
  const view = () => {
    if (scroller) {
      const r = scroller.getBoundingClientRect();
      return { top: r.top, bottom: r.bottom };
    }
    return { top: 0, bottom: window.innerHeight - (options.bottomInset ?? 0) };
  };

  let drag: {
    id: number;
    row: HTMLElement;
    rows: HTMLElement[];
    from: number;
    to: number;
    tops: number[];
    heights: number[];
    step: number;
    startY: number;
    startScroll: number;
    y: number;
    frame: number;
    lastTick: number;
  } | null = null;

  const layout = () => {
    if (!drag) return;
    const dy = drag.y - drag.startY + (scrollTop() - drag.startScroll);
    const centre = drag.tops[drag.from]! + drag.heights[drag.from]! / 2 + dy;
    let to = 0;
    drag.rows.forEach((_, i) => {
      if (i !== drag!.from && drag!.tops[i]! + drag!.heights[i]! / 2 < centre) to++;
    });
    drag.to = to;
    drag.row.style.transform = `translateY(${dy}px)`;
    drag.rows.forEach((row, i) => {
      if (i === drag!.from) return;
      let shift = 0;
      if (drag!.from < to && i > drag!.from && i <= to) shift = -drag!.step;
      if (drag!.from > to && i >= to && i < drag!.from) shift = drag!.step;
      row.style.transform = shift ? `translateY(${shift}px)` : "";
    });
  };

  const tick = (now: number) => {
    if (!drag) return;
    const elapsed = drag.lastTick ? now - drag.lastTick : 1000 / 60;
    drag.lastTick = now;
    const v = view();
    let distance = 0;
    if (drag.y < v.top + EDGE_ZONE) distance = -scrollDistance(v.top + EDGE_ZONE - drag.y, elapsed);
    else if (drag.y > v.bottom - EDGE_ZONE) distance = scrollDistance(drag.y - (v.bottom - EDGE_ZONE), elapsed);
    if (distance) {
      scrollBy(distance);
      layout();
    }
    drag.frame = requestAnimationFrame(tick);
  };

  const finish = (commit: boolean) => {
    if (!drag) return;
    const { from, to, rows, row, frame } = drag;
    cancelAnimationFrame(frame);
    drag = null;
    container.classList.remove("dragging");
    row.classList.remove("is-dragging");
    for (const r of rows) r.style.transform = "";
    if (commit && from !== to) options.onDrop(from, to);
  };

  const down = (e: PointerEvent) => {
    if (drag || e.button !== 0) return;
    const handle = (e.target as HTMLElement).closest<HTMLElement>(options.handle);
    if (!handle || !container.contains(handle)) return;
    const row = handle.closest<HTMLElement>(options.rows);
    if (!row) return;
    const rows = [...container.querySelectorAll<HTMLElement>(options.rows)];
    const from = rows.indexOf(row);
    if (from < 0) return;
    e.preventDefault();
    const base = scrollTop();
    const rects = rows.map((r) => r.getBoundingClientRect());
    const tops = rects.map((r) => r.top + base);
    const heights = rects.map((r) => r.height);
    // A row moves aside by its neighbour's pitch (height plus the gap).
    const next = rows[from + 1] ? tops[from + 1]! - tops[from]! : rows[from - 1] ? tops[from]! - tops[from - 1]! : heights[from]!;
    drag = {
      id: e.pointerId, row, rows, from, to: from, tops, heights, step: next,
      startY: e.clientY, startScroll: base, y: e.clientY, frame: 0, lastTick: 0,
    };
    try {
      handle.setPointerCapture(e.pointerId);
    } catch {
      /* capture is a nicety; the container still hears the moves */
    }
    container.classList.add("dragging");
    row.classList.add("is-dragging");
    drag.frame = requestAnimationFrame(tick);
  };

  const move = (e: PointerEvent) => {
    if (!drag || e.pointerId !== drag.id) return;
    e.preventDefault();
    drag.y = e.clientY;
    layout();
  };

  const up = (e: PointerEvent) => {
    if (!drag || e.pointerId !== drag.id) return;
    finish(e.type === "pointerup");
  };

  // Keyboard users move a row with the arrow keys on its handle.
  const arrows = (e: KeyboardEvent) => {
    if (drag || (e.key !== "ArrowUp" && e.key !== "ArrowDown")) return;
    const handle = (e.target as HTMLElement).closest<HTMLElement>(options.handle);
    const row = handle?.closest<HTMLElement>(options.rows);
    if (!handle || !row || !container.contains(row)) return;
    const rows = [...container.querySelectorAll<HTMLElement>(options.rows)];
    const from = rows.indexOf(row);
    const to = from + (e.key === "ArrowUp" ? -1 : 1);
    if (from < 0 || to < 0 || to >= rows.length) return;
    e.preventDefault();
    options.onDrop(from, to);
  };

  const key = (e: KeyboardEvent) => {
    if (e.key === "Escape" && drag) {
      e.preventDefault();
      e.stopPropagation();
      finish(false);
    }
  };

  container.addEventListener("pointerdown", down);
  container.addEventListener("pointermove", move);
  container.addEventListener("pointerup", up);
  container.addEventListener("pointercancel", up);
  container.addEventListener("keydown", arrows);
  window.addEventListener("keydown", key, true);
  return () => {
    finish(false);
    container.removeEventListener("pointerdown", down);
    container.removeEventListener("pointermove", move);
    container.removeEventListener("pointerup", up);
    container.removeEventListener("pointercancel", up);
    container.removeEventListener("keydown", arrows);
    window.removeEventListener("keydown", key, true);
  };
}
