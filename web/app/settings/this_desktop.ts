// "This Desktop" in Diagnostics: the session type and, for background
// capture, the shortcut, paste into other apps and the tray, which way Lirra
// goes on this desktop, or why it can't and the one line that gets it. The
// host works it out once at start (`desktop_report`).
import { html, nothing } from "lit-html";
import { invoke } from "../bridge/host";
import type { DesktopReport, DesktopCapability } from "../bridge/commands";

let report: DesktopReport | null = null;
let asked: Promise<void> | null = null;

/** The report, asked for once; `ready` runs when it arrives. */
export function desktopReport(ready: () => void): DesktopReport | null {
  if (!report && !asked) {
    asked = invoke("desktop_report").then(
      (answer) => {
        // An older host has no such command and answers nothing.
        report = answer ?? null;
        if (report) ready();
      },
      (err: unknown) => console.warn("[lirra] desktop report failed", err),
    );
  }
  return report;
}

const SESSION_NAMES: Record<string, string> = { wayland: "Wayland", x11: "X11", unknown: "Unknown" };

function sessionLine(r: DesktopReport): string {
  const session = SESSION_NAMES[r.session] ?? r.session;
  return r.desktop ? `${session} (${r.desktop})` : session;
}

function capabilityRow(c: DesktopCapability) {
  return html`<li><div class="pref-row static desktop-capability" data-capability=${c.id}>
    <span class="pref-label">${c.name}<span class="pref-note">${c.detail}</span>
      ${c.remedy ? html`<span class="pref-note desktop-remedy" data-remedy>${c.remedy}</span>` : nothing}</span>
    <span class="pref-value" data-mechanism>${c.mechanism ?? "Not available"}</span>
  </div></li>`;
}

export function thisDesktopSection(redraw: () => void) {
  const r = desktopReport(redraw);
  return html`<section class="pref-section" aria-labelledby="lab-desktop" data-section="this-desktop">
    <h2 class="pref-heading" id="lab-desktop">This Desktop</h2>
    ${r
      ? html`<ul class="pref-list">
          <li><div class="pref-row static" data-capability="session">
            <span class="pref-label">Session</span><span class="pref-value" data-session=${r.session}>${sessionLine(r)}</span>
          </div></li>
          ${r.capabilities.map(capabilityRow)}
        </ul>`
      : html`<p class="pref-card">Asking the desktop…</p>`}
  </section>`;
}
