// A private D-Bus session bus with a stand-in for the desktop portal's
// appearance setting on it (fake_portal.py), so that a test can change the
// desktop's colour-scheme preference while the program runs. The program is
// pointed at the bus through DBUS_SESSION_BUS_ADDRESS.
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { sleep } from "./host";

const portalScript = fileURLToPath(new URL("./fake_portal.py", import.meta.url));

/** The freedesktop "color-scheme" values. */
export const SCHEME = { none: 0, dark: 1, light: 2 } as const;

export class FakePortal {
  private lines: string[] = [];
  private waiters: (() => void)[] = [];

  private constructor(readonly address: string, private bus: ChildProcess, private portal: ChildProcess) {
    createInterface({ input: portal.stdout! }).on("line", (line) => {
      this.lines.push(line);
      for (const wake of this.waiters.splice(0)) wake();
    });
  }

  /** Starts a bus in `folder` and the portal on it with this preference. */
  static async start(folder: string, scheme: number): Promise<FakePortal> {
    const socket = join(folder, "bus");
    const address = `unix:path=${socket}`;
    const bus = spawn("dbus-daemon", ["--session", "--nofork", "--nopidfile", `--address=${address}`], { stdio: "ignore" });
    for (let i = 0; i < 200 && !existsSync(socket); i++) await sleep(25);
    if (!existsSync(socket)) {
      bus.kill();
      throw new Error("the private D-Bus session did not start");
    }
    const portal = spawn("/usr/bin/python3", [portalScript, String(scheme)], {
      env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address },
      stdio: ["pipe", "pipe", "inherit"],
    });
    const fake = new FakePortal(address, bus, portal);
    try {
      await fake.next("ready");
    } catch (error) {
      fake.stop();
      throw error;
    }
    return fake;
  }

  private async next(expected: string): Promise<void> {
    const deadline = Date.now() + 15000;
    while (!this.lines.length) {
      if (Date.now() > deadline || this.portal.exitCode !== null) throw new Error(`the fake portal did not say "${expected}"`);
      await new Promise<void>((wake) => {
        this.waiters.push(wake);
        setTimeout(wake, 200);
      });
    }
    const line = this.lines.shift();
    if (line !== expected) throw new Error(`the fake portal said "${line}", not "${expected}"`);
  }

  /** Changes the preference and announces it, as the desktop does when the user switches. */
  async setScheme(scheme: number): Promise<void> {
    this.portal.stdin!.write(`${scheme}\n`);
    await this.next("changed");
  }

  stop(): void {
    this.portal.kill();
    this.bus.kill();
  }
}
