// The Quick Pick window's page: one searchable list of replies and clips;
// choosing one asks the reply's questions, fills in its variables and hands
// the text or picture to the host, which pastes it where the user was.
// It reads the documents fresh on each opening and never writes them.
import { html, nothing, render, type TemplateResult } from "lit-html";
import { live } from "lit-html/directives/live.js";
import { hotkeyLabel } from "../text/format";
import type { MediaObject } from "../storage/media_object";
import { cachedDesktopInfo, desktopInfo, invoke, listen, onDesktopInfo, refetchDesktopInfo, workingHotkey } from "../bridge/host";
import { FOLDER_COLORS, type Reply } from "../library/library_doc";
import { getMedia, loadMediaUrls, mediaUrl, mediaUrlRoom } from "../storage/media";
import { blobBase64 } from "../storage/pictures";
import { readPickData } from "./pick_data";
import { onOtherWindowSave, reloadDocs } from "../storage/store";
import { answer, answerText, back, finishReply, startFill, type FillState } from "./pick_fill";
import {
  buildRows, clampSelection, emptyText, hasPicture, messagesTag, moveSelection, nextTag, pasteName, pickQuery,
  pictureWord, replyPreview, rowLabel, PickSearch, type PickData, type PickRow,
} from "./pick_rows";
import { startSequence, takeNext, type MessageSequence } from "./pick_sequence";
import { highlight } from "../text/search_text";
import { icons } from "../ui/icons";
import { whenIdle } from "../ui/idle";
import { renderChips, type Answers } from "../library/variables";
import "../styles/pick.css";

type PasteArgs = { text: string } | { base64: string; name: string };

interface FillView extends FillState {
  /** What was typed at each step, so Back shows it again. */
  drafts: string[];
}

interface PickState {
  data: PickData;
  query: string;
  selected: number;
  rows: PickRow[];
  fill: FillView | null;
  seq: MessageSequence | null;
  /** A rejected paste's message, shown in place of the footer. */
  error: string | null;
  /** A note in the footer that is no fault ("Copied — press Ctrl+V"). */
  notice: string | null;
  /** A paste is on its way; another choice waits for it, so one press pastes once. */
  busy: boolean;
  /** How many rows are in the page: the first screenful goes in at once, the rest a frame later. */
  drawn: number;
}

/** Rows drawn at once on an opening or a keystroke: more than the window shows. */
const FIRST_ROWS = 12;

const search = new PickSearch();
let root: HTMLElement;
let s: PickState;

const edgeColors = new Map(FOLDER_COLORS.map((c) => [c.id, c]));

export function mountPick(el: HTMLElement): void {
  root = el;
  // The picker is the whole window: its root is the page's main landmark.
  root.setAttribute("role", "main");
  document.title = "Quick Pick";
  document.documentElement.classList.add("pick-window");
  s = { data: readPickData(), query: "", selected: 0, rows: [], fill: null, seq: null, error: null, notice: null, busy: false, drawn: FIRST_ROWS };
  document.addEventListener("keydown", onKey);
  document.addEventListener("visibilitychange", onHidden);
  onOtherWindowSave(onSave);
  listen("lirra://pick-open", () => {
    // The shortcut may have changed in the main window since the last opening.
    void refetchDesktopInfo().catch(() => {});
    openPick();
  }).catch((err) => console.warn("[lirra] cannot listen to pick-open", err));
  // The footer shows the shortcut once the host has told it, and follows changes.
  desktopInfo().then(draw, () => {});
  onDesktopInfo(() => draw());
  openPick();
}

/** Each opening: fresh data, empty query, first row selected, list view. */
function openPick(): void {
  s.data = readPickData();
  s.notice = null;
  // A rejected paste's message stays until a paste goes through: the host
  // hides the window before it pastes, so the next opening is where the user
  // first sees why nothing arrived.
  showEmptySearch();
  focusSearch(true);
  loadThumbnails();
  warmSearch();
  checkOnDisk();
}

/**
 * The texts in memory follow the main window's saves as it announces them;
 * after each opening they are read from disk too, in case an announcement
 * was missed (this page started later), and a difference is drawn at once.
 */
function checkOnDisk(): void {
  const shown = s.data;
  reloadDocs(["library.json", "history.json"])
    .then(() => {
      if (s.data !== shown || s.query !== "" || s.fill) return;
      const data = readPickData();
      if (data.lib === shown.lib && data.clips === shown.clips) return;
      s.data = data;
      rebuild();
      drawFirstRows();
    })
    .catch((err) => console.warn("[lirra] cannot read the documents", err));
}

