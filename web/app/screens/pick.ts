// The Quick Pick window's page. It reads the documents fresh on each opening
// and writes nothing; its list, search and paste land with its own module,
// which replaces `mountPick`.
import { html, render } from "lit-html";

export function mountPick(root: HTMLElement): void {
  document.documentElement.classList.add("pick-window");
  render(
    html`<section class="pick" aria-label="Quick Pick">
      <input class="pick-search" type="search" role="combobox" aria-expanded="true" aria-controls="pick-list"
        aria-label="Search Replies and Clips" placeholder="Search Replies and Clips" spellcheck="false" autocomplete="off">
      <div id="pick-list" class="pick-list" role="listbox" aria-label="Replies and Clips"></div>
    </section>`,
    root,
  );
}
