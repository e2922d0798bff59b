// The "Quick Pick Shortcut" sheet: press a combination, see it, save it.
import { html } from "lit-html";
import { hotkeyLabel } from "../text/format";
import { invoke, refetchDesktopInfo, type DesktopInfo } from "../bridge/host";
import { captureShortcut } from "./shortcut_capture";
import { sheet } from "../ui/sheet";
import { toast } from "../ui/toast";

function mac(os: string | undefined): boolean {
  return os === "macos" || os === "mac" || os === "darwin";
}

export function openShortcutSheet(info: DesktopInfo, saved: () => void): void {
  let captured: string | null = null;
  let saving = false;
  const isMac = mac(info.os);
  const handle = sheet({
    className: "shortcut-sheet",
    content: () => html`
      <h2 class="tray-title">Quick Pick Shortcut</h2>
      <p class="tray-text">Press the keys you want, such as ${isMac ? "Cmd" : "Ctrl"}+Shift+V. Use at least one of ${isMac ? "Cmd, Ctrl or Option" : "Ctrl, Alt or Win"} with a letter or number.</p>
      <div class=${"shortcut-big" + (captured ? " captured" : "")} aria-live="polite" data-shortcut=${captured ?? info.hotkey}>
        ${hotkeyLabel(captured ?? info.hotkey, info.os).split("+").map((k) => html`<kbd>${k}</kbd>`)}
      </div>
      <div class="tray-actions end">
        <button type="button" class="btn plain" data-act="close">Cancel</button>
        <button type="button" class="btn primary" data-act="save" ?disabled=${saving}>Save</button>
      </div>`,
    onAct: async (act) => {
      if (act !== "save") return;
      if (!captured) {
        toast("Press a shortcut first");
        return;
      }
      saving = true;
      handle.update();
      try {
        await invoke("set_hotkey", { hotkey: captured });
      } catch (err) {
        saving = false;
        handle.update();
        toast(typeof err === "string" ? err : "That didn’t work. Try again?");
        return;
      }
      const shown = hotkeyLabel(captured, info.os);
      await refetchDesktopInfo().catch(() => null);
      saved();
      // The toast goes to the page, not into the sheet that is going away.
      await handle.close();
      toast("Quick Pick is now " + shown);
    },
  });
  handle.dialog.addEventListener("keydown", (e) => {
    const shortcut = captureShortcut(e);
    if (!shortcut) return;
    e.preventDefault();
    e.stopPropagation();
    captured = shortcut;
    handle.update();
  });
}
