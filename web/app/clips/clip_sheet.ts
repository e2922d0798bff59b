// The clip sheet: one clip at full size with its actions.
import { html, nothing } from "lit-html";
import { copyClip, deleteClip, keepInLibrary, togglePin } from "./clips";
import { relativeTime } from "../text/format";
import { sheetSourceLabel, type Clip } from "./history";
import { loadMediaUrls, mediaUrl } from "../storage/media";
import { app } from "../shell/state";
import { sheet } from "../ui/sheet";
import { icons } from "../ui/icons";

function heading(clip: Clip): string {
  if (clip.kind === "gif") return "GIF";
  if (clip.kind === "image") return "Picture";
  return "Clip";
}

export function openClipSheet(start: Clip): void {
  // Pin flips change the stored clip; always show the current one.
  const current = () => app.history.clips.find((c) => c.id === start.id) ?? start;
  const handle = sheet({
    className: "clip-sheet",
    content: () => {
      const clip = current();
      const src = clip.media ? mediaUrl(clip.media.file) ?? mediaUrl(clip.media.thumb) : undefined;
      return html`
        <div class="tray-head">
          <h2 class="tray-title">${heading(clip)}</h2>
          <button type="button" class="icon-btn" data-act="close" aria-label="Close" title="Close">${icons.close()}</button>
        </div>
        ${clip.media
          ? html`<figure class="clip-picture">${src
              ? html`<img src=${src} alt=${heading(clip)} width=${clip.media.w} height=${clip.media.h}>`
              : nothing}</figure>`
          : html`<div class="clip-full" tabindex="0">${clip.text}</div>`}
        <p class="clip-meta">${sheetSourceLabel(clip.source)}, ${relativeTime(clip.at)}.</p>
        <div class="tray-actions grid">
          <button type="button" class="btn primary" data-act="copy">${icons.copy()}<span>Copy</span></button>
          <button type="button" class="btn plain" data-act="keep">${icons.library()}<span>Keep in Library</span></button>
          <button type="button" class="btn plain" data-act="pin">${icons.pin()}<span>${clip.pinned ? "Unpin" : "Pin So It Stays"}</span></button>
          <button type="button" class="btn danger-outline" data-act="delete">${icons.trash()}<span>Delete</span></button>
        </div>`;
    },
    onAct: async (act) => {
      const clip = current();
      switch (act) {
        case "copy":
          await handle.close();
          await copyClip(clip);
          return;
        case "keep":
          await handle.close();
          keepInLibrary(clip);
          return;
        case "pin":
          togglePin(clip);
          handle.update();
          return;
        case "delete":
          await handle.close();
          deleteClip(clip);
          return;
      }
    },
  });
  // Actions draw the tab again, which replaces the button that opened the
  // sheet; give the focus to the new one so keyboard users keep their place.
  void handle.closed.then(() => {
    if (document.activeElement && document.activeElement !== document.body) return;
    document.querySelector<HTMLElement>(`.clip-row[data-id="${CSS.escape(start.id)}"] .clip-more`)?.focus({ preventScroll: true });
  });
  if (start.media) {
    void loadMediaUrls([start.media.file]).then((made) => {
      if (made) handle.update();
    });
  }
}
