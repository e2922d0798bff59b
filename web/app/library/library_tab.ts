// The Library tab: scopes, search, sort, the keys, and the arrange and
// select modes. Editors and sheets live in their own modules.
import { html, nothing, render, type TemplateResult } from "lit-html";
import { guard } from "lit-html/directives/guard.js";
import { repeat } from "lit-html/directives/repeat.js";
import { countPhrase, formatCount } from "../text/format";
import {
  folderColor, isPicture, listReplies, scopeCounts, warmSearch, moveItem, normaliseQuery, packName, previewCut, refillSlots, scopeName, SORT_MODES,
  type ListedReply,
} from "./library";
import type { ScopeCounts } from "./library_index";
import { deleteReplies, duplicateReplies, setLibraryRedraw, setPinned } from "./library_actions";
import type { Folder, Reply } from "./library_doc";
import { currentScope, currentSort, noteKeys, pageSize, setScope, setSort, view } from "./library_view";
import { loadMediaUrls, mediaUrl } from "../storage/media";
import { openSheet, registerSheet, registerTab } from "../shell/screen_registry";
import { app, onResume, refresh, saveLibrary } from "../shell/state";
import { dialogOpen } from "../ui/sheet";
import { dragSort } from "../ui/drag_sort";
import { whenIdle } from "../ui/idle";
import { tabKeys } from "../ui/tab_keys";
import { toast } from "../ui/toast";
import { plainPreview } from "./variables";
import { icons } from "./library_icons";
import { folderDot, installFolderSwatches, replyKey } from "./library_parts";
import { openAddSheet, openExampleSheet } from "./library_add";
import { moveSelected, openFoldersSheet } from "./library_folders";
import { openSortSheet } from "./library_sort";
import { openMediaEditor } from "./media_editor";
import { openReplyEditor } from "./reply_editor";

const NBSP = "\u00a0";
/** The search follows typing after this pause. */
export const SEARCH_DELAY_MS = 60;
/** How far below the screen the next keys are drawn in advance. */
const LOOK_AHEAD_PX = 900;
/** The longest the next screenful of keys waits for the page to be idle. */
const PAGE_IN_WAIT_MS = 150;
/** Room the tab dock takes at the bottom of the window. */
const DOCK_INSET = 96;

function openReply(r: Reply): void {
  if (isPicture(r)) openMediaEditor(r);
  else openReplyEditor(r);
}

function headerCount(shown: ListedReply[], counts: ScopeCounts): string {
  if (view.mode === "select") {
    return view.selected.size ? countPhrase(view.selected.size, "item", "items") + " selected" : "Tap items to select them";
  }
  if (view.mode === "arrange") return countPhrase(shown.length, "item", "items");
  if (!app.lib.replies.length) return "";
  // A library without pictures needs no look through thousands of found replies.
  const pictures = counts.pictures > 0 && shown.some((s) => isPicture(s.reply));
  const phrase = pictures ? countPhrase(shown.length, "item", "items") : countPhrase(shown.length, "reply", "replies");
  if (!view.applied.trim()) return phrase;
  return shown.length ? phrase + " found" : "No matches";
}

/** What the chips show of the folders: they are drawn again only when it changes (not on a search keystroke). */
function folderLook(folders: readonly Folder[]): string {
  return folders.map((f) => f.id + "\u0000" + f.name + "\u0000" + (f.color ?? "")).join("\u0001");
}

/**
 * What the Library can show: All, Pinned, GIFs and each folder. A narrow
 * window lays them out as a row of chips above the keys; a wide one as a
 * sidebar beside them, where each also tells how many it holds.
 */
