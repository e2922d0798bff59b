// Pieces the Library's screens share: the folder colour properties, folder
// chips, the pin switch and the reply key.
import { html, nothing, type TemplateResult } from "lit-html";
import { folderColor, pictureBadge, previewCut, type ListedReply } from "./library";
import { FOLDER_COLORS, type Folder } from "./library_doc";
import { mediaUrl } from "../storage/media";
import { marked } from "../text/search_text";
import { flat } from "../text/flat_children";
import { app } from "../shell/state";
import { icons } from "./library_icons";
import { chipPieces } from "./variables";
import "../styles/library.css";

/**
 * Installs, once per page, the colour properties of every folder colour:
 * "--fc-" + id edges keys (its dark value under a dark scheme) and "--fd-" +
 * id colours dots (always the light value, which reads on both).
 */
export function installFolderSwatches(): void {
  if (document.getElementById("folder-swatches")) return;
  const style = document.createElement("style");
  style.id = "folder-swatches";
  const light = FOLDER_COLORS.map((c) => `--fc-${c.id}: ${c.light}; --fd-${c.id}: ${c.light};`).join(" ");
  const dark = FOLDER_COLORS.map((c) => `--fc-${c.id}: ${c.dark};`).join(" ");
  style.textContent = `:root { ${light} }\n:root[data-theme="dark"] { ${dark} }`;
  document.head.appendChild(style);
}

export function folderDot(folder: Folder | undefined): TemplateResult {
  // A colour this version does not know (one a newer device chose) shows as Sand, not as no dot.
  const color = FOLDER_COLORS.some((c) => c.id === folder?.color) ? folder!.color : "sand";
  return html`<span class="folder-dot" style=${`background: var(--fd-${color})`} aria-hidden="true"></span>`;
}

/** Chips of every folder (the chosen one pressed) and "New Folder". */
export function folderChips(chosen: string, choose: (id: string) => void, addFolder: () => void): TemplateResult {
  return html`<div class="chip-row wrap">
    ${app.lib.folders.map(
      (f) => html`<button type="button" class="chip" aria-pressed=${f.id === chosen ? "true" : "false"}
        @click=${() => choose(f.id)}>${folderDot(f)}<span>${f.name}</span></button>`,
    )}
    <button type="button" class="chip add" @click=${addFolder}>${icons.plus()}<span>New Folder</span></button>
  </div>`;
}

/** The pin switch of both editors. */
export function pinSwitch(on: boolean, note: string, change: (on: boolean) => void): TemplateResult {
  return html`<label class="switch-row">
    <span class="switch-text"><span class="switch-label">Pin to the Top</span><span class="hint">${note}</span></span>
    <input type="checkbox" role="switch" class="switch" .checked=${on}
      @change=${(e: Event) => change((e.target as HTMLInputElement).checked)}>
  </label>`;
}

/**
 * A reply's key: its title (pin mark when pinned), a preview with variables
 * as chips, and badges for the shortcut and the number of messages; a picture
 * shows its thumbnail instead of a preview. `q` is the normalised query.
 */
export function replyKey(
  item: ListedReply,
  q: string,
  options: { selected?: boolean; selecting?: boolean; onClick: () => void },
): TemplateResult {
  const r = item.reply;
  const edge = `--edge: var(--fc-${folderColor(app.lib, r.folderId)})`;
  const picture = r.kind === "gif" || r.kind === "image";
  const pressed = options.selecting ? (options.selected ? "true" : "false") : nothing;
  if (picture) {
    // A GIF plays in its key; a picture shows its thumbnail.
    const src = r.kind === "gif" ? mediaUrl(r.media?.file) ?? mediaUrl(r.media?.thumb) : mediaUrl(r.media?.thumb);
    const badge = pictureBadge(r);
    return html`<button type="button" class="reply-key picture" style=${edge} data-id=${r.id} aria-pressed=${pressed} @click=${options.onClick}>
      <span class="key-thumb">${src ? html`<img src=${src} alt="" loading="lazy">` : nothing}</span>
      <span class="key-head">
        ${r.pinned ? html`<span class="key-pin" title="Pinned">${icons.pin()}</span>` : nothing}
        <span class="key-title" ${flat(marked(r.title, q))}></span>
      </span>
      ${badge ? html`<span class="key-badges"><span class="badge">${badge}</span></span>` : nothing}
      ${options.selecting ? html`<span class="key-check" aria-hidden="true"></span>` : nothing}
    </button>`;
  }
  const messages = 1 + (r.more?.length ?? 0);
  const shown = item.more !== null ? r.more![item.more]! : r.text;
  return html`<button type="button" class="reply-key" style=${edge} data-id=${r.id} aria-pressed=${pressed} @click=${options.onClick}>
    <span class="key-head">
      ${r.pinned ? html`<span class="key-pin" title="Pinned">${icons.pin()}</span>` : nothing}
      <span class="key-title" ${flat(marked(r.title, q))}></span>
    </span>
    <span class="key-preview" ${flat(chipPieces(previewCut(shown), q))}></span>
    ${item.more !== null || r.shortcut || messages > 1
      ? html`<span class="key-badges">
          ${item.more !== null ? html`<span class="badge match">Message ${item.more + 2}</span>` : nothing}
          ${r.shortcut ? html`<span class="badge shortcut" ${flat(marked(r.shortcut, q))}></span>` : nothing}
          ${messages > 1 ? html`<span class="badge">${messages} Messages</span>` : nothing}
        </span>`
      : nothing}
    ${options.selecting ? html`<span class="key-check" aria-hidden="true"></span>` : nothing}
  </button>`;
}
