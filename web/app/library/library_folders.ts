// Folders in the Library: choosing one to move replies to, editing,
// deleting (with or without what they hold) and the Folders sheet.
import { html } from "lit-html";
import { countPhrase } from "../text/format";
import { folderCount, moveItem, refillSlots, FOLDER_NAME_MAX } from "./library";
import { deleteReplies, libraryChanged, moveReplies } from "./library_actions";
import { FOLDER_COLORS, type Folder } from "./library_doc";
import { app, saveLibrary } from "../shell/state";
import { confirmSheet, sheet } from "../ui/sheet";
import { dragSort } from "../ui/drag_sort";
import { icons } from "./library_icons";
import { toast } from "../ui/toast";
import { folderDot } from "./library_parts";
import { askNewFolder, confirmDiscard } from "./reply_editor";

const NBSP = "\u00a0";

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
