// The clip history in the app state, registered with the frame, and the
// host's captures, heard in the main window.
import { inHost } from "../bridge/host";
import { listenForClips } from "./clips";
import { loadHistory, newHistory, type HistoryDoc } from "./history";
import { onMainStart } from "../shell/feature_hooks";
import { app, registerDocument } from "../shell/state";
import { readDoc } from "../storage/store";

declare module "../shell/state" {
  interface AppDocuments {
    history: HistoryDoc;
  }
}

registerDocument("history", {
  file: "history.json",
  synced: true,
  initial: { ...newHistory(0) },
  load(now) {
    // A new history is saved only when something changes in it.
    app.history = loadHistory(readDoc("history.json"), now);
  },
});

onMainStart(() => {
  if (inHost()) listenForClips();
});
