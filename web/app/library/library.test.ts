import { describe, expect, test } from "vitest";
import { EXAMPLE_SETS } from "./examples";
import {
  addExampleSets, copyName, duplicateIn, folderNamed, listReplies, newFolder, orphanMedia, packName, previewCut,
  refillSlots, removeReplies, restoreReplies, shortcutProblem, sizeLabel, validScope,
} from "./library";
import type { LibraryDoc, Reply } from "./library_doc";
import { matchRanges, normaliseQuery } from "../text/search_text";
import { parseVariables } from "./variables";

function reply(id: string, fields: Partial<Reply> = {}): Reply {
  return { id, folderId: "", title: id, text: "", kind: "text", createdAt: 1, updatedAt: 1, ...fields };
}

function lib(replies: Reply[], folders: LibraryDoc["folders"] = []): LibraryDoc {
  return { version: 2, folders, replies, updatedAt: 0 };
}

function counter(prefix = "n") {
  let i = 0;
  return () => prefix + ++i;
}

const ids = (list: { reply: Reply }[]) => list.map((x) => x.reply.id);

describe("copyName", () => {
  test.each([
    ["Offer", "Offer Copy"],
    ["Offer Copy", "Offer Copy 2"],
    ["Offer Copy 2", "Offer Copy 3"],
    ["Offer Copy 9", "Offer Copy 10"],
    ["Copy", "Copy Copy"],
    ["Offer Copy2", "Offer Copy2 Copy"],
    ["", " Copy"],
  ])("%j → %j", (title, copy) => {
    expect(copyName(title)).toBe(copy);
  });

  test("duplicating a reply three times in a row counts up, with no shortcut", () => {
    const l = lib([reply("a", { title: "Offer", shortcut: ";o", starter: "sellers" }), reply("b")]);
    const [c1] = duplicateIn(l, ["a"], counter(), 50);
    const [c2] = duplicateIn(l, [c1!.id], counter("m"), 60);
    const [c3] = duplicateIn(l, [c2!.id], counter("k"), 70);
    expect(l.replies.map((r) => r.title)).toEqual(["Offer", "Offer Copy", "Offer Copy 2", "Offer Copy 3", "b"]);
    expect(c3).toMatchObject({ starter: "sellers", createdAt: 70, updatedAt: 70 });
    expect("shortcut" in c3!).toBe(false);
    expect(l.replies.every((r, i) => i === 0 || r.shortcut === undefined)).toBe(true);
  });
});

