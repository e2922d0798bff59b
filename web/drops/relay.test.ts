import { describe, expect, test } from "vitest";
import { fileHasher } from "./file_hasher";
import { sealManifest, openManifest } from "./manifest";
import type { FileMeta } from "./channel_protocol";
import { downloadDrop, openDrop, peekDrop, uploadDrop, type DropKeys } from "./relay";
import { bytesOf, memorySink, memorySource } from "./test_channel";
import { FakeDrops } from "./test_world";
import { randomBytes } from "../sync/random";

const MiB = 1048576;
const vault = randomBytes(32);
const keys: DropKeys = { kv: 1, vk: (v) => (v === 1 ? vault : undefined), name: "Lirra on A" };

function digest(bytes: Uint8Array) {
  const h = fileHasher();
  h.update(bytes);
  return h.hex();
}

async function uploaded(contents: Uint8Array[]) {
  const service = new FakeDrops();
  const record = await uploadDrop(service.client, keys, ["devB"], contents.map((c, i) => memorySource(`file ${i}.bin`, c)));
  return { service, record, drop: service.record(record.id) };
}

describe("a drop's round trip", () => {
  test("files of 0 bytes, 9 MiB and 10 bytes go up in sealed chunks of at most 4 MiB and come down identical", async () => {
    const contents = [new Uint8Array(0), bytesOf(9 * MiB, 4), bytesOf(10, 5)];
    const { service, drop } = await uploaded(contents);
    expect(service.calls).toEqual(["create", "put 0/0", "put 1/0", "put 1/1", "put 1/2", "put 2/0", "ready"]);
    expect([...service.chunks.values()].map((c) => c.length)).toEqual([28, 4 * MiB + 28, 4 * MiB + 28, MiB + 28, 38]);
    expect(drop.kv).toBe(1);
    const sink = memorySink();
    const progress: number[] = [];
    const got = await downloadDrop(service.client, keys, drop, sink.factory, { onProgress: (n) => progress.push(n) });
    expect(got.done).toBe(true);
    expect(got.files.map((f) => [f.index, f.meta.name, f.saved])).toEqual([
      [0, "file 0.bin", "/saved/file 0.bin"],
      [1, "file 1.bin", "/saved/file 1.bin"],
      [2, "file 2.bin", "/saved/file 2.bin"],
    ]);
    contents.forEach((c, i) => expect(digest(sink.bytes(i))).toBe(digest(c)));
    expect(progress.at(-1)).toBe(9 * MiB + 10);
    expect(service.drops.size).toBe(0);
    expect(peekDrop(keys, drop, () => "?")).toEqual({ from: "Lirra on A", files: [{ name: "file 0.bin", size: 0, type: "application/octet-stream" }, { name: "file 1.bin", size: 9 * MiB, type: "application/octet-stream" }, { name: "file 2.bin", size: 10, type: "application/octet-stream" }] });
  });

  test("a done that fails after a good download still saves the files and says so", async () => {
    const { service, drop } = await uploaded([bytesOf(5)]);
    service.failing.set("done", new Error("offline"));
    const got = await downloadDrop(service.client, keys, drop, memorySink().factory);
    expect(got).toMatchObject({ done: false, files: [{ index: 0 }] });
  });
});

describe("refusing a drop before anything is written", () => {
  test.each([
    ["a different size than the record", (d: any) => (d.files[0].size = 6)],
    ["a different chunk count than the record", (d: any) => (d.files[0].chunks = 2)],
    ["more files than the record", (d: any) => d.files.pop()],
    ["a manifest sealed for another drop", (d: any) => (d.id = "another-drop-id-000000")],
    ["a manifest that is not one", (d: any) => (d.manifest = "AAAA")],
  ])("%s gives manifest", async (_, alter) => {
    const { service, drop } = await uploaded([bytesOf(5), bytesOf(7)]);
    alter(drop);
    const sink = memorySink();
    await expect(downloadDrop(service.client, keys, drop, sink.factory)).rejects.toMatchObject({ name: "DropError", code: "manifest" });
    expect(sink.files).toEqual([]);
    expect(service.calls.filter((c) => c.startsWith("get"))).toEqual([]);
    expect(peekDrop(keys, drop, () => "your other device")).toBeNull();
  });

  test("a key version this device lacks gives key", async () => {
    const { drop } = await uploaded([bytesOf(5)]);
    expect(() => openDrop({ ...keys, vk: () => undefined }, drop)).toThrow(expect.objectContaining({ code: "key" }));
  });
});

test("a second file whose digest does not match aborts both files, the first one complete", async () => {
  const { service, drop } = await uploaded([bytesOf(100, 1), bytesOf(100, 2)]);
  const manifest = openManifest(vault, drop.id, drop.manifest);
  manifest.files[1].sha256 = "0".repeat(64);
  drop.manifest = sealManifest(vault, drop.id, manifest);
  const sink = memorySink();
  await expect(downloadDrop(service.client, keys, drop, sink.factory)).rejects.toMatchObject({ code: "hash" });
  expect(sink.files.map((f) => f.state)).toEqual(["aborted", "aborted"]);
  expect(service.drops.has(drop.id)).toBe(true); // still waiting
});

