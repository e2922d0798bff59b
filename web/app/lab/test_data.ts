// Test data for Diagnostics: a load-test folder of 2,000 replies to feel how
// the app copes with a big library, sample clips, and the counts shown beside
// the buttons.
import type { Clip, HistoryDoc } from "../clips/history";
import type { Folder, LibraryDoc, Reply } from "../library/library_doc";

export const LOAD_TEST_FOLDER = "Load Test";
export const LOAD_TEST_COUNT = 2000;

export function loadTestFolder(lib: LibraryDoc): Folder | undefined {
  return lib.folders.find((f) => f.name === LOAD_TEST_FOLDER);
}

/** Appends 2,000 test replies to the "Load Test" folder (slate, made when missing), all with one time stamp. */
export function addLoadTestReplies(lib: LibraryDoc, newId: () => string, now: number): number {
  let folder = loadTestFolder(lib);
  if (!folder) {
    folder = { id: newId(), name: LOAD_TEST_FOLDER, color: "slate" };
    lib.folders.push(folder);
  }
  for (let n = 1; n <= LOAD_TEST_COUNT; n++) {
    const reply: Reply = {
      id: newId(),
      folderId: folder.id,
      title: "Test Reply " + n,
      text: "This is load-test reply number " + n + ", a sentence or two long, like a real canned message would be.",
      kind: "text",
      createdAt: now,
      updatedAt: now,
    };
    lib.replies.push(reply);
  }
  return LOAD_TEST_COUNT;
}

/** Removes the "Load Test" folder and its replies; answers how many replies went. */
export function removeLoadTestReplies(lib: LibraryDoc): number {
  const folder = loadTestFolder(lib);
  if (!folder) return 0;
  const before = lib.replies.length;
  lib.replies = lib.replies.filter((r) => r.folderId !== folder.id);
  lib.folders = lib.folders.filter((f) => f !== folder);
  return before - lib.replies.length;
}

export function testDataCounts(lib: LibraryDoc, history: HistoryDoc): { items: number; loadTest: number; clips: number } {
  const folder = loadTestFolder(lib);
  return {
    items: lib.replies.length,
    loadTest: folder ? lib.replies.filter((r) => r.folderId === folder.id).length : 0,
    clips: history.clips.length,
  };
}

const HOUR = 3_600_000;

/** Twenty text clips an hour apart, newest first; every third came from the share sheet. */
export function testClips(newId: () => string, now: number): Clip[] {
  const clips: Clip[] = [];
  for (let n = 1; n <= 20; n++) {
    clips.push({
      id: newId(),
      text: "Test clip " + n + ": 123 Main Street, Apartment 4B",
      at: now - (n - 1) * HOUR,
      source: (n - 1) % 3 === 0 ? "share" : "keyboard",
      kind: "text",
    });
  }
  return clips;
}

/** Media files of replies that no clip uses, for deleting after a reset. */
export function replyOnlyMedia(lib: LibraryDoc, history: HistoryDoc): string[] {
  const inClips = new Set(history.clips.flatMap((c) => (c.media ? [c.media.file, c.media.thumb] : [])));
  const files = new Set<string>();
  for (const r of lib.replies) {
    for (const f of r.media ? [r.media.file, r.media.thumb] : []) if (f && !inClips.has(f)) files.add(f);
  }
  return [...files];
}
