// The bridge between page and host: small-call round trip and byte throughput
// in 1 MiB blocks both ways, measured inside the main page. Run under a display:
//   scripts/with-display.sh node bench/bridge/run.mjs
import { figure, launchHost } from "../support.mjs";

const host = launchHost({ devtoolsPort: 9401, name: "bridge", env: { LIRRA_TEST_COMMANDS: "1" } });
const page = await host.page("main");
const result = await page.evaluate(`(async () => {
  const host = window.__LIRRA__;
  const times = [];
  for (let i = 0; i < 50; i++) await host.invoke("ask_paste_permission");
  for (let i = 0; i < 1000; i++) { const t = performance.now(); await host.invoke("ask_paste_permission"); times.push(performance.now() - t); }
  times.sort((a, b) => a - b);
  const block = new Uint8Array(1 << 20);
  crypto.getRandomValues(block.subarray(0, 65536));
  const blocks = 100;
  await host.invoke("files_append", block, { headers: { "Lirra-Handle": "1" } });
  let t = performance.now();
  for (let i = 0; i < blocks; i++) await host.invoke("files_append", block, { headers: { "Lirra-Handle": "1" } });
  const up = blocks / ((performance.now() - t) / 1000);
  t = performance.now();
  let bytes = 0;
  for (let i = 0; i < blocks; i++) bytes += (await host.invoke("files_read", { path: "/", offset: 0, length: 1 << 20 })).length;
  const down = bytes / (1 << 20) / ((performance.now() - t) / 1000);
  return { median: times[499], p99: times[989], up, down };
})()`);
figure("small call round trip (median)", result.median, "ms");
figure("small call round trip (p99)", result.p99, "ms");
figure("bytes page → host, 1 MiB blocks", result.up * 1.048576, "MB/s");
figure("bytes host → page, 1 MiB blocks", result.down * 1.048576, "MB/s");
page.close();
await host.stop();
process.exit(0);