/**
 * The window went away (Escape, a paste, or the focus moved elsewhere): the
 * next opening starts from an empty search anyway, so the view is reset now
 * and the first frame shown is already the right one, without a flash of the
 * last search.
 */
function onHidden(): void {
  if (document.visibilityState !== "hidden") return;
  showEmptySearch();
}

/** The list view with an empty search and its first row selected, scrolled to the top. */
function showEmptySearch(): void {
  s.query = "";
  s.selected = 0;
  s.fill = null;
  rebuild();
  drawFirstRows();
  scrollToTop();
}

function rebuild(): void {
  s.rows = buildRows(s.data, s.query, s.seq, Date.now(), search);
  s.selected = clampSelection(s.selected, s.rows.length);
}

// ---- thumbnails and search text, after the first drawing

let thumbsRun = 0;

/**
 * Thumbnails of the rows on screen come first, then those of every other
 * reply and clip in small batches, so the window never waits for pictures
 * (the map keeps them for later openings; a picture not loaded yet is a blank
 * tile until it is).
 */
function loadThumbnails(): void {
  const run = ++thumbsRun;
  const rowThumbs = s.rows.map((r) => (r.kind === "reply" ? r.reply.media?.thumb : r.kind === "clip" ? r.clip.media?.thumb : null));
  const rest: string[] = [];
  for (const r of s.data.lib.replies) if (r.media?.thumb && !mediaUrl(r.media.thumb)) rest.push(r.media.thumb);
  for (const c of s.data.clips) if (c.media?.thumb && !mediaUrl(c.media.thumb)) rest.push(c.media.thumb);
  void (async () => {
    if (await loadMediaUrls(rowThumbs)) draw();
    // Only while there is room: the rows shown must not lose theirs to rows far below.
    for (let i = 0; i < rest.length && run === thumbsRun && mediaUrlRoom(); i += 40) {
      if (await loadMediaUrls(rest.slice(i, i + 40))) draw();
    }
  })().catch((err) => console.warn("[lirra] thumbnails failed", err));
}

const WATCHED = new Set(["lirra.file.library.json", "lirra.file.history.json", "lirra.library"]);
let preparing = false;

/**
 * The main window saved the library or the history: parse and fold it now,
 * in the background, so the next opening finds it ready. What the open list
 * shows does not change; that waits for the next opening.
 *
 * It waits for an idle moment, after the main window has drawn what it
 * saved. Not a timer: a hidden page's timers wait for the engine's next
 * wake-up (up to a second), and showing the page runs them at once, so an
 * opening soon after a save would queue behind the whole preparation.
 */
function onSave(key: string): void {
  if (!WATCHED.has(key) || preparing) return;
  preparing = true;
  whenIdle(() => {
    preparing = false;
    const data = readPickData();
    search.replies(data);
    search.clips(data);
  });
}

/** Folds the search texts while the user has not typed yet, so the first keystroke is quick. */
function warmSearch(): void {
  const data = s.data;
  setTimeout(() => {
    if (s.data !== data) return;
    search.replies(data);
    search.clips(data);
  }, 30);
}

// ---- drawing

function draw(): void {
  render(view(), root);
}

let restToken = 0;

/**
 * Draws the first screenful of rows now and the rest just after the frame
 * is out, so an opening or a keystroke shows its result without waiting for
 * rows below the fold. Choosing works on the rows themselves, never on what
 * is drawn, so Enter always takes the row the search put first.
 */
function drawFirstRows(): void {
  s.drawn = FIRST_ROWS;
  draw();
  const token = ++restToken;
  if (s.rows.length <= FIRST_ROWS) return;
  requestAnimationFrame(() =>
    setTimeout(() => {
      if (token !== restToken) return;
      s.drawn = s.rows.length;
      draw();
    }, 0),
  );
}

/** Every row in the page, the selected one scrolled into view (the arrow keys). */
function drawAllRows(): void {
  restToken++;
  s.drawn = s.rows.length;
  draw();
  root.querySelector(`#pick-${s.selected}`)?.scrollIntoView({ block: "nearest" });
}

// Whether the list is scrolled, kept from its scroll events: reading the
// position would make the browser lay the list out in the middle of a keystroke.
let listScrolled = false;