describe("listing", () => {
  const folders = [{ id: "f1", name: "One" }, { id: "f2", name: "Two" }];
  const l = lib(
    [
      reply("r1", { title: "Item 10", folderId: "f1", updatedAt: 5 }),
      reply("r2", { title: "item 2", folderId: "f2", pinned: true, updatedAt: 9 }),
      reply("r3", { title: "Éclair", folderId: "f1", updatedAt: 7 }),
      reply("r4", { title: "apple", folderId: "f1", pinned: true, updatedAt: 1 }),
      reply("r5", { title: "Zebra", folderId: "f2", kind: "gif", updatedAt: 3 }),
    ],
    folders,
  );

  test.each([
    ["all", "manual", ["r2", "r4", "r1", "r3", "r5"]],
    ["f1", "manual", ["r1", "r3", "r4"]],
    ["pinned", "manual", ["r2", "r4"]],
    ["media", "manual", ["r5"]],
    ["f1", "az", ["r4", "r3", "r1"]],
    ["f2", "az", ["r2", "r5"]],
    ["all", "edited", ["r2", "r4", "r3", "r1", "r5"]],
    ["f1", "edited", ["r3", "r1", "r4"]],
  ] as const)("scope %s sorted %s", (scope, sort, expected) => {
    expect(ids(listReplies(l, { scope, sort }))).toEqual(expected);
  });

  test("A to Z puts Item 2 before Item 10 and ignores case and accents", () => {
    const az = lib([reply("a", { title: "Item 10" }), reply("b", { title: "eclair" }), reply("c", { title: "item 2" }), reply("d", { title: "Éclair" }), reply("e", { title: "Dog" })]);
    expect(listReplies(az, { scope: "all", sort: "az", locale: "en" }).map((x) => x.reply.title)).toEqual([
      "Dog", "eclair", "Éclair", "item 2", "Item 10",
    ]);
  });

  test("most used by the keyboard's counts, ties in library order", () => {
    const u = lib([reply("a"), reply("b"), reply("c"), reply("d")]);
    expect(ids(listReplies(u, { scope: "all", sort: "used", usage: { c: { n: 5 }, b: { n: 2 }, d: { n: 2 } } }))).toEqual(["c", "b", "d", "a"]);
  });

  test("arranging lists the scope in library order, with no search and no pinned lift", () => {
    expect(ids(listReplies(l, { scope: "all", sort: "az", query: "zzz", arranging: true }))).toEqual(["r1", "r2", "r3", "r4", "r5"]);
  });

  test("search folds accents, case and spaces and finds follow-ups and shortcuts", () => {
    const s = lib([
      reply("a", { title: "Café hours", text: "We open at nine." }),
      reply("b", { title: "Pay", text: "Here is how.", more: ["Send  the CAFÉ receipt", "Thanks"] }),
      reply("c", { title: "Hi", text: "Hello", shortcut: ";Cafe" }),
      reply("d", { title: "Other", text: "nothing" }),
    ]);
    const found = listReplies(s, { scope: "all", sort: "manual", query: "  CAFE " });
    expect(found.map((x) => [x.reply.id, x.more])).toEqual([["a", null], ["b", 0], ["c", null]]);
    expect(listReplies(s, { scope: "all", sort: "manual", query: "send   the" }).map((x) => x.reply.id)).toEqual([]);
    expect(listReplies(s, { scope: "all", sort: "manual", query: "the   café" }).map((x) => [x.reply.id, x.more])).toEqual([["b", 0]]);
  });

  test("typing on narrows through the last matches and gives what a fresh search gives; a save starts over", () => {
    const s = lib(["parcel", "party", "pa", "map", "apart", "Párty"].map((t, i) => reply("x" + i, { title: t })));
    const fresh = (q: string) => {
      const copy = { ...s, replies: [...s.replies] };
      return listReplies(copy, { scope: "all", sort: "manual", query: q }).map((x) => x.reply.id);
    };
    for (const q of ["p", "pa", "par", "part", "par", "pa", "a", "ap"]) {
      expect(listReplies(s, { scope: "all", sort: "manual", query: q }).map((x) => x.reply.id)).toEqual(fresh(q));
    }
    listReplies(s, { scope: "all", sort: "manual", query: "part" });
    s.replies[3]!.title = "mapartment";
    s.updatedAt = 99;
    expect(listReplies(s, { scope: "all", sort: "manual", query: "partm" }).map((x) => x.reply.id)).toEqual(["x3"]);
  });

  test("a reply edited in place is searched by its new text", () => {
    const r = reply("a", { title: "Old" });
    const s = lib([r]);
    expect(listReplies(s, { scope: "all", sort: "manual", query: "old" })).toHaveLength(1);
    r.title = "New";
    expect(listReplies(s, { scope: "all", sort: "manual", query: "old" })).toHaveLength(0);
  });

  test.each([
    ["pinned", "pinned"],
    ["media", "media"],
    ["f2", "f2"],
    ["gone", "all"],
    [null, "all"],
  ])("scope %j applies as %j", (scope, valid) => {
    expect(validScope(l, scope)).toBe(valid);
    const noPins = lib(l.replies.map((r) => ({ ...r, pinned: undefined })), folders);
    expect(validScope(noPins, "pinned")).toBe("all");
  });
});

describe("highlight mapping", () => {
  test.each([
    ["Café au lait", "cafe", [[0, 4]]],
    ["Cafe\u0301 ok", "cafe", [[0, 5]]],
    ["the CAFÉ, the café", "café", [[4, 8], [14, 18]]],
    ["İstanbul", "ist", [[0, 3]]],
    ["a 😀 b", "b", [[5, 6]]],
    ["nothing", "x", []],
  ])("%j / %j", (text, query, ranges) => {
    expect(matchRanges(text, normaliseQuery(query))).toEqual(ranges);
  });
});

