// Clipboard watcher: how long a copy in another application takes to reach
// the main page as lirra://clip (median and max over 50 copies), and the
// watcher thread's CPU time over 60 idle seconds. Run under a display:
//   scripts/with-display.sh node bench/clip/run.mjs
// COPIES and IDLE_SECONDS change the counts; LIRRA_BIN the program.
import { spawn } from "node:child_process";
import { chmodSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import WebSocket from "ws";
import { figure, median, percentile } from "../support.mjs";

const binary = process.env.LIRRA_BIN ?? "build/lirra";
const copies = Number(process.env.COPIES ?? 50);
const idleSeconds = Number(process.env.IDLE_SECONDS ?? 60);
const port = 9410;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

class Page {
  static async open(url) {
    const ws = new WebSocket(url, { perMessageDeflate: false });
    await new Promise((r, e) => { ws.once("open", r); ws.once("error", e); });
    return new Page(ws);
  }
  constructor(ws) {
    this.ws = ws;
    this.next = 1;
    this.waiting = new Map();
    ws.on("message", (m) => {
      const msg = JSON.parse(String(m));
      const w = this.waiting.get(msg.id);
      if (w) { this.waiting.delete(msg.id); w(msg.result?.result?.value); }
    });
  }
  evaluate(expression) {
    const id = this.next++;
    return new Promise((r) => {
      this.waiting.set(id, r);
      this.ws.send(JSON.stringify({ id, method: "Runtime.evaluate", params: { expression, awaitPromise: true, returnByValue: true } }));
    });
  }
}

async function mainPage() {
  for (;;) {
    try {
      const list = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
      for (const target of list.filter((t) => t.type === "page")) {
        const page = await Page.open(target.webSocketDebuggerUrl);
        if ((await page.evaluate(`document.readyState === "complete" && window.__LIRRA__ ? window.__LIRRA__.label : null`)) === "main") return page;
        page.ws.close();
      }
    } catch {}
    await sleep(100);
  }
}

/** CPU time of the program's thread with this name, in milliseconds. */
function threadCpuMs(pid, name) {
  for (const tid of readdirSync(`/proc/${pid}/task`)) {
    if (readFileSync(`/proc/${pid}/task/${tid}/comm`, "utf8").trim() !== name) continue;
    // schedstat: nanoseconds on the CPU, first field.
    return Number(readFileSync(`/proc/${pid}/task/${tid}/schedstat`, "utf8").split(" ")[0]) / 1e6;
  }
  throw new Error(`no thread named ${name}`);
}

function processCpuMs(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
  return ((Number(fields[11]) + Number(fields[12])) * 1000) / 100; // utime + stime, 100 ticks a second
}

const root = mkdtempSync(join(tmpdir(), "lirra-bench-clip-"));
for (const d of ["home", "config", "data", "runtime", "tmp"]) mkdirSync(join(root, d));
chmodSync(join(root, "runtime"), 0o700);
const env = {
  ...process.env, HOME: join(root, "home"), XDG_CONFIG_HOME: join(root, "config"), XDG_DATA_HOME: join(root, "data"),
  XDG_RUNTIME_DIR: join(root, "runtime"), TMPDIR: join(root, "tmp"), LIRRA_DEVTOOLS_PORT: String(port),
};
const child = spawn(binary, ["--hidden"], { env, stdio: "ignore" });
const owners = [];
try {
  const page = await mainPage();
  await page.evaluate(`(async () => {
    window.__arrivals = [];
    await window.__LIRRA__.listen("lirra://clip", (p) => window.__arrivals.push({ at: Date.now(), text: p.text }));
    return true;
  })()`);
  await sleep(1000);

  const delays = [];
  for (let i = 0; i < copies; i++) {
    // A random moment within the poll interval, as a person copies.
    await sleep(Math.random() * 400);
    const text = `bench copy ${i} ${Math.random()}`;
    const copiedAt = Date.now();
    const xclip = spawn("xclip", ["-selection", "clipboard", "-quiet"], { stdio: ["pipe", "ignore", "ignore"] });
    xclip.stdin.end(text);
    owners.push(xclip);
    for (;;) {
      const arrived = await page.evaluate(`(window.__arrivals.find((a) => a.text === ${JSON.stringify(text)}) || {}).at || 0`);
      if (arrived) { delays.push(arrived - copiedAt); break; }
      await sleep(20);
    }
  }
  figure(`copy → lirra://clip, min of ${copies}`, Math.min(...delays), "ms");
  figure(`copy → lirra://clip, median of ${copies}`, median(delays), "ms");
  figure(`copy → lirra://clip, p95 of ${copies}`, percentile(delays, 95), "ms");
  figure(`copy → lirra://clip, max of ${copies}`, Math.max(...delays), "ms");

  page.ws.close();
  await sleep(1000);
  const watcherBefore = threadCpuMs(child.pid, "clip-watcher");
  const processBefore = processCpuMs(child.pid);
  await sleep(idleSeconds * 1000);
  const watcherCpu = threadCpuMs(child.pid, "clip-watcher") - watcherBefore;
  figure(`watcher thread CPU over ${idleSeconds} idle s`, watcherCpu, "ms");
  figure(`watcher thread CPU share while idle`, (watcherCpu / (idleSeconds * 1000)) * 100, "%");
  figure(`host process CPU (all its threads) over ${idleSeconds} idle s`, processCpuMs(child.pid) - processBefore, "ms");
} finally {
  for (const o of owners) o.kill();
  child.kill("SIGTERM");
  await sleep(500);
  rmSync(root, { recursive: true, force: true });
}
