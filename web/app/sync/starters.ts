// Before the first sync after joining or recovering, the example replies the
// setup added and the user never touched are removed (with folders they leave
// empty): the account's own copies arrive with the sync, and keeping both
// would show every example twice.
import type { LibraryDoc, Reply } from "../library/library_doc";

function untouchedStarter(reply: Reply): boolean {
  if (!reply.starter) return false;
  const created = typeof reply.createdAt === "number" ? reply.createdAt : reply.updatedAt;
  return created === reply.updatedAt;
}

/** Answers whether anything was removed. */
export function removeUntouchedStarters(lib: LibraryDoc): boolean {
  const removed = lib.replies.filter(untouchedStarter);
  if (removed.length === 0) return false;
  const emptied = new Set(removed.map((r) => r.folderId));
  lib.replies = lib.replies.filter((r) => !untouchedStarter(r));
  for (const r of lib.replies) emptied.delete(r.folderId);
  lib.folders = lib.folders.filter((f) => !emptied.has(f.id));
  return true;
}
