import { expect, it } from "vitest";
import type { LibraryDoc, Reply } from "../library/library_doc";
import { removeUntouchedStarters } from "./starters";

const r = (id: string, folderId: string, extra: Partial<Reply> = {}): Reply => ({
  id, folderId, title: id, text: id, kind: "text", createdAt: 5, updatedAt: 5, ...extra,
});

it("removes untouched example replies and the folders they leave empty; keeps edited ones and the user's own", () => {
  const lib: LibraryDoc = {
    version: 2,
    updatedAt: 0,
    folders: [{ id: "ex", name: "Examples" }, { id: "mixed", name: "Mixed" }, { id: "mine", name: "Mine" }],
    replies: [
      r("s1", "ex", { starter: "greetings" }),
      r("s2", "mixed", { starter: "greetings" }),
      r("edited", "mixed", { starter: "greetings", updatedAt: 9 }),
      r("own", "mine"),
      r("s3", "mine", { starter: "work", createdAt: undefined as unknown as number, updatedAt: 5 }),
    ],
  };
  expect(removeUntouchedStarters(lib)).toBe(true);
  expect(lib.replies.map((x) => x.id)).toEqual(["edited", "own"]);
  expect(lib.folders.map((f) => f.id)).toEqual(["mixed", "mine"]);
  expect(removeUntouchedStarters(lib)).toBe(false);
});
