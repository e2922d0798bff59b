// The host commands this page calls, in one place: each name with its
// arguments and its answer. `invoke` is typed by this table, so a misspelt
// name or a wrong argument fails to compile; the end-to-end suite compares it
// with the list the host itself hands the page (`__LIRRA__.commands`).

import type { DesktopInfo } from "./host";

/** An argument's type as the host names it; a trailing "?" marks it optional. */
export type ArgWord = "string" | "number" | "boolean" | "string?" | "number?" | "boolean?";

type Plain<W> = W extends "string" | "string?" ? string : W extends "number" | "number?" ? number : boolean;
type Required<S> = { [K in keyof S as S[K] extends `${string}?` ? never : K]: Plain<S[K]> };
type Optional<S> = { [K in keyof S as S[K] extends `${string}?` ? K : never]?: Plain<S[K]> };
type ArgsOf<S> = keyof S extends never ? void : Required<S> & Optional<S>;

/** How a command's request and answer travel: JSON both ways, or raw bytes one way. */
export type BodyWord = "json" | "bytes-in" | "bytes-out";

interface Command<S extends Record<string, ArgWord>, A> {
  readonly args: S;
  readonly body?: BodyWord;
  /** Never read: carries the answer's type. */
  readonly answer?: A;
}

const command =
  <A = null>() =>
  <S extends Record<string, ArgWord>>(args: S, body?: BodyWord): Command<S, A> => (body ? { args, body } : { args });

/** What `clipboard_read` answers: the clipboard's text, or a picture as PNG in base64. */
export interface ClipboardContents {
  text: string | null;
  png: string | null;
}

/** One capability of this desktop: the way Lirra uses, or null with the line that gets one. */
export interface DesktopCapability {
  id: "capture" | "shortcut" | "paste" | "tray";
  name: string;
  mechanism: string | null;
  detail: string;
  remedy: string | null;
}

/** What `desktop_report` answers. */
export interface DesktopReport {
  session: "wayland" | "x11" | "unknown";
  desktop: string;
  family: "x11" | "gnome" | "kde" | "wlroots" | "other";
  capabilities: DesktopCapability[];
  /** The line for a sway config that binds the shortcut to `lirra --pick`, or null. */
  shortcutCommand: string | null;
}

export const COMMANDS = {
  desktop_info: command<DesktopInfo>()({}),
  desktop_report: command<DesktopReport>()({}),
  set_hotkey: command()({ hotkey: "string" }),
  create_desktop_shortcut: command()({}),
  set_start_at_login: command()({ on: "boolean" }),
  set_capture_paused: command()({ paused: "boolean" }),
  ask_paste_permission: command()({}),
  clipboard_read: command<ClipboardContents | null>()({}),
  clipboard_write: command()({ text: "string?", base64: "string?", name: "string?" }),
  hide_pick: command()({}),
  /** true when Ctrl+V was typed; false when the content only went on the clipboard. */
  pick_paste: command<boolean>()({ text: "string?", base64: "string?", name: "string?" }),
  open_url: command()({ url: "string" }),
  /** The sync server chosen in Settings ("" for the built-in one), admitted by the page policy. */
  sync_server_set: command<{ url: string | null }>()({ url: "string" }),
  show_download: command()({ name: "string" }),
  identity_load: command<string | null>()({}),
  identity_save: command()({ json: "string" }),
  identity_clear: command()({}),
  identity_check: command()({}),
  files_prefs: command<FilesPrefs>()({}),
  files_set_prefs: command<FilesPrefs>()({ ask: "boolean", reset: "boolean" }),
  files_choose_folder: command<FilesPrefs | null>()({}),
  files_batch: command<number | null>()({ count: "number", from: "string" }),
  files_begin: command<{ handle: number }>()({ batch: "number", name: "string", size: "number" }),
  /** Raw bytes with the header Lirra-Handle: called through the bridge itself (web/drops/host_sink.ts). */
  files_append: command()({}, "bytes-in"),
  files_close: command()({ handle: "number" }),
  files_finish: command<string>()({ handle: "number" }),
  files_abort: command()({ handle: "number" }),
  files_read: command<Uint8Array>()({ path: "string", offset: "number", length: "number" }, "bytes-out"),
  files_reveal: command()({ path: "string" }),
  files_show_main: command()({}),
  host_menu: command<HostMenu>()({}),
  host_menu_choose: command()({ id: "string" }),
  /** True: the note went to the desktop's notifications (the window is hidden); false: the page shows it. */
  notify: command<boolean>()({ text: "string", place: "string" }),
  restart_to_update: command()({}),
} as const;

/** One entry of the tray menu as the host holds it. */
export interface HostMenuEntry {
  id?: string;
  text?: string;
  kind: "item" | "check" | "separator";
  checked?: boolean;
  enabled?: boolean;
}

/** Where updates of this copy come from: itself, the system's package, or wherever it came from. */
export type UpdateSource = "self" | "package" | "none";

/** The tray menu's entries (without "Open Lirra") and whether a tray shows them. */
export interface HostMenu {
  tray: boolean;
  entries: HostMenuEntry[];
  updates?: UpdateSource;
}

/** The received-files preferences as the host shows them. */
export interface FilesPrefs {
  folder: string;
  defaultFolder: string;
  ask: boolean;
}

/**
 * Host commands no page calls yet, with what will call them. A host command
 * in neither table is drift between the halves, and the end-to-end suite says so.
 */
export const PLANNED_COMMANDS: Readonly<Record<string, string>> = {
  open_main: "the file-drop window's Open Lirra",
};

export type CommandName = keyof typeof COMMANDS;
export type CommandArgs<K extends CommandName> = ArgsOf<(typeof COMMANDS)[K]["args"]>;
export type CommandAnswer<K extends CommandName> = Exclude<(typeof COMMANDS)[K]["answer"], undefined>;
