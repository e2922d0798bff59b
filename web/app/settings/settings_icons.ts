// Line icons of the Settings and Keyboard tabs, on the same 24-unit grid as the app's others.
import { html, svg, type TemplateResult } from "lit-html";

const icon = (body: ReturnType<typeof svg>): TemplateResult =>
  html`<svg class="icon" viewBox="0 0 24 24" width="24" height="24" fill="none" stroke="currentColor"
    stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true" focusable="false">${body}</svg>`;

export const settingsIcons = {
  chevron: () => icon(svg`<path d="m9.5 6 6 6-6 6"/>`),
  back: () => icon(svg`<path d="m14.5 6-6 6 6 6"/>`),
  external: () => icon(svg`<path d="M14 4.5h5.5V10M19.5 4.5 11 13"/><path d="M17.5 14v4a1.5 1.5 0 0 1-1.5 1.5H6A1.5 1.5 0 0 1 4.5 18V8A1.5 1.5 0 0 1 6 6.5h4"/>`),
  globe: () => icon(svg`<circle cx="12" cy="12" r="8"/><path d="M4 12h16M12 4c2.2 2.3 3.2 5 3.2 8s-1 5.7-3.2 8c-2.2-2.3-3.2-5-3.2-8s1-5.7 3.2-8z"/>`),
  shift: () => icon(svg`<path d="M12 4.5 4.5 12.5H9v6h6v-6h4.5z"/>`),
  backspace: () => icon(svg`<path d="M9 5.5h10.5a1.5 1.5 0 0 1 1.5 1.5v10a1.5 1.5 0 0 1-1.5 1.5H9L3 12z"/><path d="m11.5 9.5 5 5M16.5 9.5l-5 5"/>`),
  folder: () => icon(svg`<path d="M3.5 7A1.5 1.5 0 0 1 5 5.5h4.2l2 2.2H19A1.5 1.5 0 0 1 20.5 9.2v8.3a1.5 1.5 0 0 1-1.5 1.5H5a1.5 1.5 0 0 1-1.5-1.5z"/>`),
  play: () => icon(svg`<path d="M8 5.5v13l10.5-6.5z"/>`),
};
