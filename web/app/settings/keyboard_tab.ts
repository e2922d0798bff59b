// The Keyboard tab: how the phone keyboard that this library feeds looks,
// sounds and behaves, with a live preview at the top.
import { html, nothing, render } from "lit-html";
import { classMap } from "lit-html/directives/class-map.js";
import { styleMap } from "lit-html/directives/style-map.js";
import { framing, keepPhoto, photoSource, removePhotoSource, renderBackground, saveFraming } from "./background";
import { relativeTime } from "../text/format";
import { applyTheme, KEY_SOUNDS, previewBlur, previewVars, SAMPLE_VOLUME, schemePalette, setSoundOn, type Framing } from "./keyboard_look";
import { registerTab } from "../shell/screen_registry";
import { THEMES, type SettingsDoc, type Theme } from "./settings_doc";
import { app, onResume, open, refresh, saveSettings } from "../shell/state";
import { getLocal, setLocal } from "../storage/store";
import { pickFile } from "../transfer/transfer_io";
import { dialogOpen } from "../ui/sheet";
import { icons } from "../ui/icons";
import { toast } from "../ui/toast";
import { settingsIcons } from "./settings_icons";
import { section, switchRow } from "./settings_tab";
import "../styles/settings.css";
import "../styles/keyboard.css";

const NBSP = "\u00a0";
/** Slider moves are saved this long after the last one, so dragging stays smooth. */
const SLIDER_SAVE_MS = 400;

const darkQuery = typeof matchMedia === "function" ? matchMedia("(prefers-color-scheme: dark)") : null;

function settings(): SettingsDoc {
  return app.settings!;
}

/** Every change: save the document (which stamps it) and draw the tab again. */
function changed(): void {
  saveSettings();
  refresh();
}

// ---- preview

const LETTER_ROWS = ["qwertyuiop", "asdfghjkl", "zxcvbnm"];

function preview(frame: Framing, photo: string | null, width: number) {
  const s = settings();
  const palette = schemePalette(s, !!darkQuery?.matches);
  const showPhoto = s.background.on && !!photo;
  const key = (label: string, extra = "") => html`<span class=${"key " + extra}><span class="legend">${label}</span></span>`;
  const letters = (row: string, n: number) =>
    html`<div class="kb-row" data-row=${n}>${[...row].map((ch) => key(ch, "letter"))}</div>`;
  return html`<div class=${classMap({ kb: true, ["style-" + s.keyStyle]: true, "has-photo": showPhoto, rows: !!palette.rows })}
    style=${styleMap(previewVars(palette))} role="img" aria-label="Keyboard preview" data-theme=${s.set}>
    ${showPhoto
      ? html`<div class="kb-photo" style=${styleMap({
          backgroundImage: `url("${photo}")`,
          backgroundPosition: `50% ${Math.round(frame.y * 100)}%`,
          filter: `blur(${previewBlur(frame.blur, width).toFixed(2)}px)`,
        })}></div><div class="kb-dim" style=${styleMap({ opacity: String(s.background.dim) })}></div>`
      : nothing}
    <div class="kb-strip"><span class="chip-reply">Thanks for Ordering</span><span>thanks</span><span>thank you</span></div>
    ${s.numberRow ? html`<div class="kb-row" data-row="4">${[..."1234567890"].map((d) => key(d, "letter"))}</div>` : nothing}
    ${letters(LETTER_ROWS[0]!, 1)}
    ${letters(LETTER_ROWS[1]!, 2)}
    <div class="kb-row" data-row="3">
      <span class="key mod wide">${settingsIcons.shift()}</span>
      ${[...LETTER_ROWS[2]!].map((ch) => key(ch, "letter"))}
      <span class="key mod wide">${settingsIcons.backspace()}</span>
    </div>
    <div class="kb-row bottom">
      ${key("123", "mod wide")}
      <span class="key mod">${settingsIcons.globe()}</span>
      ${key("space", "space")}
      ${key("Send", "accent wide")}
    </div>
  </div>`;
}