function scrollToTop(): void {
  const list = root.querySelector<HTMLElement>(".pick-list");
  if (list && listScrolled) list.scrollTop = 0;
  listScrolled = false;
}

function onListScroll(e: Event): void {
  listScrolled = (e.currentTarget as HTMLElement).scrollTop > 0;
}

function focusSearch(select: boolean): void {
  const field = root.querySelector<HTMLInputElement>(".pick-search");
  if (!field) return;
  field.focus();
  if (select) field.select();
}

function view(): TemplateResult {
  return html`${listView()}${s.fill ? fillView(s.fill) : nothing}`;
}

function listView(): TemplateResult {
  const active = s.rows.length ? "pick-" + s.selected : nothing;
  const empty = !s.rows.length;
  return html`<section class="pick" aria-labelledby="pick-heading" ?hidden=${!!s.fill}>
    <h1 class="visually-hidden" id="pick-heading">Quick Pick</h1>
    <div class="pick-bar">
      ${icons.search()}
      <input class="pick-search" type="text" role="combobox" aria-expanded=${empty ? "false" : "true"} aria-controls="pick-list"
        aria-autocomplete="list" aria-activedescendant=${active} aria-label="Search Replies and Clips"
        placeholder="Search Replies and Clips" spellcheck="false" autocomplete="off" .value=${live(s.query)}
        @input=${onInput}>
    </div>
    <div id="pick-list" class="pick-list" role=${empty ? nothing : "listbox"} aria-label=${empty ? nothing : "Replies and Clips"}
      @mousedown=${keepFocus} @click=${onListClick} @scroll=${onListScroll}>
      ${empty ? html`<p class="pick-empty" role="status">${emptyText(s.data)}</p>` : rowsView()}
    </div>
    ${footerView()}
  </section>`;
}

function footerView(): TemplateResult {
  if (s.error !== null) return html`<footer class="pick-foot error" role="alert">${s.error}</footer>`;
  if (s.notice !== null) return html`<footer class="pick-foot notice" role="status" data-note="copied">${s.notice}</footer>`;
  const info = cachedDesktopInfo();
  const hotkey = info ? workingHotkey(info) : null;
  return html`<footer class="pick-foot" aria-label="Keys">
    <span><kbd>↑</kbd><kbd>↓</kbd> Choose</span>
    <span><kbd>Enter</kbd> Paste</span>
    <span><kbd>Esc</kbd> Close</span>
    ${info && hotkey ? html`<span class="pick-foot-open"><kbd>${hotkeyLabel(hotkey, info.os)}</kbd> Open</span>` : nothing}
  </footer>`;
}

function rowsView(): TemplateResult[] {
  const query = pickQuery(s.query);
  const now = Date.now();
  return s.rows.slice(0, Math.max(s.drawn, s.selected + 1)).map((row, i) => {
    const selected = i === s.selected;
    return html`<div role="option" id=${"pick-" + i} class=${"pick-row " + row.kind + (selected ? " selected" : "")}
      aria-selected=${selected ? "true" : "false"} style=${row.kind === "reply" ? edgeStyle(row.reply.folderId) : ""}>
      ${rowBody(row, query, now)}
    </div>`;
  });
}

function edgeStyle(folderId: string): string {
  const folder = s.data.lib.folders.find((f) => f.id === folderId);
  const color = edgeColors.get(folder?.color || "sand") ?? FOLDER_COLORS[0]!;
  return `--edge:${color.light}`;
}

function thumb(media: MediaObject | undefined): TemplateResult {
  const url = mediaUrl(media?.thumb);
  return html`<span class="pick-thumb">${url ? html`<img src=${url} alt="" decoding="async">` : nothing}</span>`;
}

