// The sheets of features that are not in this version of the desktop app
// yet. Their buttons stay where the user expects them and answer with a plain
// sentence instead of doing nothing; the feature's own module replaces each
// one by registering the sheet.
import { registerFallbackSheet } from "./screen_registry";
import { toast } from "../ui/toast";

const NBSP = "\u00a0";

/** Sheet name → the sentence its button answers. */
export const NOT_BUILT_SHEETS: Readonly<Record<string, string>> = {
  "sync-join": `Linking to your phone isn’t in this version of Lirra for the desktop yet. Your replies and clips stay on this${NBSP}computer.`,
  share: `Sharing replies as a link isn’t in this version of Lirra for the desktop${NBSP}yet.`,
  links: `Shared links aren’t in this version of Lirra for the desktop${NBSP}yet.`,
  "add-link": `Adding replies from a shared link isn’t in this version of Lirra for the desktop${NBSP}yet.`,
};

for (const [name, sentence] of Object.entries(NOT_BUILT_SHEETS)) {
  // Nothing opened: a caller waiting for the sheet (a link in the address)
  // carries on as without it.
  registerFallbackSheet(name, () => {
    toast(sentence);
    return false;
  });
}
