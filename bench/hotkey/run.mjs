// Global shortcut: from the key press (typed through XTest) to the Quick Pick
// window shown with its page reporting that it is visible, and to the page
// receiving lirra://pick-open; median and p95 over 30 presses. Run under a
// display:
//   scripts/with-display.sh node bench/hotkey/run.mjs
// PRESSES changes the count; LIRRA_BIN the program (the X helper is taken
// from the same folder). Times compare the helper's wall clock with the
// page's (performance.timeOrigin + now()), both on this machine's clock.
import { spawn } from "node:child_process";
import { chmodSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { createInterface } from "node:readline";
import WebSocket from "ws";
import { figure, median, percentile } from "../support.mjs";

const binary = process.env.LIRRA_BIN ?? "build/lirra";
const helperBinary = join(dirname(binary), "lirra_x_helper");
const presses = Number(process.env.PRESSES ?? 30);
const port = 9412;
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
  async waitFor(expression, timeoutMs = 10000) {
    const deadline = Date.now() + timeoutMs;
    while (Date.now() < deadline) {
      const value = await this.evaluate(expression);
      if (value) return value;
      await sleep(5);
    }
    throw new Error(`timed out: ${expression}`);
  }
}

async function pickPage() {
  for (;;) {
    try {
      const list = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
      for (const target of list.filter((t) => t.type === "page")) {
        const page = await Page.open(target.webSocketDebuggerUrl);
        if ((await page.evaluate(`document.readyState === "complete" && window.__LIRRA__ ? window.__LIRRA__.label : null`)) === "pick") return page;
        page.ws.close();
      }
    } catch {}
    await sleep(100);
  }
}

/** A helper process answering one line per request. */
function helper(...args) {
  const child = spawn(helperBinary, args, { stdio: ["pipe", "pipe", "inherit"] });
  const lines = [];
  const waiters = [];
  createInterface({ input: child.stdout }).on("line", (line) => (waiters.length ? waiters.shift()(line) : lines.push(line)));
  return {
    child,
    line: () => (lines.length ? Promise.resolve(lines.shift()) : new Promise((r) => waiters.push(r))),
    send: (text) => child.stdin.write(`${text}\n`),
  };
}

const root = mkdtempSync(join(tmpdir(), "lirra-bench-hotkey-"));
const dirs = Object.fromEntries(["home", "config", "data", "runtime", "tmp"].map((d) => [d, join(root, d)]));
for (const d of Object.values(dirs)) mkdirSync(d, { recursive: true });
chmodSync(dirs.runtime, 0o700);
const host = spawn(binary, ["--hidden"], {
  env: { ...process.env, HOME: dirs.home, XDG_CONFIG_HOME: dirs.config, XDG_DATA_HOME: dirs.data, XDG_RUNTIME_DIR: dirs.runtime, TMPDIR: dirs.tmp, LIRRA_DEVTOOLS_PORT: String(port) },
  stdio: "ignore",
});

try {
  const page = await pickPage();
  await page.evaluate(`window.__shown = []; window.__opened = [];
    document.addEventListener("visibilitychange", () => { if (document.visibilityState === "visible") window.__shown.push(performance.timeOrigin + performance.now()); });
    window.__LIRRA__.listen("lirra://pick-open", () => window.__opened.push(performance.timeOrigin + performance.now())); true`);
  const other = helper("window", "Hotkey Bench Target");
  const target = await other.line();
  const keys = helper("keys");
  const activate = () => new Promise((r) => spawn("xdotool", ["windowactivate", "--sync", target], { stdio: "ignore" }).on("exit", r));

  const shown = [];
  const opened = [];
  for (let i = 0; i < presses; i++) {
    await activate();
    await sleep(150);
    keys.send("ctrl+shift+v");
    const pressed = Number(await keys.line());
    await page.waitFor(`window.__shown.length === ${i + 1} && window.__opened.length === ${i + 1}`);
    const [visibleAt, openAt] = await page.evaluate(`[window.__shown.at(-1), window.__opened.at(-1)]`);
    shown.push(visibleAt - pressed);
    opened.push(openAt - pressed);
    keys.send("ctrl+shift+v");
    await keys.line();
    await page.waitFor(`document.visibilityState === "hidden"`);
  }
  console.log(`global shortcut, ${presses} presses`);
  figure("press -> page visible: median", median(shown), "ms");
  figure("press -> page visible: p95", percentile(shown, 95), "ms");
  figure("press -> lirra://pick-open in page: median", median(opened), "ms");
  figure("press -> lirra://pick-open in page: p95", percentile(opened, 95), "ms");
  other.child.stdin.end();
  keys.child.stdin.end();
  page.ws.close();
} finally {
  host.kill("SIGTERM");
  await new Promise((r) => host.once("exit", r));
  rmSync(root, { recursive: true, force: true });
}
