// Shared pieces of the benchmarks: figures, process memory, the built web app
// in Debian's Chromium, and the real program started in folders of its own.
import { spawn } from "node:child_process";
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { readFile } from "node:fs/promises";
import { createServer } from "node:http";
import { availableParallelism, tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath, pathToFileURL } from "node:url";
import WebSocket from "ws";

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor((sorted.length - 1) / 2)];
}

export function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

/**
 * Prints one figure; with a goal (`{ below: n }` or `{ atMost: n }`, in the
 * figure's unit) it is printed beside it with whether this run met it.
 */
export function figure(name, value, unit, goal) {
  const shown = `${name.padEnd(56)} ${typeof value === "number" ? value.toFixed(2) : value} ${unit}`;
  if (!goal) return console.log(shown);
  // A goal is an upper bound ({below} or {atMost}) or, for rates, a lower one ({atLeast}).
  const [sign, limit, met] =
    goal.atLeast !== undefined
      ? ["≥", goal.atLeast, value >= goal.atLeast]
      : goal.below !== undefined
        ? ["<", goal.below, value < goal.below]
        : ["≤", goal.atMost, value <= goal.atMost];
  console.log(`${shown.padEnd(74)} goal ${sign} ${limit} ${unit}: ${typeof value === "number" && met ? "met" : "NOT met"}`);
}

/** The machine's load average over the last minute, printed with the figures (they depend on it). */
export function loadLine() {
  const [one, five] = readFileSync("/proc/loadavg", "utf8").split(" ");
  return `load average ${one} (1 min), ${five} (5 min) on ${availableParallelism()} cores`;
}

/** The process and all its descendants. */
export function processTree(rootPid) {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {}
  }
  const all = [];
  const walk = (pid) => {
    all.push(pid);
    for (const child of children.get(pid) ?? []) walk(child);
  };
  walk(rootPid);
  return all;
}

/** Proportional set size of a process tree, in MiB. */
export function pssMiB(rootPid) {
  let kib = 0;
  for (const pid of processTree(rootPid)) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      kib += Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
    } catch {}
  }
  return kib / 1024;
}

/** A process's PSS in KiB: all of it, and the part in files (libraries, shared with every process that maps them). */
function pssKiB(pid) {
  try {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
    const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, "m").exec(rollup)?.[1] ?? 0);
    return { all: field("Pss"), file: field("Pss_File") };
  } catch {
    return { all: 0, file: 0 };
  }
}

/**
 * How many processes outside the tree of `root` map the web engine's library
 * now. PSS shares a library's pages among all its users, so the program's
 * figure drops by tens of MiB while another Chromium-based program runs.
 */
export function otherEngineUsers(root) {
  const ours = new Set(processTree(root));
  let n = 0;
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry) || ours.has(Number(entry))) continue;
    try {
      if (readFileSync(`/proc/${entry}/maps`, "utf8").includes("libQt6WebEngineCore")) n++;
    } catch {}
  }
  return n;
}

/** What a process of the program is: the host itself, a page's web process (renderer), the GPU process, or another helper. */
function processKind(pid, root) {
  if (pid === root) return "host";
  let cmd = "";
  try {
    cmd = readFileSync(`/proc/${pid}/cmdline`, "utf8");
  } catch {}
  const type = /--type=([a-z-]+)/.exec(cmd)?.[1];
  return type === "renderer" ? "renderer" : type === "gpu-process" ? "gpu" : "helpers";
}

/** PSS of the program's processes in MiB: the total, by kind, and each renderer (largest first). */
export function pssByKind(root) {
  const kinds = { host: 0, renderer: 0, gpu: 0, helpers: 0 };
  const ownKinds = { host: 0, renderer: 0, gpu: 0, helpers: 0 };
  const renderers = [];
  let total = 0;
  let files = 0;
  for (const pid of processTree(root)) {
    const pss = pssKiB(pid);
    const mib = pss.all / 1024;
    const kind = processKind(pid, root);
    kinds[kind] += mib;
    ownKinds[kind] += (pss.all - pss.file) / 1024;
    total += mib;
    files += pss.file / 1024;
    if (kind === "renderer") renderers.push(mib);
  }
  // "own": what the program itself holds (PSS minus mapped files).
  return { total, own: total - files, files, others: otherEngineUsers(root), ...kinds, ownKinds, renderers: renderers.sort((a, b) => b - a) };
}

/** CPU time (user + system) of a process in ms, 0 once it is gone. */
export function cpuMs(pid) {
  try {
    const f = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
    return ((Number(f[11]) + Number(f[12])) * 1000) / 100;
  } catch {
    return 0;
  }
}

/**
 * CPU time so far of a process tree by kind (host, renderer, gpu, helpers),
 * in ms, leaving out the trees of `skip`: take it before and after a run and
 * subtract (cpuSince), to see which process did the work.
 */
export function cpuByKind(root, skip = []) {
  const skipped = new Set(skip.flatMap((p) => processTree(p)));
  const kinds = { host: 0, renderer: 0, gpu: 0, helpers: 0 };
  for (const pid of processTree(root)) if (!skipped.has(pid)) kinds[processKind(pid, root)] += cpuMs(pid);
  return kinds;
}

