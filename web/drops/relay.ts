// Relay drops: files that wait on the service, sealed chunk by chunk, for a
// device that is not online now. Uploads and downloads move one 4 MiB chunk
// at a time, so neither side holds a whole file; a download keeps all files
// of a drop or none.
import type { FileMeta, FileSource, FileWriter, Progress, SavedFile, SinkFactory } from "./channel_protocol";
import { chunkCount, openChunk, sealChunk } from "./chunks";
import { newDropId, newDropKey } from "./drop_crypto";
import { DropError } from "./errors";
import { newFileHasher } from "./file_hasher";
import { cleanFileName } from "./file_names";
import { openManifest, sealManifest, type Manifest, type ManifestFile } from "./manifest";
import { chunkBytes } from "./protocol";
import { base64urlDecode, base64urlEncode } from "../sync/encoding";

/** The drop endpoints of the sync client. */
export interface DropClient {
  createDrop(body: unknown): Promise<any>;
  putDropChunk(dropId: string, file: number, chunk: number, bytes: Uint8Array): Promise<void>;
  dropReady(dropId: string, body: { manifest: string; kv: number }): Promise<unknown>;
  dropDone(dropId: string): Promise<unknown>;
  listDrops(): Promise<any>;
  getDropChunk(dropId: string, file: number, chunk: number): Promise<Uint8Array>;
}

export interface DropKeys {
  kv: number;
  vk(version: number): Uint8Array | undefined;
  name: string;
}

export interface DropRecord {
  id: string;
  from: string;
  files: { size: number; chunks: number }[];
  bytes: number;
  expiresAt: number;
  kv: number;
  manifest: string;
}

/** Files larger than this only go straight across. */
export const RELAY_FILE_LIMIT = 104857600;

interface Transfer {
  onProgress?: Progress;
  signal?: AbortSignal;
}

function checkAbort(signal?: AbortSignal): void {
  if (signal?.aborted) throw new DropError("cancelled");
}

/**
 * A request started now and awaited later: it never rejects on its own, so a
 * failure waits, unreported, until the caller asks for it.
 */
class Pending<T> {
  private readonly settled: Promise<{ ok: true; value: T } | { ok: false; error: unknown }>;
  constructor(work: Promise<T>) {
    this.settled = work.then(
      (value) => ({ ok: true as const, value }),
      (error: unknown) => ({ ok: false as const, error }),
    );
  }
  async result(): Promise<T> {
    const r = await this.settled;
    if (!r.ok) throw r.error;
    return r.value;
  }
  async settle(): Promise<void> {
    await this.settled;
  }
}

export async function uploadDrop(client: DropClient, keys: DropKeys, recipients: string[], sources: readonly FileSource[], options: Transfer = {}): Promise<DropRecord> {
  const id = newDropId();
  const dropKey = newDropKey();
  const record = (await client.createDrop({ id, to: recipients, files: sources.map((s) => ({ size: s.size, chunks: chunkCount(s.size) })) })) as DropRecord;
  // One chunk goes up at a time, in order; the next one is read, hashed and
  // sealed while it does, so the network and the processor both keep busy.
  let sending: Pending<void> | null = null;
  try {
    const manifest: Manifest = { v: 1, key: base64urlEncode(dropKey), name: keys.name, at: Date.now(), files: [] };
    const total = sources.reduce((n, s) => n + s.size, 0);
    let done = 0;
    for (const [f, source] of sources.entries()) {
      const count = chunkCount(source.size);
      const hasher = await newFileHasher();
      for (let c = 0; c < count; c++) {
        checkAbort(options.signal);
        const start = c * chunkBytes;
        const length = Math.min(chunkBytes, source.size - start);
        const plain = length > 0 ? await readFully(source, start, length) : new Uint8Array(0);
        // The engine seals on a thread of its own while this one hashes.
        const sealing = sealChunk(dropKey, id, f, c, count, plain);
        hasher.update(plain);
        const sealed = await sealing;
        await sending?.result();
        checkAbort(options.signal);
        sending = new Pending(
          client.putDropChunk(id, f, c, sealed).then(() => {
            done += length;
            options.onProgress?.(done, total);
          }),
        );
      }
      manifest.files.push({ name: source.name, size: source.size, type: source.type, sha256: hasher.hex(), chunks: count });
    }
    await sending?.result();
    const vaultKey = keys.vk(keys.kv);
    if (!vaultKey) throw new DropError("key");
    await client.dropReady(id, { manifest: sealManifest(vaultKey, id, manifest), kv: keys.kv });
    return { ...record, id: record?.id ?? id };
  } catch (err) {
    // A half drop is never left behind: done discards it on the service,
    // after the chunk on its way, so that nothing lands after the discard.
    await sending?.settle();
    await client.dropDone(id).catch(() => {});
    throw err;
  }
}