// ---- parts of the tab

function statusLine() {
  const report = app.status;
  const at = report && typeof report.at === "number" ? report.at : null;
  return html`<button type="button" class="kb-status" data-act="keyboard-setup" @click=${() => open("setup")}>
    <span class=${"lamp" + (report ? " on" : "")} aria-hidden="true"></span>
    <span class="pref-label">${report ? "Keyboard Ready" : "Finish Setting Up"}
      <span class="pref-note">${report ? (at ? "Last opened " + relativeTime(at) : "The keyboard has reported in.") : "Add the keyboard, then try it once here."}</span>
    </span>
    ${settingsIcons.chevron()}
  </button>`;
}

function swatch(theme: Theme, chosen: boolean, dark: boolean) {
  const p = dark ? theme.dark ?? theme.light : theme.light;
  const choose = () => {
    applyTheme(settings(), theme.id);
    changed();
  };
  return html`<button type="button" role="radio" aria-checked=${chosen ? "true" : "false"} class=${classMap({ "kc-swatch": true, chosen })}
    data-theme=${theme.id} title=${theme.name} @click=${choose}>
    <span class="kc-plate" style=${styleMap({ background: p.plate })}>
      <span style=${styleMap({ background: p.cap })}></span>
      <span style=${styleMap({ background: p.rows?.[1] ?? p.cap })}></span>
      <span style=${styleMap({ background: p.mod })}></span>
      <span style=${styleMap({ background: p.accent })}></span>
    </span>
    <span class="kc-name">${theme.name}</span>
  </button>`;
}

function segmented<T extends string | number>(name: string, label: string, choices: readonly { value: T; label: string }[], current: T, choose: (v: T) => void) {
  return html`<div class=${"segmented n" + choices.length} role="radiogroup" aria-label=${label}>
    ${choices.map((c) => html`<label class="segment">
      <input type="radio" name=${name} value=${String(c.value)} .checked=${c.value === current} @change=${() => choose(c.value)}>
      <span>${c.label}</span>
    </label>`)}
  </div>`;
}

function choiceRow(label: string, control: unknown, note?: string) {
  return html`<li><div class="pref-row choice-row">
    <span class="pref-label">${label}${note ? html`<span class="pref-note">${note}</span>` : nothing}</span>
    ${control}
  </div></li>`;
}

let saveTimer: ReturnType<typeof setTimeout> | null = null;
let pendingRender = false;

function scheduleSave(renderPicture: boolean): void {
  pendingRender ||= renderPicture;
  if (saveTimer) clearTimeout(saveTimer);
  saveTimer = setTimeout(() => void flushSliders(), SLIDER_SAVE_MS);
}

async function flushSliders(): Promise<void> {
  saveTimer = null;
  const s = settings();
  if (pendingRender) {
    pendingRender = false;
    const source = photoSource();
    if (source) {
      try {
        await renderBackground(source, framing());
        s.background.rev++;
      } catch (err) {
        console.warn("[lirra] background picture failed", err);
      }
    }
  }
  saveSettings();
}

async function choosePhoto(): Promise<void> {
  const file = await pickFile("image/*");
  if (!file) return;
  let source: string;
  try {
    source = await keepPhoto(file);
  } catch {
    toast("That photo couldn’t be read");
    return;
  }
  const s = settings();
  s.background.on = true;
  s.background.rev++;
  try {
    await renderBackground(source, framing());
  } catch (err) {
    console.warn("[lirra] background picture failed", err);
  }
  changed();
}