function rowBody(row: PickRow, query: string, now: number): TemplateResult {
  switch (row.kind) {
    case "next": {
      const seq = row.seq;
      return html`<span class="pick-mark" aria-hidden="true">↳</span>
        <span class="pick-text">
          <strong class="pick-title">Next: ${rowLabel(seq.title)}</strong>
          <span class="pick-sub">${rowLabel(seq.messages[seq.next] ?? "")}</span>
        </span>
        <span class="pick-tag">${nextTag(seq)}</span>`;
    }
    case "reply": {
      const r = row.reply;
      const picture = hasPicture(r);
      const tag = picture ? null : messagesTag(r);
      return html`${picture ? thumb(r.media) : nothing}
        <span class="pick-text">
          <strong class="pick-title">${highlight(rowLabel(r.title ?? ""), query)}${r.pinned ? html`<span class="pick-pin" title="Pinned">${icons.pin()}</span>` : nothing}</strong>
          <span class="pick-sub">${picture ? pictureWord(r) : renderChips(replyPreview(r), query, now)}</span>
        </span>
        ${tag ? html`<span class="pick-tag">${tag}</span>` : nothing}`;
    }
    case "clip": {
      const c = row.clip;
      const picture = hasPicture(c);
      return html`${picture ? thumb(c.media) : nothing}
        <span class="pick-text">
          <strong class="pick-title">${picture ? pictureWord(c) : highlight(rowLabel(c.text ?? ""), query)}</strong>
          <span class="pick-sub">Clip</span>
        </span>`;
    }
  }
}

function fillView(f: FillView): TemplateResult {
  const q = f.questions[f.step]!;
  const title = f.reply.title ?? "";
  const count = f.questions.length;
  const last = f.step + 1 === count;
  return html`<section class="pick pick-fill" aria-label=${"Fill In " + title} tabindex="-1">
    <p class="pick-fill-for">${title}${count > 1 ? ", " + (f.step + 1) + " of " + count : ""}</p>
    ${q.options
      ? html`<h1 class="pick-fill-q">Choose the ${q.label}</h1>
        <div class="pick-options">
          ${q.options.map(
            (o, i) => html`<button type="button" class="pick-option" @click=${() => pickOption(i)}>
              <kbd>${i + 1}</kbd><span>${o}</span>
            </button>`,
          )}
        </div>`
      : html`<h1 class="pick-fill-q" id="pick-fill-q">Type the ${q.label}</h1>
        <input class="pick-field" type="text" aria-labelledby="pick-fill-q" placeholder=${q.label} spellcheck="false"
          autocomplete="off" .value=${live(f.drafts[f.step] ?? "")} @input=${onDraft}>`}
    <div class="pick-fill-actions">
      <button type="button" class="pick-button" @click=${goBack}>Back</button>
      ${q.options ? nothing : html`<button type="button" class="pick-button primary" @click=${submitField}>${last ? "Paste" : "Next"}</button>`}
    </div>
  </section>`;
}

// ---- input

function onInput(e: Event): void {
  s.query = (e.target as HTMLInputElement).value;
  s.selected = 0;
  rebuild();
  drawFirstRows();
  scrollToTop();
}

function keepFocus(e: MouseEvent): void {
  // A click chooses a row; the search field keeps the focus (and the keys).
  e.preventDefault();
}

function onListClick(e: MouseEvent): void {
  const option = (e.target as Element).closest<HTMLElement>("[role=option]");
  if (!option) return;
  const index = Number(option.id.slice("pick-".length));
  if (!Number.isInteger(index)) return;
  s.selected = index;
  draw();
  choose(index);
}

function onKey(e: KeyboardEvent): void {
  if (e.isComposing || e.ctrlKey || e.altKey || e.metaKey) return;
  if (s.fill) {
    fillKey(e, s.fill);
    return;
  }
  switch (e.key) {
    case "Escape":
      e.preventDefault();
      invoke("hide_pick").catch((err) => console.warn("[lirra] hide_pick failed", err));
      break;
    case "ArrowDown":
    case "ArrowUp":
      e.preventDefault();
      if (!s.rows.length) return;
      s.selected = moveSelection(s.selected, s.rows.length, e.key === "ArrowDown" ? 1 : -1);
      drawAllRows();
      break;
    case "Enter":
      e.preventDefault();
      // A held key repeats; one press is one paste.
      if (!e.repeat) choose(s.selected);
      break;
  }
}

function fillKey(e: KeyboardEvent, f: FillView): void {
  const q = f.questions[f.step]!;
  if (e.key === "Escape") {
    e.preventDefault();
    leaveFill();
  } else if (e.key === "Enter" && !q.options) {
    e.preventDefault();
    if (!e.repeat) submitField();
  } else if (q.options && /^[1-9]$/.test(e.key)) {
    e.preventDefault();
    const i = Number(e.key) - 1;
    if (i < q.options.length) pickOption(i);
  }
}

// ---- the fill-in view

function enterFill(state: FillState): void {
  s.fill = { ...state, drafts: [] };
  drawFill();
}