function scopeChips(scope: string, counts: ScopeCounts) {
  const lib = app.lib;
  const chips: { id: string; label: string; count: number; dot?: TemplateResult }[] = [
    { id: "all", label: "All", count: counts.all },
  ];
  if (counts.pinned) chips.push({ id: "pinned", label: "Pinned", count: counts.pinned });
  if (counts.pictures) chips.push({ id: "media", label: "GIFs", count: counts.pictures });
  for (const f of lib.folders) {
    chips.push({ id: f.id, label: f.name, count: counts.folders.get(f.id) ?? 0, dot: folderDot(f) });
  }
  return html`<nav class="lib-scopes">
    <div class="chip-row scopes">
      <div class="scope-tabs" role="tablist" aria-label="Show" @keydown=${tabKeys}>
      ${chips.map(
        (c) => html`<button type="button" class=${c.dot ? "chip folder-scope" : "chip"} role="tab" aria-selected=${c.id === scope ? "true" : "false"} data-scope=${c.id}
          tabindex=${c.id === scope ? "0" : "-1"} title=${c.label}
          @click=${() => {
            setScope(c.id);
            draw();
          }}>${c.dot ?? nothing}<span class="chip-label">${c.label}</span><span class="chip-count" aria-hidden="true">${formatCount(c.count)}</span></button>`,
      )}
      </div>
      <button type="button" class="chip quiet" aria-label="Folders" title="Folders" @click=${() => openFoldersSheet()}>${icons.folder()}<span class="chip-label">Folders</span></button>
    </div>
  </nav>`;
}

function emptyState(scope: string): TemplateResult {
  const lib = app.lib;
  if (!lib.replies.length) {
    return html`<div class="empty-state">
      <h2 class="empty-title">Nothing to Repeat Yet</h2>
      <p class="empty-text">Teach Lirra a reply and it’ll say it for you, or start from a set of examples written for your kind of${NBSP}work.</p>
      <div class="empty-actions">
        <button type="button" class="btn primary" @click=${() => openExampleSheet()}>Add Example Replies</button>
        <button type="button" class="btn plain" @click=${() => openReplyEditor(null)}>New Reply</button>
      </div>
    </div>`;
  }
  const q = view.applied.trim();
  if (q) {
    return html`<div class="empty-state">
      <h2 class="empty-title">No Matches</h2>
      <p class="empty-text">Nothing in ${scopeName(lib, scope)} matches “${q}”.</p>
      <div class="empty-actions">
        <button type="button" class="btn plain" @click=${() => setQuery("", true)}>Clear Search</button>
        ${scope !== "all"
          ? html`<button type="button" class="btn primary" @click=${() => {
              setScope("all");
              draw();
            }}>Search All</button>`
          : nothing}
      </div>
    </div>`;
  }
  return html`<div class="empty-state">
    <h2 class="empty-title">This Folder Is Empty</h2>
    <p class="empty-text">Add a reply here, or move some in from All with${NBSP}Select.</p>
    <div class="empty-actions"><button type="button" class="btn primary" @click=${() => openReplyEditor(null)}>New Reply</button></div>
  </div>`;
}

function arrangeList(shown: ListedReply[]) {
  return html`<ul class="arrange-list reply-arrange" aria-label="Arrange">
    ${repeat(
      shown,
      (s) => s.reply.id,
      (s) => {
        const r = s.reply;
        const folder = app.lib.folders.find((f) => f.id === r.folderId);
        return html`<li class="arrange-row" data-id=${r.id}>
          <button type="button" class="drag-handle" aria-label=${"Move " + r.title} title="Drag to reorder">${icons.grip()}</button>
          ${folderDot(folder)}
          <span class="arrange-text">
            <span class="arrange-title">${r.title}</span>
            <span class="arrange-note">${isPicture(r) ? (r.kind === "gif" ? "GIF" : "Picture") : previewCut(plainPreview(r.text))}</span>
          </span>
          ${r.pinned ? html`<span class="key-pin" title="Pinned">${icons.pin()}</span>` : nothing}
        </li>`;
      },
    )}
  </ul>`;
}

function selectBar() {
  const ids = [...view.selected];
  const none = ids.length === 0;
  const chosen = app.lib.replies.filter((r) => view.selected.has(r.id));
  const allPinned = chosen.length > 0 && chosen.every((r) => r.pinned);
  const done = () => {
    view.mode = "browse";
    view.selected.clear();
    draw();
  };
  return html`<div class="select-bar" role="toolbar" aria-label="Selected">
    <button type="button" class="bar-btn" ?disabled=${none} @click=${async () => {
      if (await moveSelected(ids)) done();
    }}>${icons.move()}<span>Move</span></button>
    <button type="button" class="bar-btn" ?disabled=${none} @click=${() => {
      const n = setPinned(ids, !allPinned);
      toast((allPinned ? "Unpinned" : "Pinned") + " " + countPhrase(n, "item", "items"));
      done();
    }}>${icons.pin()}<span>${allPinned ? "Unpin" : "Pin"}</span></button>
    <button type="button" class="bar-btn" ?disabled=${none} @click=${() => {
      const copies = duplicateReplies(ids);
      toast("Made " + countPhrase(copies.length, "copy", "copies"));
      done();
    }}>${icons.copy()}<span>Duplicate</span></button>
    <button type="button" class="bar-btn" ?disabled=${none} @click=${() => {
      const name = packName(app.lib, chosen, currentScope());
      openSheet("share", JSON.stringify({ name, ids: chosen.map((r) => r.id) }));
      done();
    }}>${icons.share()}<span>Share</span></button>
    <button type="button" class="bar-btn danger" ?disabled=${none} @click=${() => {
      done();
      deleteReplies(ids);
    }}>${icons.trash()}<span>Delete</span></button>
  </div>`;
}

