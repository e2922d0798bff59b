// The Diagnostics overlay ("lab"): the phone keyboard's report and most used
// replies, test data for trying the app at scale, the sync server override
// and the keyboard's event reports.
import { html, nothing, render } from "lit-html";
import { countPhrase, relativeTime } from "../text/format";
import { addClip } from "../clips/history";
import { newId } from "../text/ids";
import { addExampleSets } from "../library/library";
import { EXAMPLE_SETS } from "../library/examples";
import { emptyLibrary } from "../library/library_doc";
import { deleteMediaFiles } from "../storage/media";
import { registerOverlay } from "../shell/screen_registry";
import { renderSlot, syncIsOn } from "../settings/settings_sections";
import { app, close, saveHistory, saveLibrary } from "../shell/state";
import { readDoc, removeDoc } from "../storage/store";
import { BUILT_IN_SYNC_URL, chooseSyncServer, syncServerUrl, useBuiltInServer } from "../bridge/sync_server";
import { addLoadTestReplies, removeLoadTestReplies, replyOnlyMedia, testClips, testDataCounts } from "./test_data";
import { confirmSheet } from "../ui/sheet";
import { toast } from "../ui/toast";
import { section } from "../settings/settings_tab";
import { settingsIcons } from "../settings/settings_icons";
import { thisDesktopSection } from "../settings/this_desktop";

const NBSP = "\u00a0";
const REPORTS_SHOWN = 60;

interface LogEntry {
  at?: number;
  [key: string]: unknown;
}

function mostUsed() {
  const byId = new Map(app.lib.replies.map((r) => [r.id, r]));
  return Object.entries(app.usage.items ?? {})
    .filter(([id, u]) => byId.has(id) && u && typeof u.n === "number")
    .sort((a, b) => b[1].n - a[1].n)
    .slice(0, 5)
    .map(([id, u]) => ({ reply: byId.get(id)!, n: u.n, at: u.at }));
}

function reports(): LogEntry[] {
  const log = readDoc<unknown>("keyboard-log.json");
  const list = Array.isArray(log) ? log : log && typeof log === "object" && Array.isArray((log as { events?: unknown }).events) ? (log as { events: unknown[] }).events : [];
  return (list.filter((e) => e && typeof e === "object") as LogEntry[])
    .slice()
    .sort((a, b) => (b.at ?? 0) - (a.at ?? 0))
    .slice(0, REPORTS_SHOWN);
}

function reportLine(entry: LogEntry) {
  const { at, ...rest } = entry;
  return html`<li>${typeof at === "number" ? html`<time>${relativeTime(at)}</time>` : nothing}${JSON.stringify(rest)}</li>`;
}

let serverDraft = "";
let serverBusy = false;

