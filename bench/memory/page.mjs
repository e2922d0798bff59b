// The web app's part of the memory, without the program: the built web app
// in Debian's Chromium with a stand-in host, COPIES clip events (every tenth
// an 800 × 500 picture) sent to the main page while the Quick Pick page is
// open beside it, and every STEP clips the main page's script heap (after a
// garbage collection) and the own memory (PSS without mapped files) of the
// browser's processes: the renderer that holds both pages, and the browser
// process, which keeps the blobs (pictures, object URLs) as the program's
// host process does. With LIRRA_WEB_BEFORE an older build runs in turns.
//   node web/build.mjs && node bench/memory/page.mjs     (ROUNDS=1, COPIES=1000, STEP=100)
import { readFileSync } from "node:fs";
import { deflateSync } from "node:zlib";
import { launchChromium, loadLine, median, processTree, serveBuiltWeb, sleep } from "../support.mjs";

const ROUNDS = Number(process.env.ROUNDS ?? 1);
const COPIES = Number(process.env.COPIES ?? 1000);
const STEP = Number(process.env.STEP ?? 100);

function png(width, height, seed) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc32 = (bytes) => {
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    out.write(type, 4, "latin1");
    data.copy(out, 8);
    out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const rows = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const at = y * (width * 3 + 1) + 1 + x * 3;
      rows[at] = (seed * 37 + x) & 0xff;
      rows[at + 1] = (seed * 11 + y) & 0xff;
      rows[at + 2] = (x ^ y ^ seed) & 0xff;
    }
  }
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", header), chunk("IDAT", deflateSync(rows)), chunk("IEND", Buffer.alloc(0))]);
}

function ownMiB(pid) {
  try {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
    const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, "m").exec(rollup)?.[1] ?? 0);
    return (field("Pss") - field("Pss_File")) / 1024;
  } catch {
    return 0;
  }
}

function kinds(browserPid) {
  const out = { browser: 0, renderer: 0, other: 0 };
  for (const pid of processTree(browserPid)) {
    let cmd = "";
    try {
      cmd = readFileSync(`/proc/${pid}/cmdline`, "utf8");
    } catch {}
    const kind = pid === browserPid ? "browser" : /--type=renderer/.test(cmd) ? "renderer" : "other";
    out[kind] += ownMiB(pid);
  }
  return out;
}

/** The browser process just launched: the newest child of this one that is a browser and no helper. */
function browserProcess() {
  const found = processTree(process.pid).filter((pid) => {
    try {
      const cmd = readFileSync(`/proc/${pid}/cmdline`, "utf8");
      return pid !== process.pid && /chrom/i.test(cmd) && !cmd.includes("--type=");
    } catch {
      return false;
    }
  });
  return Math.max(...found);
}

function initScript() {
  const handlers = new Map();
  window.__LIRRA__ = {
    label: location.hash === "#pick" ? "pick" : "main",
    commands: [],
    invoke: (name) => Promise.resolve(name === "desktop_info" ? { os: "windows", paused: false, hotkey: "CommandOrControl+Shift+V", startAtLogin: false, computer: "BENCH", canPaste: true } : null),
    listen: (event, fn) => {
      if (!handlers.has(event)) handlers.set(event, new Set());
      handlers.get(event).add(fn);
      return Promise.resolve(() => handlers.get(event).delete(fn));
    },
  };
  window.__emit = (event, payload) => {
    for (const fn of handlers.get(event) ?? []) fn(payload);
  };
  window.__saves = 0;
  const transaction = IDBDatabase.prototype.transaction;
  IDBDatabase.prototype.transaction = function (stores, mode, options) {
    const tx = transaction.call(this, stores, mode, options);
    if (mode === "readwrite" && this.name === "lirra-store") tx.addEventListener("complete", () => window.__saves++);
    return tx;
  };
}

const builds = [{ name: "this build", server: await serveBuiltWeb() }];
if (process.env.LIRRA_WEB_BEFORE) builds.unshift({ name: "before", server: await serveBuiltWeb(process.env.LIRRA_WEB_BEFORE) });
const table = new Map();
console.log(loadLine());
for (let round = 0; round < ROUNDS; round++) {
  for (const build of builds) {
    // A browser of its own per run, so its processes hold only this run's pages.
    const browser = await launchChromium(["--js-flags=--expose-gc"]);
    const browserPid = browserProcess();
    const context = await browser.newContext({ viewport: { width: 900, height: 700 } });
    await context.addInitScript(initScript);
    const main = await context.newPage();
    await main.goto(build.server.origin + "/__blank__");
    await main.evaluate(() => localStorage.setItem("lirra.setupDone", "1"));
    await main.goto(build.server.origin + "/?tab=library");
    await main.waitForSelector("html[data-ready]", { state: "attached" });
    const pick = await context.newPage();
    await pick.goto(build.server.origin + "/#pick");
    await pick.waitForSelector("html[data-ready]", { state: "attached" });
    await sleep(2000);
    const measure = async (n) => {
      await main.evaluate(() => window.gc?.());
      await pick.evaluate(() => window.gc?.());
      await sleep(1500);
      const heap = await main.evaluate(() => performance.memory.usedJSHeapSize / 1048576);
      const pickHeap = await pick.evaluate(() => performance.memory.usedJSHeapSize / 1048576);
      const k = kinds(browserPid);
      const key = `${build.name}|${n}`;
      table.set(key, [...(table.get(key) ?? []), { ...k, heap, pickHeap }]);
    };
    await measure(0);
    for (let i = 0; i < COPIES; i++) {
      const picture = i % 10 === 9;
      const payload = picture
        ? { kind: "image", text: null, base64: png(800, 500, i).toString("base64"), name: "clip.png" }
        : { kind: "text", text: `memory bench clip ${i}: ${"some copied words ".repeat(1 + (i % 12))}`, base64: null, name: null };
      await main.evaluate(async (p) => {
        const before = window.__saves;
        window.__emit("lirra://clip", p);
        while (window.__saves === before) await new Promise((r) => setTimeout(r, 2));
      }, payload);
      if ((i + 1) % STEP === 0) await measure(i + 1);
    }
    await browser.close();
  }
  console.log(`round ${round + 1} of ${ROUNDS}; ${loadLine()}`);
}
for (const b of builds) b.server.close();

for (const build of builds) {
  console.log(`\n${build.name}: own memory (PSS without mapped files), MiB, medians of ${ROUNDS}`);
  console.log("clips  browser  renderer  others  main heap  Quick Pick heap");
  for (let n = 0; n <= COPIES; n += STEP) {
    const list = table.get(`${build.name}|${n}`);
    if (!list) continue;
    const m = (f) => median(list.map((x) => x[f])).toFixed(1).padStart(8);
    console.log(`${String(n).padStart(5)} ${m("browser")} ${m("renderer")} ${m("other")} ${m("heap")}  ${m("pickHeap")}`);
  }
}
console.log(loadLine());