function backgroundSection(frame: Framing, photo: string | null, redrawPreview: () => void) {
  const s = settings();
  const slider = (label: string, act: string, min: number, max: number, value: number, unit: string, onInput: (v: number) => void) =>
    html`<li><label class="pref-row slider-row" data-act=${act}>
      <span class="pref-label">${label}</span>
      <input type="range" min=${min} max=${max} step="1" .value=${String(value)} aria-label=${label}
        @input=${(e: Event) => onInput(Number((e.target as HTMLInputElement).value))}>
      <output class="pref-value">${value}${unit}</output>
    </label></li>`;
  const rows = html`
    ${switchRow({
      label: "Your Own Photo",
      note: photo ? "Shows behind the keys, blurred and dimmed to keep them readable" : "Pick a photo to put behind the keys",
      on: s.background.on && !!photo,
      act: "photo",
      onChange: (on) => {
        if (on && !photo) {
          refresh();
          void choosePhoto();
          return;
        }
        s.background.on = on;
        changed();
      },
    })}
    ${s.background.on && photo
      ? html`
        ${slider("Dim", "dim", 0, 80, Math.round(s.background.dim * 100), " %", (v) => {
          s.background.dim = v / 100;
          redrawPreview();
          scheduleSave(false);
        })}
        ${slider("Blur", "blur", 0, 24, Math.round(frame.blur), "", (v) => {
          saveFraming({ ...framing(), blur: v });
          redrawPreview();
          scheduleSave(true);
        })}
        ${slider("Photo Position", "position", 0, 100, Math.round(frame.y * 100), " %", (v) => {
          saveFraming({ ...framing(), y: v / 100 });
          redrawPreview();
          scheduleSave(true);
        })}`
      : nothing}
    <li><div class="pref-row buttons-row">
      ${photo
        ? html`<button type="button" class="btn plain" data-act="choose-photo" @click=${() => void choosePhoto()}>Choose Another Photo</button>
          <button type="button" class="btn danger-outline" data-act="remove-photo" @click=${() => {
            removePhotoSource();
            s.background.on = false;
            changed();
          }}>Remove Photo</button>`
        : html`<button type="button" class="btn plain" data-act="choose-photo" @click=${() => void choosePhoto()}>Choose a Photo</button>`}
    </div></li>`;
  return section("background", "Background", rows);
}

