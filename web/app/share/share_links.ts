// "Shared Links": the account's live links as the service lists them, with
// the title and key this device kept for the ones it made; Copy Link and
// Revoke per row.
import { html, nothing } from "lit-html";
import { writeClipboardText } from "../bridge/clipboard";
import { sharePage } from "../bridge/sync_server";
import { confirmSheet, sheet } from "../ui/sheet";
import { toast } from "../ui/toast";
import { syncErrorText } from "../../sync/sync_error";
import { linkOnPage, type LinkEntry } from "../../sync/packs";
import { syncAccount } from "../sync/sync_port";
import { keepListed, withoutLink } from "./link_list";
import { storedLinks, storeLinks, syncReady } from "./share_make";
import { linkRowText, TEXTS } from "./share_texts";

interface ListedPack {
  id: string;
  ready: boolean;
  items: number;
  createdAt: number;
  expiresAt: number;
}

interface Row extends ListedPack {
  title: string | null;
  key: string | null;
}

function listed(value: unknown): ListedPack | null {
  const p = value as Partial<ListedPack> | null;
  if (!p || typeof p.id !== "string" || p.ready !== true) return null;
  return { id: p.id, ready: true, items: Number(p.items) || 0, createdAt: Number(p.createdAt) || 0, expiresAt: Number(p.expiresAt) || 0 };
}

/** Loads the list: the service's ready packs, joined with what this device holds. */
export async function loadLinks(): Promise<Row[]> {
  const all = await syncAccount.client().listPacks();
  const packs = all.map((p) => ({ id: (p as { id?: unknown })?.id, pack: listed(p) }));
  const local = keepListed(storedLinks(), packs.map((p) => p.id).filter((id): id is string => typeof id === "string"));
  storeLinks(local);
  const byId = new Map<string, LinkEntry>(local.map((e) => [e.id, e]));
  return packs
    .map((p) => p.pack)
    .filter((p): p is ListedPack => !!p)
    .map((p) => ({ ...p, title: byId.get(p.id)?.title ?? null, key: byId.get(p.id)?.key ?? null }));
}

async function revoke(id: string): Promise<boolean> {
  const chosen = await confirmSheet({
    title: TEXTS.revokeTitle,
    text: TEXTS.revokeText,
    buttons: [
      { act: "revoke", label: "Revoke Link", tone: "danger" },
      { act: "cancel", label: "Cancel" },
    ],
  });
  if (chosen !== "revoke") return false;
  try {
    await syncAccount.client().revokePack(id);
    storeLinks(withoutLink(storedLinks(), id));
    toast("Link revoked");
    return true;
  } catch (err) {
    toast(syncErrorText(err));
    return false;
  }
}

export function openLinksSheet(): boolean {
  if (!syncReady()) return true;
  let rows: Row[] | null = null;
  let failure: string | null = null;
  const load = async () => {
    try {
      rows = await loadLinks();
      failure = null;
    } catch (err) {
      failure = syncErrorText(err);
    }
    handle.update();
  };
  const rowView = (r: Row) => html`<li class="sheet-row link-row" data-id=${r.id}>
    <div class="sheet-row-text">
      <span class="sheet-row-title">${r.title ?? TEXTS.otherDevice}</span>
      <span class="sheet-row-note">${linkRowText(r.items, r.createdAt, r.expiresAt)}</span>
    </div>
    <div class="link-row-actions">
      ${r.key ? html`<button type="button" class="btn small plain" data-act=${"copy:" + r.id}>Copy Link</button>` : nothing}
      <button type="button" class="btn small danger-outline" data-act=${"revoke:" + r.id}>Revoke</button>
    </div>
  </li>`;
  const body = () => {
    if (failure) return html`<p class="tray-text" role="alert">${failure}</p>`;
    if (!rows) return html`<p class="tray-text">${TEXTS.linksLoading}</p>`;
    if (!rows.length) return html`<p class="tray-text">${TEXTS.linksNone}</p>`;
    return html`<ul class="sheet-rows link-list">${rows.map(rowView)}</ul>`;
  };
  const handle = sheet({
    className: "links-sheet",
    content: () => html`
      <h2 class="tray-title">${TEXTS.linksTitle}</h2>
      ${body()}
      <div class="tray-actions"><button type="button" class="btn plain" data-act="close">Done</button></div>`,
    async onAct(act) {
      const [what, id] = act.split(":") as [string, string];
      const row = rows?.find((r) => r.id === id);
      if (what === "copy" && row?.key) {
        await writeClipboardText(linkOnPage(await sharePage(), row.id, row.key));
        toast("Link copied");
      }
      if (what === "revoke" && row && (await revoke(row.id))) {
        rows = null;
        handle.update();
        await load();
      }
    },
  });
  void load();
  return true;
}
