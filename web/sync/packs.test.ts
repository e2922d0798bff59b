import { describe, expect, test } from "vitest";
import { base64urlEncode, utf8Encode } from "./encoding";
import { openPackFile, sealPackBody } from "./envelope";
import {
  BAD_KEY_TEXT,
  linkAddress,
  makePack,
  openPack,
  openPackPicture,
  readLink,
  type Fetch,
  type PackService,
  type ShareSource,
} from "./packs";

const KEY = base64urlEncode(Uint8Array.from({ length: 32 }, (_, i) => i + 7));
const ID = "Pk3_x-9aQ";
const LINK = `https://share.example/p#${ID}.${KEY}`;

describe("reading a link from text", () => {
  test.each([
    ["the link itself", LINK, ID],
    ["with a sentence around it and a full stop", `Here you go: ${LINK}. Enjoy!`, ID],
    ["only the fragment", `${ID}.${KEY}`, ID],
    ["with spaces and a newline around", `\n  ${LINK}  \n`, ID],
    ["the last # counts", `https://x.example/#a#${ID}.${KEY}`, ID],
    ["the /add form of the app", `https://app.example/add#${ID}.${KEY}`, ID],
    ["an id of 70 characters gives its last 64", `${"a".repeat(70)}.${KEY}`, "a".repeat(64)],
  ])("%s", (_name, text, id) => {
    const link = readLink(text);
    expect(link?.id).toBe(id);
    expect(link?.keyText).toBe(KEY);
    expect(link?.key).toHaveLength(32);
  });

  test.each([
    ["a key of 42 characters", `https://share.example/p#${ID}.${KEY.slice(0, 42)}`],
    ["a key of 44 characters", `https://share.example/p#${ID}.${KEY}A`],
    ["an id of 3 characters", `https://share.example/p#abc.${KEY}`],
    ["no fragment and no link", "see you tomorrow"],
    ["the link before a later #", `${LINK} #tag`],
    ["empty", ""],
  ])("%s is not a link", (_name, text) => {
    expect(readLink(text)).toBeNull();
  });

  test("the address is the share page, # and id.key", () => {
    expect(linkAddress("https://sync.example/", ID, KEY)).toBe(LINK.replace("share.example", "sync.example"));
  });
});

function fakeService(): PackService & { puts: Map<string, Uint8Array>; created: unknown[] } {
  const puts = new Map<string, Uint8Array>();
  const created: unknown[] = [];
  return {
    puts,
    created,
    async createPack(body) {
      created.push(body);
      return { id: ID, expiresAt: 5_000 };
    },
    async putPack(path, bytes) {
      puts.set(path, bytes);
    },
  };
}

const picture = Uint8Array.from([137, 80, 78, 71, 1, 2, 3]);

function served(service: ReturnType<typeof fakeService>, expires = "5000"): Fetch {
  return async (url) => {
    const path = new URL(url).pathname.replace(`/v1/p/${ID}`, "");
    const bytes = service.puts.get(`${ID}${path || "/body"}`);
    if (!bytes) return new Response(JSON.stringify({ error: "no-pack", message: "Gone." }), { status: 404 });
    return new Response(bytes as BodyInit, { headers: { "Lirra-Expires": expires } });
  };
}

