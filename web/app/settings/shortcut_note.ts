// The note shown when the Quick Pick shortcut the user expects does not work
// (another program holds it), with the way to choose another one. Settings
// and the welcome both show it.
import { html, nothing } from "lit-html";
import { hotkeyLabel } from "../text/format";
import { workingHotkey, type DesktopInfo } from "../bridge/host";
import { openShortcutSheet } from "./shortcut_sheet";
import { desktopReport } from "./this_desktop";

const NBSP = "\u00a0";

/** The sentence for the note, or null when the chosen shortcut works. */
export function shortcutNoteText(info: DesktopInfo): string | null {
  if (!info.shortcutProblem) return null;
  if (info.shortcutProblem.endsWith("is not available here")) {
    return `This desktop doesn’t let apps claim ${hotkeyLabel(info.hotkey, info.os)}. Have your desktop run “lirra --pick” for it to open Quick${NBSP}Pick.`;
  }
  const held = workingHotkey(info);
  const chosen = hotkeyLabel(info.hotkey, info.os);
  const cause = info.shortcutProblem.endsWith("is taken by another app")
    ? `Another app already uses ${chosen}.`
    : `Lirra can’t use ${chosen} as a shortcut.`;
  return held
    ? `${cause} Quick Pick opens with ${hotkeyLabel(held, info.os)} for now, or choose one you${NBSP}like.`
    : `${cause} Choose another shortcut to open Quick${NBSP}Pick.`;
}

export function shortcutNote(info: DesktopInfo | null, saved: () => void) {
  const text = info ? shortcutNoteText(info) : null;
  if (!info || !text) return nothing;
  // Where the desktop binds the keys, the way to do it: the config line on
  // sway and other wlroots desktops, the desktop's own settings elsewhere.
  const notHere = info.shortcutProblem?.endsWith("is not available here");
  const report = notHere ? desktopReport(saved) : null;
  const way = report?.capabilities.find((c) => c.id === "shortcut")?.remedy ?? null;
  return html`<div class="shortcut-note" role="alert" data-note="shortcut">
    <p>${text}</p>
    ${report?.shortcutCommand
      ? html`<p>Add this line to your sway config:</p><pre class="shortcut-command" data-shortcut-command>${report.shortcutCommand}</pre>`
      : way
        ? html`<p data-shortcut-way>${way}</p>`
        : nothing}
    <button type="button" class="btn primary small" data-act="choose-shortcut"
      @click=${() => openShortcutSheet(info, saved)}>Choose Another Shortcut</button>
  </div>`;
}
