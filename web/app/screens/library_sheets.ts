// The Library's sheets: adding (replies, pictures, the clipboard, folders,
// examples, shared links), sorting, moving, and managing folders.
import { readClipboard } from "../clipboard";
import { html, nothing } from "lit-html";
import { EXAMPLE_SETS } from "../examples";
import { countPhrase } from "../format";
import {
  addExampleSets, exampleSetAdded, folderCount, folderNamed, moveItem, refillSlots, SORT_MODES, FOLDER_NAME_MAX,
} from "../library";
import { deleteReplies, libraryChanged, moveReplies } from "../library_actions";
import { FOLDER_COLORS, type Folder, type Reply } from "../library_doc";
import { currentScope, currentSort, setScope, setSort } from "../library_view";
import { storePicture } from "../pictures";
import { openSheet } from "../screens";
import { app, saveLibrary } from "../state";
import { newId } from "../ids";
import { confirmSheet, sheet } from "../ui/sheet";
import { dragSort } from "../ui/drag_sort";
import { icons } from "./library_icons";
import { toast } from "../ui/toast";
import { folderDot } from "./library_parts";
import { openMediaEditor } from "./media_editor";
import { askNewFolder, confirmDiscard, openReplyEditor } from "./reply_editor";

const NBSP = "\u00a0";
export const PICKER_ACCEPT = "image/gif,image/png,image/jpeg,image/webp";
export const PICKER_MAX = 10;

// ---- pictures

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

// ---- sort

export function openSortSheet(): void {
  const handle = sheet({
    className: "sort-sheet",
    content: () => {
      const sort = currentSort();
      return html`
        <div class="tray-head">
          <h2 class="tray-title">Sort By</h2>
          <button type="button" class="icon-btn" data-act="close" aria-label="Close" title="Close">${icons.close()}</button>
        </div>
        <div class="sheet-rows" role="radiogroup" aria-label="Sort By">
          ${SORT_MODES.map(
            (m) => html`<button type="button" class="sheet-row" role="radio" aria-checked=${m.id === sort ? "true" : "false"} data-act=${"sort:" + m.id}>
              <span class="sheet-row-text"><span class="sheet-row-title">${m.label}</span><span class="sheet-row-note">${m.note}</span></span>
              <span class="radio-mark" aria-hidden="true"></span>
            </button>`,
          )}
        </div>`;
    },
    onAct: (act) => {
      if (!act.startsWith("sort:")) return;
      setSort(act.slice(5) as (typeof SORT_MODES)[number]["id"]);
      libraryChanged();
      return true;
    },
  });
}

// ---- move

/** Asks for a target folder (each with its item count); resolves with it, or null. */
export function pickFolder(title: string, except?: string): Promise<Folder | null> {
  return new Promise((resolve) => {
    let picked: Folder | null = null;
    sheet({
      className: "move-sheet",
      content: () => html`
        <h2 class="tray-title">${title}</h2>
        <div class="sheet-rows">
          ${app.lib.folders
            .filter((f) => f.id !== except)
            .map(
              (f) => html`<button type="button" class="sheet-row folder-pick" data-act=${"to:" + f.id}>
                ${folderDot(f)}
                <span class="sheet-row-text"><span class="sheet-row-title">${f.name}</span></span>
                <span class="sheet-row-count">${countPhrase(folderCount(app.lib, f.id), "item", "items")}</span>
              </button>`,
            )}
        </div>
        <div class="tray-actions"><button type="button" class="btn plain" data-act="close">Cancel</button></div>`,
      onAct: (act) => {
        if (!act.startsWith("to:")) return;
        picked = app.lib.folders.find((f) => f.id === act.slice(3)) ?? null;
        return true;
      },
      onClose: () => resolve(picked),
    });
  });
}

export async function moveSelected(ids: string[]): Promise<boolean> {
  const folder = await pickFolder("Move " + countPhrase(ids.length, "Item", "Items") + " To");
  if (!folder) return false;
  const n = moveReplies(ids, folder);
  toast("Moved " + countPhrase(n, "item", "items") + " to " + folder.name);
  return true;
}

// ---- folders

/** Deletes a folder, asking what happens to the replies it holds. */
export async function deleteFolder(folder: Folder): Promise<boolean> {
  const n = folderCount(app.lib, folder.id);
  const index = app.lib.folders.findIndex((f) => f.id === folder.id);
  if (index < 0) return false;
  if (n === 0) {
    app.lib.folders.splice(index, 1);
    saveLibrary();
    libraryChanged();
    toast("Deleted " + folder.name);
    return true;
  }
  const others = app.lib.folders.length > 1;
  const answer = await confirmSheet({
    title: "Delete " + folder.name + "?",
    text: "It holds " + countPhrase(n, "item", "items") + ".",
    buttons: [
      ...(others ? [{ act: "move", label: "Move Them, Then Delete", tone: "primary" as const }] : []),
      { act: "delete", label: "Delete Them Too", tone: "danger" as const },
      { act: "cancel", label: "Cancel", tone: "plain" as const },
    ],
  });
  if (answer === "move") {
    const target = await pickFolder("Move Them To", folder.id);
    if (!target) return false;
    const ids = app.lib.replies.filter((r) => r.folderId === folder.id).map((r) => r.id);
    app.lib.folders = app.lib.folders.filter((f) => f.id !== folder.id);
    moveReplies(ids, target);
    toast("Moved " + countPhrase(ids.length, "item", "items") + " and deleted " + folder.name);
    return true;
  }
  if (answer === "delete") {
    const ids = app.lib.replies.filter((r) => r.folderId === folder.id).map((r) => r.id);
    app.lib.folders = app.lib.folders.filter((f) => f.id !== folder.id);
    deleteReplies(ids, "Deleted " + folder.name + " and " + countPhrase(ids.length, "item", "items"), () => {
      if (!app.lib.folders.some((f) => f.id === folder.id)) {
        app.lib.folders.splice(Math.min(index, app.lib.folders.length), 0, folder);
      }
    });
    return true;
  }
  return false;
}

