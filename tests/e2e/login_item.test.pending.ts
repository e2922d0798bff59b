// Start at Login with the program installed per user as the archive's
// install.sh lays it out (~/.local/lib/lirra/<version>/bin/lirra, the link
// `current`, the launcher ~/.local/bin/lirra): an entry an older version
// wrote for its own folder, which the update removed, is mended at start to
// the launcher, and the switch shows what the entry really does.
import { chmodSync, copyFileSync, existsSync, linkSync, mkdirSync, readFileSync, symlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { HostRun, hostBinary, makeDirs, type IsolatedDirs } from "./support/host";
import { waitUntil } from "./support/x11";

const ENTRY = "sg.tessel.lirra.desktop.desktop";
const runs: HostRun[] = [];

afterEach(async () => {
  for (const run of runs.splice(0)) await run.stop();
});

/** The per-user layout of one version in the test's HOME; answers the paths an entry may name. */
function installPerUser(dirs: IsolatedDirs, version: string) {
  const root = join(dirs.home, ".local", "lib", "lirra");
  const program = join(root, version, "bin", "lirra");
  mkdirSync(join(root, version, "bin"), { recursive: true });
  try {
    linkSync(hostBinary, program);
  } catch {
    copyFileSync(hostBinary, program);
    chmodSync(program, 0o755);
  }
  symlinkSync(version, join(root, "current"));
  const launcher = join(dirs.home, ".local", "bin", "lirra");
  mkdirSync(join(dirs.home, ".local", "bin"), { recursive: true });
  writeFileSync(launcher, `#!/bin/sh\nexec "${root}/current/bin/lirra" "$@"\n`, { mode: 0o755 });
  return { program, launcher, versioned: (v: string) => join(root, v, "bin", "lirra") };
}

function writeEntry(dirs: IsolatedDirs, exec: string, extra = ""): string {
  const path = join(dirs.config, "autostart", ENTRY);
  mkdirSync(join(dirs.config, "autostart"), { recursive: true });
  writeFileSync(path, `[Desktop Entry]\nType=Application\nName=Lirra\nExec="${exec}" --hidden\n${extra}`);
  return path;
}

async function startAtLogin(run: HostRun): Promise<boolean> {
  const main = await run.page("main");
  return main.evaluate<boolean>(`window.__LIRRA__.invoke("desktop_info").then((i) => i.startAtLogin)`);
}

describe("Start at Login of the per-user install", () => {
  it("an older version's entry for its removed folder is mended at start to the launcher, and the switch shows on", async () => {
    const dirs = makeDirs();
    const install = installPerUser(dirs, "0.1.1");
    const entry = writeEntry(dirs, install.versioned("0.1.0"));
    expect(existsSync(install.versioned("0.1.0"))).toBe(false);

    const run = await HostRun.launch({ dirs, binary: install.program, args: ["--hidden"] });
    runs.push(run);
    await waitUntil(() => readFileSync(entry, "utf8").includes(`Exec="${install.launcher}" --hidden`), 20000, "the entry mended");
    expect(readFileSync(entry, "utf8")).not.toContain("/lib/lirra/");
    expect(await startAtLogin(run)).toBe(true);

    // Switched off and on again from Settings, the entry names the launcher, never the version's folder.
    const main = await run.page("main");
    await main.evaluate(`window.__LIRRA__.invoke("set_start_at_login", { on: false })`);
    expect(existsSync(entry)).toBe(false);
    await main.evaluate(`window.__LIRRA__.invoke("set_start_at_login", { on: true })`);
    expect(readFileSync(entry, "utf8")).toContain(`Exec="${install.launcher}" --hidden`);
    expect(await startAtLogin(run)).toBe(true);
  });

  it("an entry the user switched off stays as it is, and the switch shows off", async () => {
    const dirs = makeDirs();
    const install = installPerUser(dirs, "0.1.1");
    const entry = writeEntry(dirs, install.versioned("0.1.0"), "Hidden=true\n");
    const before = readFileSync(entry, "utf8");
    const run = await HostRun.launch({ dirs, binary: install.program, args: ["--hidden"] });
    runs.push(run);
    expect(await startAtLogin(run)).toBe(false);
    expect(readFileSync(entry, "utf8")).toBe(before);
  });

  it("an entry whose program is gone shows off until it is mended; one that starts the launcher shows on", async () => {
    const dirs = makeDirs();
    const install = installPerUser(dirs, "0.1.1");
    const entry = writeEntry(dirs, install.launcher);
    const run = await HostRun.launch({ dirs, binary: install.program, args: ["--hidden"] });
    runs.push(run);
    expect(await startAtLogin(run)).toBe(true);
    // The launcher goes (the user removed it by hand): the entry would start nothing.
    writeFileSync(install.launcher, "");
    chmodSync(install.launcher, 0o644);
    expect(await startAtLogin(run)).toBe(false);
    expect(readFileSync(entry, "utf8")).toContain(`Exec="${install.launcher}" --hidden`);
  });
});
