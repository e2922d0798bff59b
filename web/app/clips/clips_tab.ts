// The Clips tab: search, the list (pinned first), the explainer, the
// keep-for choice and "Clear Clips".
import { html, nothing, render } from "lit-html";
import { repeat } from "lit-html/directives/repeat.js";
import { clearUnpinned, copyClip, pasteClip } from "./clips";
import { relativeTime } from "../text/format";
import { KEEP_CHOICES, periodPhrase, sourceLabel, visibleClips, type Clip } from "./history";
import { cachedDesktopInfo, desktopInfo, inHost, invoke, onDesktopInfo, refetchDesktopInfo } from "../bridge/host";
import { toast } from "../ui/toast";
import { deleteMediaFiles, loadMediaUrls, mediaUrl } from "../storage/media";
import { openSheet, registerTab } from "../shell/screen_registry";
import { app, onResume, refresh, saveHistory } from "../shell/state";
import { confirmSheet, dialogOpen } from "../ui/sheet";
import { icons } from "../ui/icons";
import { openClipSheet } from "./clip_sheet";

const NBSP = "\u00a0";
/** Rows show the start of long texts; the sheet shows all of it. */
const ROW_TEXT_MAX = 400;
/** Below this many clips the explainer sits right under the list. */
const FEW_CLIPS = 4;

// The query survives redraws (a clip arriving while the user searches).
let query = "";

// A long history draws the rows in view first and the rest a frame later, so
// the tab and each search keystroke answer at once.
const FIRST_ROWS = 60;
let rowLimit = FIRST_ROWS;

function pictureLabel(clip: Clip): string {
  return clip.kind === "gif" ? "GIF" : "Picture";
}

function row(clip: Clip, now: number) {
  const picture = clip.kind === "gif" || clip.kind === "image";
  const thumb = picture ? mediaUrl(clip.media?.thumb) : undefined;
  const label = sourceLabel(clip.source);
  return html`<li class="clip-row" data-id=${clip.id}>
    <button type="button" class="clip-main" @click=${() => void copyClip(clip)}>
      ${picture
        ? html`<span class="clip-thumb">${thumb ? html`<img src=${thumb} alt=${pictureLabel(clip)}>` : nothing}</span>`
        : nothing}
      <span class="clip-body">
        <span class=${picture ? "clip-text is-picture" : "clip-text"}>${picture ? pictureLabel(clip) : clip.text.slice(0, ROW_TEXT_MAX)}</span>
        <span class="clip-note">
          ${clip.pinned ? html`<span class="pin-mark">${icons.pin()}Pinned. </span>` : nothing}${label}
        </span>
      </span>
      <span class="clip-time">${relativeTime(clip.at, now)}</span>
    </button>
    <button type="button" class="icon-btn clip-more" aria-label="More" title="More" @click=${() => openClipSheet(clip)}>
      ${icons.more()}
    </button>
  </li>`;
}

function explainer() {
  const host = inHost();
  return html`<aside class="card explainer" aria-labelledby="how-clips">
    <h2 id="how-clips" class="card-title">How Clips Get Here</h2>
    <ul class="explainer-list">
      ${host
        ? html`<li><strong>By themselves.</strong> While Lirra runs, what you copy saves itself, text and pictures alike. Pause it from the${NBSP}tray.</li>`
        : nothing}
      <li><strong>From your other devices.</strong> With sync on, clips saved on your phone show up${NBSP}here.</li>
      <li><strong>From here.</strong> Choose Paste at the${NBSP}top.</li>
    </ul>
    <p class="explainer-foot">Passwords and one-time codes are never kept. Clips older than ${periodPhrase(app.history.keepDays)} let themselves out, unless you pin${NBSP}them.</p>
  </aside>`;
}

function keepFor() {
  const choose = (days: number) => () => {
    app.history.keepDays = days;
    saveHistory([]);
    refresh();
  };
  return html`<fieldset class="card keep-for">
    <legend class="card-title">Keep Clips For</legend>
    <div class="segmented" role="radiogroup" aria-label="Keep Clips For">
      ${KEEP_CHOICES.map(
        (c) => html`<label class="segment">
          <input type="radio" name="keep-days" value=${c.days} .checked=${app.history.keepDays === c.days} @change=${choose(c.days)}>
          <span>${c.label}</span>
        </label>`,
      )}
    </div>
  </fieldset>`;
}

async function clearClips(): Promise<void> {
  const unpinned = app.history.clips.filter((c) => !c.pinned).length;
  const somePinned = unpinned < app.history.clips.length;
  const answer = await confirmSheet({
    title: "Clear Clips?",
    text: somePinned
      ? `Pinned clips stay. The other ${unpinned.toLocaleString()} go.`
      : "Every clip goes. This can’t be undone.",
    buttons: [
      { act: "clear", label: "Clear Clips", tone: "danger" },
      { act: "cancel", label: "Cancel" },
    ],
  });
  if (answer !== "clear") return;
  const files = clearUnpinned(app.history);
  saveHistory();
  void deleteMediaFiles(files);
  refresh();
}

