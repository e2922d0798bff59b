// Launch → main page ready, and the memory of the program with all its web
// processes (PSS), over several launches. Run under a display:
//   scripts/with-display.sh node bench/startup/run.mjs
import { spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, chmodSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import WebSocket from "ws";
import { figure, median, pssMiB } from "../support.mjs";

const binary = process.env.LIRRA_BIN ?? "build/lirra";
const runs = Number(process.env.RUNS ?? 5);
const port = 9400;

async function pagesReady() {
  const list = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
  const labels = [];
  for (const target of list.filter((t) => t.type === "page")) {
    const ws = new WebSocket(target.webSocketDebuggerUrl);
    await new Promise((r, e) => { ws.once("open", r); ws.once("error", e); });
    const answer = await new Promise((r) => {
      ws.once("message", (m) => r(JSON.parse(String(m))));
      ws.send(JSON.stringify({ id: 1, method: "Runtime.evaluate", params: { expression: `document.documentElement.dataset.ready === "1" ? window.__LIRRA__.label : null`, returnByValue: true } }));
    });
    ws.close();
    if (answer.result?.result?.value) labels.push(answer.result.result.value);
  }
  return labels;
}

const startTimes = [];
const memory = [];
for (let i = 0; i < runs; i++) {
  const root = mkdtempSync(join(tmpdir(), "lirra-bench-"));
  for (const d of ["home", "config", "data", "runtime"]) mkdirSync(join(root, d));
  chmodSync(join(root, "runtime"), 0o700);
  const env = { ...process.env, HOME: join(root, "home"), XDG_CONFIG_HOME: join(root, "config"), XDG_DATA_HOME: join(root, "data"), XDG_RUNTIME_DIR: join(root, "runtime"), LIRRA_DEVTOOLS_PORT: String(port) };
  const started = performance.now();
  const child = spawn(binary, [], { env, stdio: "ignore" });
  let mainAt = 0;
  for (;;) {
    const labels = await pagesReady().catch(() => []);
    if (!mainAt && labels.includes("main")) mainAt = performance.now();
    if (labels.length === 2) break;
    await new Promise((r) => setTimeout(r, 10));
  }
  startTimes.push(mainAt - started);
  await new Promise((r) => setTimeout(r, 1500)); // let both pages settle
  memory.push(pssMiB(child.pid));
  child.kill("SIGTERM");
  await new Promise((r) => child.on("exit", r));
  rmSync(root, { recursive: true, force: true });
}
figure("launch → main page ready (median)", median(startTimes), "ms");
figure("launch → main page ready (max)", Math.max(...startTimes), "ms");
figure("memory, both pages loaded (PSS, median)", median(memory), "MiB");
