// The Settings tab: this computer's options, the places for sync and sharing,
// import and export, privacy and about.
import { html, nothing, render, type TemplateResult } from "lit-html";
import { live } from "lit-html/directives/live.js";
import { APPEARANCE_CHOICES, setAppearance, storedAppearance, type AppearanceChoice } from "./appearance";
import { countPhrase, hotkeyLabel } from "../text/format";
import { cachedDesktopInfo, inHost, invoke, onDesktopInfo, refetchDesktopInfo, workingHotkey, type DesktopInfo } from "../bridge/host";
import { shortcutNote } from "./shortcut_note";
import { APP_VERSION, platformWords, SITE_URL, supportMailUrl } from "../bridge/maker";
import { chooseHostEntry, hostMenu, onHostMenu, trayShown } from "../shell/app_menu";
import { registerTab } from "../shell/screen_registry";
import { renderSlot, syncIsOn } from "./settings_sections";
import { app, open, refresh } from "../shell/state";
import { backupLibrary, exportCsv, importFile } from "../transfer/transfer_io";
import { dialogOpen } from "../ui/sheet";
import { icons } from "../ui/icons";
import { toast } from "../ui/toast";
import { openShortcutSheet } from "./shortcut_sheet";
import { settingsIcons } from "./settings_icons";
import "../styles/settings.css";

const NBSP = "\u00a0";
const TRY_AGAIN = "That didn’t work. Try again?";

/** A row that opens something: label (with an optional note), value and chevron. */
export function linkRow(options: { label: string; value?: string | TemplateResult; note?: string; act: string; onClick: () => void; external?: boolean }) {
  return html`<li><button type="button" class="pref-row" data-act=${options.act} @click=${options.onClick}>
    <span class="pref-label">${options.label}${options.note ? html`<span class="pref-note">${options.note}</span>` : nothing}</span>
    ${options.value !== undefined ? html`<span class="pref-value">${options.value}</span>` : nothing}
    ${options.external ? settingsIcons.external() : settingsIcons.chevron()}
  </button></li>`;
}

/** A row with a switch; the whole row toggles it. */
export function switchRow(options: { label: string; note?: string; on: boolean; act: string; onChange: (on: boolean) => void; disabled?: boolean }) {
  return html`<li><label class="pref-row pref-switch" data-act=${options.act}>
    <span class="pref-label">${options.label}${options.note ? html`<span class="pref-note">${options.note}</span>` : nothing}</span>
    <input type="checkbox" role="switch" class="switch" .checked=${live(options.on)} ?disabled=${!!options.disabled}
      @change=${(e: Event) => options.onChange((e.target as HTMLInputElement).checked)}>
  </label></li>`;
}

export function section(id: string, title: string, rows: unknown, foot?: unknown) {
  return html`<section class="pref-section" aria-labelledby=${"pref-" + id} data-section=${id}>
    <h2 class="pref-heading" id=${"pref-" + id}>${title}</h2>
    <ul class="pref-list">${rows}</ul>
    ${foot ? html`<p class="pref-foot">${foot}</p>` : nothing}
  </section>`;
}

/**
 * Runs an import or export action: its message becomes a toast and the tab
 * draws again; anything thrown gets the one apology and goes to the console.
 */
export async function runTransfer(action: () => Promise<string>): Promise<void> {
  let message: string;
  try {
    message = await action();
  } catch (err) {
    console.warn("[lirra] import or export failed", err);
    message = TRY_AGAIN;
  }
  toast(message);
  if (app.tab === "settings" && !app.overlay && !dialogOpen()) refresh();
}

// This computer's facts: shown only once desktop_info has answered.
let info: DesktopInfo | null = null;
let infoFailed = false;

async function reloadInfo(): Promise<void> {
  try {
    info = await refetchDesktopInfo();
    infoFailed = false;
  } catch {
    info = null;
    infoFailed = true;
  }
}

function computerSection(redraw: () => void, info: DesktopInfo) {
  const words = platformWords(info.os);
  const shortcut = hotkeyLabel(info.hotkey, info.os);
  const held = workingHotkey(info);
  const after = async (work: Promise<unknown>, failure?: string) => {
    try {
      await work;
    } catch (err) {
      console.warn("[lirra] host command failed", err);
      if (failure) toast(failure);
    }
    await reloadInfo();
    redraw();
  };
  const askPaste = () => {
    void invoke("ask_paste_permission").catch(() => {});
    window.addEventListener("focus", async () => {
      await reloadInfo();
      if (info?.canPaste) toast("Quick Pick can paste for you now");
      redraw();
    }, { once: true });
  };
  const rows = html`
    ${info.canPaste ? nothing : linkRow({ label: "Allow Quick Pick to Paste", value: "Needs a Look", act: "paste-permission", onClick: askPaste })}
    ${linkRow({ label: "Quick Pick Shortcut", value: html`<kbd class="shortcut">${shortcut}</kbd>`, act: "shortcut", onClick: () => openShortcutSheet(info, redrawAfterShortcut(redraw)) })}
    ${switchRow({
      label: "Save What You Copy",
      note: `Keeps what you copy on this computer in Clips. Skips passwords and one-time${NBSP}codes`,
      on: !info.paused,
      act: "capture",
      onChange: () => void after(invoke("set_capture_paused", { paused: !info.paused })),
    })}
    ${switchRow({
      label: "Start at Login",
      note: trayShown()
        ? `Lirra waits in the ${words.tray} so the shortcut always${NBSP}works`
        : `Lirra waits in the background so the shortcut always${NBSP}works`,
      on: info.startAtLogin,
      act: "login",
      onChange: () => void after(invoke("set_start_at_login", { on: !info.startAtLogin }), "Lirra couldn’t change that. Try again?"),
    })}`;
  const foot = html`${held
    ? html`Press <kbd class="shortcut">${hotkeyLabel(held, info.os)}</kbd> in any app to search your replies and clips, then Enter to paste.`
    : nothing} ${trayShown()
      ? `Closing this window keeps Lirra running in the ${words.tray}, and Quit is${NBSP}there.`
      : `Closing this window keeps Lirra running in the background. Quit is in the menu at the top of this${NBSP}window.`}`;
  return html`${shortcutNote(info, redrawAfterShortcut(redraw))}${section("computer", "This " + words.computer, rows, foot)}
    ${renderSlot("computer")}`;
}