export function openEditFolder(folder: Folder, after?: () => void): void {
  const form = { name: folder.name, color: folder.color || "sand" };
  const initial = JSON.stringify(form);
  const handle = sheet({
    className: "folder-editor",
    content: () => html`
      <h2 class="tray-title">Edit Folder</h2>
      <div class="editor-field">
        <label class="field-label" for="folder-name">Name</label>
        <input id="folder-name" class="text-field" type="text" autocomplete="off" maxlength=${FOLDER_NAME_MAX}
          .value=${form.name} @input=${(e: Event) => {
            form.name = (e.target as HTMLInputElement).value;
          }}>
      </div>
      <fieldset class="editor-field">
        <legend class="field-label">Colour</legend>
        <div class="swatches" role="radiogroup" aria-label="Colour">
          ${FOLDER_COLORS.map(
            (c) => html`<button type="button" class="swatch" role="radio" aria-checked=${form.color === c.id ? "true" : "false"}
              aria-label=${c.name} title=${c.name} style=${`--swatch: var(--fd-${c.id})`}
              @click=${() => {
                form.color = c.id;
                handle.update();
              }}></button>`,
          )}
        </div>
        <p class="hint">The colour edges this folder’s keys in the Library and the${NBSP}keyboard.</p>
      </fieldset>
      <div class="tray-actions editor-actions">
        <button type="button" class="btn primary" data-act="save">Save</button>
        <button type="button" class="btn plain" data-act="close">Cancel</button>
        <span class="actions-gap"></span>
        <button type="button" class="btn danger-outline" data-act="delete">${icons.trash()}<span>Delete Folder</span></button>
      </div>`,
    beforeDismiss: async () => JSON.stringify(form) === initial || (await confirmDiscard()),
    onAct: async (act) => {
      if (act === "save") {
        const name = form.name.trim();
        if (!name) {
          toast("Give the folder a name");
          return;
        }
        folder.name = name;
        folder.color = form.color;
        saveLibrary();
        libraryChanged();
        after?.();
        return true;
      }
      if (act === "delete") {
        await handle.close();
        await deleteFolder(folder);
        after?.();
      }
    },
  });
}

export function openFoldersSheet(): void {
  let stopDrag: (() => void) | null = null;
  const handle = sheet({
    className: "folders-sheet",
    content: () => html`
      <div class="tray-head">
        <h2 class="tray-title">Folders</h2>
        <button type="button" class="icon-btn" data-act="close" aria-label="Close" title="Close">${icons.close()}</button>
      </div>
      ${app.lib.folders.length
        ? html`<p class="tray-text">Drag a folder by its handle to reorder. The keyboard shows them in the same${NBSP}order.</p>
            <ul class="arrange-list folder-list">
              ${app.lib.folders.map(
                (f) => html`<li class="arrange-row" data-id=${f.id}>
                  <button type="button" class="drag-handle" aria-label=${"Move " + f.name} title="Drag to reorder">${icons.grip()}</button>
                  ${folderDot(f)}
                  <span class="arrange-text"><span class="arrange-title">${f.name}</span>
                    <span class="arrange-note">${countPhrase(folderCount(app.lib, f.id), "item", "items")}</span></span>
                  <button type="button" class="icon-btn" data-act=${"edit:" + f.id} aria-label=${"Edit " + f.name} title="Edit">${icons.edit()}</button>
                </li>`,
              )}
            </ul>`
        : html`<p class="empty">No folders yet. Add one to sort your replies by${NBSP}topic.</p>`}
      <div class="tray-actions">
        <button type="button" class="btn plain" data-act="new">${icons.plus()}<span>New Folder</span></button>
        <button type="button" class="btn primary" data-act="close">Done</button>
      </div>`,
    onAct: async (act) => {
      if (act === "new") {
        await askNewFolder();
        redraw();
        return;
      }
      if (act.startsWith("edit:")) {
        const folder = app.lib.folders.find((f) => f.id === act.slice(5));
        if (folder) openEditFolder(folder, redraw);
      }
    },
    onClose: () => stopDrag?.(),
  });
  function redraw() {
    handle.update();
    attach();
  }
  function attach() {
    stopDrag?.();
    stopDrag = null;
    const list = handle.dialog.querySelector<HTMLElement>(".folder-list");
    if (!list) return;
    stopDrag = dragSort(list, {
      rows: ".arrange-row",
      handle: ".drag-handle",
      scroller: handle.dialog,
      onDrop: (from, to) => {
        const order = moveItem(app.lib.folders, from, to);
        app.lib.folders = refillSlots(app.lib.folders, order, (f) => f.id);
        saveLibrary();
        libraryChanged();
        redraw();
      },
    });
  }
  attach();
}
