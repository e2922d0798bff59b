// A headless sway session for the Wayland end-to-end tests, with no GPU and
// no input devices. sway refuses to run as root and tests run as root, so the
// session belongs to an ordinary user made for it; the program and every
// helper run as that user too, as on a real desktop where everything in the
// session is one user's.
import { execFileSync, spawn, spawnSync, type ChildProcess } from "node:child_process";
import { chmodSync, chownSync, existsSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { hostBinary, makeDirs, repoRoot, sleep, type IsolatedDirs } from "./host";

export const SWAY_USER = "lirra-sway";

/** Makes the session's user once (a system user without a home or a login shell). */
function ensureUser(): { uid: number; gid: number } {
  if (spawnSync("id", ["-u", SWAY_USER]).status !== 0)
    execFileSync("useradd", ["--system", "--no-create-home", "--shell", "/usr/sbin/nologin", SWAY_USER]);
  const uid = Number(execFileSync("id", ["-u", SWAY_USER]).toString().trim());
  const gid = Number(execFileSync("id", ["-g", SWAY_USER]).toString().trim());
  return { uid, gid };
}

function chownTree(path: string, uid: number, gid: number): void {
  execFileSync("chown", ["-R", `${uid}:${gid}`, path]);
}

export async function waitFor<T>(what: string, probe: () => Promise<T | null | undefined | false> | T | null | undefined | false, timeoutMs = 15000): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  let last: unknown = null;
  while (Date.now() < deadline) {
    try {
      const value = await probe();
      if (value) return value as T;
    } catch (err) {
      last = err;
    }
    await sleep(50);
  }
  throw new Error(`timed out waiting for ${what}${last ? `: ${String(last)}` : ""}`);
}

export interface SwayOptions {
  /** Extra lines for the sway config (bindings, bars). */
  config?: string[];
}

export class SwaySession {
  private constructor(
    readonly child: ChildProcess,
    readonly runtime: string,
    readonly dirs: IsolatedDirs,
    readonly uid: number,
    readonly gid: number,
    private log: { text: string },
  ) {}

  /** Environment of every program in the session (the program's own folders included). */
  env(extra: Record<string, string> = {}): Record<string, string> {
    return {
      PATH: "/usr/local/bin:/usr/bin:/bin",
      HOME: this.dirs.home,
      XDG_CONFIG_HOME: this.dirs.config,
      XDG_DATA_HOME: this.dirs.data,
      XDG_RUNTIME_DIR: this.runtime,
      TMPDIR: this.dirs.tmp,
      WAYLAND_DISPLAY: "wayland-1",
      XDG_SESSION_TYPE: "wayland",
      XDG_CURRENT_DESKTOP: "sway",
      SWAYSOCK: this.swaysock(),
      LANG: "C.UTF-8",
      ...extra,
    };
  }

  /** The command line that runs `command` as the session's user with env(). */
  as(command: string[], extra: Record<string, string> = {}): string[] {
    const vars = Object.entries(this.env(extra)).map(([k, v]) => `${k}=${v}`);
    return ["runuser", "-u", SWAY_USER, "--", "env", "-i", ...vars, ...command];
  }

  spawn(command: string[], extra: Record<string, string> = {}): ChildProcess {
    const [file, ...args] = this.as(command, extra);
    return spawn(file!, args, { stdio: ["pipe", "pipe", "pipe"] });
  }

  /** Runs a command in the session to its end; its stdout. */
  run(command: string[], input?: string | Buffer, timeoutMs = 15000): string {
    const [file, ...args] = this.as(command);
    const result = spawnSync(file!, args, { input, timeout: timeoutMs });
    if (result.status !== 0) throw new Error(`${command.join(" ")} failed (${result.status}): ${result.stderr}`);
    return result.stdout.toString();
  }

  swaysock(): string {
    const sock = readdirSync(this.runtime).find((n) => n.startsWith("sway-ipc."));
    return sock ? join(this.runtime, sock) : "";
  }

