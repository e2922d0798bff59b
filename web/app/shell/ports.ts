// Where the controllers that other parts of the app own plug into start-up and
// saving. Until a controller registers, its port does nothing, so the app
// runs (and saves locally) without sync or file drops.

export interface SyncPort {
  /** Start the controller once the documents are loaded. */
  start(): void;
  /** A document was saved: push soon (the controller debounces). */
  schedulePush(): void;
  /** New items arrived or old clips were dropped on return to the front: push at once. */
  pushNow(): void;
  /** The main page's visibility changed (the desktop host always reports true). */
  visibility(visible: boolean): void;
}

export interface FilesPort {
  start(): void;
}

const idle: SyncPort = { start() {}, schedulePush() {}, pushNow() {}, visibility() {} };

let syncPort: SyncPort = idle;
let filesPort: FilesPort = { start() {} };

export function setSyncPort(port: SyncPort): void {
  syncPort = port;
}

export function sync(): SyncPort {
  return syncPort;
}

export function setFilesPort(port: FilesPort): void {
  filesPort = port;
}

export function files(): FilesPort {
  return filesPort;
}
