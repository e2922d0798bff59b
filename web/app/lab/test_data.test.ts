import { describe, expect, test } from "vitest";
import { newHistory } from "../clips/history";
import { emptyLibrary } from "../library/library_doc";
import { cleanServerUrl } from "../bridge/sync_server";
import { addLoadTestReplies, removeLoadTestReplies, replyOnlyMedia, testClips, testDataCounts } from "./test_data";

const ids = () => {
  let n = 0;
  return () => "id" + ++n;
};

describe("load-test replies", () => {
  test("2,000 replies in a slate Load Test folder, appended with one time; removing takes only them", () => {
    const lib = emptyLibrary(0);
    lib.folders.push({ id: "keep", name: "Mine", color: "kopi" });
    lib.replies.push({ id: "r", folderId: "keep", title: "Mine", text: "x", kind: "text", createdAt: 1, updatedAt: 1 });
    expect(addLoadTestReplies(lib, ids(), 77)).toBe(2000);
    expect(lib.folders[1]).toEqual({ id: "id1", name: "Load Test", color: "slate" });
    expect(lib.replies).toHaveLength(2001);
    expect(lib.replies[2000]).toEqual({
      id: "id2001", folderId: "id1", title: "Test Reply 2000", kind: "text", createdAt: 77, updatedAt: 77,
      text: "This is load-test reply number 2000, a sentence or two long, like a real canned message would be.",
    });
    expect(testDataCounts(lib, newHistory(0))).toEqual({ items: 2001, loadTest: 2000, clips: 0 });
    addLoadTestReplies(lib, ids(), 78);
    expect(lib.folders).toHaveLength(2);
    expect(removeLoadTestReplies(lib)).toBe(4000);
    expect(lib.folders.map((f) => f.name)).toEqual(["Mine"]);
    expect(lib.replies.map((r) => r.id)).toEqual(["r"]);
  });
});

describe("test clips", () => {
  test("twenty clips an hour apart, every third from the share sheet", () => {
    const clips = testClips(ids(), 10 * 3_600_000 * 24);
    expect(clips).toHaveLength(20);
    expect(clips[0]).toEqual({ id: "id1", text: "Test clip 1: 123 Main Street, Apartment 4B", at: 864_000_000, source: "share", kind: "text" });
    expect(clips[19]!.at).toBe(864_000_000 - 19 * 3_600_000);
    expect(clips.slice(0, 5).map((c) => c.source)).toEqual(["share", "keyboard", "keyboard", "share", "keyboard"]);
  });
});

describe("reset", () => {
  test("deletes only the reply media that no clip uses", () => {
    const lib = emptyLibrary(0);
    const m = (id: string) => ({ file: id + ".png", thumb: id + ".thumb.jpg", mime: "image/png", w: 1, h: 1, bytes: 1 });
    lib.replies.push({ id: "a", folderId: "", title: "P", text: "", kind: "image", media: m("a"), createdAt: 1, updatedAt: 1 });
    lib.replies.push({ id: "b", folderId: "", title: "P", text: "", kind: "image", media: m("b"), createdAt: 1, updatedAt: 1 });
    const history = newHistory(0);
    history.clips.push({ id: "c", text: "", at: 1, source: "desktop", kind: "image", media: m("b") });
    expect(replyOnlyMedia(lib, history)).toEqual(["a.png", "a.thumb.jpg"]);
  });
});

describe("sync server address", () => {
  test.each([
    ["https://sync.example.com/", "https://sync.example.com"],
    ["  http://localhost:8787//  ", "http://localhost:8787"],
    ["ws://10.0.0.2:9000/v1", "ws://10.0.0.2:9000/v1"],
    ["sync.example.com", null],
    ["https://", null],
    ["http:/x", null],
    ["", null],
  ])("%j → %j", (text, url) => {
    expect(cleanServerUrl(text)).toBe(url);
  });
});