function view(redraw: () => void) {
  const counts = testDataCounts(app.lib, app.history);
  const used = mostUsed();
  const log = reports();
  const sync = syncIsOn();
  const after = (message: string) => {
    toast(message);
    redraw();
  };
  const loadTest = () => {
    const n = addLoadTestReplies(app.lib, () => newId(), Date.now());
    saveLibrary();
    after("Added " + countPhrase(n, "test reply", "test replies"));
  };
  const removeTest = () => {
    const n = removeLoadTestReplies(app.lib);
    saveLibrary();
    after("Removed " + countPhrase(n, "test reply", "test replies"));
  };
  const examples = () => {
    const n = addExampleSets(app.lib, EXAMPLE_SETS.map((s) => s.id), () => newId(), Date.now());
    if (n) saveLibrary();
    after(n ? "Added " + n + " example replies" : "Every example set is already in the Library");
  };
  const clips = () => {
    for (const clip of testClips(() => newId(), Date.now())) addClip(app.history, clip);
    saveHistory();
    after("Added " + countPhrase(20, "test clip", "test clips"));
  };
  const reset = async () => {
    const answer = await confirmSheet({
      title: "Reset the Library?",
      text: "Every reply, folder, GIF and picture is removed, as on a first run.",
      buttons: [{ act: "reset", label: "Reset", tone: "danger" }, { act: "cancel", label: "Cancel" }],
    });
    if (answer !== "reset") return;
    const files = replyOnlyMedia(app.lib, app.history);
    app.lib = emptyLibrary(Date.now());
    saveLibrary();
    void deleteMediaFiles(files);
    after("The Library is empty");
  };
  // The same road as Settings: the address is tested before it is stored,
  // and the host's page policy admits it, so "Sync server set" is only said
  // of a server the app can really reach.
  const useServer = async () => {
    if (serverBusy) return;
    serverBusy = true;
    redraw();
    const outcome = await chooseSyncServer(serverDraft);
    serverBusy = false;
    if (outcome.ok) serverDraft = "";
    after(outcome.message);
  };
  const builtIn = async () => {
    if (serverBusy) return;
    serverBusy = true;
    redraw();
    const outcome = await useBuiltInServer();
    serverBusy = false;
    if (outcome.ok) serverDraft = "";
    after(outcome.message);
  };
  return html`
    <button type="button" class="btn lab-back" data-act="back" @click=${() => close()}>
      ${settingsIcons.back()}<span>Back to Settings</span>
    </button>
    <header class="screen-head"><h1 class="screen-title">Diagnostics</h1></header>

    ${thisDesktopSection(redraw)}

    <section class="pref-section" aria-labelledby="lab-report">
      <h2 class="pref-heading" id="lab-report">Keyboard Report</h2>
      ${app.status
        ? html`<pre class="lab-report">${JSON.stringify(app.status, null, 2)}</pre>`
        : html`<p class="pref-card">No report yet. The keyboard writes one each time it opens with Full Access${NBSP}on.</p>`}
    </section>

    ${used.length
      ? section("used", "Most Used", used.map((u) => html`<li><div class="pref-row static">
          <span class="pref-label">${u.reply.title}<span class="pref-note">${countPhrase(u.n, "time", "times")}</span></span>
          <span class="pref-value">${typeof u.at === "number" ? relativeTime(u.at) : ""}</span></div></li>`))
      : nothing}

    <section class="pref-section" aria-labelledby="lab-test">
      <h2 class="pref-heading" id="lab-test">Test Data</h2>
      <div class="lab-counts">
        <div class="lab-count" data-count="items"><strong>${counts.items.toLocaleString()}</strong><span>${counts.items === 1 ? "item" : "items"}</span></div>
        <div class="lab-count" data-count="load-test"><strong>${counts.loadTest.toLocaleString()}</strong><span>load-test</span></div>
        <div class="lab-count" data-count="clips"><strong>${counts.clips.toLocaleString()}</strong><span>${counts.clips === 1 ? "clip" : "clips"}</span></div>
      </div>
      <div class="lab-buttons">
        <button type="button" class="btn plain" data-act="load-test" @click=${loadTest}>Load 2,000 Test Replies</button>
        <button type="button" class="btn plain" data-act="remove-test" ?disabled=${!counts.loadTest} @click=${removeTest}>Remove Test Replies</button>
        <button type="button" class="btn plain" data-act="examples" @click=${examples}>Add Example Replies</button>
        <button type="button" class="btn plain" data-act="test-clips" @click=${clips}>Add 20 Test Clips</button>
      </div>
      <div class="lab-buttons single">
        <button type="button" class="btn danger-outline" data-act="reset" @click=${() => void reset()}>Reset to an Empty Library</button>
      </div>
    </section>

    <section class="pref-section" aria-labelledby="lab-server">
      <h2 class="pref-heading" id="lab-server">Sync Server</h2>
      <div class="pref-card lab-server">
        <div>Server: <strong class="server-url">${syncServerUrl()}</strong></div>
        ${sync
          ? html`<div>Turn sync off on this device to change the${NBSP}server.</div>`
          : html`<label class="field-label" for="lab-server-url">Test Server</label>
            <input id="lab-server-url" class="text-field" type="url" autocomplete="off" spellcheck="false"
              placeholder="http://localhost:8787" .value=${serverDraft}
              @input=${(e: Event) => (serverDraft = (e.target as HTMLInputElement).value)}
              @keydown=${(e: KeyboardEvent) => e.key === "Enter" && void useServer()}>
            <div class="row">
              <button type="button" class="btn primary" data-act="use-server" ?disabled=${serverBusy} @click=${() => void useServer()}>${serverBusy ? "Checking" : "Use This Server"}</button>
              <button type="button" class="btn plain" data-act="built-in-server" ?disabled=${serverBusy || syncServerUrl() === BUILT_IN_SYNC_URL} @click=${() => void builtIn()}>Use the Built-In Server</button>
            </div>`}
      </div>
      ${renderSlot("diagnostics")}
    </section>

    <section class="pref-section" aria-labelledby="lab-log">
      <h2 class="pref-heading" id="lab-log">Keyboard Reports</h2>
      ${log.length
        ? html`<ul class="pref-list lab-log">${log.map(reportLine)}</ul>`
        : html`<p class="pref-card">No reports${NBSP}yet.</p>`}
      <div class="lab-actions">
        <button type="button" class="btn plain" data-act="refresh-log" @click=${redraw}>Refresh</button>
        <button type="button" class="btn plain" data-act="clear-log" ?disabled=${!log.length} @click=${() => {
          removeDoc("keyboard-log.json");
          redraw();
        }}>Clear Reports</button>
      </div>
    </section>`;
}

function mount(host: HTMLElement) {
  const draw = () => render(view(draw), host);
  draw();
}

registerOverlay("lab", { mount });