  /** sway's window tree, flattened to its windows. */
  windows(): { app_id: string | null; name: string | null; focused: boolean; pid: number }[] {
    const tree = JSON.parse(this.run(["swaymsg", "-r", "-t", "get_tree"]));
    const out: { app_id: string | null; name: string | null; focused: boolean; pid: number }[] = [];
    const walk = (node: { nodes?: unknown[]; floating_nodes?: unknown[]; app_id?: string | null; name?: string | null; focused?: boolean; pid?: number; type?: string }) => {
      if (node.type === "con" || node.type === "floating_con") {
        if (node.pid) out.push({ app_id: node.app_id ?? null, name: node.name ?? null, focused: !!node.focused, pid: node.pid });
      }
      for (const child of [...(node.nodes ?? []), ...(node.floating_nodes ?? [])]) walk(child as typeof node);
    };
    walk(tree);
    return out;
  }

  focused(): string | null {
    const window = this.windows().find((w) => w.focused);
    return window ? (window.app_id ?? window.name) : null;
  }

  /** Keys typed through a virtual keyboard (wtype), as the user would. */
  type(args: string[]): void {
    // wtype's fresh keyboard loses its first key: a lone Shift goes first.
    this.run(["wtype", "-k", "Shift_L", "-s", "150", ...args]);
  }

  /** The session's output as a PNG (grim). */
  screenshot(path: string): void {
    const png = spawnSync(this.as(["grim", "-"])[0]!, this.as(["grim", "-"]).slice(1), { timeout: 15000 });
    if (png.status !== 0) throw new Error(`grim failed: ${png.stderr}`);
    writeFileSync(path, png.stdout);
  }

  static async start(options: SwayOptions = {}): Promise<SwaySession> {
    const { uid, gid } = ensureUser();
    const runtime = mkdtempSync(join(tmpdir(), "lirra-sway-run-"));
    const dirs = makeDirs();
    chownTree(dirs.root, uid, gid);
    chownSync(runtime, uid, gid);
    chmodSync(runtime, 0o700);
    const config = join(dirs.root, "sway.conf");
    writeFileSync(
      config,
      ["output HEADLESS-1 resolution 1280x800", "xwayland disable", "default_border none", ...(options.config ?? [])].join("\n") + "\n",
    );
    chownSync(config, uid, gid);
    const log = { text: "" };
    const env = {
      PATH: "/usr/local/bin:/usr/bin:/bin",
      XDG_RUNTIME_DIR: runtime,
      HOME: dirs.home,
      WLR_BACKENDS: "headless",
      WLR_RENDERER: "pixman",
      WLR_LIBINPUT_NO_DEVICES: "1",
      LANG: "C.UTF-8",
    };
    const vars = Object.entries(env).map(([k, v]) => `${k}=${v}`);
    const child = spawn("runuser", ["-u", SWAY_USER, "--", "env", "-i", ...vars, "dbus-run-session", "--", "sway", "-c", config], {
      stdio: ["ignore", "pipe", "pipe"],
      detached: true,
    });
    child.stdout?.on("data", (d) => (log.text += d));
    child.stderr?.on("data", (d) => (log.text += d));
    const session = new SwaySession(child, runtime, dirs, uid, gid, log);
    await waitFor("sway's Wayland socket and IPC", () => existsSync(join(runtime, "wayland-1")) && session.swaysock() !== "", 20000).catch((err) => {
      throw new Error(`${String(err)}\n${log.text}`);
    });
    return session;
  }

  get output(): string {
    return this.log.text;
  }

  async stop(): Promise<void> {
    if (this.child.exitCode === null) {
      try {
        process.kill(-this.child.pid!, "SIGTERM");
      } catch {
        // already gone
      }
      await waitFor("sway to end", () => this.child.exitCode !== null || this.child.signalCode !== null, 5000).catch(() => {
        try {
          process.kill(-this.child.pid!, "SIGKILL");
        } catch {
          // already gone
        }
      });
    }
    rmSync(this.runtime, { recursive: true, force: true });
    rmSync(this.dirs.root, { recursive: true, force: true });
  }
}

export const waylandClientScript = join(repoRoot, "tests", "e2e", "support", "wayland_client.py");
export { hostBinary };
