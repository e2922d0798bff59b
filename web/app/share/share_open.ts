// Opening a link someone sent: "Add From a Link" (paste), the pack dialog
// (what is inside, until when) and adding it to the library.
import { html, nothing } from "lit-html";
import { ref, createRef } from "lit-html/directives/ref.js";
import { knownSharePage, syncServerUrl } from "../bridge/sync_server";
import { app, refresh, saveLibrary } from "../shell/state";
import { storePicture } from "../storage/pictures";
import { sheet } from "../ui/sheet";
import { toast } from "../ui/toast";
import { isPackError, openPack, openPackPicture, readLink, type LinkParts, type Pack } from "../../sync/packs";
import { addPackToLibrary } from "./pack_add";
import { addButton, addedText, packPreview, packText, TEXTS } from "./share_texts";

/** Opens the pack of a link; a failure shows its one sentence. */
export async function openLink(link: LinkParts): Promise<void> {
  const base = syncServerUrl();
  let opened: { pack: Pack; expiresAt: number };
  try {
    opened = await openPack(base, link);
  } catch (err) {
    console.warn("[lirra] a link did not open", isPackError(err) ? err.code : err);
    toast(isPackError(err) && err.message ? err.message : TEXTS.openFailed);
    return;
  }
  openPackSheet(base, link, opened.pack, opened.expiresAt);
}

function openPackSheet(base: string, link: LinkParts, pack: Pack, expiresAt: number): void {
  const preview = packPreview(pack.items.map((i) => i.title));
  let adding = false;
  const add = async (): Promise<boolean> => {
    if (adding) return false;
    adding = true;
    handle.update();
    try {
      const result = await addPackToLibrary(app.lib, pack, {
        fetchPicture: (file) => openPackPicture(base, link, file),
        importPicture: (bytes, name, mime) =>
          storePicture(new Blob([bytes as BlobPart], { type: mime }), name.slice(0, name.lastIndexOf("."))),
      });
      if (result.added) {
        await saveLibrary();
        refresh();
      }
      toast(addedText(result.added, result.folder));
      return true;
    } finally {
      adding = false;
    }
  };
  const handle = sheet({
    className: "pack-sheet",
    content: () => html`
      <h2 class="tray-title">${pack.title || "Shared With Me"}</h2>
      <p class="tray-text">${packText(pack.items.length, expiresAt)}</p>
      <ul class="pack-titles">
        ${preview.titles.map((t) => html`<li>${t}</li>`)}
        ${preview.more ? html`<li class="pack-more">${preview.more}</li>` : nothing}
      </ul>
      <div class="tray-actions">
        <button type="button" class="btn primary" data-act="add" ?disabled=${adding || !pack.items.length}>${addButton(pack.items.length)}</button>
        <button type="button" class="btn plain" data-act="close">Cancel</button>
      </div>`,
    onAct: (act) => (act === "add" ? add() : undefined),
  });
}

/** "Add From a Link": a field for the pasted link. */
export function openAddLinkSheet(): void {
  const input = createRef<HTMLInputElement>();
  const submit = (): boolean => {
    const link = readLink(input.value?.value ?? "");
    if (!link) {
      input.value?.classList.add("invalid");
      toast(TEXTS.notALink);
      return false;
    }
    void openLink(link);
    return true;
  };
  const handle = sheet({
    className: "add-link",
    content: () => html`
      <form @submit=${(e: Event) => {
        e.preventDefault();
        if (submit()) void handle.close();
      }}>
        <h2 class="tray-title">${TEXTS.addTitle}</h2>
        <p class="tray-text">${TEXTS.addText}</p>
        <label class="visually-hidden" for="add-link-field">Link</label>
        <input ${ref(input)} id="add-link-field" class="text-field" type="text" autocomplete="off" spellcheck="false"
          placeholder=${knownSharePage() + "#…"} @input=${() => input.value?.classList.remove("invalid")}>
        <div class="tray-actions">
          <button type="submit" class="btn primary">Open Link</button>
          <button type="button" class="btn plain" data-act="close">Cancel</button>
        </div>
      </form>`,
  });
  input.value?.focus();
}

/**
 * The "add-link" sheet: with text (a deep link, `lirraOpenUrl`) it opens the
 * pack at once and answers false when the text holds no link; without, it
 * asks for one.
 */
export function addLinkHook(text?: string): boolean {
  if (text === undefined) {
    openAddLinkSheet();
    return true;
  }
  const link = readLink(text);
  if (!link) return false;
  void openLink(link);
  return true;
}