describe("previewCut", () => {
  const long = "Thanks for your order! We pack everything by hand and send it out within two working days.";
  test.each([
    ["  Hi\n\nthere  ", "Hi there"],
    ["x".repeat(72), "x".repeat(72)],
    ["x".repeat(73), "x".repeat(72) + "…"],
    [long, "Thanks for your order! We pack everything by hand and send it out…"],
    ["Hi there, we will see you at the clinic on the day after tomorrow at {Time of day}", "Hi there, we will see you at the clinic on the day after tomorrow at…"],
    ["Dear customer " + "x".repeat(50) + " {Name} and more", "Dear customer " + "x".repeat(50) + " {Name}…"],
    ["a " + "b".repeat(80), "a " + "b".repeat(70) + "…"],
  ])("%j", (text, cut) => {
    expect(previewCut(text)).toBe(cut);
  });
});

describe("slots", () => {
  test("rearranging one folder keeps every reply of the other folders at its index", () => {
    const all = ["a1", "b1", "a2", "b2", "b3", "a3"].map((id) => reply(id, { folderId: id[0] }));
    const shownA = all.filter((r) => r.folderId === "a");
    const newOrder = [shownA[2]!, shownA[0]!, shownA[1]!];
    const out = refillSlots(all, newOrder, (r) => r.id).map((r) => r.id);
    expect(out).toEqual(["a3", "b1", "a1", "b2", "b3", "a2"]);
    out.forEach((id, i) => {
      if (id.startsWith("b")) expect(all[i]!.id).toBe(id);
    });
  });
});

describe("delete and restore", () => {
  test("three replies come back at their old positions", () => {
    const l = lib(["a", "b", "c", "d", "e"].map((id) => reply(id)));
    const removed = removeReplies(l, ["b", "d", "e"]);
    expect(l.replies.map((r) => r.id)).toEqual(["a", "c"]);
    restoreReplies(l, removed);
    expect(l.replies.map((r) => r.id)).toEqual(["a", "b", "c", "d", "e"]);
  });

  test("restoring into a shorter library puts them at the end, in their old order", () => {
    const l = lib(["a", "b", "c", "d"].map((id) => reply(id)));
    const removed = removeReplies(l, ["c", "d"]);
    l.replies = l.replies.filter((r) => r.id !== "a");
    restoreReplies(l, removed);
    expect(l.replies.map((r) => r.id)).toEqual(["b", "c", "d"]);
  });

  test("only media nothing else refers to are orphaned", () => {
    const m = (id: string) => ({ file: id + ".png", thumb: id + ".thumb.jpg", mime: "image/png", w: 1, h: 1, bytes: 1 });
    const gone = [reply("x", { kind: "image", media: m("p1") }), reply("y", { kind: "image", media: m("p2") }), reply("z", { kind: "image", media: m("p3") })];
    const l = lib([reply("keep", { kind: "image", media: m("p2") })]);
    const history = { version: 1 as const, clips: [{ id: "c", text: "", at: 1, source: "app", kind: "image" as const, media: m("p3") }], keepDays: 30, updatedAt: 1 };
    expect(orphanMedia(gone, l, history)).toEqual(["p1.png", "p1.thumb.jpg"]);
  });
});

describe("shortcuts", () => {
  const l = lib([reply("a", { title: "Address", shortcut: ";Addr" }), reply("b", { title: "Bank" })]);
  test.each([
    ["", "b", null],
    [";addr", "a", null],
    [";ADDR", "b", ";ADDR already calls up Address."],
    [" ;addr ", "b", ";addr already calls up Address."],
    [";my addr", "b", "A shortcut can’t have spaces."],
    [";bank", "b", null],
  ])("%j for %s", (shortcut, self, problem) => {
    expect(shortcutProblem(l, shortcut, self)).toBe(problem);
  });
});

