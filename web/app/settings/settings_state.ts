// The keyboard's settings document in the app state, registered with the
// frame, and the desktop's appearance, followed in both windows.
import { watchAppearance } from "./appearance";
import { loadSettings, type SettingsDoc } from "./settings_doc";
import { onPageStart } from "../shell/feature_hooks";
import { saveAtStart } from "../shell/save_at_start";
import { app, registerDocument, saveSettings } from "../shell/state";
import { readDoc } from "../storage/store";

declare module "../shell/state" {
  interface AppDocuments {
    settings: SettingsDoc | null;
  }
}

registerDocument("settings", {
  file: "keyboard.json",
  synced: false,
  initial: null,
  load(now) {
    const settings = loadSettings(readDoc("keyboard.json"), now);
    app.settings = settings.settings;
    if (settings.save) saveAtStart("settings", saveSettings);
  },
});

onPageStart(watchAppearance);
