// The first-run welcome (overlay "setup").
import { html, nothing, render } from "lit-html";
import { DEFAULT_HOTKEY, hotkeyLabel } from "../text/format";
import { cachedDesktopInfo, desktopInfo, inHost, onDesktopInfo, refetchDesktopInfo, workingHotkey } from "../bridge/host";
import { shortcutNote } from "../settings/shortcut_note";
import { openSheet, registerOverlay } from "../shell/screen_registry";
import { go } from "../shell/state";
import { getLocal, setLocal } from "../storage/store";

const NBSP = "\u00a0";

function logo(animated: boolean) {
  const light = animated ? "/brand/reveal.svg" : "/brand/lockup.svg";
  const dark = animated ? "/brand/reveal-dark.svg" : "/brand/lockup-dark.svg";
  // Both variants are in the page; the Appearance setting picks one (CSS).
  return html`<span class="welcome-logo">
    <img class="logo-light" src=${light} alt="Lirra" width="220" height="64">
    <img class="logo-dark" src=${dark} alt="Lirra" width="220" height="64">
  </span>`;
}

function mount(host: HTMLElement) {
  // The animated logo plays only the very first time the welcome shows.
  const animated = getLocal("revealSeen") !== "1";
  setLocal("revealSeen", "1");

  const draw = () => {
    const info = cachedDesktopInfo();
    const held = info ? workingHotkey(info) : DEFAULT_HOTKEY;
    const shortcut = held ? hotkeyLabel(held, info?.os) : null;
    render(
      html`<section class="welcome" aria-labelledby="welcome-title">
        ${logo(animated)}
        <h1 id="welcome-title" class="welcome-title">Say It Once. Lirra Repeats${NBSP}It.</h1>
        <p class="welcome-text">Link this computer to Lirra on your phone, and your replies and clips follow you here.
          ${shortcut ? html`Press <kbd class="shortcut">${shortcut}</kbd> in any app to paste one.` : nothing} You can also start fresh on this${NBSP}computer.</p>
        ${shortcutNote(info, () => void refetchDesktopInfo().catch(() => {}))}
        <div class="welcome-actions">
          <button type="button" class="btn primary large" data-act="link" @click=${linkPhone}>Link to My Phone</button>
          <button type="button" class="btn plain large" data-act="start" @click=${startHere}>Start Here</button>
        </div>
      </section>`,
      host,
    );
  };
  draw();
  const stop = onDesktopInfo(draw);
  if (inHost()) desktopInfo().catch(() => {});
  return stop;
}

// The welcome goes away only once the choice is on disk, so it never comes
// back after a crash (a failed write is logged and the choice still counts
// for this run).
async function setupDone(): Promise<void> {
  await setLocal("setupDone", "1").catch(() => {});
}

async function linkPhone(): Promise<void> {
  await setupDone();
  go("settings");
  openSheet("sync-join");
}

async function startHere(): Promise<void> {
  await setupDone();
  go("library");
}

registerOverlay("setup", { mount });
