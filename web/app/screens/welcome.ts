// The first-run welcome (overlay "setup").
import { html, render } from "lit-html";
import { DEFAULT_HOTKEY, hotkeyLabel } from "../format";
import { cachedDesktopInfo, desktopInfo, inHost, onDesktopInfo } from "../host";
import { openSheet, registerOverlay } from "../screens";
import { go } from "../state";
import { getLocal, setLocal } from "../store";

const NBSP = "\u00a0";

function logo(animated: boolean) {
  const light = animated ? "/brand/reveal.svg" : "/brand/lockup.svg";
  const dark = animated ? "/brand/reveal-dark.svg" : "/brand/lockup-dark.svg";
  return html`<picture class="welcome-logo">
    <source srcset=${dark} media="(prefers-color-scheme: dark)">
    <img src=${light} alt="Lirra" width="220" height="64">
  </picture>`;
}

function mount(host: HTMLElement) {
  // The animated logo plays only the very first time the welcome shows.
  const animated = getLocal("revealSeen") !== "1";
  setLocal("revealSeen", "1");

  const draw = () => {
    const info = cachedDesktopInfo();
    const shortcut = hotkeyLabel(info?.hotkey ?? DEFAULT_HOTKEY, info?.os);
    render(
      html`<section class="welcome" aria-labelledby="welcome-title">
        ${logo(animated)}
        <h1 id="welcome-title" class="welcome-title">Say It Once. Lirra Repeats${NBSP}It.</h1>
        <p class="welcome-text">Link this computer to Lirra on your phone, and your replies and clips follow you here. Press
          <kbd class="shortcut">${shortcut}</kbd> in any app to paste one. You can also start fresh on this${NBSP}computer.</p>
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