/** A file source may answer a read with fewer bytes than asked; a chunk needs them all. */
async function readFully(source: FileSource, offset: number, length: number): Promise<Uint8Array> {
  const first = await source.read(offset, length);
  if (first.length === length) return first;
  const out = new Uint8Array(length);
  out.set(first);
  let have = first.length;
  while (have < length) {
    const more = await source.read(offset + have, length - have);
    if (more.length === 0) throw new Error(`${source.name} ended early`);
    out.set(more, have);
    have += more.length;
  }
  return out;
}

export function openDrop(keys: DropKeys, drop: DropRecord): Manifest {
  const vaultKey = keys.vk(drop.kv);
  if (!vaultKey) throw new DropError("key");
  let manifest: Manifest;
  try {
    manifest = openManifest(vaultKey, drop.id, drop.manifest);
  } catch {
    throw new DropError("manifest");
  }
  const listed = Array.isArray(drop.files) ? drop.files : [];
  const agrees =
    manifest.files.length === listed.length &&
    manifest.files.every((f: ManifestFile, i) => f.size === listed[i]?.size && f.chunks === listed[i]?.chunks);
  if (!agrees) throw new DropError("manifest");
  return manifest;
}

export function peekDrop(keys: DropKeys, drop: DropRecord, knownName: (deviceId: string) => string): { from: string; files: FileMeta[] } | null {
  try {
    const m = openDrop(keys, drop);
    return {
      from: typeof m.name === "string" && m.name ? m.name : knownName(drop.from),
      files: m.files.map((f) => ({ name: String(f.name), size: f.size, type: String(f.type ?? "") })),
    };
  } catch {
    return null;
  }
}

export interface DownloadOptions extends Transfer {
  onFile?: (file: SavedFile) => void;
}

export async function downloadDrop(
  client: DropClient,
  keys: DropKeys,
  drop: DropRecord,
  sinkFactory: SinkFactory,
  options: DownloadOptions = {},
): Promise<{ files: SavedFile[]; done: boolean }> {
  const manifest = openDrop(keys, drop);
  const dropKey = base64urlDecode(manifest.key);
  const writers: { meta: FileMeta; writer: FileWriter }[] = [];
  const total = manifest.files.reduce((n, f) => n + f.size, 0);
  let received = 0;
  // A chunk fetched and opened: the engine opens it on a thread of its own.
  const fetchOpened = (f: number, c: number) =>
    client.getDropChunk(drop.id, f, c).then((sealed) => openChunk(dropKey, drop.id, f, c, manifest.files[f].chunks, sealed));
  let fetching: { f: number; c: number; pending: Pending<Uint8Array> } | null = null;
  try {
    for (const [f, file] of manifest.files.entries()) {
      const meta: FileMeta = { name: cleanFileName(String(file.name)), size: file.size, type: String(file.type ?? "") };
      const writer = await sinkFactory(meta, f);
      writers.push({ meta, writer });
      const hasher = await newFileHasher();
      for (let c = 0; c < file.chunks; c++) {
        checkAbort(options.signal);
        const plain = await (fetching?.f === f && fetching.c === c ? fetching.pending.result() : fetchOpened(f, c));
        // The next chunk comes down and is opened while this one is hashed and written.
        const [nf, nc] = c + 1 < file.chunks ? [f, c + 1] : [f + 1, 0];
        fetching = nf < manifest.files.length ? { f: nf, c: nc, pending: new Pending(fetchOpened(nf, nc)) } : null;
        hasher.update(plain);
        await writer.write(plain);
        received += plain.length;
        options.onProgress?.(received, total);
      }
      if (hasher.hex() !== file.sha256) throw new DropError("hash");
      await writer.close();
    }
  } catch (err) {
    // All files of a drop or none: every writer goes, finished reading or not.
    await fetching?.pending.settle();
    for (const { writer } of writers) await writer.abort().catch(() => {});
    throw err;
  }
  const files: SavedFile[] = [];
  for (const [index, { meta, writer }] of writers.entries()) {
    const saved: SavedFile = { meta, index, saved: await writer.finish() };
    files.push(saved);
    options.onFile?.(saved);
  }
  let done = true;
  await client.dropDone(drop.id).catch(() => (done = false));
  return { files, done };
}