describe("making a pack", () => {
  const sources: ShareSource[] = [
    { title: "Hello", text: "Hi there", kind: "text", more: ["And one more"] },
    { title: "Logo", text: "", kind: "image", media: { file: "m1.png", mime: "image/png", w: 4, h: 3 } },
    { title: "Gone", text: "", kind: "gif", media: { file: "missing.gif", mime: "image/gif", w: 1, h: 1 } },
    { title: "Plain", text: "No follow-ups", kind: "text", more: [] },
  ];

  test("seals pictures as read, leaves a missing one out and opens again with the link", async () => {
    const service = fakeService();
    const entry = await makePack(sources, { title: "  Team  ", days: 7, now: () => 1234 }, service, async (file) =>
      file === "m1.png" ? picture : null,
    );
    expect(service.created).toEqual([{ days: 7, items: 4, media: true }]);
    expect(entry).toMatchObject({ id: ID, title: "Team", items: 3, media: true, createdAt: 1234, expiresAt: 5000 });
    const link = readLink(linkAddress("https://s.example", entry.id, entry.key))!;
    const { pack, expiresAt } = await openPack("https://s.example", link, served(service));
    expect(expiresAt).toBe(5000);
    expect(pack.title).toBe("Team");
    expect(pack.items.map((i) => i.title)).toEqual(["Hello", "Logo", "Plain"]);
    expect(pack.items[0]!.more).toEqual(["And one more"]);
    expect(pack.items[2]).not.toHaveProperty("more");
    const media = pack.items[1]!.media!;
    expect(media).toMatchObject({ mime: "image/png", w: 4, h: 3, bytes: picture.length });
    expect(media.file).toMatch(/^[A-Za-z0-9_-]{16}$/);
    expect(await openPackPicture("https://s.example", link, media.file, served(service))).toEqual(picture);
    expect(await openPackFile(link.key, ID, media.file, service.puts.get(`${ID}/f/${media.file}`)!)).toEqual(picture);
  });

  test("an empty name becomes Replies", async () => {
    const service = fakeService();
    const entry = await makePack([sources[0]!], { title: "   ", days: 1 }, service, async () => null);
    expect(entry.title).toBe("Replies");
    expect(entry.media).toBe(false);
  });

  test("nothing to share fails before asking the service", async () => {
    const service = fakeService();
    await expect(makePack([], { title: "x", days: 1 }, service, async () => null)).rejects.toThrow("Nothing to share");
    expect(service.created).toEqual([]);
  });
});

describe("opening a pack", () => {
  const key = Uint8Array.from({ length: 32 }, (_, i) => i + 7);
  const answer = (json: string): Fetch => async () => new Response(sealPackBody(key, ID, utf8Encode(json)) as BodyInit);

  test.each([
    ["a wrong key", KEY.slice(0, 10) + (KEY[10] === "A" ? "B" : "A") + KEY.slice(11), '{"v":1,"title":"t","createdAt":1,"items":[]}'],
    ["another version", KEY, '{"v":2,"title":"t","createdAt":1,"items":[]}'],
    ["items that are not a list", KEY, '{"v":1,"title":"t","createdAt":1,"items":{}}'],
    ["text that is not JSON", KEY, "not json"],
  ])("%s is an incomplete link", async (_name, keyText, json) => {
    const link = readLink(`${ID}.${keyText}`)!;
    await expect(openPack("https://s.example", link, answer(json))).rejects.toMatchObject({
      name: "PackError",
      code: "bad-key",
      message: BAD_KEY_TEXT,
    });
  });

  test.each([
    ["the service's sentence", 404, JSON.stringify({ error: "no-pack", message: "This link isn’t available." }), "no-pack", "This link isn’t available."],
    ["no body", 502, "", "http", "This link couldn’t be opened."],
  ])("a refusal gives %s", async (_name, status, body, code, message) => {
    const link = readLink(`${ID}.${KEY}`)!;
    const fetchFn: Fetch = async () => new Response(body, { status });
    await expect(openPack("https://s.example", link, fetchFn)).rejects.toMatchObject({ name: "PackError", code, message });
  });

  test("the request carries neither the key nor a referrer", async () => {
    const link = readLink(`${ID}.${KEY}`)!;
    const asked: [string, RequestInit | undefined][] = [];
    const fetchFn: Fetch = async (url, init) => {
      asked.push([url, init]);
      return new Response(sealPackBody(key, ID, utf8Encode('{"v":1,"title":"t","createdAt":1,"items":[]}')) as BodyInit);
    };
    const { expiresAt } = await openPack("https://s.example/", link, fetchFn);
    expect(expiresAt).toBe(0);
    expect(asked[0]![0]).toBe(`https://s.example/v1/p/${ID}`);
    expect(asked[0]![0]).not.toContain(KEY);
    expect(asked[0]![1]).toMatchObject({ referrerPolicy: "no-referrer", credentials: "omit" });
  });
});