describe("folders", () => {
  test("new folders take unused colours, sand never, then go round", () => {
    const l = lib([], [{ id: "x", name: "X", color: "kopi" }, { id: "y", name: "Y", color: "teal" }]);
    expect(newFolder(l, "A", counter()).color).toBe("pandan");
    expect(newFolder(l, "B", counter("b")).color).toBe("sky");
    for (let i = 0; i < 4; i++) newFolder(l, "C" + i, counter("c" + i));
    expect(l.folders.map((f) => f.color)).toEqual(["kopi", "teal", "pandan", "sky", "ube", "rose", "chilli", "slate"]);
    // All eight taken: position (folder count mod 8) of the list without sand.
    expect(newFolder(l, "D", counter("d")).color).toBe("kopi");
    expect(newFolder(l, "E", counter("e")).color).toBe("pandan");
    expect(l.folders.at(-1)).toMatchObject({ id: "e1", name: "E" });
  });

  test("folderNamed finds by exact name or makes one in the colour at count mod 9", () => {
    const l = lib([], [{ id: "s", name: "saved", color: "rose" }]);
    const f = folderNamed(l, "Saved");
    expect(f).toMatchObject({ name: "Saved", color: "kopi" });
    expect(folderNamed(l, "Saved")).toBe(f);
    expect(l.folders).toHaveLength(2);
  });

  test.each([
    [["a1", "a2"], "f2", "Alpha"],
    [["a1", "b1"], "f2", "Beta"],
    [["a1", "b1"], "all", "Replies"],
    [["b1"], "all", "Beta"],
    [["n1"], "all", "Lonely"],
  ])("pack name of %j in %s", (chosen, scope, name) => {
    const l = lib(
      [reply("a1", { folderId: "f1" }), reply("a2", { folderId: "f1" }), reply("b1", { folderId: "f2" }), reply("n1", { folderId: "gone", title: "Lonely" })],
      [{ id: "f1", name: "Alpha" }, { id: "f2", name: "Beta" }],
    );
    expect(packName(l, l.replies.filter((r) => chosen.includes(r.id)), scope)).toBe(name);
  });
});

describe("sizeLabel", () => {
  test.each([
    [10, "1 KB"],
    [1536, "2 KB"],
    [1_048_575, "1024 KB"],
    [1_048_576, "1.0 MB"],
    [1_600_000, "1.5 MB"],
  ])("%i", (bytes, label) => {
    expect(sizeLabel(bytes)).toBe(label);
  });
});

