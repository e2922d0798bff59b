// The Library's Sort By sheet.
import { html } from "lit-html";
import { SORT_MODES } from "./library";
import { libraryChanged } from "./library_actions";
import { currentSort, setSort } from "./library_view";
import { sheet } from "../ui/sheet";
import { icons } from "./library_icons";

export function openSortSheet(): void {
  sheet({
    className: "sort-sheet",
    content: () => {
      const sort = currentSort();
      return html`
        <div class="tray-head">
          <h2 class="tray-title">Sort By</h2>
          <button type="button" class="icon-btn" data-act="close" aria-label="Close" title="Close">${icons.close()}</button>
        </div>
        <div class="sheet-rows" role="radiogroup" aria-label="Sort By">
          ${SORT_MODES.map(
            (m) => html`<button type="button" class="sheet-row" role="radio" aria-checked=${m.id === sort ? "true" : "false"} data-act=${"sort:" + m.id}>
              <span class="sheet-row-text"><span class="sheet-row-title">${m.label}</span><span class="sheet-row-note">${m.note}</span></span>
              <span class="radio-mark" aria-hidden="true"></span>
            </button>`,
          )}
        </div>`;
    },
    onAct: (act) => {
      if (!act.startsWith("sort:")) return;
      setSort(act.slice(5) as (typeof SORT_MODES)[number]["id"]);
      libraryChanged();
      return true;
    },
  });
}
