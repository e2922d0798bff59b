// What Quick Pick reads at each opening: the library and the clip history as
// the main window last saved them. The library's stored text is compared with
// that of the last opening and the history's revision in the store with its
// last one, so an unchanged document is neither parsed again nor searched
// afresh (a library of thousands of replies opens in a few ms).
import { loadHistory, type Clip } from "../clips/history";
import { loadLibrary, type LibraryDoc } from "../library/library_doc";
import { folderNameMap, type PickData } from "./pick_rows";
import { docRevision, getLocal, readDoc, readDocText } from "../storage/store";

interface Parsed<T> {
  text: string | null;
  value: T;
}

let lastLib: Parsed<{ lib: LibraryDoc; folderNames: Map<string, string> }> | null = null;
let lastClips: { revision: number; value: Clip[] } | null = null;

function parse(text: string | null): unknown {
  if (text === null) return null;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

/**
 * Reads the documents. A missing or broken library reads as an empty one
 * (and an older one as upgraded) in memory only: the main window owns the
 * document and writes it by its load rules when it starts.
 */
export function readPickData(now: number = Date.now()): PickData {
  const libText = readDocText("library.json") ?? readOlderLibrary();
  if (!lastLib || lastLib.text !== libText || libText === null) {
    const lib = loadLibrary(parse(libText), now).lib;
    lastLib = { text: libText, value: { lib, folderNames: folderNameMap(lib) } };
  }
  // The history is kept as records of single clips beside its whole text; the
  // store puts it together only when it changed.
  const revision = docRevision("history.json");
  if (!lastClips || lastClips.revision !== revision) {
    lastClips = { revision, value: loadHistory(readDoc("history.json"), now).clips };
  }
  return { lib: lastLib.value.lib, folderNames: lastLib.value.folderNames, clips: lastClips.value };
}

function readOlderLibrary(): string | null {
  return getLocal("library");
}
