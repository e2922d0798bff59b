// The Received Files group of Settings: where files from the user's other
// devices are saved, going back to the Downloads folder, and whether Lirra
// asks each time. Shown only in the desktop host, once files_prefs answered.
import { html, nothing } from "lit-html";
import { inHost, invoke } from "../bridge/host";
import type { FilesPrefs } from "../bridge/commands";
import { registerSettingsSection } from "../settings/settings_sections";
import { section, switchRow } from "../settings/settings_tab";
import { settingsIcons } from "../settings/settings_icons";
import { app, refresh } from "../shell/state";
import { dialogOpen } from "../ui/sheet";
import { toast } from "../ui/toast";
import { shortFolder } from "./folder_text";

const NBSP = "\u00a0";

let prefs: FilesPrefs | null = null;
let reading: Promise<void> | null = null;
let readOnce = false;

function validPrefs(value: unknown): value is FilesPrefs {
  const v = value as FilesPrefs | null;
  return !!v && typeof v.folder === "string" && typeof v.defaultFolder === "string" && typeof v.ask === "boolean";
}

function redrawIfShown(): void {
  if (app.tab === "settings" && !app.overlay && !dialogOpen()) refresh();
}

/** Reads the preferences again; the group redraws with what the host answers. */
function reread(): Promise<void> {
  reading ??= invoke("files_prefs")
    .then((answer) => {
      prefs = validPrefs(answer) ? answer : null;
    })
    .catch(() => {
      prefs = null;
    })
    .finally(() => {
      reading = null;
      readOnce = true;
      redrawIfShown();
    });
  return reading;
}

/** Runs a files command; its failure text becomes a notice, then the group reads the preferences again. */
async function run(work: () => Promise<unknown>): Promise<void> {
  try {
    await work();
  } catch (err) {
    toast(typeof err === "string" && err ? err : "Lirra couldn’t change that. Try again?");
  }
  await reread();
}

function group(current: FilesPrefs) {
  const moved = current.folder !== current.defaultFolder;
  const rows = html`
    <li><button type="button" class="pref-row" data-act="files-folder" title=${current.folder}
      @click=${() => void run(() => invoke("files_choose_folder"))}>
      <span class="pref-label">Save Received Files To</span>
      <span class="pref-value files-folder">${shortFolder(current.folder)}</span>
      ${settingsIcons.folder()}
    </button></li>
    ${moved
      ? html`<li><button type="button" class="pref-row" data-act="files-folder-reset"
          @click=${() => void run(() => invoke("files_set_prefs", { ask: current.ask, reset: true }))}>
          <span class="pref-label">Use the Downloads Folder Again</span>
          ${settingsIcons.chevron()}
        </button></li>`
      : nothing}
    ${switchRow({
      label: "Ask Every Time",
      note: `Lirra asks where to save whenever files arrive from your other${NBSP}devices`,
      on: current.ask,
      act: "files-ask",
      onChange: () => void run(() => invoke("files_set_prefs", { ask: !current.ask, reset: false })),
    })}`;
  const foot = `Drag files onto this window to send them to your other devices. Files you receive go to ${current.folder}.`;
  return section("received-files", "Received Files", rows, foot);
}

registerSettingsSection("computer", () => {
  if (!inHost()) return null;
  // Read when Settings first draws it; every change through the group reads again.
  if (!readOnce && !reading) void reread();
  return prefs ? group(prefs) : null;
});
