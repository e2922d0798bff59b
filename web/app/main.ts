// Entry point of the web app: picks the page for the window it runs in.
import { inHost, windowLabel, invoke, listen } from "./host";

function mount(): void {
  const root = document.getElementById("app")!;
  if (inHost()) document.documentElement.classList.add("desktop");
  const label = windowLabel();
  root.dataset.page = label;
  root.textContent = label === "pick" ? "Quick Pick" : "Lirra";
  // Placeholder proof of the bridge until the real pages land.
  if (inHost()) {
    void listen("lirra://prefs", () => { root.dataset.prefsEvents = String(Number(root.dataset.prefsEvents ?? 0) + 1); });
    invoke("desktop_info").then((info) => { root.dataset.info = JSON.stringify(info); }, () => {});
  }
  document.documentElement.dataset.ready = "1";
}

mount();
