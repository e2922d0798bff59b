// The public share page: opens a share link in any browser, with no app and
// no account. The pack id and key come from the address's fragment, which a
// browser never sends anywhere; the page downloads the sealed pack from the
// service it was served by, opens it here and shows the replies with a Copy
// button each. It stores nothing.
import { html, render, nothing, svg, type TemplateResult } from "lit-html";
import { isPackError, isPictureItem, openPack, openPackPicture, readLink, type LinkParts, type Pack, type PackItem } from "../sync/packs";
import { countPhrase } from "../app/text/format";

export const TEXTS = {
  incomplete: "This link is incomplete. Ask for it again, copied in full.",
  unreachable: "This link couldn’t be opened. Check your connection and try again.",
  noPicture: "This picture is no longer available.",
  note: "Lirra users can add the whole set to their library with “Add From a Link”.",
  copied: "Copied",
  copyFailed: "Couldn’t copy. Select the text and copy it yourself.",
} as const;

const root = document.getElementById("share")!;
// The page's own "Opening the link…" goes before the first drawing.
root.textContent = "";

/** Where the service's API is: the page's setting, else beside the page (…/p → …). */
function apiBase(): string {
  const meta = document.querySelector<HTMLMetaElement>('meta[name="lirra-api"]')?.content ?? "";
  if (/^https?:\/\//.test(meta)) return meta.replace(/\/+$/, "");
  return location.origin + location.pathname.replace(/\/p\/?$/, "");
}

const mark = svg`<svg class="mark" viewBox="0 0 16 16" width="28" height="28" aria-hidden="true">
  <rect width="16" height="16" rx="3.5" fill="#24211d"/>
  <rect x="2.5" y="4.5" width="9" height="8" rx="2" fill="#f1ebdf"/>
  <path d="M4.6 7.3h4.8M4.6 9.6h2.8" stroke="#1d1a16" stroke-width="1.2" stroke-linecap="round"/>
  <circle cx="12.4" cy="12.4" r="1.9" fill="#f2b10c"/></svg>`;

function frame(body: TemplateResult): TemplateResult {
  return html`<header class="brand">${mark}<span>Lirra</span></header>${body}`;
}

function showState(message: string): void {
  render(frame(html`<p class="state" role="alert">${message}</p>`), root);
}

function dateText(at: number): string {
  return new Intl.DateTimeFormat(undefined, { day: "numeric", month: "short", year: "numeric" }).format(new Date(at));
}

// Pictures open one by one after the texts are on screen.
type Picture = { state: "loading" } | { state: "ready"; url: string; blob: Blob } | { state: "gone" };
const pictures = new Map<string, Picture>();

async function copyText(text: string, button: HTMLButtonElement): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
    flash(button, TEXTS.copied);
  } catch {
    flash(button, TEXTS.copyFailed);
  }
}

async function copyPicture(blob: Blob, button: HTMLButtonElement): Promise<void> {
  try {
    // Browsers put only PNG pictures on the clipboard.
    const png = blob.type === "image/png" ? blob : await toPng(blob);
    await navigator.clipboard.write([new ClipboardItem({ "image/png": png })]);
    flash(button, TEXTS.copied);
  } catch {
    flash(button, TEXTS.copyFailed);
  }
}

async function toPng(blob: Blob): Promise<Blob> {
  const bitmap = await createImageBitmap(blob);
  const canvas = document.createElement("canvas");
  canvas.width = bitmap.width;
  canvas.height = bitmap.height;
  canvas.getContext("2d")!.drawImage(bitmap, 0, 0);
  return new Promise((resolve, reject) => canvas.toBlob((b) => (b ? resolve(b) : reject(new Error("no png"))), "image/png"));
}

function flash(button: HTMLButtonElement, text: string): void {
  const label = button.dataset.label ?? button.textContent ?? "Copy";
  button.dataset.label = label;
  button.textContent = text;
  button.classList.add("done");
  setTimeout(() => {
    button.textContent = label;
    button.classList.remove("done");
  }, 1600);
}

