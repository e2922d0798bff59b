// Pieces shared by the end-to-end tests of the tray, the shortcut and the
// preferences: the program's test probe, the X helper client, a tray host.
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { createInterface } from "node:readline";
import { hostBinary, sleep } from "./support/host";
import { sh, waitUntil } from "./support/x11";

export interface TrayEntry {
  id?: string;
  text?: string;
  kind: "item" | "check" | "separator";
  checked?: boolean;
  enabled?: boolean;
  /** False for an entry the menu holds but does not offer (the update item of a copy that cannot update). */
  visible?: boolean;
}

/** What the program writes to LIRRA_TEST_PROBE. */
export interface Probe {
  pasteTarget: number | null;
  pickVisible: boolean;
  pickWindow: number;
  mainVisible: boolean;
  trayMenuOpen: boolean;
  trayPaused?: boolean;
  /** Whether a tray shows the program's icon (false: the main window offers the menu's entries). */
  trayShown?: boolean;
  trayMenu: TrayEntry[];
}

export function readProbe(path: string): Probe {
  return JSON.parse(readFileSync(path, "utf8")) as Probe;
}

export async function waitProbe(path: string, test: (p: Probe) => boolean, what: string, timeoutMs = 10000): Promise<Probe> {
  return (await waitUntil(() => (existsSync(path) && test(readProbe(path)) ? readProbe(path) : null), timeoutMs, what))!;
}

export function checkState(probe: Probe, id: string): boolean | undefined {
  return probe.trayMenu.find((e) => e.id === id)?.checked;
}

/** The small X client built next to the program (host/tests/support/x_helper.c). */
export const helperBinary = process.env.LIRRA_X_HELPER ?? join(dirname(hostBinary), "lirra_x_helper");

/** A helper process that lives until stop(); its output arrives line by line. */
export class Helper {
  readonly lines: string[] = [];
  private constructor(readonly child: ChildProcess) {
    createInterface({ input: child.stdout! }).on("line", (line) => this.lines.push(line));
  }

  static start(...args: string[]): Helper {
    return new Helper(spawn(helperBinary, args, { stdio: ["pipe", "pipe", "inherit"] }));
  }

  async firstLine(timeoutMs = 5000): Promise<string> {
    return waitUntil(() => this.lines[0], timeoutMs, `a line from lirra_x_helper ${this.child.spawnargs.slice(1).join(" ")}`);
  }

  async stop(): Promise<void> {
    if (this.child.exitCode !== null) return;
    const exited = new Promise((r) => this.child.once("exit", r));
    this.child.stdin!.end();
    await Promise.race([exited, sleep(2000)]);
    if (this.child.exitCode === null) this.child.kill("SIGKILL");
  }
}

/** A plain window of another program, made active; answers its X id. */
export async function otherWindow(title: string): Promise<{ helper: Helper; id: number }> {
  const helper = Helper.start("window", title);
  const id = Number(await helper.firstLine());
  await activate(id);
  return { helper, id };
}

export async function activate(id: number): Promise<void> {
  await sh("xdotool", ["windowactivate", "--sync", String(id)]);
  await waitUntil(async () => Number((await sh("xdotool", ["getactivewindow"])).trim()) === id, 5000, `window ${id} active`);
}

/** trayer as the XEmbed tray host, with the program's icon embedded in it. */
export class TrayHost {
  private constructor(readonly child: ChildProcess) {}

  static start(): TrayHost {
    return new TrayHost(
      spawn("trayer", ["--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32", "--SetDockType", "true", "--transparent", "false"], {
        stdio: "ignore",
      }),
    );
  }

  /** The program's icon window inside the tray, once embedded: its centre on screen. */
  async icon(timeoutMs = 15000): Promise<{ x: number; y: number }> {
    const found = await waitUntil(
      async () => {
        const tree = await sh("xwininfo", ["-root", "-tree"]);
        // The panel's children are the embedded icons: `0x… "Lirra": ("lirra" "Lirra")  22x30+0+0  +1577+1`.
        const lines = tree.split("\n");
        const panel = lines.findIndex((l) => /"panel": \("panel" "trayer"\)/.test(l));
        if (panel < 0) return null;
        const indent = (l: string) => l.length - l.trimStart().length;
        for (const child of lines.slice(panel + 1)) {
          if (/^\s*0x/.test(child) && indent(child) <= indent(lines[panel])) break;
          const m = /\("lirra" "Lirra"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)/.exec(child);
          if (m) return { x: Number(m[3]) + Math.floor(Number(m[1]) / 2), y: Number(m[4]) + Math.floor(Number(m[2]) / 2) };
        }
        return null;
      },
      timeoutMs,
      "the program's icon in the tray",
    );
    return found!;
  }

  async click(button: 1 | 3): Promise<void> {
    const { x, y } = await this.icon();
    await sh("xdotool", ["mousemove", String(x), String(y), "click", String(button)]);
  }

  stop(): void {
    this.child.kill("SIGTERM");
  }
}

/**
 * Opens the tray menu with a right click. A click that lands while the menu
 * that just closed still holds the pointer grab is swallowed by the X server;
 * click again then.
 */
export async function openTrayMenu(tray: TrayHost, probe: string): Promise<void> {
  for (let attempt = 1; ; attempt++) {
    await tray.click(3);
    try {
      await waitProbe(probe, (p) => p.trayMenuOpen, "the tray menu open", 3000);
      return;
    } catch (error) {
      if (attempt === 3) throw error;
      await sleep(300);
    }
  }
}
