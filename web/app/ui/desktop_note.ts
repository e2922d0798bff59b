// Notes the user must see even while the main window is hidden: a copy too
// long to keep, files that arrived or wait, an update ready, sync turned off
// by another device. While the window shows they are toasts; while it is
// hidden the host hands them to the desktop's notifications, and a click on
// one opens the window at `place` (see shell/note_places.ts).
import { inHost, invoke, windowLabel } from "../bridge/host";
import { toast } from "./toast";

/** Where a click on the note leads. */
export type NotePlace = "clips" | "files" | "sync" | "update" | "main";

export async function noteUser(text: string, place: NotePlace, action?: { label: string; run: () => void }): Promise<void> {
  if (inHost() && windowLabel() === "main") {
    try {
      if (await invoke("notify", { text, place })) return;
    } catch (err) {
      console.warn("[lirra] the desktop's notifications refused a note", err);
    }
  }
  toast(text, action ? { action } : {});
}
