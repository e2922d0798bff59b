// Where an export went. The desktop host saves the page's downloads (backups,
// reply tables) in the Downloads folder and says so; the note names the file
// and offers to show it.
import { inHost, invoke, listen } from "./host";
import { toast } from "../ui/toast";

export function savedNote(name: string, folder: string): string {
  return `Saved ${name} in ${folder || "your folder"}`;
}

export function listenForDownloads(): void {
  if (!inHost()) return;
  listen("lirra://download-saved", (payload) => {
    const { name, folder } = (payload ?? {}) as { name?: unknown; folder?: unknown };
    if (typeof name !== "string") return;
    toast(savedNote(name, typeof folder === "string" ? folder : ""), {
      action: {
        label: "Show in Folder",
        run: () => void invoke("show_download", { name }).catch((err) => toast(typeof err === "string" ? err : "That didn’t work. Try again?")),
      },
    });
  }).catch((err) => console.warn("[lirra] cannot listen to downloads", err));
}