describe("example sets", () => {
  // What each reply must carry: title, pinned, shortcut, follow-ups, variables.
  const EXAMPLE_REPLIES: Record<string, [string, boolean, string | undefined, number, string[]][]> = {
    sellers: [
      ["Still Available", true, ";avail", 0, ["{Name}", "{day+2}"]],
      ["Order Confirmed", false, ";ty", 0, ["{Name}", "{date+1}"]],
      ["Size Guide", false, undefined, 0, ["{Item: dress | jacket | trousers}", "{Size: S | M | L}"]],
      ["Shipping Options", false, undefined, 0, ["{Region: local | Europe | the US | Asia}", "{date+5}"]],
      ["Payment Steps", false, ";pay", 2, ["{Name}"]],
      ["Returns and Exchanges", false, undefined, 0, ["{Option: refund | exchange | store credit}"]],
    ],
    hiring: [
      ["Interview Invite", true, ";invite", 0, ["{Name}", "{Role}", "{Format: video | phone | in-person}", "{day+2}", "{day+3}"]],
      ["Interview Confirmed", false, undefined, 0, ["{date+2}", "{Time}", "{cursor}"]],
      ["Before Your Interview", false, undefined, 2, ["{day+1}", "{Name}", "{Interviewer}"]],
      ["Application Update", false, undefined, 0, ["{Name}", "{Role}", "{Stage: screening | interviews | offers}", "{date+7}"]],
      ["Not Moving Forward", false, undefined, 0, ["{Name}", "{Role}"]],
      ["Offer Follow-Up", false, ";offer", 0, ["{Name}", "{Role}", "{Contract: permanent | fixed-term}", "{date+5}"]],
    ],
    support: [
      ["First Response", true, ";hi", 0, ["{Name}"]],
      ["Troubleshooting Steps", false, undefined, 2, ["{Device: iPhone | Android | Windows | Mac}"]],
      ["Refund Approved", false, undefined, 0, ["{Name}", "{Amount}", "{Order}", "{date+5}"]],
      ["Escalated", false, ";esc", 0, ["{Name}", "{Team: billing | technical | delivery}", "{day+2}", "{Ticket}"]],
      ["Known Issue", false, undefined, 0, ["{date-1}", "{Feature}", "{cursor}"]],
      ["Closing the Ticket", false, undefined, 0, ["{Name}", "{Status: resolved | closed}"]],
    ],
    clinics: [
      ["Booking Confirmed", true, ";book", 0, ["{Name}", "{Visit: first assessment | follow-up}", "{Practitioner}", "{date+3}", "{Time}"]],
      ["Reminder", false, undefined, 0, ["{day+1}", "{Time}"]],
      ["First Visit", false, undefined, 2, ["{Name}"]],
      ["Rescheduled", false, undefined, 0, ["{Name}", "{New Date}", "{Time}", "{Practitioner}"]],
      ["Late Cancellation", false, undefined, 0, ["{Fee: half | all}", "{day+2}"]],
      ["After Your Visit", false, undefined, 0, ["{Name}", "{date+7}", "{Time}", "{cursor}"]],
    ],
  };

  test.each(Object.keys(EXAMPLE_REPLIES))("set %s has the fixed titles, pins, shortcuts, follow-ups and variables", (setId) => {
    const set = EXAMPLE_SETS.find((s) => s.id === setId)!;
    expect(set.replies.map((r) => {
      const raws = [r.text, ...(r.more ?? [])].flatMap((m) => parseVariables(m).flatMap((t) => ("raw" in t ? [t.raw] : [])));
      return [r.title, !!r.pinned, r.shortcut, r.more?.length ?? 0, [...new Set(raws)].sort()];
    })).toEqual(EXAMPLE_REPLIES[setId]!.map(([t, p, s, n, v]) => [t, p, s, n, [...v].sort()]));
    for (const r of set.replies) {
      for (const m of [r.text, ...(r.more ?? [])]) expect(parseVariables(m).some((t) => t.type === "text" && t.value.includes("{"))).toBe(false);
      const sentences = [r.text, ...(r.more ?? [])].join(" ").split(/[.!?](?:\s|$)/).filter((s) => s.trim()).length;
      expect(sentences).toBeGreaterThanOrEqual(2);
      expect(sentences).toBeLessThanOrEqual(5);
    }
  });

  test("adding sets: folders in their colours, replies at the end, marks, times; twice adds nothing", () => {
    const l = lib([reply("mine")], [{ id: "f", name: "Support", color: "rose" }]);
    expect(addExampleSets(l, ["support", "hiring"], counter(), 500)).toBe(12);
    expect(l.updatedAt).toBe(500);
    expect(l.folders.map((f) => [f.name, f.color])).toEqual([["Support", "rose"], ["Hiring", "sky"]]);
    expect(l.replies[0]!.id).toBe("mine");
    // Sets go in the table's order, whatever order they were asked in.
    expect(l.replies[1]).toMatchObject({ title: "Interview Invite", starter: "hiring", pinned: true, shortcut: ";invite", kind: "text", createdAt: 500, updatedAt: 500 });
    expect(l.replies.filter((r) => r.starter === "support").every((r) => r.folderId === "f")).toBe(true);
    const before = JSON.stringify(l.replies);
    l.updatedAt = 1;
    expect(addExampleSets(l, ["support"], counter("z"), 900)).toBe(0);
    expect(JSON.stringify(l.replies)).toBe(before);
    expect(l.updatedAt).toBe(1);
  });

  test("a shortcut the user already has stays theirs; the example gets none", () => {
    const l = lib([reply("mine", { title: "Hello", shortcut: ";HI" })]);
    addExampleSets(l, ["support"], counter(), 5);
    expect(l.replies[0]).toMatchObject({ id: "mine", shortcut: ";HI" });
    const first = l.replies.find((r) => r.title === "First Response")!;
    expect(first.shortcut).toBeUndefined();
    expect(l.replies.find((r) => r.title === "Escalated")!.shortcut).toBe(";esc");
  });
});
