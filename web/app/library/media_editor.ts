// The editor of a GIF or picture reply: the picture with its size, its name,
// folder and pin, and copying or deleting it.
import { html, nothing } from "lit-html";
import { sizeLabel, TITLE_MAX } from "./library";
import { deleteReplies, libraryChanged } from "./library_actions";
import type { Reply } from "./library_doc";
import { loadMediaUrls, mediaUrl } from "../storage/media";
import { copyPicture } from "../clips/clips";
import { app, saveLibrary } from "../shell/state";
import { sheet } from "../ui/sheet";
import { icons } from "./library_icons";
import { toast } from "../ui/toast";
import { pinSwitch } from "./library_parts";
import { confirmDiscard, folderField } from "./reply_editor";

const NBSP = "\u00a0";

export function openMediaEditor(start: Reply): void {
  const reply = app.lib.replies.find((r) => r.id === start.id) ?? start;
  const gif = reply.kind === "gif";
  const word = gif ? "GIF" : "Picture";
  const form = { title: reply.title, folderId: reply.folderId, pinned: !!reply.pinned };
  const initial = JSON.stringify(form);
  const dirty = () => JSON.stringify(form) !== initial;
  const media = reply.media;

  const copy = async () => {
    try {
      if (!media) throw new Error("no picture");
      await copyPicture(media);
      toast(word + " copied");
    } catch (err) {
      console.warn("[lirra] copy failed", err);
      toast("Couldn’t copy the " + (gif ? "gif" : "picture"));
    }
  };

  const handle = sheet({
    className: "editor-sheet media-editor",
    content: () => {
      const src = media ? mediaUrl(media.file) ?? mediaUrl(media.thumb) : undefined;
      const facts = media ? ` ${Math.round(media.w)} × ${Math.round(media.h)}, ${sizeLabel(media.bytes)}.` : "";
      return html`
        <div class="tray-head">
          <h2 class="tray-title">${word}</h2>
          <button type="button" class="icon-btn" data-act="close" aria-label="Close" title="Close">${icons.close()}</button>
        </div>
        <figure class="clip-picture">${src ? html`<img src=${src} alt=${form.title || word}>` : nothing}</figure>
        <p class="hint media-hint">Tap it on Lirra’s keyboard to copy it, then hold the message box and tap${NBSP}Paste.${facts}</p>
        <div class="editor-field">
          <label class="field-label" for="media-title">Name</label>
          <input id="media-title" class="text-field" type="text" autocomplete="off" maxlength=${TITLE_MAX}
            placeholder=${word} .value=${form.title}
            @input=${(e: Event) => {
              form.title = (e.target as HTMLInputElement).value;
            }}>
        </div>
        ${folderField(form, () => handle.update())}
        ${pinSwitch(form.pinned, `Pinned items come first in All and in the${NBSP}keyboard.`, (on) => {
          form.pinned = on;
          handle.update();
        })}
        <div class="tray-actions editor-actions">
          <button type="button" class="btn primary" data-act="save">Save</button>
          <button type="button" class="btn plain" data-act="close">Cancel</button>
          <span class="actions-gap"></span>
          <button type="button" class="btn plain" data-act="copy">Copy</button>
          <button type="button" class="btn danger-outline" data-act="delete">Delete</button>
        </div>`;
    },
    beforeDismiss: async () => !dirty() || (await confirmDiscard()),
    onAct: async (act) => {
      if (act === "save") {
        const target = app.lib.replies.find((r) => r.id === reply.id);
        if (target) {
          target.title = form.title.trim() || word;
          target.folderId = form.folderId;
          if (form.pinned) target.pinned = true;
          else delete target.pinned;
          target.updatedAt = Date.now();
          saveLibrary();
          libraryChanged();
        }
        await handle.close();
        toast("Saved");
        return;
      }
      if (act === "copy") {
        await copy();
        return;
      }
      if (act === "delete") {
        await handle.close();
        deleteReplies([reply.id]);
      }
    },
  });
  if (media) {
    void loadMediaUrls([media.file]).then((made) => {
      if (made) handle.update();
    });
  }
}
