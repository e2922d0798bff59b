// How long one durable save of a document takes, the two ways it can be made
// on this machine: an IndexedDB transaction with strict durability inside the
// real program (what the app uses), and a host-side file written to a
// temporary name, fsync'ed and renamed over the old one (the alternative,
// which would also pay a bridge round trip of ~0.2 ms and base64 of the text).
// Both on the same folder's file system, 50 saves each of an 80 KB and a 1 MB text.
//   scripts/with-display.sh node bench/store/run.mjs
import { closeSync, fsyncSync, mkdtempSync, openSync, renameSync, rmSync, writeSync } from "node:fs";
import { join } from "node:path";
import { figure, launchHost, median, percentile } from "../support.mjs";

const SIZES = [80_000, 1_000_000];
const ROUNDS = 50;

function fileSaves(dir, size) {
  const text = "x".repeat(size);
  const target = join(dir, "library.json");
  const times = [];
  for (let i = 0; i < ROUNDS; i++) {
    const t = performance.now();
    const temp = target + ".tmp";
    const fd = openSync(temp, "w");
    writeSync(fd, text);
    fsyncSync(fd);
    closeSync(fd);
    renameSync(temp, target);
    const dirFd = openSync(dir, "r");
    fsyncSync(dirFd);
    closeSync(dirFd);
    times.push(performance.now() - t);
  }
  return times;
}

const host = launchHost({ devtoolsPort: 9417, name: "store" });
try {
  const page = await host.page("main");
  for (const size of SIZES) {
    const idb = await page.evaluate(`(async () => {
      const db = await new Promise((resolve, reject) => {
        const req = indexedDB.open("lirra-store-bench", 1);
        req.onupgradeneeded = () => req.result.createObjectStore("items");
        req.onsuccess = () => resolve(req.result);
        req.onerror = () => reject(req.error);
      });
      const text = "x".repeat(${size});
      const times = [];
      for (let i = 0; i < ${ROUNDS}; i++) {
        const t = performance.now();
        await new Promise((resolve, reject) => {
          const tx = db.transaction("items", "readwrite", { durability: "strict" });
          tx.objectStore("items").put(text + i, "library.json");
          tx.oncomplete = resolve;
          tx.onerror = () => reject(tx.error);
        });
        times.push(performance.now() - t);
      }
      return times;
    })()`);
    const files = fileSaves(mkdtempSync(join(host.dirs.data, "files-")), size);
    const kb = `${Math.round(size / 1000)} KB`;
    figure(`IndexedDB strict save, ${kb} (median)`, median(idb), "ms");
    figure(`IndexedDB strict save, ${kb} (p95)`, percentile(idb, 95), "ms");
    figure(`file write+fsync+rename, ${kb} (median)`, median(files), "ms");
    figure(`file write+fsync+rename, ${kb} (p95)`, percentile(files, 95), "ms");
  }
} finally {
  host.child.kill("SIGKILL");
  rmSync(host.root, { recursive: true, force: true });
}
