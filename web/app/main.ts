// Entry point of the web app. Each screen module registers itself; start-up
// then draws the page that fits the window (main app or Quick Pick).
import "./styles/app.css";
import "./screens/not_built";
import "./screens/welcome";
import "./screens/clips";
import "./screens/settings";
import "./screens/keyboard";
import "./screens/diagnostics";
import "./screens/library";
import { windowLabel } from "./host";
import "./sync/sync_port";
import { mountPick } from "./screens/pick";
import { start } from "./start";
import { openStore } from "./store";

const root = document.getElementById("app")!;
// The stored documents are in memory before anything reads them; only the
// main window moves values an older version left in localStorage.
openStore({ migrate: windowLabel() !== "pick" })
  .catch((err) => console.warn("[lirra] cannot open the document store", err))
  .then(() => start(root, mountPick))
  .finally(() => {
    document.documentElement.dataset.ready = "1";
  });