function setQuery(text: string, now = false): void {
  view.query = text;
  clearTimeout(searchTimer);
  const apply = () => {
    view.applied = view.query;
    view.limit = pageSize();
    draw();
  };
  if (now) apply();
  else searchTimer = setTimeout(apply, SEARCH_DELAY_MS);
}

let searchTimer: ReturnType<typeof setTimeout> | undefined;
let host: HTMLElement | null = null;
let observer: IntersectionObserver | null = null;
let stopDrag: (() => void) | null = null;
let dragList: HTMLElement | null = null;
let lastShown: ListedReply[] = [];
// What `lastShown` was listed from, and whether this draw only pages in more keys.
let listedFrom: unknown[] = [];
let pagingIn = false;
let stopPageIn: (() => void) | null = null;
let barHost: HTMLElement | null = null;

function removeBar(): void {
  if (!barHost) return;
  render(nothing, barHost);
  barHost.remove();
  barHost = null;
}

function screen(): TemplateResult {
  const lib = app.lib;
  const scope = currentScope();
  const sort = currentSort();
  const arranging = view.mode === "arrange";
  const selecting = view.mode === "select";
  // Paging in more keys draws the same list further: it is not searched and sorted again.
  const inputs = [lib.replies, scope, sort, view.applied, view.mode, app.usage.items];
  const same = pagingIn && listedFrom.length === inputs.length && inputs.every((v, i) => v === listedFrom[i]);
  const shown = same ? lastShown : listReplies(lib, { scope, sort, query: view.applied, arranging, usage: app.usage.items });
  lastShown = shown;
  listedFrom = inputs;
  // Keys that went away cannot stay selected.
  if (selecting) for (const id of view.selected) if (!shown.some((s) => s.reply.id === id)) view.selected.delete(id);
  const q = normaliseQuery(view.applied);
  const drawn = shown.slice(0, view.limit);
  const counts = scopeCounts(lib);
  const count = headerCount(shown, counts);
  const empty = !lib.replies.length;
  const sortLabel = SORT_MODES.find((m) => m.id === sort)!.label;

  const actions = arranging
    ? html`<button type="button" class="btn primary" data-act="done" @click=${() => {
        view.mode = "browse";
        draw();
      }}>Done</button>`
    : selecting
      ? html`<button type="button" class="btn plain" data-act="select-all" @click=${() => {
          const all = shown.length > 0 && shown.every((s) => view.selected.has(s.reply.id));
          if (all) view.selected.clear();
          else for (const s of shown) view.selected.add(s.reply.id);
          draw();
        }}>${shown.length > 0 && shown.every((s) => view.selected.has(s.reply.id)) ? "Select None" : "Select All"}</button>
        <button type="button" class="btn primary" data-act="done" @click=${() => {
          view.mode = "browse";
          view.selected.clear();
          draw();
        }}>Done</button>`
      : html`${empty
          ? nothing
          : html`<button type="button" class="btn plain" data-act="select" @click=${() => {
              view.mode = "select";
              view.selected.clear();
              draw();
            }}>Select</button>`}
        <button type="button" class="btn primary" data-act="add" @click=${() => openAddSheet()}>${icons.plus()}<span>Add</span></button>`;

  return html`
    <header class="screen-head lib-head">
      <div class="lib-title">
        <h1 class="screen-title">${arranging ? "Arrange" : "Library"}</h1>
        <p class="lib-count" aria-live="polite">${count}</p>
      </div>
      <div class="head-actions">${actions}</div>
    </header>
    ${empty
      ? emptyState(scope)
      : html`<div class="lib-body">
        ${guard([counts, scope, folderLook(lib.folders)], () => scopeChips(scope, counts))}
        <div class="lib-main">
        ${arranging
          ? nothing
          : html`<div class="search">
              ${icons.search()}
              <input class="search-field" type="search" placeholder="Search Library" aria-label="Search Library"
                autocomplete="off" spellcheck="false" .value=${view.query}
                @input=${(e: Event) => setQuery((e.target as HTMLInputElement).value)}>
            </div>`}
        ${arranging
          ? html`<p class="arrange-help">Drag a reply by its handle to move it.</p>`
          : selecting
            ? nothing
            : html`<div class="lib-tools">
                <button type="button" class="tool-btn" data-act="sort" @click=${() => openSortSheet()}>${icons.sort()}<span>${sortLabel}</span></button>
                <button type="button" class="tool-btn" data-act="arrange" ?disabled=${shown.length < 2 && !view.applied} @click=${() => {
                  setSort("manual");
                  clearTimeout(searchTimer);
                  view.query = "";
                  view.applied = "";
                  view.mode = "arrange";
                  draw();
                }}>${icons.arrange()}<span>Arrange</span></button>
              </div>`}
        ${shown.length === 0
          ? emptyState(scope)
          : arranging
            ? arrangeList(shown)
            : html`<div class=${"key-grid" + (selecting ? " selecting" : "")}>
                ${repeat(drawn, (s) => s.reply.id, (s) => keyOf(s, q, selecting))}
              </div>
              ${drawn.length < shown.length ? html`<div class="more-sentinel" aria-hidden="true"></div>` : nothing}`}
        </div>
      </div>`}
  `;
}

