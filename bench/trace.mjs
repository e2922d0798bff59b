// Where a page's time goes, from Chromium's own tracing: the page marks the
// start and end of each timed piece of work with performance.mark, and the
// trace's events on the page's main thread between the two marks are summed
// by kind. Thread time (CPU) is used, not wall time: on a busy machine the
// wall time of the same work grows with the load, its thread time far less.

/** Trace categories that give script, garbage collection, style, layout, paint and the page's marks. */
export const TRACE_CATEGORIES = [
  "devtools.timeline",
  "disabled-by-default-devtools.timeline",
  "v8",
  "disabled-by-default-v8.gc",
  "blink.user_timing",
];

/** The kind of work a trace event is, by its name; null for the task wrappers around it. */
function kindOf(name) {
  if (name === "MinorGC" || name === "MajorGC" || name.startsWith("V8.GC") || name.startsWith("V8.Scavenge")) return "gc";
  if (name === "UpdateLayoutTree" || name === "RecalculateStyles" || name === "ParseAuthorStyleSheet") return "style";
  if (name === "Layout") return "layout";
  if (["PrePaint", "Paint", "Layerize", "Commit", "UpdateLayer", "UpdateLayerTree", "PaintImage", "CompositeLayers", "RasterTask"].includes(name)) return "paint";
  if (name === "RunTask" || name === "ThreadControllerImpl::RunTask") return null;
  return "script";
}

/**
 * The page's main thread work between each pair of marks `start` and `end`
 * (in the order they were made): thread time in ms by kind (script, gc,
 * style, layout, paint), with how many layouts ran.
 */
export function breakdownBetweenMarks(events, start, end) {
  const main = events.find((e) => e.name === "thread_name" && e.args?.name === "CrRendererMain" && events.some((m) => m.name === start && m.pid === e.pid));
  if (!main) return [];
  const marks = events.filter((e) => (e.name === start || e.name === end) && e.pid === main.pid).sort((a, b) => a.ts - b.ts);
  const windows = [];
  for (let i = 0; i + 1 < marks.length; i++) {
    if (marks[i].name === start && marks[i + 1].name === end) windows.push({ from: marks[i].ts, to: marks[i + 1].ts });
  }
  // Complete events of the main thread, outermost first, to take each one's own (self) time.
  const slices = events
    .filter((e) => e.ph === "X" && e.pid === main.pid && e.tid === main.tid && e.dur > 0)
    .sort((a, b) => a.ts - b.ts || b.dur - a.dur);
  const out = windows.map(() => ({ script: 0, gc: 0, style: 0, layout: 0, paint: 0, layouts: 0 }));
  const stack = [];
  const own = new Map();
  for (const e of slices) {
    while (stack.length && stack.at(-1).ts + stack.at(-1).dur <= e.ts) stack.pop();
    const cpu = (e.tdur ?? e.dur) / 1000;
    own.set(e, (own.get(e) ?? 0) + cpu);
    // A child's thread time is not its parent's own time.
    if (stack.length) own.set(stack.at(-1), (own.get(stack.at(-1)) ?? 0) - cpu);
    stack.push(e);
  }
  for (const e of slices) {
    const kind = kindOf(e.name);
    if (!kind) continue;
    // Events that overlap a window count in it (the timer that starts the work begins just before its mark).
    const w = windows.findIndex(({ from, to }) => e.ts < to && e.ts + e.dur > from);
    if (w < 0) continue;
    out[w][kind] += Math.max(0, own.get(e));
    if (e.name === "Layout") out[w].layouts++;
  }
  return out;
}