function copyButton(onCopy: (button: HTMLButtonElement) => void, label = "Copy"): TemplateResult {
  return html`<button type="button" class="copy" @click=${(e: Event) => onCopy(e.currentTarget as HTMLButtonElement)}>${label}</button>`;
}

function pictureView(item: PackItem & { media: { file: string; w: number; h: number } }): TemplateResult {
  const picture = pictures.get(item.media.file) ?? { state: "loading" };
  if (picture.state === "gone") return html`<p class="picture-gone">${TEXTS.noPicture}</p>`;
  if (picture.state === "loading") return html`<div class="picture loading" role="img" aria-label="Loading the picture"></div>`;
  return html`<img class="picture" src=${picture.url} alt=${item.title || "Picture"} width=${item.media.w || nothing} height=${item.media.h || nothing}>`;
}

function itemView(item: PackItem): TemplateResult {
  const title = typeof item.title === "string" && item.title.trim() ? item.title : "Reply";
  if (isPictureItem(item)) {
    const picture = pictures.get(item.media.file);
    return html`<li class="reply picture-reply">
      <div class="reply-head"><h2>${title}</h2>
        ${picture?.state === "ready" ? copyButton((b) => void copyPicture(picture.blob, b)) : nothing}</div>
      ${pictureView(item)}
    </li>`;
  }
  const text = typeof item.text === "string" ? item.text : "";
  const more = Array.isArray(item.more) ? item.more.filter((m): m is string => typeof m === "string") : [];
  return html`<li class="reply">
    <div class="reply-head"><h2>${title}</h2>${copyButton((b) => void copyText(text, b))}</div>
    <p class="reply-text">${text}</p>
    ${more.length
      ? html`<ol class="more">${more.map((m) => html`<li><p>${m}</p>${copyButton((b) => void copyText(m, b))}</li>`)}</ol>`
      : nothing}
  </li>`;
}

function packView(pack: Pack, expiresAt: number): TemplateResult {
  const count = countPhrase(pack.items.length, "item", "items");
  return frame(html`
    <section class="pack">
      <h1>${pack.title.trim() || "Shared With Me"}</h1>
      <p class="meta">${count}${expiresAt ? html` · until ${dateText(expiresAt)}` : nothing}</p>
      <ul class="replies">${pack.items.map(itemView)}</ul>
      <p class="note">${TEXTS.note}</p>
    </section>`);
}

async function loadPictures(base: string, link: LinkParts, pack: Pack, draw: () => void): Promise<void> {
  for (const item of pack.items) {
    if (!isPictureItem(item)) continue;
    pictures.set(item.media.file, { state: "loading" });
  }
  draw();
  for (const item of pack.items) {
    if (!isPictureItem(item)) continue;
    try {
      const bytes = await openPackPicture(base, link, item.media.file);
      const blob = new Blob([bytes as BlobPart], { type: typeof item.media.mime === "string" ? item.media.mime : "" });
      pictures.set(item.media.file, { state: "ready", url: URL.createObjectURL(blob), blob });
    } catch {
      pictures.set(item.media.file, { state: "gone" });
    }
    draw();
  }
}

async function main(): Promise<void> {
  const link = readLink(location.hash);
  if (!link) return showState(TEXTS.incomplete);
  const base = apiBase();
  let opened: { pack: Pack; expiresAt: number };
  try {
    opened = await openPack(base, link);
  } catch (err) {
    return showState(isPackError(err) ? err.message : TEXTS.unreachable);
  }
  document.title = `${opened.pack.title.trim() || "Shared With Me"} · Lirra`;
  const draw = () => render(packView(opened.pack, opened.expiresAt), root);
  draw();
  await loadPictures(base, link, opened.pack, draw);
}

// Pasting another link into the address bar changes only the fragment.
addEventListener("hashchange", () => location.reload());
void main();
