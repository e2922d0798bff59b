// Share links in the web app: registers the "share", "links" and "add-link"
// sheets (the Library's Select bar, the add menu, `?sheet=`, the "/add"
// address and `lirraOpenUrl` reach them) and the Settings "Sharing" group.
import "../styles/share.css";
import { html } from "lit-html";
import { registerSheet } from "../shell/screen_registry";
import { linkRow, section } from "../settings/settings_tab";
import { registerSettingsSection } from "../settings/settings_sections";
import { openLinksSheet } from "./share_links";
import { openShareSheet } from "./share_make";
import { addLinkHook, openAddLinkSheet } from "./share_open";
import { TEXTS } from "./share_texts";

registerSheet("share", openShareSheet);
registerSheet("links", () => openLinksSheet());
registerSheet("add-link", addLinkHook);

registerSettingsSection("sharing", () =>
  section(
    "sharing",
    "Sharing",
    html`${linkRow({ label: "Shared Links", act: "shared-links", onClick: () => void openLinksSheet() })}
      ${linkRow({ label: "Add From a Link", act: "add-from-link", onClick: () => openAddLinkSheet() })}`,
    TEXTS.settingsNote,
  ),
);
