// The refresh that runs at start and whenever the main window comes back to
// the front: take over the phone keyboard's report, import its inbox, drop
// old clips, save what changed and tell the user what arrived. The frame runs
// it through the hook this module sets.
import { countPhrase } from "../text/format";
import { pruneHistory } from "../clips/history";
import { importInbox } from "./inbox";
import { deleteMediaFiles } from "../storage/media";
import { setRefresh } from "../shell/feature_hooks";
import { sync } from "../shell/ports";
import { app, saveHistory, saveLibrary, saveSettings, type KeyboardStatus, type UsageDoc } from "../shell/state";
import { takeOverColumns } from "../settings/settings_doc";
import { readDoc, removeDoc } from "../storage/store";
import { toast } from "../ui/toast";

/** Runs the refresh; answers whether any reply or clip arrived. */
export function runRefresh(withToasts: boolean, now: number = Date.now()): boolean {
  app.status = readDoc<KeyboardStatus>("keyboard-status.json");
  const usage = readDoc<UsageDoc>("usage.json");
  app.usage = usage && typeof usage === "object" && usage.items ? usage : { version: 1, items: {} };
  if (app.settings && takeOverColumns(app.settings, app.status)) saveSettings();

  const inbox = readDoc<unknown[]>("inbox");
  let arrived = { replies: 0, clips: 0 };
  if (inbox !== null) arrived = importInbox(inbox, app.lib, app.history);

  const before = app.history.clips.length;
  const dropped = pruneHistory(app.history, now);
  const pruned = app.history.clips.length < before;
  if (dropped.length) void deleteMediaFiles(dropped);

  if (arrived.replies) saveLibrary();
  if (arrived.clips || pruned) saveHistory();
  // Emptied only after the saves above: the store writes in order, so a crash
  // in between leaves the entries in the inbox, never lost.
  if (inbox !== null) void removeDoc("inbox");
  if (arrived.replies || arrived.clips || pruned) sync().pushNow();

  if (withToasts) {
    if (arrived.replies) {
      toast("Saved " + countPhrase(arrived.replies, "item", "items") + " to your Library");
    } else if (arrived.clips) {
      toast(countPhrase(arrived.clips, "new clip", "new clips"));
    }
  }
  return arrived.replies > 0 || arrived.clips > 0;
}

setRefresh(runRefresh);
