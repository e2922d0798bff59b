// Light or dark: the user's choice in Settings ("System", "Light", "Dark"),
// where "System" follows the desktop's colour-scheme preference (the host
// reads the freedesktop appearance setting and tells of changes) and, in a
// plain browser or when the desktop states none, the browser's own. The page
// marks the root element with data-theme; the style sheets key off that.
import { cachedDesktopInfo, desktopInfo, inHost, listen, onDesktopInfo } from "../bridge/host";
import { getLocal, onOtherWindowSave, setLocal } from "../storage/store";

export type AppearanceChoice = "system" | "light" | "dark";
export type Theme = "light" | "dark";
export type DesktopScheme = "light" | "dark" | null;

export const APPEARANCE_CHOICES: readonly { id: AppearanceChoice; label: string }[] = [
  { id: "system", label: "System" },
  { id: "light", label: "Light" },
  { id: "dark", label: "Dark" },
];

const KEY = "appearance";

export function isAppearanceChoice(value: unknown): value is AppearanceChoice {
  return value === "system" || value === "light" || value === "dark";
}

/** The theme to show for a choice, the desktop's preference and the browser's. */
export function resolveTheme(choice: AppearanceChoice, desktop: DesktopScheme, browserDark: boolean): Theme {
  if (choice !== "system") return choice;
  if (desktop) return desktop;
  return browserDark ? "dark" : "light";
}

export function storedAppearance(): AppearanceChoice {
  const value = getLocal(KEY);
  return isAppearanceChoice(value) ? value : "system";
}

let desktopScheme: DesktopScheme = null;
const darkQuery = typeof matchMedia === "function" ? matchMedia("(prefers-color-scheme: dark)") : null;

/** The theme showing now. */
export function currentTheme(): Theme {
  return resolveTheme(storedAppearance(), desktopScheme, !!darkQuery?.matches);
}

function apply(): void {
  document.documentElement.dataset.theme = currentTheme();
}

/** Saves the choice; this window changes at once, the other when the save reaches it. */
export function setAppearance(choice: AppearanceChoice): void {
  void setLocal(KEY, choice);
  apply();
}

function schemeOf(value: unknown): DesktopScheme {
  return value === "dark" || value === "light" ? value : null;
}

/** Applies the theme now and keeps it current in this window. */
export function watchAppearance(): void {
  apply();
  darkQuery?.addEventListener("change", apply);
  // A choice made in the other window arrives with the store's notice of the save.
  onOtherWindowSave((key) => {
    if (key === "lirra." + KEY) apply();
  });
  // A window coming to the front looks again, whatever it missed meanwhile.
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "visible") apply();
  });
  if (!inHost()) return;
  const fromInfo = () => {
    const info = cachedDesktopInfo();
    if (info && "colorScheme" in info) {
      desktopScheme = schemeOf(info.colorScheme);
      apply();
    }
  };
  fromInfo();
  onDesktopInfo(fromInfo);
  desktopInfo().catch(() => {});
  listen("lirra://appearance", (payload) => {
    desktopScheme = schemeOf((payload as { colorScheme?: unknown } | null)?.colorScheme);
    apply();
  }).catch((err) => console.warn("[lirra] cannot listen to appearance", err));
}