function appearanceSection(redraw: () => void) {
  const chosen = storedAppearance();
  const choose = (choice: AppearanceChoice) => () => {
    setAppearance(choice);
    redraw();
  };
  return html`<section class="pref-section" aria-labelledby="pref-appearance" data-section="appearance">
    <h2 class="pref-heading" id="pref-appearance">Appearance</h2>
    <div class="pref-card appearance-card">
      <div class="segmented three" role="radiogroup" aria-label="Appearance">
        ${APPEARANCE_CHOICES.map((c) => html`<label class="segment">
          <input type="radio" name="appearance" value=${c.id} .checked=${live(chosen === c.id)} @change=${choose(c.id)}>
          <span>${c.label}</span>
        </label>`)}
      </div>
    </div>
    <p class="pref-foot">System follows your desktop’s light or dark setting as it${NBSP}changes.</p>
  </section>`;
}

function redrawAfterShortcut(redraw: () => void) {
  return async () => {
    await reloadInfo();
    redraw();
  };
}

function openUrl(url: string) {
  invoke("open_url", { url }).catch((err) => toast(typeof err === "string" ? err : TRY_AGAIN));
}

/** The tray's update item, here as well: only when this copy can install updates. */
function updateRow() {
  const entry = hostMenu()?.entries.find((e) => e.id === "update");
  if (!entry?.text) return nothing;
  return linkRow({ label: entry.text, act: "update", onClick: () => void chooseHostEntry("update") });
}

/** Where updates come from when this copy does not fetch them itself. */
function updatesNote(): string | undefined {
  const updates = hostMenu()?.updates;
  if (updates === "package") return `Lirra is updated by your system’s package manager, like the other apps installed from${NBSP}packages.`;
  if (updates === "none") return `This copy of Lirra doesn’t update itself. Newer versions come from where you got this${NBSP}one.`;
  return undefined;
}

function view(redraw: () => void) {
  const words = platformWords(info?.os);
  const items = app.lib.replies.length;
  const sync = syncIsOn();
  return html`
    <header class="screen-head"><h1 class="screen-title">Settings</h1></header>
    ${info ? computerSection(redraw, info) : nothing}
    ${appearanceSection(redraw)}
    ${renderSlot("sync")}
    ${renderSlot("sharing")}
    ${section("import", "Bring Replies In", linkRow({
      label: "Import a File", value: "CSV, Text, Backup", act: "import",
      onClick: () => void runTransfer(() => importFile(app)),
    }))}
    ${section("export", "Take Them With You", html`
      ${linkRow({ label: "Back Up Everything", value: countPhrase(items, "Item", "Items"), act: "backup", onClick: () => void runTransfer(() => backupLibrary(app)) })}
      ${linkRow({ label: "Export Replies as CSV", act: "export-csv", onClick: () => void runTransfer(() => exportCsv(app)) })}`,
      "A backup holds every folder, reply, GIF and picture. The CSV opens in Excel or Google Sheets.")}
    <section class="pref-section" aria-labelledby="pref-privacy" data-section="privacy">
      <h2 class="pref-heading" id="pref-privacy">Privacy</h2>
      <p class="pref-card privacy-text">${sync
        ? `Sync is end-to-end encrypted. Your replies and clips are sealed on your devices, and the server stores records it can’t open. No key is held by${NBSP}us.`
        : `Everything stays on this ${words.computer === "Mac" ? "Mac" : "computer"}. Lirra needs no account, and nothing leaves the device unless you turn on sync. Sync is end-to-end encrypted, and we never hold the${NBSP}key.`}</p>
    </section>
    ${section("about", "About", html`
      <li><div class="pref-row static"><span class="pref-label">Version</span><span class="pref-value">${APP_VERSION}</span></div></li>
      ${updateRow()}
      ${linkRow({ label: "Contact Support", act: "support", external: true, onClick: () => openUrl(supportMailUrl(words.system)) })}
      ${linkRow({ label: "Privacy Policy", act: "privacy-policy", external: true, onClick: () => openUrl(SITE_URL + "/privacy") })}
      ${linkRow({ label: "Terms of Use", act: "terms", external: true, onClick: () => openUrl(SITE_URL + "/terms") })}
      ${linkRow({ label: "Diagnostics", act: "diagnostics", onClick: () => open("lab") })}`, updatesNote())}
  `;
}

function mount(host: HTMLElement) {
  let alive = true;
  const draw = () => {
    if (alive) render(view(draw), host);
  };
  if (!inHost()) {
    info = null;
  } else if (!info) {
    info = infoFailed ? null : cachedDesktopInfo();
  }
  draw();
  if (inHost()) void reloadInfo().then(draw);
  const stop = onDesktopInfo((next) => {
    info = next;
    draw();
  });
  const stopMenu = onHostMenu(draw);
  return () => {
    alive = false;
    stop();
    stopMenu();
  };
}

registerTab({ id: "settings", label: "Settings", icon: icons.settings, mount });