test("a download cancelled part way keeps nothing and leaves the drop waiting", async () => {
  const { service, drop } = await uploaded([bytesOf(9 * MiB)]);
  const abort = new AbortController();
  const sink = memorySink();
  await expect(downloadDrop(service.client, keys, drop, sink.factory, { signal: abort.signal, onProgress: () => abort.abort() })).rejects.toMatchObject({ code: "cancelled" });
  expect(sink.files[0].state).toBe("aborted");
  expect(service.drops.size).toBe(1);
});

describe("uploads that fail", () => {
  test("creation failing leaves nothing to clear", async () => {
    const service = new FakeDrops();
    service.failing.set("create", new Error("quota"));
    await expect(uploadDrop(service.client, keys, ["devB"], [memorySource("a", bytesOf(5))])).rejects.toThrow("quota");
    expect(service.calls).toEqual(["create"]);
  });

  test.each([
    ["a chunk after the first fails", "put 0/1", undefined],
    ["the vault key is missing at the end", "none", "key"],
  ])("%s: the partial drop is cleared with done", async (_, failing, code) => {
    const service = new FakeDrops();
    service.failing.set(failing, new Error("broken"));
    const k = code === "key" ? { ...keys, vk: () => undefined } : keys;
    const err = await uploadDrop(service.client, k, ["devB"], [memorySource("a", bytesOf(5 * MiB))]).catch((e) => e);
    if (code) expect(err).toMatchObject({ code });
    expect(service.calls.at(-1)).toMatch(/^done /);
    expect(service.drops.size).toBe(0);
  });

  test("cancelling an upload gives cancelled and clears the drop", async () => {
    const service = new FakeDrops();
    const abort = new AbortController();
    const err = await uploadDrop(service.client, keys, ["devB"], [memorySource("a", bytesOf(9 * MiB))], { signal: abort.signal, onProgress: () => abort.abort() }).catch((e) => e);
    expect(err).toMatchObject({ name: "DropError", code: "cancelled" });
    expect(service.calls).toEqual(["create", "put 0/0", expect.stringMatching(/^done /)]);
  });
});

describe("the network and the processor keep busy together, one request at a time", () => {
  test("an upload reads and seals the next chunk while the one before goes up", async () => {
    const service = new FakeDrops();
    const log: string[] = [];
    let inFlight = 0;
    let most = 0;
    let readSeen: (() => void) | null = null;
    const source = memorySource("a", bytesOf(9 * MiB));
    const watched = {
      ...source,
      read: async (offset: number, length: number) => {
        log.push(`read ${offset / (4 * MiB)}`);
        readSeen?.();
        return source.read(offset, length);
      },
    };
    const client = {
      ...service.client,
      putDropChunk: async (id: string, f: number, c: number, bytes: Uint8Array) => {
        most = Math.max(most, ++inFlight);
        log.push(`put ${c} starts`);
        // A slow network: the chunk is on its way until the next read happens (or a while passes).
        await new Promise<void>((resolve) => {
          readSeen = resolve;
          setTimeout(resolve, 300);
        });
        readSeen = null;
        await service.client.putDropChunk(id, f, c, bytes);
        log.push(`put ${c} ends`);
        inFlight--;
      },
    };
    const record = await uploadDrop(client, keys, ["devB"], [watched]);
    expect(log).toEqual(["read 0", "put 0 starts", "read 1", "put 0 ends", "put 1 starts", "read 2", "put 1 ends", "put 2 starts", "put 2 ends"]);
    expect(most).toBe(1);
    const sink = memorySink();
    await downloadDrop(service.client, keys, service.record(record.id), sink.factory);
    expect(digest(sink.bytes(0))).toBe(digest(bytesOf(9 * MiB)));
  });

  test("a download fetches the next chunk, of the same file or the next, while it opens and writes the one before", async () => {
    const { service, drop } = await uploaded([bytesOf(5 * MiB, 1), bytesOf(10, 2)]);
    const log: string[] = [];
    let inFlight = 0;
    let most = 0;
    const client = {
      ...service.client,
      getDropChunk: async (id: string, f: number, c: number) => {
        most = Math.max(most, ++inFlight);
        log.push(`get ${f}/${c}`);
        const bytes = await service.client.getDropChunk(id, f, c);
        inFlight--;
        return bytes;
      },
    };
    const sink = memorySink();
    const watched = async (meta: FileMeta, index: number) => {
      const writer = await sink.factory(meta, index);
      let n = 0;
      return { ...writer, write: async (bytes: Uint8Array) => (log.push(`write ${index}/${n++}`), writer.write(bytes)) };
    };
    await downloadDrop(client, keys, drop, watched);
    expect(log).toEqual(["get 0/0", "get 0/1", "write 0/0", "get 1/0", "write 0/1", "write 1/0"]);
    expect(most).toBe(1);
    expect(digest(sink.bytes(0))).toBe(digest(bytesOf(5 * MiB, 1)));
  });
});
