// Settings → Sync → "Sync Server": the user's own sync server instead of the
// built-in one, chosen while sync is off. The address is tested before it is
// stored (it must answer as a Lirra sync server), and a failure says why in the
// sheet itself.
import { html, nothing } from "lit-html";
import { ref, createRef } from "lit-html/directives/ref.js";
import { BUILT_IN_SYNC_URL, chooseSyncServer, syncServerUrl, takeServerNote, useBuiltInServer } from "../bridge/sync_server";
import { linkRow } from "../settings/settings_tab";
import { refresh } from "../shell/state";
import { sheet } from "../ui/sheet";
import { toast } from "../ui/toast";

const NBSP = "\u00a0";

/** The server as a row shows it: "Built-In", else its host. */
export function serverLabel(url = syncServerUrl()): string {
  if (url === BUILT_IN_SYNC_URL) return "Built-In";
  try {
    return new URL(url).host;
  } catch {
    return url;
  }
}

export function serverRow() {
  return linkRow({ label: "Sync Server", value: serverLabel(), act: "sync-server", onClick: openServerSheet });
}

/** While sync is on the server cannot change; a chosen one is still named. */
export function serverInUseRow() {
  if (syncServerUrl() === BUILT_IN_SYNC_URL) return nothing;
  return html`<li><div class="pref-row static" data-act="sync-server-in-use">
    <span class="pref-label">Sync Server</span><span class="pref-value">${serverLabel()}</span>
  </div></li>`;
}

export function openServerSheet(): void {
  const field = createRef<HTMLInputElement>();
  let draft = "";
  let working: "" | "test" | "built-in" = "";
  let problem = "";
  const builtIn = syncServerUrl() === BUILT_IN_SYNC_URL;

  const finish = async (outcome: { ok: boolean; message: string }) => {
    working = "";
    if (!outcome.ok) {
      problem = outcome.message;
      handle.update();
      field.value?.focus();
      return;
    }
    // Inside the desktop host the page loads again and says so itself.
    await handle.close();
    toast(outcome.message);
    refresh();
  };
  const test = async () => {
    if (working) return;
    working = "test";
    problem = "";
    handle.update();
    await finish(await chooseSyncServer(draft));
  };
  const backToBuiltIn = async () => {
    if (working) return;
    working = "built-in";
    problem = "";
    handle.update();
    await finish(await useBuiltInServer());
  };

  const handle = sheet({
    className: "sync-dialog server-sheet",
    content: () => html`
      <h2 class="tray-title">Sync Server</h2>
      <p class="tray-text">Lirra syncs through its built-in server unless you run your own. Lirra checks that an address answers as a Lirra sync server before it uses${NBSP}it.</p>
      <p class="tray-text server-in-use">In use: <strong class="server-url">${syncServerUrl()}</strong></p>
      <label class="field-label" for="sync-server-url">Server Address</label>
      <input ${ref(field)} id="sync-server-url" class="text-field ${problem ? "invalid" : ""}" type="url" autocomplete="off" spellcheck="false"
        placeholder="https://sync.example.org" .value=${draft} ?disabled=${!!working} aria-describedby="sync-server-problem"
        @input=${(e: Event) => (draft = (e.target as HTMLInputElement).value)}
        @keydown=${(e: KeyboardEvent) => e.key === "Enter" && void test()}>
      <p class="server-problem" id="sync-server-problem" role="alert">${problem}</p>
      <div class="tray-actions">
        <button type="button" class="btn primary" data-act="use-server" ?disabled=${!!working || !draft.trim()}>${working === "test" ? "Checking" : "Use This Server"}</button>
        <button type="button" class="btn plain" data-act="built-in-server" ?disabled=${!!working || builtIn}>Use the Built-In Server</button>
        <button type="button" class="btn plain" data-act="close" ?disabled=${!!working}>Cancel</button>
      </div>`,
    beforeDismiss: () => !working,
    onAct(act) {
      if (act === "use-server") void test();
      if (act === "built-in-server") void backToBuiltIn();
    },
  });
  // The button follows the field without drawing the whole sheet on each key.
  field.value?.addEventListener("input", () => handle.update());
  field.value?.focus();
}

/** At start in the main window: the note a reload after choosing a server owes. */
export function serverStart(): void {
  const note = takeServerNote();
  if (note) toast(note);
}
