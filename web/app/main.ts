// Entry point of the web app. Each screen module registers itself; start-up
// then draws the page that fits the window (main app or Quick Pick).
import "./styles/app.css";
// The features' documents, in the order they load.
import "./library/library_state";
import "./settings/settings_state";
import "./clips/history_state";
import "./transfer/refresh";
import "./welcome/welcome";
import "./clips/clips_tab";
import "./settings/settings_tab";
import "./settings/keyboard_tab";
import "./lab/diagnostics";
import "./library/library_tab";
import { windowLabel } from "./bridge/host";
import "./sync/sync_port";
import "./sync/sync_section";
import "./share/share";
import "./files/files_sheet";
import "./files/received_settings";
import { mountPick } from "./pick/pick_page";
import { startAppMenu } from "./shell/app_menu";
import { startNotePlaces } from "./shell/note_places";
import { start } from "./shell/start";
import { openStore } from "./storage/store";

// Marks of the start, read by the start-up benchmark (bench/startup).
performance.mark("lirra:script");
const root = document.getElementById("app")!;
// The stored documents are in memory before anything reads them; only the
// main window moves values an older version left in localStorage.
openStore({ migrate: windowLabel() !== "pick" })
  .catch((err) => console.warn("[lirra] cannot open the document store", err))
  .then(() => {
    performance.mark("lirra:documents-read");
    start(root, mountPick);
    startAppMenu();
    startNotePlaces();
    performance.mark("lirra:started");
  })
  .finally(() => {
    document.documentElement.dataset.ready = "1";
  });
