// Global shortcut: from the key press (typed through XTest) to the Quick Pick
// window shown with its page reporting that it is visible, and to the page
// receiving lirra://pick-open; median and p95 over 30 presses. Run under a
// display:
//   scripts/with-display.sh node bench/hotkey/run.mjs
// PRESSES changes the count; LIRRA_BIN the program (the X helper is taken
// from the same folder). Times compare the helper's wall clock with the
// page's (performance.timeOrigin + now()), both on this machine's clock.
import { spawn } from "node:child_process";
import { dirname, join } from "node:path";
import { figure, launchHost, lines, median, percentile, sleep } from "../support.mjs";

const helperBinary = join(dirname(process.env.LIRRA_BIN ?? "build/lirra"), "lirra_x_helper");
const presses = Number(process.env.PRESSES ?? 30);

/** A helper process answering one line per request. */
function helper(...args) {
  const child = spawn(helperBinary, args, { stdio: ["pipe", "pipe", "inherit"] });
  return { child, line: lines(child), send: (text) => child.stdin.write(`${text}\n`) };
}

const host = launchHost({ devtoolsPort: 9412, name: "hotkey" });

try {
  const page = await host.page("pick");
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
  page.close();
} finally {
  await host.stop();
}
