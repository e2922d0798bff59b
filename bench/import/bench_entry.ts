// Runs in Chromium: import of a large CSV, and backup and restore of a
// library with many pictures through the real media store.
import { newId } from "../../web/app/text/ids";
import { emptyLibrary, type LibraryDoc, type Reply } from "../../web/app/library/library_doc";
import { getMedia, putMedia } from "../../web/app/storage/media";
import { bigCsv } from "./node_entry";
import { base64Blob, storePicture } from "../../web/app/storage/pictures";
import { mimeForName } from "../../web/app/clips/history";
import { buildBackup, importText } from "../../web/app/transfer/transfer";
import { blobBase64 } from "../../web/app/storage/pictures";

const ctx = () => ({
  now: Date.now(),
  newId: () => newId(),
  storePicture: (name: string, base64: string) => storePicture(base64Blob(base64, mimeForName(name))),
});

export async function importCsvBench(rows: number): Promise<{ ms: number; bytes: number; message: string }> {
  const text = bigCsv(rows);
  const started = performance.now();
  const out = await importText(emptyLibrary(0), "big.csv", text, ctx());
  const ms = performance.now() - started;
  return { ms, bytes: new Blob([text]).size, message: out.message };
}

async function photo(i: number, w: number, h: number): Promise<Blob> {
  const c = document.createElement("canvas");
  c.width = w;
  c.height = h;
  const g = c.getContext("2d")!;
  // Noise keeps the JPEG from compressing to nothing, like a real photo.
  const img = g.createImageData(w, h);
  let seed = i * 7919 + 1;
  for (let p = 0; p < img.data.length; p += 4) {
    seed = (seed * 1103515245 + 12345) & 0x7fffffff;
    img.data[p] = (p / 4) % w;
    img.data[p + 1] = seed & 0xff;
    img.data[p + 2] = (i * 40) & 0xff;
    img.data[p + 3] = 255;
  }
  g.putImageData(img, 0, 0);
  return new Promise((r) => c.toBlob((b) => r(b!), "image/jpeg", 0.85));
}

export async function backupBench(count: number): Promise<{ seedMs: number; backupMs: number; readMs: number; bytes: number; pictureBytes: number; restoreMs: number; message: string }> {
  const lib: LibraryDoc = emptyLibrary(0);
  lib.folders.push({ id: "f", name: "Pictures", color: "kopi" });
  const seedStart = performance.now();
  let pictureBytes = 0;
  for (let i = 0; i < count; i++) {
    const blob = await photo(i, 800, 600);
    pictureBytes += blob.size;
    const id = newId();
    await putMedia(`${id}.jpg`, blob);
    const reply: Reply = {
      id: newId(), folderId: "f", title: "Picture", text: "", kind: "image", createdAt: 1, updatedAt: 1,
      media: { file: `${id}.jpg`, thumb: `${id}.thumb.jpg`, mime: "image/jpeg", w: 800, h: 600, bytes: blob.size },
    };
    lib.replies.push(reply);
  }
  const seedMs = performance.now() - seedStart;

  const started = performance.now();
  let readMs = 0;
  const { parts } = await buildBackup(lib, async (name) => {
    const t = performance.now();
    const blob = await getMedia(name);
    const data = blob ? await blobBase64(blob) : undefined;
    readMs += performance.now() - t;
    return data;
  }, Date.now());
  // The download itself: the text wrapped in a blob, as the page offers it.
  const file = new Blob(parts, { type: "application/json" });
  const backupMs = performance.now() - started;

  const restoreStart = performance.now();
  const out = await importText(emptyLibrary(0), "lirra-backup.json", await file.text(), ctx());
  const restoreMs = performance.now() - restoreStart;
  return { seedMs, backupMs, readMs, bytes: file.size, pictureBytes, restoreMs, message: out.message };
}
