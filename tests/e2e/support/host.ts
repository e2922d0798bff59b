// Starts the real desktop program for end-to-end tests, each run in its own
// temporary HOME and XDG folders, with the pages' remote-debugging port open
// on loopback so that tests can reach into both pages.
import { spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync, mkdirSync, rmSync, chmodSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { CdpPage, type CdpTarget } from "./cdp";

export const repoRoot = fileURLToPath(new URL("../../..", import.meta.url));
export const hostBinary = process.env.LIRRA_BIN ?? join(repoRoot, "build", "lirra");

export interface IsolatedDirs {
  root: string;
  home: string;
  config: string;
  data: string;
  runtime: string;
  tmp: string;
}

export function makeDirs(): IsolatedDirs {
  const root = mkdtempSync(join(tmpdir(), "lirra-e2e-"));
  const dirs: IsolatedDirs = {
    root,
    home: join(root, "home"),
    config: join(root, "config"),
    data: join(root, "data"),
    runtime: join(root, "runtime"),
    tmp: join(root, "tmp"),
  };
  for (const dir of [dirs.home, dirs.config, dirs.data, dirs.runtime, dirs.tmp]) mkdirSync(dir, { recursive: true });
  chmodSync(dirs.runtime, 0o700);
  return dirs;
}

export function isolatedEnv(dirs: IsolatedDirs, extra: Record<string, string> = {}): NodeJS.ProcessEnv {
  return {
    ...process.env,
    HOME: dirs.home,
    XDG_CONFIG_HOME: dirs.config,
    XDG_DATA_HOME: dirs.data,
    XDG_RUNTIME_DIR: dirs.runtime,
    TMPDIR: dirs.tmp,
    ...extra,
  };
}

export async function freePort(): Promise<number> {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      const port = typeof address === "object" && address ? address.port : 0;
      server.close(() => resolvePort(port));
    });
  });
}

export const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

export interface ProcessResult {
  code: number | null;
  output: string;
}

/** Runs the program once more (a second launch) and waits for it to exit. */
export function runOnce(dirs: IsolatedDirs, args: string[] = [], extra: Record<string, string> = {}, timeoutMs = 20000): Promise<ProcessResult> {
  return new Promise((done) => {
    const child = spawn(hostBinary, args, { env: isolatedEnv(dirs, extra), stdio: ["ignore", "pipe", "pipe"] });
    let output = "";
    child.stdout.on("data", (d) => (output += d));
    child.stderr.on("data", (d) => (output += d));
    const timer = setTimeout(() => child.kill("SIGKILL"), timeoutMs);
    child.on("exit", (code) => {
      clearTimeout(timer);
      done({ code, output });
    });
  });
}

export interface LaunchOptions {
  args?: string[];
  env?: Record<string, string>;
  dirs?: IsolatedDirs; // reuse folders across restarts
  /** Wait until both pages answer through the bridge (default true). */
  waitForPages?: boolean;
  /**
   * Starts the program some other way (as another user, in another session):
   * gets the arguments and the variables the run needs on top of its own.
   */
  spawnWith?: (args: string[], env: Record<string, string>) => ChildProcess;
  /** Another copy of the program (an install's layout); the build's by default. */
  binary?: string;
}

export class HostRun {
  private pages = new Map<string, CdpPage>();
  private exitCode: Promise<number | null>;
  output = "";

  private constructor(readonly child: ChildProcess, readonly dirs: IsolatedDirs, readonly devtoolsPort: number) {
    child.stdout?.on("data", (d) => (this.output += d));
    child.stderr?.on("data", (d) => (this.output += d));
    this.exitCode = new Promise((r) => child.on("exit", (code) => r(code)));
  }

  static async launch(options: LaunchOptions = {}): Promise<HostRun> {
    const dirs = options.dirs ?? makeDirs();
    const devtoolsPort = await freePort();
    const child = options.spawnWith
      ? options.spawnWith(options.args ?? [], { LIRRA_DEVTOOLS_PORT: String(devtoolsPort), ...options.env })
      : spawn(options.binary ?? hostBinary, options.args ?? [], {
          env: isolatedEnv(dirs, { LIRRA_DEVTOOLS_PORT: String(devtoolsPort), ...options.env }),
          stdio: ["ignore", "pipe", "pipe"],
        });
    const run = new HostRun(child, dirs, devtoolsPort);
    if (options.waitForPages !== false) {
      await run.page("main");
      await run.page("pick");
    }
    return run;
  }

  get running(): boolean {
    return this.child.exitCode === null && this.child.signalCode === null;
  }

  exited(): Promise<number | null> {
    return this.exitCode;
  }

  async targets(): Promise<CdpTarget[]> {
    const response = await fetch(`http://127.0.0.1:${this.devtoolsPort}/json/list`);
    return ((await response.json()) as CdpTarget[]).filter((t) => t.type === "page");
  }

  /** The page of the window with this label, once its bridge is up. */
  async page(label: "main" | "pick", timeoutMs = 30000): Promise<CdpPage> {
    const known = this.pages.get(label);
    if (known) return known;
    const deadline = Date.now() + timeoutMs;
    while (Date.now() < deadline) {
      if (!this.running) throw new Error(`the program exited early:\n${this.output}`);
      try {
        for (const target of await this.targets()) {
          if ([...this.pages.values()].some((p) => p.target.id === target.id)) continue;
          const page = await CdpPage.open(target);
          const found = await page
            .evaluate<string | null>(`document.readyState === "complete" && window.__LIRRA__ ? window.__LIRRA__.label : null`)
            .catch(() => null);
          if (found && !this.pages.has(found)) this.pages.set(found, page);
          else page.close();
        }
      } catch {
        // the debugging port is not up yet
      }
      const ready = this.pages.get(label);
      if (ready) return ready;
      await sleep(100);
    }
    throw new Error(`page ${label} did not come up:\n${this.output}`);
  }

  async stop(options: { keepDirs?: boolean } = {}): Promise<void> {
    for (const page of this.pages.values()) page.close();
    this.pages.clear();
    if (this.running) {
      this.child.kill("SIGTERM");
      const timer = setTimeout(() => this.child.kill("SIGKILL"), 3000);
      await this.exitCode;
      clearTimeout(timer);
    }
    if (!options.keepDirs) rmSync(this.dirs.root, { recursive: true, force: true });
  }
}