function view(redrawPreview: () => void, width: number) {
  const s = settings();
  const frame = framing();
  const photo = photoSource();
  const theme = THEMES.find((t) => t.id === s.set) ?? THEMES[0]!;
  const toggle = (field: keyof SettingsDoc) => (on: boolean) => {
    (s as unknown as Record<string, unknown>)[field] = on;
    changed();
  };
  const soundOn = s.sound !== "off";
  const memory = { get: () => getLocal("lastSound"), set: (v: string) => setLocal("lastSound", v) };
  return html`
    <header class="screen-head"><h1 class="screen-title">Keyboard</h1></header>
    ${statusLine()}
    <div class="kb-stage">${preview(frame, photo, width)}</div>

    <section class="pref-section" aria-labelledby="pref-keycaps" data-section="keycaps">
      <h2 class="pref-heading" id="pref-keycaps">Keycap Set</h2>
      <div class="kc-swatches" role="radiogroup" aria-label="Keycap Set">${THEMES.map((t) => swatch(t, t.id === s.set, !!darkQuery?.matches))}</div>
      <p class="pref-foot theme-note">${theme.note}.</p>
    </section>

    ${backgroundSection(frame, photo, redrawPreview)}

    ${section("keys", "Keys", html`
      ${choiceRow("Key Style", segmented("key-style", "Key Style", [
        { value: "keys", label: "Keycaps" }, { value: "flat", label: "Flat" }, { value: "legends", label: "Legends Only" },
      ] as const, s.keyStyle, (v) => {
        s.keyStyle = v;
        changed();
      }))}
      ${switchRow({ label: "Number Row", note: "Digits above the letters, always in reach", on: s.numberRow, act: "number-row", onChange: toggle("numberRow") })}
      ${switchRow({ label: "Key Previews", note: "A bubble shows the letter under your finger", on: s.keyPreview, act: "key-preview", onChange: toggle("keyPreview") })}`)}

    ${section("feel", "Feel and Sound", html`
      ${switchRow({ label: "Haptics", note: "A light tap on each key. Needs Full Access", on: s.haptics, act: "haptics", onChange: toggle("haptics") })}
      ${switchRow({
        label: "Key Sound", note: soundOn ? "Every key makes a sound as you type" : "Silent keys", on: soundOn, act: "sound",
        onChange: (on) => {
          setSoundOn(s, on, memory);
          changed();
        },
      })}
      ${soundOn
        ? choiceRow("Sound", segmented("sound", "Key Sound", KEY_SOUNDS.map((k) => ({ value: k.id, label: k.label })), s.sound, (v) => {
            s.sound = v;
            playSample(v);
            changed();
          }))
        : nothing}`)}

    ${section("typing", "Typing", html`
      ${switchRow({ label: "Suggestions", note: "Word endings and matching replies above the keys", on: s.suggestions, act: "suggestions", onChange: toggle("suggestions") })}
      ${switchRow({ label: "Expand Shortcuts", note: "Type a reply’s shortcut, like ;ty, then space, and Lirra swaps in the reply", on: s.expandShortcuts, act: "expand", onChange: toggle("expandShortcuts") })}
      ${switchRow({ label: "Autocorrect", note: "Fixes clear typos only. Delete straight after to undo", on: s.autocorrect, act: "autocorrect", onChange: toggle("autocorrect") })}
      ${switchRow({ label: "Auto-Capitalise", note: "Capitals after a full stop and at the start", on: s.autoCaps, act: "auto-caps", onChange: toggle("autoCaps") })}
      ${switchRow({ label: "Double-Space Full Stop", note: "Two spaces type a full stop and a space", on: s.doubleSpace, act: "double-space", onChange: toggle("doubleSpace") })}`)}

    ${section("replies", "Replies", html`
      ${choiceRow("Opens On", segmented("opens-on", "Opens On", [
        { value: "replies", label: "Replies" }, { value: "typing", label: "Letters" }, { value: "last", label: "Last Used" },
      ] as const, s.opensOn, (v) => {
        s.opensOn = v;
        changed();
      }))}
      ${choiceRow("Reply Columns", segmented("columns", "Reply Columns", [
        { value: 1, label: "One" }, { value: 2, label: "Two" }, { value: 3, label: "Three" }, { value: 4, label: "Four" },
      ], s.replyColumns, (v) => {
        s.replyColumns = v;
        s.replyColumnsAt = Date.now();
        changed();
      }), `The grid key next to search in the keyboard switches this too, without leaving the${NBSP}chat.`)}
      ${switchRow({ label: "Save Clips When It Opens", note: `Keeps what you last copied in Clips. Skips passwords and one-time${NBSP}codes`, on: s.captureClips, act: "capture-clips", onChange: toggle("captureClips") })}`)}
  `;
}

function playSample(id: string): void {
  const sample = KEY_SOUNDS.find((k) => k.id === id)?.sample;
  if (!sample) return;
  try {
    const audio = new Audio(sample);
    audio.volume = SAMPLE_VOLUME;
    void audio.play().catch(() => {});
  } catch {
    /* sound is a nicety; silence is fine */
  }
}

function mount(host: HTMLElement) {
  if (!app.settings) return;
  let width = 400;
  const draw = () => {
    render(view(draw, width), host);
    const kb = host.querySelector<HTMLElement>(".kb");
    if (kb && kb.clientWidth && Math.abs(kb.clientWidth - width) > 1) {
      width = kb.clientWidth;
      render(view(draw, width), host);
    }
  };
  draw();
  const onScheme = () => draw();
  darkQuery?.addEventListener("change", onScheme);
  const stopResume = onResume(() => {
    if (!app.overlay && !dialogOpen()) draw();
  });
  return () => {
    darkQuery?.removeEventListener("change", onScheme);
    stopResume();
  };
}

registerTab({ id: "keyboard", label: "Keyboard", icon: icons.keyboard, mount });
