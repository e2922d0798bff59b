// Received files through the real bridge and store: page → disk, 1 GiB in
// 1 MiB batches (files_batch, files_begin, files_append, files_close,
// files_finish), with the host process's memory sampled while the file grows;
// then the same file dropped on the main window (a real XDND drag) and read
// back into the page through files_read. Run under a display:
//   scripts/with-display.sh node bench/files/run.mjs
import { execFileSync } from "node:child_process";
import { readFileSync, statSync } from "node:fs";
import { figure, launchHost } from "../support.mjs";

const MiB = 1 << 20;
const blocks = Number(process.env.LIRRA_BENCH_FILES_MIB ?? 1024);

// Resident memory of the host process itself (not its web engine helpers).
function hostPssMiB(pid) {
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
  return Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0) / 1024;
}

const host = launchHost({ args: [], devtoolsPort: 9402, name: "files" });
const page = await host.page("main");

// ---- page → disk
await page.evaluate(`(async () => {
  const lirra = window.__LIRRA__;
  window.__block = new Uint8Array(${MiB});
  for (let at = 0; at < __block.length; at += 65536) crypto.getRandomValues(__block.subarray(at, at + 65536));
  // Warm the byte road once.
  const batch = await lirra.invoke("files_batch", { count: 1, from: "bench" });
  const { handle } = await lirra.invoke("files_begin", { batch, name: "warm.bin", size: ${MiB} });
  await lirra.invoke("files_append", __block, { headers: { "Lirra-Handle": String(handle) } });
  await lirra.invoke("files_close", { handle });
  await lirra.invoke("files_finish", { handle });
  return true;
})()`);
const samples = [hostPssMiB(host.child.pid)];
const sampler = setInterval(() => samples.push(hostPssMiB(host.child.pid)), 250);
const up = await page.evaluate(`(async () => {
  const lirra = window.__LIRRA__;
  const t = performance.now();
  const batch = await lirra.invoke("files_batch", { count: 1, from: "bench" });
  const { handle } = await lirra.invoke("files_begin", { batch, name: "big.bin", size: ${blocks} * ${MiB} });
  const headers = { headers: { "Lirra-Handle": String(handle) } };
  for (let i = 0; i < ${blocks}; i++) await lirra.invoke("files_append", __block, headers);
  const beforeClose = performance.now();
  await lirra.invoke("files_close", { handle });
  const path = await lirra.invoke("files_finish", { handle });
  const end = performance.now();
  return { path, seconds: (end - t) / 1000, closeMs: end - beforeClose };
})()`);
clearInterval(sampler);
if (statSync(up.path).size !== blocks * MiB) throw new Error(`the saved file has ${statSync(up.path).size} bytes`);
figure(`page → disk, ${blocks} MiB in 1 MiB batches`, (blocks * MiB) / 1e6 / up.seconds, "MB/s");
figure("  of which files_close + files_finish (flush to disk)", up.closeMs, "ms");
figure("host process PSS before the file", samples[0], "MiB");
figure("host process PSS, highest while the file grew", Math.max(...samples), "MiB");
figure("host process PSS after the file", samples[samples.length - 1], "MiB");

// ---- dropped file → page
const mainWindow = execFileSync("xdotool", ["search", "--name", "^Lirra$"], { encoding: "utf8" })
  .split("\n")
  .filter(Boolean)
  .find((id) => execFileSync("xprop", ["-id", id, "WM_CLASS"], { encoding: "utf8" }).includes('"lirra"'));
await page.evaluate(`window.__drops = []; window.__LIRRA__.listen("lirra://files-dropped", (p) => window.__drops.push(p)); true`);
execFileSync(process.env.LIRRA_DRAG_SOURCE ?? "build/lirra_drag_source", [mainWindow, up.path]);
await page.waitFor(`window.__drops.length === 1`);
for (const chunk of [MiB, 16 * MiB]) {
  const down = await page.evaluate(`(async () => {
    const lirra = window.__LIRRA__;
    const path = ${JSON.stringify(up.path)};
    const t = performance.now();
    let bytes = 0;
    for (let offset = 0; offset < ${blocks * MiB}; offset += ${chunk}) {
      const got = await lirra.invoke("files_read", { path, offset, length: ${chunk} });
      bytes += got.length;
    }
    return { bytes, seconds: (performance.now() - t) / 1000 };
  })()`);
  if (down.bytes !== blocks * MiB) throw new Error(`read ${down.bytes} bytes`);
  figure(`dropped file → page, ${chunk / MiB} MiB reads`, down.bytes / 1e6 / down.seconds, "MB/s");
}
figure("host process PSS after reading", hostPssMiB(host.child.pid), "MiB");
page.close();
await host.stop();
process.exit(0);
