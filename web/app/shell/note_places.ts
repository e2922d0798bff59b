// Where a click on one of Lirra's desktop notifications leads: the host shows
// the main window and names the place; the page opens it. Also the note that
// an update is ready, which the host announces.
import { inHost, invoke, listen, windowLabel } from "../bridge/host";
import { noteUser } from "../ui/desktop_note";
import { toast } from "../ui/toast";
import { openSheet } from "./screen_registry";
import { go } from "./state";

function showSection(id: string): void {
  go("settings");
  requestAnimationFrame(() => document.querySelector(`[data-section="${id}"]`)?.scrollIntoView({ block: "start" }));
}

export function openPlace(place: unknown): void {
  if (place === "clips") go("clips");
  else if (place === "files") openSheet("files");
  else if (place === "sync") showSection("sync");
  else if (place === "update") showSection("about");
}

export function startNotePlaces(): void {
  if (!inHost() || windowLabel() !== "main") return;
  listen("lirra://notification-open", (payload) => openPlace((payload as { place?: unknown } | null)?.place)).catch((err) =>
    console.warn("[lirra] cannot listen to notification clicks", err),
  );
  listen("lirra://update-ready", (version) => {
    const restart = () => void invoke("restart_to_update").catch(() => toast("Lirra couldn’t install the update. Try again?"));
    void noteUser(`Lirra ${String(version)} is ready. Restart Lirra to update.`, "update", { label: "Restart", run: restart });
  }).catch((err) => console.warn("[lirra] cannot listen to updates", err));
}