/** While capture is paused, one line says so, with the way back. */
function pausedBanner() {
  if (!inHost() || !cachedDesktopInfo()?.paused) return nothing;
  const resume = async () => {
    try {
      await invoke("set_capture_paused", { paused: false });
      await refetchDesktopInfo();
    } catch (err) {
      console.warn("[lirra] resume failed", err);
      toast("Lirra couldn’t change that. Try again?");
    }
  };
  return html`<div class="paused-banner" role="status">
    <span>Saving what you copy is paused.</span>
    <button type="button" class="btn plain small" data-act="resume" @click=${() => void resume()}>Resume</button>
  </div>`;
}

function view(host: HTMLElement) {
  const clips = app.history.clips;
  const shown = visibleClips(clips, query);
  const now = Date.now();
  const q = query.trim();
  const list = shown.length
    ? html`<ul class="clip-list" aria-label="Clips">${repeat(shown.slice(0, rowLimit), (c) => c.id, (c) => row(c, now))}</ul>`
    : clips.length
      ? html`<p class="empty">Nothing matches “${q}”.</p>`
      : html`<p class="empty">No clips yet. Copy something, then open Lirra’s keyboard, and it lands${NBSP}here.</p>`;
  const onSearch = (e: Event) => {
    query = (e.target as HTMLInputElement).value;
    rowLimit = FIRST_ROWS;
    draw(host);
  };
  return html`
    <header class="screen-head">
      <h1 class="screen-title">Clips</h1>
      <div class="head-actions">
        <button type="button" class="btn plain" data-act="send-files" @click=${() => openSheet("files")}>${icons.send()}<span>Send Files</span></button>
        <button type="button" class="btn primary" data-act="paste" @click=${() => void pasteClip()}>${icons.paste()}<span>Paste</span></button>
      </div>
    </header>
    ${pausedBanner()}
    <div class="two-col">
      <div class="col-main">
        ${clips.length
          ? html`<div class="search">
              ${icons.search()}
              <input class="search-field" type="search" placeholder="Search Clips" aria-label="Search Clips"
                autocomplete="off" spellcheck="false" .value=${query} @input=${onSearch}>
            </div>`
          : nothing}
        ${list}
        ${clips.length < FEW_CLIPS ? explainer() : nothing}
      </div>
      <div class="col-side">
        ${keepFor()}
        ${clips.length ? html`<div class="danger-zone"><button type="button" class="btn danger-outline" @click=${() => void clearClips()}>Clear Clips</button></div>` : nothing}
        ${clips.length >= FEW_CLIPS ? explainer() : nothing}
      </div>
    </div>
  `;
}

let pendingRows = 0;

/** Draws the tab; when rows were held back, draws the rest on the next frame. */
function draw(host: HTMLElement): void {
  render(view(host), host);
  cancelAnimationFrame(pendingRows);
  if (rowLimit !== Infinity && visibleClips(app.history.clips, query).length > rowLimit) {
    pendingRows = requestAnimationFrame(() => {
      if (!host.isConnected) return;
      rowLimit = Infinity;
      render(view(host), host);
    });
  }
}

function mount(host: HTMLElement) {
  rowLimit = FIRST_ROWS;
  const redraw = () => draw(host);
  redraw();
  const search = host.querySelector<HTMLInputElement>(".search-field");
  if (search && refocus) {
    search.focus();
    search.setSelectionRange(refocus.start, refocus.end);
  }
  refocus = null;
  // Thumbnails load once; the list is drawn again when new ones are ready.
  let alive = true;
  void loadMediaUrls(app.history.clips.map((c) => c.media?.thumb)).then((made) => {
    if (made && alive) redraw();
  });
  const stopResume = onResume(() => {
    if (!app.overlay && !dialogOpen()) refresh();
  });
  // The paused line follows the tray's "Pause Saving Clips" and Settings.
  const stopInfo = onDesktopInfo(() => {
    if (alive) redraw();
  });
  if (inHost()) desktopInfo().catch(() => {});
  return () => {
    alive = false;
    stopInfo();
    cancelAnimationFrame(pendingRows);
    stopResume();
    const field = host.querySelector<HTMLInputElement>(".search-field");
    refocus = field && document.activeElement === field
      ? { start: field.selectionStart ?? query.length, end: field.selectionEnd ?? query.length }
      : null;
  };
}

// A redraw that replaces the screen keeps the caret in the search field.
let refocus: { start: number; end: number } | null = null;

registerTab({ id: "clips", label: "Clips", icon: icons.clips, mount });
