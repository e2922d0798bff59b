// The host commands this page calls: their names and arguments come from the
// contract (contract/commands.json, generated into web/generated/contract.ts)
// that the host's command table is generated from as well; the answers are
// the page's own types, one per command. `invoke` is typed by both, so a
// misspelt name or a wrong argument fails to compile.

import {
  HOST_COMMANDS,
  type ArgWord,
  type BodyWord,
  type HostCommandArgs,
  type HostCommandName,
} from "../../generated/contract";
import type { DesktopInfo } from "./host";

export type { ArgWord, BodyWord };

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

/** What each host command answers (null: nothing). Every command of the contract has exactly one entry. */
export interface CommandAnswers {
  desktop_info: DesktopInfo;
  desktop_report: DesktopReport;
  set_hotkey: null;
  create_desktop_shortcut: null;
  set_start_at_login: null;
  set_capture_paused: null;
  hide_pick: null;
  open_main: null;
  identity_load: string | null;
  identity_save: null;
  identity_clear: null;
  identity_check: null;
  restart_to_update: null;
  open_url: null;
  /** The address now in use, or null for the built-in one. */
  sync_server_set: { url: string | null };
  /** true when Ctrl+V was typed; false when the content only went on the clipboard. */
  pick_paste: boolean;
  clipboard_write: null;
  ask_paste_permission: null;
  clipboard_read: ClipboardContents | null;
  show_download: null;
  files_prefs: FilesPrefs;
  files_set_prefs: FilesPrefs;
  files_choose_folder: FilesPrefs | null;
  files_batch: number | null;
  files_begin: { handle: number };
  files_append: null;
  files_close: null;
  files_finish: string;
  files_abort: null;
  files_read: Uint8Array;
  files_reveal: null;
  host_menu: HostMenu;
  host_menu_choose: null;
  /** True: the note went to the desktop's notifications (the window is hidden); false: the page shows it. */
  notify: boolean;
}

// A command added to or removed from the contract without its answer here
// stops the compile at one of these two lines.
type Same<A, B> = [A] extends [B] ? ([B] extends [A] ? true : false) : false;
const answersCoverContract: Same<keyof CommandAnswers, HostCommandName> = true;
void answersCoverContract;

type Entry = { readonly args: Readonly<Record<string, ArgWord>>; readonly body?: BodyWord };
const entries = Object.entries(HOST_COMMANDS) as [HostCommandName, (typeof HOST_COMMANDS)[HostCommandName]][];

/** The commands the page calls, each with its arguments and, when not JSON, its body. */
export const COMMANDS: Readonly<Record<string, Entry>> = Object.fromEntries(
  entries
    .filter(([, c]) => c.planned === null)
    .map(([name, c]) => [name, c.body === "json" ? { args: c.args } : { args: c.args, body: c.body }]),
);

/**
 * Host commands no page calls yet, with what will call them. A host command
 * in neither table is drift between the halves, and the end-to-end suite says so.
 */
export const PLANNED_COMMANDS: Readonly<Record<string, string>> = Object.fromEntries(
  entries.flatMap(([name, c]) => (c.planned === null ? [] : [[name, c.planned]])),
);

export type CommandName = HostCommandName;
export type CommandArgs<K extends CommandName> = HostCommandArgs[K];
export type CommandAnswer<K extends CommandName> = CommandAnswers[K];
