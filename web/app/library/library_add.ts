// Adding to the Library: the Add sheet and what it leads to (a new reply,
// pictures from files, the clipboard, a folder, the example sets).
import { readClipboard } from "../bridge/clipboard";
import { html } from "lit-html";
import { EXAMPLE_SETS } from "./examples";
import { countPhrase } from "../text/format";
import { addExampleSets, exampleSetAdded, folderNamed } from "./library";
import { libraryChanged } from "./library_actions";
import { FOLDER_COLORS, type Reply } from "./library_doc";
import { currentScope, setScope } from "./library_view";
import { storePicture } from "../storage/pictures";
import { openSheet } from "../shell/screen_registry";
import { app, saveLibrary } from "../shell/state";
import { newId } from "../text/ids";
import { sheet } from "../ui/sheet";
import { icons } from "./library_icons";
import { toast } from "../ui/toast";
import { folderDot } from "./library_parts";
import { openMediaEditor } from "./media_editor";
import { askNewFolder, openReplyEditor } from "./reply_editor";

const NBSP = "\u00a0";
export const PICKER_ACCEPT = "image/gif,image/png,image/jpeg,image/webp";
export const PICKER_MAX = 10;

/**
 * Turns picture files into replies at the front of the library, in the
 * browsed folder, else in "Saved". One picture opens its editor; several are
 * counted in a toast. Files that cannot be read are skipped.
 */
export async function addPictures(files: readonly Blob[]): Promise<void> {
  const made: Reply[] = [];
  for (const file of files.slice(0, PICKER_MAX)) {
    try {
      const media = await storePicture(file);
      const gif = media.mime === "image/gif";
      const now = Date.now();
      made.push({
        id: newId(), folderId: "", title: gif ? "GIF" : "Picture", text: "", kind: gif ? "gif" : "image",
        media, createdAt: now, updatedAt: now,
      });
    } catch (err) {
      console.warn("[lirra] picture skipped", err);
    }
  }
  if (!made.length) {
    toast("Couldn’t read that file. Try a GIF, PNG or JPEG.");
    return;
  }
  const scope = currentScope();
  const folderId = app.lib.folders.some((f) => f.id === scope) ? scope : folderNamed(app.lib, "Saved").id;
  for (const r of made) r.folderId = folderId;
  app.lib.replies.unshift(...made);
  saveLibrary();
  libraryChanged();
  if (made.length === 1) {
    openMediaEditor(made[0]!);
    return;
  }
  const gifs = made.filter((r) => r.kind === "gif").length;
  const phrase =
    gifs === made.length ? countPhrase(made.length, "GIF", "GIFs")
      : gifs === 0 ? countPhrase(made.length, "picture", "pictures")
        : countPhrase(made.length, "item", "items");
  toast("Added " + phrase);
}

function pickPictures(): void {
  try {
    const input = document.createElement("input");
    input.type = "file";
    input.accept = PICKER_ACCEPT;
    input.multiple = true;
    input.addEventListener("change", () => {
      const files = [...(input.files ?? [])];
      input.remove();
      if (files.length) void addPictures(files);
    });
    input.click();
  } catch (err) {
    console.warn("[lirra] picker failed", err);
    toast("Couldn’t open your photos");
  }
}

async function pasteIntoLibrary(): Promise<void> {
  try {
    const content = await readClipboard();
    if (content.picture) {
      await addPictures([content.picture]);
      return;
    }
    if (content.text?.trim()) {
      openReplyEditor(null, { text: content.text });
      return;
    }
    toast("Nothing to paste. Copy a GIF, picture or text first.");
  } catch (err) {
    console.warn("[lirra] clipboard read failed", err);
    toast("Couldn’t read the clipboard");
  }
}

// ---- add sheet

export async function addFolderAndShow(): Promise<void> {
  const folder = await askNewFolder();
  if (!folder) return;
  setScope(folder.id);
  libraryChanged();
  toast("Added " + folder.name);
}

