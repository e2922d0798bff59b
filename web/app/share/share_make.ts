// Making a link: the "Sharing Uses Sync" prompt while sync is off, the
// "Share as a Link" sheet (name and lifetime) and "Link Ready".
import { html, nothing } from "lit-html";
import { writeClipboardText } from "../bridge/clipboard";
import { sharePage } from "../bridge/sync_server";
import { hasSheet, openSheet } from "../shell/screen_registry";
import { app, go } from "../shell/state";
import { getLocal, setLocal } from "../storage/store";
import { getMedia } from "../storage/media";
import { confirmSheet, sheet } from "../ui/sheet";
import { toast } from "../ui/toast";
import { syncErrorText } from "../../sync/sync_error";
import { linkOnPage, makePack, PACK_DAYS, type LinkEntry, type ShareSource } from "../../sync/packs";
import type { Reply } from "../library/library_doc";
import { syncAccount, syncController } from "../sync/sync_port";
import { parseLinks, withLink } from "./link_list";
import { readyText, shareText, TEXTS } from "./share_texts";

const LINKS_KEY = "links";
/** How long "Create Link" may read "Sealing" before it gives up. */
const SEAL_LIMIT_MS = 60_000;

export function storedLinks(): LinkEntry[] {
  return parseLinks(getLocal(LINKS_KEY));
}

export function storeLinks(list: readonly LinkEntry[]): void {
  void setLocal(LINKS_KEY, JSON.stringify(list));
}

/**
 * True when sync is on; otherwise explains that links live on the sync
 * service and offers to turn it on (the share does not go on either way).
 */
export function syncReady(): boolean {
  if (syncController.on) return true;
  void confirmSheet({
    title: TEXTS.syncNeededTitle,
    text: TEXTS.syncNeeded,
    buttons: [
      { act: "on", label: "Turn On Sync", tone: "primary" },
      { act: "no", label: "Not Now" },
    ],
  }).then((chosen) => {
    if (chosen !== "on") return;
    if (hasSheet("sync-on")) openSheet("sync-on");
    else go("settings");
  });
  return false;
}

function isPicture(r: Reply): boolean {
  return (r.kind === "gif" || r.kind === "image") && !!r.media;
}

function sourceOf(r: Reply): ShareSource {
  const source: ShareSource = { title: r.title, text: r.text, kind: r.kind, more: r.more ?? [] };
  if (r.media) source.media = { file: r.media.file, mime: r.media.mime, w: r.media.w, h: r.media.h };
  return source;
}

async function readMedia(file: string): Promise<Uint8Array | null> {
  try {
    const blob = await getMedia(file);
    return blob ? new Uint8Array(await blob.arrayBuffer()) : null;
  } catch {
    return null;
  }
}

function withinLimit<T>(work: Promise<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("Sealing took too long. Try again.")), SEAL_LIMIT_MS);
    work.then(
      (v) => (clearTimeout(timer), resolve(v)),
      (e) => (clearTimeout(timer), reject(e)),
    );
  });
}

/** The "share" sheet: `arg` is {name, ids} as the Library's Select bar sends it. */
export function openShareSheet(arg?: string): boolean {
  if (!syncReady()) return true;
  let wanted: { name?: unknown; ids?: unknown } = {};
  try {
    wanted = JSON.parse(arg ?? "{}");
  } catch {
    // no selection: an empty share, refused below
  }
  const ids = Array.isArray(wanted.ids) ? wanted.ids : [];
  const replies = ids.map((id) => app.lib.replies.find((r) => r.id === id)).filter((r): r is Reply => !!r);
  const media = replies.some(isPicture);
  let name = (typeof wanted.name === "string" ? wanted.name : "Replies").slice(0, 40);
  let days: number = 7;
  let sealing = false;
  const create = async (): Promise<LinkEntry | null> => {
    if (sealing) return null;
    if (!replies.length) {
      toast(TEXTS.pickSome);
      return null;
    }
    sealing = true;
    handle.update();
    try {
      const entry = await withinLimit(
        makePack(replies.map(sourceOf), { title: name, days }, syncAccount.client(), readMedia),
      );
      storeLinks(withLink(storedLinks(), entry));
      return entry;
    } catch (err) {
      console.warn("[lirra] making a link failed", err);
      toast(syncErrorText(err));
      return null;
    } finally {
      sealing = false;
      if (handle.dialog.isConnected) handle.update();
    }
  };
  const handle = sheet({
    className: "share-sheet",
    content: () => html`
      <form @submit=${(e: Event) => {
        e.preventDefault();
        void create().then(async (entry) => {
          if (!entry) return;
          await handle.close();
          await openLinkReady(entry);
        });
      }}>
        <h2 class="tray-title">${TEXTS.shareTitle}</h2>
        <p class="tray-text">${shareText(replies.length, media)}</p>
        <label class="field-label" for="share-name">Name</label>
        <input id="share-name" class="text-field" type="text" maxlength="40" autocomplete="off" .value=${name}
          @input=${(e: Event) => (name = (e.target as HTMLInputElement).value)}>
        <p class="field-label share-days-label" id="share-days">Expires After</p>
        <div class="segmented three" role="radiogroup" aria-labelledby="share-days">
          ${PACK_DAYS.map((d) => html`<label class="segment">
            <input type="radio" name="share-days" value=${d} .checked=${days === d} @change=${() => (days = d)}>
            <span>${d === 1 ? "1 Day" : `${d} Days`}</span></label>`)}
        </div>
        <div class="tray-actions">
          <button type="submit" class="btn primary" data-role="create" ?disabled=${sealing}>${sealing ? "Sealing" : "Create Link"}</button>
          <button type="button" class="btn plain" data-act="close">Cancel</button>
        </div>
      </form>`,
  });
  return true;
}

/** "Link Ready": the link with Copy Link, Share and Done. */
export async function openLinkReady(entry: LinkEntry): Promise<void> {
  // On the share page the service in use names, not the build's.
  const link = linkOnPage(await sharePage(), entry.id, entry.key);
  let copied = false;
  const copy = async (message: boolean) => {
    await writeClipboardText(link);
    if (message) toast("Link copied");
  };
  const handle = sheet({
    className: "link-ready",
    content: () => html`
      <h2 class="tray-title">${TEXTS.readyTitle}</h2>
      <p class="tray-text">${readyText(entry.items, entry.media, entry.title, entry.expiresAt)}</p>
      <input class="text-field share-link" type="text" readonly aria-label="Link" .value=${link}
        @focus=${(e: Event) => (e.target as HTMLInputElement).select()}>
      <div class="tray-actions">
        <button type="button" class="btn primary" data-act="copy">Copy Link</button>
        <button type="button" class="btn plain" data-act="share">${copied ? "Copied" : "Share"}</button>
        <button type="button" class="btn plain" data-act="close">Done</button>
      </div>
      ${nothing}`,
    async onAct(act) {
      if (act === "copy") await copy(true);
      if (act === "share") {
        const nav = navigator as Navigator & { share?: (data: ShareData) => Promise<void> };
        if (typeof nav.share === "function") {
          await nav.share({ title: entry.title, url: link }).catch(() => undefined);
          return;
        }
        await copy(false);
        copied = true;
        handle.update();
      }
    },
  });
}
