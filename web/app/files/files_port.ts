// Wires the files module into the page: the host's store and folder prompt,
// the question dialog, notices, the sync engine of the moment, and files
// dropped on the main window.
import type { FileMeta, FileSource, FileWriter, SinkFactory } from "../../drops/channel_protocol";
import { iceConfig, platformRtc } from "../../drops/direct";
import { cleanFileName, OCTET_STREAM, typeForName } from "../../drops/file_names";
import { FilesModule, type FilesEngine, type FilesHost } from "../../drops/files_module";
import { hostSink } from "../../drops/host_sink";
import type { LocalValues } from "../../drops/signal_hub";
import { bridge, inHost, invoke, listen, windowLabel } from "../bridge/host";
import { knownStunServer, serverInfo } from "../bridge/sync_server";
import { syncController } from "../sync/sync_port";
import { setFilesPort } from "../shell/ports";
import { openSheet } from "../shell/screen_registry";
import { getLocal, setLocal } from "../storage/store";
import { confirmSheet } from "../ui/sheet";
import { noteUser } from "../ui/desktop_note";
import { toast } from "../ui/toast";

const local: LocalValues = {
  get: (name) => getLocal(name),
  set: (name, value) => void setLocal(name, value),
};

/** In the browser received files stay in memory and are offered as downloads. */
function browserSink(): SinkFactory {
  return (meta: FileMeta): FileWriter => {
    let parts: BlobPart[] = [];
    let url = "";
    return {
      async write(bytes) {
        parts.push(bytes.slice() as unknown as BlobPart);
      },
      async close() {
        url = URL.createObjectURL(new Blob(parts, { type: meta.type || OCTET_STREAM }));
        parts = [];
      },
      async finish() {
        return url;
      },
      async abort() {
        parts = [];
      },
    };
  };
}

let browserBatches = 0;
const shortDate = new Intl.DateTimeFormat(undefined, { day: "numeric", month: "short" });

function saveFromBrowser(url: string, name: string): void {
  const a = document.createElement("a");
  a.href = url;
  a.download = name;
  a.click();
}

const host: FilesHost = {
  local,
  desktop: inHost(),
  readAsk: async () => (await invoke("files_prefs")).ask,
  openBatch: (count, from) => (inHost() ? invoke("files_batch", { count, from }) : Promise.resolve(++browserBatches)),
  sink: (batch) => (inHost() ? hostSink((name, args, options) => bridge()!.invoke(name, args, options), batch) : browserSink()),
  showMain: () => void (inHost() && invoke("open_main").catch(() => {})),
  async ask({ title, text, name }) {
    const answer = await confirmSheet({
      title,
      text,
      buttons: [
        { act: "accept", label: "Accept", tone: "primary" },
        { act: "always", label: `Always Accept From ${name}` },
        { act: "decline", label: "Decline" },
      ],
    });
    return answer === "accept" || answer === "always" || answer === "decline" ? answer : null;
  },
  notice: (text, action) => void noteUser(text, "files", action),
  reveal: (path) => revealReceived(path),
  openSheet: () => void openSheet("files"),
  shortDate: (ms) => shortDate.format(ms),
  // The STUN server the sync service in use names; none from a service that
  // names none (or too old to say): host candidates only.
  env: () => ({ rtc: platformRtc(), ice: iceConfig(knownStunServer(), local) }),
};

export const files = new FilesModule(host);

// Reachable from the page's console and the end-to-end tests, like lirraSync.
(globalThis as unknown as { lirraFiles?: FilesModule }).lirraFiles = files;

/** Show in Folder: the host opens the file manager; the browser saves the file. */
export function revealReceived(path: string, name = "file"): void {
  if (!inHost()) return saveFromBrowser(path, name);
  invoke("files_reveal", { path }).catch(() => toast("Couldn’t save that file"));
}

/** A file dropped on the main window, read through the host. */
export function droppedSource(entry: { path: string; name: string; size: number }): FileSource {
  return {
    name: entry.name,
    size: entry.size,
    type: typeForName(entry.name),
    read: (offset, length) => invoke("files_read", { path: entry.path, offset, length }),
  };
}

/** A file from the page's chooser or dropped on the sheet. */
export function pickedSource(file: File): FileSource {
  return {
    name: cleanFileName(file.name),
    size: file.size,
    type: file.type || OCTET_STREAM,
    read: async (offset, length) => new Uint8Array(await file.slice(offset, offset + length).arrayBuffer()),
  };
}

type DroppedHandler = (sources: FileSource[]) => void;
let onDropped: DroppedHandler | null = null;

/** Where files dropped on the window go (the Files sheet registers itself). */
export function handleDroppedFiles(handler: DroppedHandler): void {
  onDropped = handler;
}

function followEngine(): void {
  let current: unknown = null;
  const check = () => {
    const engine = syncController.engine;
    if (engine === current) return;
    current = engine;
    // What the service says of itself (its STUN server) is known before the
    // first transfer asks for it; a device with sync off asks it nothing.
    if (engine) void serverInfo();
    files.attach((engine as unknown as FilesEngine | null) ?? null);
  };
  syncController.listen(check);
  check();
}

setFilesPort({
  start() {
    if (windowLabel() !== "main") return;
    followEngine();
    if (!inHost()) return;
    void listen("lirra://files-dropped", (payload) => {
      // A folder alone arrives as an empty list and does nothing.
      if (!Array.isArray(payload) || !payload.length) return;
      const sources = payload
        .filter((e): e is { path: string; name: string; size: number } => !!e && typeof e.path === "string")
        .map(droppedSource);
      if (sources.length) onDropped?.(sources);
    }).catch(() => {});
  },
});