/**
 * One key of the grid. A key is drawn again only when something it shows
 * changed, so paging in more keys, a selection or a loaded thumbnail does not
 * redraw every key already on screen.
 */
function keyOf(s: ListedReply, q: string, selecting: boolean) {
  const r = s.reply;
  const selected = view.selected.has(r.id);
  const onClick = () => {
    if (selecting) {
      if (view.selected.has(r.id)) view.selected.delete(r.id);
      else view.selected.add(r.id);
      draw();
    } else openReply(r);
  };
  const thumb = isPicture(r) ? (mediaUrl(r.media?.file) ?? "") + "\u0000" + (mediaUrl(r.media?.thumb) ?? "") : "";
  // Date and time chips show the current minute.
  const minute = Math.floor(Date.now() / 60_000);
  return guard(
    [r, r.title, r.text, r.shortcut, r.more, r.pinned, r.kind, folderColor(app.lib, r.folderId), thumb, s.more, q, selecting, selected, minute],
    () => replyKey(s, q, { selecting, selected, onClick }),
  );
}

/**
 * Draws the next screenful of keys once the page is idle: the frame that
 * shows a search's results comes first, the keys below the window after it
 * (the look-ahead leaves a screen's height of room while scrolling).
 */
function schedulePageIn(): void {
  if (stopPageIn) return;
  const run = () => {
    stopPageIn = null;
    if (!host || view.limit >= lastShown.length) return;
    view.limit += pageSize();
    pagingIn = true;
    try {
      draw();
    } finally {
      pagingIn = false;
    }
  };
  stopPageIn = whenIdle(run, { timeout: PAGE_IN_WAIT_MS });
}

function cancelPageIn(): void {
  stopPageIn?.();
  stopPageIn = null;
}

/**
 * Notes how the keys on screen are laid out, so the next list drawn builds as
 * many keys as fill the window. Read once the frame after a draw has laid
 * them out: reading them then costs no layout of its own.
 */
function measureKeys(): void {
  measureTask = 0;
  const keys = [...(host?.querySelectorAll<HTMLElement>(".key-grid > .reply-key") ?? [])];
  if (!keys.length) return;
  const firstRow = keys[0]!.offsetTop;
  const inFirstRow = keys.filter((k) => k.offsetTop === firstRow).length;
  // A single row may be short of keys: it does not tell how many fit in one.
  noteKeys(keys.map((k) => k.offsetHeight), inFirstRow < keys.length ? inFirstRow : 0, keys[0]!.getBoundingClientRect().top);
}

let measureTask = 0;

