import { describe, expect, test } from "vitest";
import { folderNamed, loadLibrary } from "./library_doc";

describe("loadLibrary", () => {
  test("a version 1 library gets folder colours from the second colour on, kinds, and version 2", () => {
    const v1 = {
      version: 1,
      folders: [
        { id: "f1", name: "One" },
        { id: "f2", name: "Two", color: "rose" },
        { id: "f3", name: "Three" },
        ...Array.from({ length: 7 }, (_, i) => ({ id: "g" + i, name: "G" + i })),
      ],
      replies: [{ id: "r1", folderId: "f1", title: "Hi", text: "Hi", createdAt: 1, updatedAt: 1 }],
      updatedAt: 5,
    };
    const { lib, save } = loadLibrary(v1, 100);
    expect(save).toBe(true);
    expect(lib.version).toBe(2);
    expect(lib.folders.map((f) => f.color)).toEqual([
      "kopi", "rose", "teal", "sky", "ube", "rose", "chilli", "slate", "sand", "kopi",
    ]);
    expect(lib.replies[0]!.kind).toBe("text");
    expect(lib.updatedAt).toBe(5);
  });

  test("a version 2 library is used as it is", () => {
    const v2 = { version: 2, folders: [], replies: [], updatedAt: 7 };
    expect(loadLibrary(v2, 100)).toEqual({ lib: v2, save: false });
  });

  test.each([
    ["nothing stored", null],
    ["no replies array", { version: 2, folders: [] }],
    ["folders not an array", { version: 2, folders: {}, replies: [] }],
    ["not an object", "library"],
  ])("%s gives an empty library that is saved at once", (_, stored) => {
    expect(loadLibrary(stored, 100)).toEqual({
      lib: { version: 2, folders: [], replies: [], updatedAt: 100 },
      save: true,
    });
  });
});

describe("folderNamed", () => {
  test("finds a folder by name or appends one with the next colour in turn", () => {
    const lib = loadLibrary(null, 1).lib;
    lib.folders.push({ id: "a", name: "A", color: "sand" }, { id: "b", name: "B", color: "sky" });
    expect(folderNamed(lib, "B").id).toBe("b");
    const saved = folderNamed(lib, "Saved");
    expect(saved).toMatchObject({ name: "Saved", color: "pandan" });
    expect(lib.folders.at(-1)).toBe(saved);
    expect(folderNamed(lib, "Saved")).toBe(saved);
  });
});
