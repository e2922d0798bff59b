import { describe, expect, test } from "vitest";
import { isPicture, listReplies } from "./library";
import type { LibraryDoc, Reply } from "./library_doc";
import { ReplyIndex } from "./library_index";
import { foldText, normaliseQuery } from "../text/search_text";

function reply(id: string, fields: Partial<Reply> = {}): Reply {
  return { id, folderId: "f1", title: id, text: "", kind: "text", createdAt: 1, updatedAt: 1, ...fields };
}

// What a search shows, worked out from scratch: every text folded now.
function freshSearch(lib: LibraryDoc, scope: string, query: string) {
  const q = normaliseQuery(query);
  return lib.replies
    .filter((r) => scope === "all" || r.folderId === scope)
    .map((r) => {
      if ([r.title, r.text, r.shortcut ?? ""].map(foldText).join("\u0000").includes(q)) return [r.id, null];
      const i = (r.more ?? []).findIndex((m) => foldText(m).includes(q));
      return i >= 0 ? [r.id, i] : null;
    })
    .filter((x) => x !== null);
}

const search = (lib: LibraryDoc, scope: string, query: string) =>
  listReplies(lib, { scope, sort: "manual", query }).map((x) => [x.reply.id, x.more]);

describe("the search index follows the library", () => {
  // Each step changes the library the way the app does (in place or with a
  // new list, saved or not), then every query is asked again while typing on.
  const steps: [string, (lib: LibraryDoc) => void][] = [
    ["add at the top", (l) => l.replies.unshift(reply("new", { title: "Parcel tracking", text: "Your parcel is on its way" }))],
    ["add at the end, new list", (l) => (l.replies = [...l.replies, reply("end", { text: "Café opens at nine" })])],
    ["edit a title in place", (l) => (l.replies.find((r) => r.id === "r4")!.title = "Party booking")],
    ["edit a text in place and save", (l) => {
      l.replies[1]!.text = "The parcel left today";
      l.updatedAt++;
    }],
    ["add a follow-up", (l) => (l.replies.find((r) => r.id === "r5")!.more = ["Thank you", "Parcel sent", "Refund for your parcel"])],
    ["give a shortcut", (l) => (l.replies[4]!.shortcut = ";parc")],
    ["delete two, new list", (l) => (l.replies = l.replies.filter((r) => r.id !== "new" && r.id !== "r2"))],
    ["delete in place", (l) => l.replies.splice(0, 1)],
    ["move the last to the top", (l) => l.replies.unshift(l.replies.pop()!)],
    ["swap two in place", (l) => {
      const [a, b] = [l.replies[0]!, l.replies[1]!];
      l.replies[0] = b;
      l.replies[1] = a;
    }],
    ["move to another folder and save", (l) => {
      l.replies[0]!.folderId = "f2";
      l.updatedAt++;
    }],
    ["replace a reply by an edited copy", (l) => (l.replies[2] = { ...l.replies[2]!, title: "Payment reminder" })],
  ];

  test("after every add, edit, delete and move, each search gives what a fresh search gives", () => {
    const lib: LibraryDoc = {
      version: 2,
      folders: [{ id: "f1", name: "One" }, { id: "f2", name: "Two" }],
      replies: [
        reply("r0", { title: "Parcel", text: "Shipping today" }),
        reply("r1", { title: "Hours", text: "We open at nine" }),
        reply("r2", { title: "Payment", text: "Pay by card", more: ["Send the parcel receipt"] }),
        reply("r3", { title: "Return", text: "Returns within 30 days", folderId: "f2" }),
        reply("r4", { title: "Thanks", text: "Thank you!" }),
        reply("r5", { title: "Hello", text: "Good to see you" }),
        // Typing on moves the match from one follow-up to a later one.
        reply("r6", { title: "Note", text: "", more: ["Pan", "Part two", "Parcel later"] }),
      ],
      updatedAt: 1,
    };
        const queries = ["pa", "par", "parc", "parcel", "pa", "", "cafe", "café", "ca", "p"];
    for (const [name, change] of steps) {
      change(lib);
      // All again at the end, so the next change is searched in the scope searched last.
      for (const scope of ["all", "f1", "f2", "all"]) {
        // Typed one after the other, as a user types on after a change.
        const typed = queries.map((q) => search(lib, scope, q));
        queries.forEach((q, i) => expect(typed[i], `${name}, ${scope}, “${q}”`).toEqual(freshSearch(lib, scope, q)));
      }
    }
  });

  test("only new or changed replies are folded again; an unchanged list keeps every entry", () => {
    const index = new ReplyIndex();
    const replies = [reply("a", { title: "One" }), reply("b", { title: "Two" }), reply("c", { title: "Three" })];
    const first = [...index.sync(replies)];
    const generation = index.generation;
    expect([...index.sync(replies)]).toEqual(first);
    expect(index.generation).toBe(generation);

    replies[1]!.title = "Deux";
    const second = index.sync(replies);
    expect(second[0]).toBe(first[0]);
    expect(second[2]).toBe(first[2]);
    expect(second[1]!.main).toBe("deux\u0000\u0000");
    expect(index.generation).toBe(generation + 1);

    // Moving keeps the folded forms of the moved replies.
    const moved = index.sync([replies[2]!, replies[0]!, replies[1]!]);
    expect(moved[0]).toBe(first[2]);
    expect(moved[1]).toBe(first[0]);
    expect(moved[2]).toBe(second[1]);
  });

  test("scope counts follow added, deleted, pinned, moved and picture replies", () => {
    const index = new ReplyIndex();
    const replies = [reply("a"), reply("b", { folderId: "f2", pinned: true }), reply("c", { kind: "gif" })];
    const counts = (list: Reply[]) => {
      const c = index.scopeCounts(list, isPicture);
      return { all: c.all, pinned: c.pinned, pictures: c.pictures, folders: Object.fromEntries(c.folders) };
    };
    expect(counts(replies)).toEqual({ all: 3, pinned: 1, pictures: 1, folders: { f1: 2, f2: 1 } });
    replies[0]!.pinned = true;
    replies[2]!.folderId = "f2";
    expect(counts(replies)).toEqual({ all: 3, pinned: 2, pictures: 1, folders: { f1: 1, f2: 2 } });
    replies[1]!.kind = "image";
    expect(counts(replies)).toEqual({ all: 3, pinned: 2, pictures: 2, folders: { f1: 1, f2: 2 } });
    const fewer = [replies[1]!, reply("d", { folderId: "f3" })];
    expect(counts(fewer)).toEqual({ all: 2, pinned: 1, pictures: 1, folders: { f2: 1, f3: 1 } });
    fewer[0] = reply("e");
    expect(counts(fewer)).toEqual({ all: 2, pinned: 0, pictures: 0, folders: { f1: 1, f3: 1 } });
  });
});