/** The CPU used by kind between two cpuByKind readings, in ms. */
export function cpuSince(before, after) {
  return Object.fromEntries(Object.keys(after).map((k) => [k, after[k] - (before[k] ?? 0)]));
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const repoRoot = fileURLToPath(new URL("..", import.meta.url));

// ---- Debian's Chromium, driven by playwright-core

/** Debian's Chromium (LIRRA_CHROMIUM to use another), headless. */
export async function launchChromium(extraArgs = []) {
  // Loaded here so that the benches of the host and the service do not pay for it.
  const { chromium } = await import("playwright-core");
  const args = ["--disable-gpu", "--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run", ...extraArgs];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  return chromium.launch({ executablePath: process.env.LIRRA_CHROMIUM ?? "/usr/bin/chromium", args });
}

/** An HTTP server on loopback (a secure context, so WebCrypto exists there). */
async function serve(handler) {
  const server = createServer(handler);
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  return { origin: `http://127.0.0.1:${server.address().port}`, close: () => server.close() };
}

const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml", ".wav": "audio/wav" };

/**
 * The built web app (`root`: build/web, or LIRRA_WEB_OUT) on loopback. Unknown
 * paths get the page, as the host answers them; /__blank__ is an empty page on
 * the app's origin, to fill its storage before the app starts.
 */
export async function serveBuiltWeb(root = process.env.LIRRA_WEB_OUT ?? join(repoRoot, "build", "web")) {
  return serve(async (req, res) => {
    const path = new URL(req.url, "http://x").pathname;
    if (path === "/__blank__") {
      res.writeHead(200, { "content-type": "text/html" }).end("<!doctype html><title>blank</title>");
      return;
    }
    for (const candidate of [path, "/index.html"]) {
      const file = normalize(join(root, candidate));
      if (!file.startsWith(root)) continue;
      try {
        const body = await readFile(file);
        res.writeHead(200, { "content-type": types[extname(file)] ?? "application/octet-stream" }).end(body);
        return;
      } catch {}
    }
    res.writeHead(404).end();
  });
}

/**
 * A new page of the built app at origin + path, with a stand-in host and the
 * given app files already in its storage (name → document text), set up as
 * after the first-run setup. Returns the context (close it) and the page.
 */
export async function openApp(browser, origin, { viewport, files, path }) {
  const context = await browser.newContext({ viewport });
  const page = await context.newPage();
  await page.addInitScript(() => {
    window.__LIRRA__ = {
      label: "main",
      invoke: (name) => Promise.resolve(name === "desktop_info" ? { os: "windows", paused: false, hotkey: "CommandOrControl+Shift+V", startAtLogin: false, computer: "BENCH", canPaste: true } : null),
      listen: () => Promise.resolve(() => {}),
    };
  });
  await page.goto(origin + "/__blank__");
  // Documents past localStorage's quota (a library of 50,000 replies) go
  // straight into the document store, as the program keeps them.
  await page.evaluate(async (stored) => {
    localStorage.setItem("lirra.setupDone", "1");
    const big = Object.entries(stored).filter(([, doc]) => doc.length > 2_000_000);
    for (const [name, doc] of Object.entries(stored)) if (doc.length <= 2_000_000) localStorage.setItem("lirra.file." + name, doc);
    if (!big.length) return;
    const db = await new Promise((resolve, reject) => {
      const req = indexedDB.open("lirra-store", 1);
      req.onupgradeneeded = () => ["items", "moved"].forEach((s) => req.result.createObjectStore(s));
      req.onsuccess = () => resolve(req.result);
      req.onerror = () => reject(req.error);
    });
    await new Promise((resolve, reject) => {
      const tx = db.transaction("items", "readwrite");
      for (const [name, doc] of big) tx.objectStore("items").put(doc, "lirra.file." + name);
      tx.oncomplete = resolve;
      tx.onerror = () => reject(tx.error);
    });
    db.close();
  }, files);
  await page.goto(origin + path);
  await page.waitForSelector("html[data-ready]", { state: "attached" });
  return { context, page };
}

/**
 * Bundles a TypeScript entry for the page (its exports on globalThis.lirraBench)
 * and serves it with a page that loads it: open `origin + "/"`.
 */
export async function serveBenchScript(entry) {
  const { build } = await import("esbuild");
  const out = await build({ entryPoints: [entry], bundle: true, format: "iife", globalName: "lirraBench", platform: "browser", target: "chrome102", write: false, outfile: "bench.js", logLevel: "warning" });
  const script = out.outputFiles[0].text;
  return serve((req, res) => {
    res.setHeader("content-type", req.url === "/bench.js" ? "text/javascript" : "text/html");
    res.end(req.url === "/bench.js" ? script : '<!doctype html><script src="/bench.js"></script>');
  });
}

/** Bundles a TypeScript entry for Node into dir and imports it. */
export async function importForNode(entry, dir) {
  const { build } = await import("esbuild");
  const outfile = join(dir, "bench.mjs");
  await build({ entryPoints: [entry], bundle: true, format: "esm", platform: "node", outfile, logLevel: "warning" });
  return import(pathToFileURL(outfile).href);
}

// ---- the real program, in folders of its own

/** A page of the program through its debugging port (Chrome DevTools Protocol). */
class HostPage {
  static async open(url) {
    const ws = new WebSocket(url, { perMessageDeflate: false, maxPayload: 1 << 30 });
    await new Promise((r, e) => { ws.once("open", r); ws.once("error", e); });
    return new HostPage(ws);
  }
  constructor(ws) {
    this.ws = ws;
    this.next = 1;
    this.waiting = new Map();
    ws.on("message", (m) => {
      const msg = JSON.parse(String(m));
      const w = this.waiting.get(msg.id);
      if (w) { this.waiting.delete(msg.id); w(msg); }
    });
  }
  /** The value of an expression in the page (promises awaited); throws what the page threw. */
  async evaluate(expression) {
    const id = this.next++;
    const msg = await new Promise((r) => {
      this.waiting.set(id, r);
      this.ws.send(JSON.stringify({ id, method: "Runtime.evaluate", params: { expression, awaitPromise: true, returnByValue: true } }));
    });
    const result = msg.result ?? {};
    if (result.exceptionDetails) throw new Error(JSON.stringify(result.exceptionDetails.exception?.description ?? result.exceptionDetails.text));
    return result.result?.value;
  }
  /** Polls until the expression is truthy; its value. */
  async waitFor(expression, timeoutMs = 20000) {
    const end = Date.now() + timeoutMs;
    while (Date.now() < end) {
      const value = await this.evaluate(expression).catch(() => null);
      if (value) return value;
      await sleep(5);
    }
    throw new Error(`timed out: ${expression}`);
  }
  close() {
    this.ws.close();
  }
}

/** Ready as soon as the document has loaded; pass DATA_READY to wait for the app's own start. */
export const LOADED = `document.readyState === "complete"`;
export const DATA_READY = `document.documentElement.dataset.ready === "1"`;

/**
 * Starts the program (LIRRA_BIN, or build/lirra) with its debugging port open
 * and HOME, XDG folders and TMPDIR in a fresh temporary folder, so a run
 * neither reads nor changes the user's own settings and data.
 *   child: the process; dirs: {home, config, data, runtime, tmp}; root: their parent;
 *   startedAt: performance.now() just before the launch;
 *   page(label, {ready, pollMs}): the page whose window has that label, once `ready` holds in it;
 *   stop(): ends the program and removes the folders.
 */
export function launchHost({ args = ["--hidden"], env = {}, devtoolsPort, name = "host" }) {
  const binary = process.env.LIRRA_BIN ?? "build/lirra";
  const root = mkdtempSync(join(tmpdir(), `lirra-bench-${name}-`));
  const dirs = Object.fromEntries(["home", "config", "data", "runtime", "tmp"].map((d) => [d, join(root, d)]));
  for (const d of Object.values(dirs)) mkdirSync(d);
  chmodSync(dirs.runtime, 0o700);
  const startedAt = performance.now();
  const child = spawn(binary, args, {
    env: {
      ...process.env, HOME: dirs.home, XDG_CONFIG_HOME: dirs.config, XDG_DATA_HOME: dirs.data, XDG_RUNTIME_DIR: dirs.runtime, TMPDIR: dirs.tmp,
      LIRRA_DEVTOOLS_PORT: String(devtoolsPort), ...env,
    },
    stdio: "ignore",
  });
  const exited = new Promise((r) => child.once("exit", r));
  return {
    child,
    dirs,
    root,
    startedAt,
    async page(label, { ready = LOADED, pollMs = 100 } = {}) {
      for (;;) {
        try {
          const list = await (await fetch(`http://127.0.0.1:${devtoolsPort}/json/list`)).json();
          for (const target of list.filter((t) => t.type === "page")) {
            const page = await HostPage.open(target.webSocketDebuggerUrl);
            const found = await page.evaluate(`(${ready}) && window.__LIRRA__ ? window.__LIRRA__.label : null`).catch(() => null);
            if (found === label) return page;
            page.close();
          }
        } catch {}
        await sleep(pollMs);
      }
    },
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill("SIGTERM");
        // A program that does not end on its own is ended, so the run finishes.
        if ((await Promise.race([exited.then(() => true), sleep(10000).then(() => false)])) === false) {
          child.kill("SIGKILL");
          await exited;
        }
      }
      rmSync(root, { recursive: true, force: true });
    },
  };
}

/** The lines a child prints: call the result for the next one (rejects after timeoutMs). */
export function lines(child) {
  const queue = [];
  const waiters = [];
  createInterface({ input: child.stdout }).on("line", (line) => {
    const w = waiters.shift();
    if (w) w(line);
    else queue.push(line);
  });
  return (timeoutMs = 20000) =>
    queue.length
      ? Promise.resolve(queue.shift())
      : new Promise((resolve, reject) => {
          const timer = setTimeout(() => reject(new Error("no line in time")), timeoutMs);
          waiters.push((l) => { clearTimeout(timer); resolve(l); });
        });
}
