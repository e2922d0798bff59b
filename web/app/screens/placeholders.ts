// Tabs whose screens live in their own modules register over these. Until
// then each shows its heading, so the dock and navigation work end to end.
import { html, render } from "lit-html";
import { registerTab, type TabDef, type TabId } from "../screens";
import { icons } from "../ui/icons";

function placeholder(id: TabId, label: string, icon: () => unknown): TabDef {
  return {
    id,
    label,
    icon,
    mount(host) {
      render(
        html`<header class="screen-head"><h1 class="screen-title">${label}</h1></header>
          <div class="placeholder" data-placeholder=${id}></div>`,
        host,
      );
    },
  };
}

