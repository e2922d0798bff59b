// What a screen reader gets from the real program: with the desktop's
// accessibility bus up and a screen reader announced on it, the main window
// and Quick Pick appear in the AT-SPI tree with their names, and so do the
// named controls of the pages inside them.
//
// Not yet collected by the e2e run (its name does not end in .test.ts): it
// has not run against a built program yet. Rename it to
// accessibility.test.ts once it passes under scripts/with-display.sh.
import { spawn, type ChildProcess } from "node:child_process";
import { join } from "node:path";
import { afterAll, beforeAll, it } from "vitest";
import { HostRun, repoRoot, sleep } from "./support/host";
import { key, sh, waitUntil } from "./support/x11";

const ATSPI_TREE = join(repoRoot, "tests", "e2e", "support", "atspi_tree.py");
const BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher";

type Tree = Record<string, [role: string, name: string][]>;

let bus: ChildProcess;
let host: HostRun;

async function tree(): Promise<Tree> {
  return JSON.parse(await sh("python3", [ATSPI_TREE, "Lirra"])) as Tree;
}

/** Polls the tree until `window` shows every [role, name] asked for; fails with what it last saw. */
async function waitForNames(window: string, wanted: [RegExp, string][], timeoutMs = 60_000): Promise<void> {
  let last: Tree = {};
  const missing = () => wanted.filter(([role, name]) => !(last[window] ?? []).some(([r, n]) => role.test(r) && n === name));
  try {
    await waitUntil(async () => {
      last = await tree();
      return missing().length === 0;
    }, timeoutMs, `${window} in the accessible tree`);
  } catch {
    const seen = (last[window] ?? []).filter(([, n]) => n).map(([r, n]) => `${r}: ${n}`);
    throw new Error(
      `missing in "${window}": ${missing().map(([r, n]) => `${r.source}: ${n}`).join(", ")}\n` +
        `windows: ${Object.keys(last).join(", ")}\nnamed nodes: ${seen.slice(0, 200).join(" | ")}`,
    );
  }
}

beforeAll(async () => {
  // The desktop's accessibility bus, as a desktop session starts it, in this
  // test's D-Bus session; then a screen reader says it is running.
  bus = spawn(BUS_LAUNCHER, ["--launch-immediately"], { stdio: "ignore" });
  await waitUntil(
    async () =>
      (await sh("dbus-send", ["--session", "--print-reply", "--dest=org.freedesktop.DBus", "/", "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"])).includes("true"),
    15_000,
    "the accessibility bus",
  );
  for (const property of ["IsEnabled", "ScreenReaderEnabled"]) {
    await sh("dbus-send", [
      "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
      "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", `string:${property}`, "variant:boolean:true",
    ]);
  }
  host = await HostRun.launch();
  const main = await host.page("main");
  const now = Date.now();
  await main.evaluate(`(() => {
    localStorage.setItem("lirra.setupDone", "1");
    localStorage.setItem("lirra.file.library.json", ${JSON.stringify(
      JSON.stringify({
        version: 2,
        folders: [{ id: "f1", name: "Support", color: "teal" }],
        replies: [{ id: "r1", folderId: "f1", title: "Welcome Back", text: "Hello again!", kind: "text", createdAt: now, updatedAt: now }],
        updatedAt: now,
      }),
    )});
    location.reload();
    return true;
  })()`);
  await sleep(300);
  await main.waitFor(`document.documentElement.dataset.ready === "1"`, 30_000);
}, 120_000);

afterAll(async () => {
  await host?.stop();
  bus?.kill("SIGTERM");
});

it("names the main window and the controls of its page", async () => {
  await waitForNames("Lirra", [
    [/frame|window/, "Lirra"],
    [/entry|text|search/, "Search Library"],
    [/page tab$/, "Support"],
    [/push button|button/, "Clips"],
    [/push button|button/, "Settings"],
  ]);
}, 90_000);

it("names Quick Pick and its search, list and rows once the shortcut shows it", async () => {
  await key("ctrl+shift+v");
  await waitForNames("Lirra Quick Pick", [
    [/frame|window/, "Lirra Quick Pick"],
    [/combo box|entry|text/, "Search Replies and Clips"],
    [/list/, "Replies and Clips"],
  ]);
}, 90_000);
