// The bridge between page and host: small-call round trip and byte throughput
// in 1 MiB blocks both ways, measured inside the main page. Run under a display:
//   scripts/with-display.sh node bench/bridge/run.mjs
import { spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, chmodSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import WebSocket from "ws";
import { figure } from "../support.mjs";

const binary = process.env.LIRRA_BIN ?? "build/lirra";
const port = 9401;
const root = mkdtempSync(join(tmpdir(), "lirra-bench-"));
for (const d of ["home", "config", "data", "runtime"]) mkdirSync(join(root, d));
chmodSync(join(root, "runtime"), 0o700);
const env = {
  ...process.env, HOME: join(root, "home"), XDG_CONFIG_HOME: join(root, "config"), XDG_DATA_HOME: join(root, "data"),
  XDG_RUNTIME_DIR: join(root, "runtime"), LIRRA_DEVTOOLS_PORT: String(port), LIRRA_TEST_BYTES_ECHO: "1",
};
const child = spawn(binary, ["--hidden"], { env, stdio: "ignore" });

async function mainPage() {
  for (;;) {
    try {
      const list = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
      for (const target of list.filter((t) => t.type === "page")) {
        const ws = new WebSocket(target.webSocketDebuggerUrl, { maxPayload: 1 << 30 });
        await new Promise((r, e) => { ws.once("open", r); ws.once("error", e); });
        let id = 0;
        const evaluate = (expression) => new Promise((resolve) => {
          const mine = ++id;
          const onMessage = (m) => { const d = JSON.parse(String(m)); if (d.id === mine) { ws.off("message", onMessage); resolve(d.result?.result?.value); } };
          ws.on("message", onMessage);
          ws.send(JSON.stringify({ id: mine, method: "Runtime.evaluate", params: { expression, awaitPromise: true, returnByValue: true } }));
        });
        if ((await evaluate(`document.readyState === "complete" && window.__LIRRA__?.label`)) === "main") return evaluate;
        ws.close();
      }
    } catch {}
    await new Promise((r) => setTimeout(r, 100));
  }
}

const evaluate = await mainPage();
const result = await evaluate(`(async () => {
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
child.kill("SIGTERM");
await new Promise((r) => child.on("exit", r));
rmSync(root, { recursive: true, force: true });
process.exit(0);