function drawFill(): void {
  draw();
  const field = root.querySelector<HTMLInputElement>(".pick-field");
  if (field) field.focus();
  else root.querySelector<HTMLElement>(".pick-fill")?.focus();
}

function leaveFill(): void {
  s.fill = null;
  draw();
  focusSearch(false);
}

function onDraft(e: Event): void {
  if (s.fill) s.fill.drafts[s.fill.step] = (e.target as HTMLInputElement).value;
}

function submitField(): void {
  const f = s.fill;
  if (!f) return;
  const q = f.questions[f.step]!;
  const typed = root.querySelector<HTMLInputElement>(".pick-field")?.value ?? f.drafts[f.step] ?? "";
  f.drafts[f.step] = typed;
  advance(f, answerText(q, typed));
}

function pickOption(i: number): void {
  const f = s.fill;
  const option = f?.questions[f.step]?.options?.[i];
  if (f && option !== undefined) advance(f, option);
}

function advance(f: FillView, value: string): void {
  const result = answer(f, value);
  if ("next" in result) {
    s.fill = { ...result.next, drafts: f.drafts };
    drawFill();
    return;
  }
  leaveFill();
  finish(f.reply, result.done);
}

function goBack(): void {
  const f = s.fill;
  if (!f) return;
  const prev = back(f);
  if (!prev) {
    leaveFill();
    return;
  }
  s.fill = { ...prev, drafts: f.drafts };
  drawFill();
}

// ---- choosing and pasting

function choose(index: number): void {
  const row = s.rows[index];
  if (!row || s.busy) return;
  const now = Date.now();
  switch (row.kind) {
    case "next": {
      const { text, after } = takeNext(row.seq, now);
      paste(() => ({ text }), () => (s.seq = after));
      break;
    }
    case "clip":
      if (hasPicture(row.clip)) pastePicture(row.clip.media!);
      else paste(() => ({ text: row.clip.text ?? "" }));
      break;
    case "reply": {
      const reply = row.reply;
      if (hasPicture(reply)) {
        pastePicture(reply.media!);
        break;
      }
      const fill = startFill(reply);
      if (fill) enterFill(fill);
      else finish(reply, {});
      break;
    }
  }
}

/** Every message expanded now; the first is pasted, the rest wait on the "Next" row. */
function finish(reply: Reply, answers: Answers): void {
  const now = Date.now();
  const messages = finishReply(reply, answers, s.data.clips, now);
  const seq = startSequence(reply.id, reply.title ?? "", messages, now);
  paste(() => ({ text: messages[0]! }), () => (s.seq = seq));
}

function pastePicture(media: MediaObject): void {
  paste(async () => {
    const blob = await getMedia(media.file);
    if (!(blob instanceof Blob)) throw new Error("Couldn’t read that picture");
    return { base64: await blobBase64(blob), name: pasteName(media.mime || blob.type) };
  });
}

/**
 * Sends the content to the host. Only a paste that went through moves the
 * message sequence on: after a failure the same message is offered again, so
 * a retry never skips or repeats a part of the conversation.
 */
function paste(content: () => PasteArgs | Promise<PasteArgs>, done?: () => void): void {
  s.busy = true;
  void (async () => {
    try {
      const args = await content();
      const typed = await invoke("pick_paste", args);
      done?.();
      s.error = null;
      // Where nothing can type the keystroke (some Wayland desktops), the
      // choice waits on the clipboard: say so, then get out of the way so
      // that the app the user came from has the keyboard again.
      s.notice = typed === false ? COPIED_NOTICE : null;
      if (typed === false) {
        setTimeout(() => {
          // Not when Quick Pick was opened afresh meanwhile (that clears it).
          if (s.notice === COPIED_NOTICE) invoke("hide_pick").catch(() => {});
        }, COPIED_NOTICE_MS);
      }
      s.query = "";
      s.selected = 0;
      rebuild();
      s.drawn = FIRST_ROWS;
    } catch (err) {
      s.error = errorText(err);
    } finally {
      s.busy = false;
    }
    draw();
  })();
}

const COPIED_NOTICE = "Copied — press Ctrl+V";
const COPIED_NOTICE_MS = 1500;

function errorText(err: unknown): string {
  if (typeof err === "string") return err;
  if (err instanceof Error) return err.message;
  if (err instanceof DOMException) return err.message;
  return String(err);
}