export function openAddSheet(): void {
  const rows: { act: string; title: string; note: string; icon: () => unknown }[] = [
    { act: "reply", title: "New Reply", note: `Text, with fill-ins, dates and follow-up messages if you${NBSP}like.`, icon: icons.library_add },
    { act: "picture", title: "GIF or Picture", note: `From your photos and files. GIFs keep their${NBSP}animation.`, icon: icons.picture },
    { act: "paste", title: "Paste From Clipboard", note: `A GIF, picture or text you’ve just${NBSP}copied.`, icon: icons.paste },
    { act: "folder", title: "New Folder", note: `A coloured group for replies on one${NBSP}topic.`, icon: icons.folder },
    { act: "examples", title: "Example Replies", note: `Ready-made sets for sellers, recruiters, support teams and${NBSP}clinics.`, icon: icons.sparkle },
    { act: "link", title: "From a Shared Link", note: `Replies someone sent you as a Lirra${NBSP}link.`, icon: icons.link },
  ];
  const handle = sheet({
    className: "add-sheet",
    content: () => html`
      <div class="tray-head">
        <h2 class="tray-title">Add to the Library</h2>
        <button type="button" class="icon-btn" data-act="close" aria-label="Close" title="Close">${icons.close()}</button>
      </div>
      <div class="sheet-rows">
        ${rows.map(
          (r) => html`<button type="button" class="sheet-row" data-act=${r.act}>
            <span class="sheet-row-icon">${r.icon()}</span>
            <span class="sheet-row-text"><span class="sheet-row-title">${r.title}</span><span class="sheet-row-note">${r.note}</span></span>
          </button>`,
        )}
      </div>`,
    onAct: async (act) => {
      await handle.close();
      switch (act) {
        case "reply":
          openReplyEditor(null);
          break;
        case "picture":
          pickPictures();
          break;
        case "paste":
          await pasteIntoLibrary();
          break;
        case "folder":
          await addFolderAndShow();
          break;
        case "examples":
          openExampleSheet();
          break;
        case "link":
          openSheet("add-link");
          break;
      }
    },
  });
}

// ---- example sets

export function openExampleSheet(): void {
  const chosen = new Set<string>();
  const first = EXAMPLE_SETS.find((s) => !exampleSetAdded(app.lib, s.id));
  if (first) chosen.add(first.id);
  const handle = sheet({
    className: "examples-sheet",
    content: () => {
      const n = chosen.size;
      return html`
        <div class="tray-head">
          <h2 class="tray-title">Example Replies</h2>
          <button type="button" class="icon-btn" data-act="close" aria-label="Close" title="Close">${icons.close()}</button>
        </div>
        <p class="tray-text">Pick the sets that sound like you. Each one lands in its own folder, with fill-ins, pick lists, dates and follow-up messages to try. Change them however you${NBSP}like.</p>
        <div class="set-list">
          ${EXAMPLE_SETS.map((s) => {
            const added = exampleSetAdded(app.lib, s.id);
            const color = FOLDER_COLORS.find((c) => c.id === s.color)!;
            return html`<label class=${"set-row" + (added ? " added" : "")} style=${`--edge: var(--fc-${color.id})`}>
              <input type="checkbox" .checked=${added || chosen.has(s.id)} ?disabled=${added}
                @change=${(e: Event) => {
                  if ((e.target as HTMLInputElement).checked) chosen.add(s.id);
                  else chosen.delete(s.id);
                  handle.update();
                }}>
              <span class="set-text">
                <span class="set-name">${s.name}</span>
                <span class="set-note">${added ? "Added" : `${s.replies.length} replies: ${s.note.toLowerCase()}.`}</span>
              </span>
              <span class="set-folder">${folderDot({ id: "", name: s.folder, color: s.color })}${s.folder}</span>
            </label>`;
          })}
        </div>
        <div class="tray-actions">
          <button type="button" class="btn primary" data-act="add" ?disabled=${n === 0}>${n > 1 ? `Add ${n} Sets` : "Add Examples"}</button>
          <button type="button" class="btn plain" data-act="close">Cancel</button>
        </div>`;
    },
    onAct: async (act) => {
      if (act !== "add") return;
      const added = addExampleSets(app.lib, [...chosen]);
      if (added) {
        saveLibrary();
        libraryChanged();
      }
      await handle.close();
      toast(added ? `Added ${added} example replies` : "Those sets are already in your Library");
    },
  });
}
