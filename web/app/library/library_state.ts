// The Library's document in the app state: registered with the frame, which
// loads it at start and saves it through saveLibrary.
import { scopeCounts, warmSearch } from "./library";
import { emptyLibrary, loadLibrary, type LibraryDoc } from "./library_doc";
import { onIdleAfterStart } from "../shell/feature_hooks";
import { saveAtStart } from "../shell/save_at_start";
import { app, registerDocument, saveLibrary } from "../shell/state";
import { getLocal, readDoc } from "../storage/store";

declare module "../shell/state" {
  interface AppDocuments {
    lib: LibraryDoc;
  }
}

registerDocument("lib", {
  file: "library.json",
  synced: true,
  initial: emptyLibrary(0),
  load(now) {
    const storedLib =
      readDoc("library.json") ??
      (() => {
        try {
          const older = getLocal("library");
          return older ? JSON.parse(older) : null;
        } catch {
          return null;
        }
      })();
    const lib = loadLibrary(storedLib, now);
    app.lib = lib.lib;
    if (lib.save) saveAtStart("library", saveLibrary);
  },
});

// What the first drawing of a big Library would otherwise do itself.
onIdleAfterStart(() => {
  scopeCounts(app.lib);
  warmSearch(app.lib.replies);
});
