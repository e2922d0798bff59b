// Entry point of the web app. Each screen module registers itself; start-up
// then draws the page that fits the window (main app or Quick Pick).
import "./styles/app.css";
import "./screens/welcome";
import "./screens/clips";
import "./screens/settings";
import "./screens/keyboard";
import "./screens/diagnostics";
import "./screens/library";
import "./sync/sync_port";
import { mountPick } from "./screens/pick";
import { start } from "./start";

const root = document.getElementById("app")!;
try {
  start(root, mountPick);
} finally {
  document.documentElement.dataset.ready = "1";
}