function measureAfterFrame(): void {
  if (measureTask) return;
  // A task posted from the frame's callback runs after that frame's layout.
  measureTask = requestAnimationFrame(() => setTimeout(measureKeys, 0));
}

/** Draws the tab in place (keeps focus and scroll). */
export function draw(): void {
  if (!host) return;
  // A new list starts its paging over; paging in continues the one drawn.
  if (!pagingIn) cancelPageIn();
  render(screen(), host);
  host.classList.toggle("lib-selecting", view.mode === "select");
  // The bar sits beside the page, not in it: the page's entry animation would
  // otherwise pin a fixed bar to the page instead of the window.
  const selecting = view.mode === "select" && app.lib.replies.length > 0;
  if (selecting && !barHost) {
    barHost = document.createElement("section");
    barHost.className = "select-bar-host";
    barHost.setAttribute("aria-label", "Selection");
    document.body.appendChild(barHost);
  }
  if (barHost) {
    if (selecting) render(selectBar(), barHost);
    else removeBar();
  }
  afterDraw();
}

function afterDraw(): void {
  if (!host) return;
  measureAfterFrame();
  const sentinel = host.querySelector(".more-sentinel");
  observer?.disconnect();
  if (sentinel) {
    observer ??= new IntersectionObserver(
      (entries) => {
        if (entries.some((e) => e.isIntersecting) && view.limit < lastShown.length) schedulePageIn();
      },
      { rootMargin: `0px 0px ${LOOK_AHEAD_PX}px 0px` },
    );
    observer.observe(sentinel);
  }
  const list = view.mode === "arrange" ? host.querySelector<HTMLElement>(".reply-arrange") : null;
  if (list !== dragList) {
    stopDrag?.();
    stopDrag = null;
    dragList = list;
    if (list) {
      stopDrag = dragSort(list, {
        rows: ".arrange-row",
        handle: ".drag-handle",
        bottomInset: DOCK_INSET,
        onDrop: (from, to) => {
          const order = moveItem(lastShown, from, to).map((s) => s.reply);
          app.lib.replies = refillSlots(app.lib.replies, order, (r) => r.id);
          saveLibrary();
          draw();
        },
      });
    }
  }
  const pictures = lastShown
    .slice(0, view.limit)
    .filter((s) => s.reply.media)
    .map((s) => (s.reply.kind === "gif" ? s.reply.media!.file : s.reply.media!.thumb));
  if (pictures.length) {
    void loadMediaUrls(pictures).then((made) => {
      if (made) draw();
    });
  }
}

/** Delete in select mode removes the selected replies, as the bar's Delete does (with Undo). */
function deleteKey(e: KeyboardEvent): void {
  if (e.key !== "Delete" || view.mode !== "select" || !view.selected.size || dialogOpen()) return;
  if (e.target instanceof HTMLInputElement || e.target instanceof HTMLTextAreaElement) return;
  e.preventDefault();
  const ids = [...view.selected];
  view.mode = "browse";
  view.selected.clear();
  draw();
  deleteReplies(ids);
}

function mount(el: HTMLElement) {
  installFolderSwatches();
  host = el;
  view.limit = pageSize();
  draw();
  setLibraryRedraw(draw);
  const stopWarm = warmSearch(app.lib.replies);
  const stopResume = onResume(() => {
    if (!app.overlay && !dialogOpen()) refresh();
  });
  document.addEventListener("keydown", deleteKey);
  return () => {
    document.removeEventListener("keydown", deleteKey);
    stopResume();
    stopWarm();
    setLibraryRedraw(null);
    observer?.disconnect();
    cancelPageIn();
    stopDrag?.();
    stopDrag = null;
    dragList = null;
    removeBar();
    host = null;
    // Leaving the tab ends a search, a selection or arranging; a redraw of the
    // tab itself (return to the front) keeps them.
    if (app.tab !== "library" || app.overlay) {
      clearTimeout(searchTimer);
      view.mode = "browse";
      view.selected.clear();
      view.query = "";
      view.applied = "";
    }
  };
}

registerTab({ id: "library", label: "Library", icon: icons.library, mount });
// Other screens (Settings, Diagnostics) open the Library's sheets by name.
registerSheet("examples", () => openExampleSheet());
registerSheet("new-reply", (text) => openReplyEditor(null, { text: text ?? "" }));
registerSheet("library-add", () => openAddSheet());
