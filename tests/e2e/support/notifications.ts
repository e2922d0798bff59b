// A private D-Bus session bus with a stand-in notification server on it
// (fake_notifications.py): the test sees each notification the program sends
// and can click one. The program is pointed at the bus through
// DBUS_SESSION_BUS_ADDRESS.
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { sleep } from "./host";
import { waitUntil } from "./x11";

const serverScript = fileURLToPath(new URL("./fake_notifications.py", import.meta.url));

export interface Notification {
  id: number;
  app: string;
  icon: string;
  summary: string;
  body: string;
  actions: string[];
  hints: Record<string, string>;
}

export class FakeNotifications {
  /** Every notification sent so far, oldest first. */
  readonly sent: Notification[] = [];
  private answers: string[] = [];

  private constructor(readonly address: string, private bus: ChildProcess, private server: ChildProcess) {
    createInterface({ input: server.stdout! }).on("line", (line) => {
      if (line.startsWith("{")) this.sent.push(JSON.parse(line) as Notification);
      else this.answers.push(line);
    });
  }

  /** Starts a bus in `folder` with the notification server on it. */
  static async start(folder: string): Promise<FakeNotifications> {
    const socket = join(folder, "notifications-bus");
    const address = `unix:path=${socket}`;
    const bus = spawn("dbus-daemon", ["--session", "--nofork", "--nopidfile", `--address=${address}`], { stdio: "ignore" });
    for (let i = 0; i < 200 && !existsSync(socket); i++) await sleep(25);
    if (!existsSync(socket)) {
      bus.kill();
      throw new Error("the private D-Bus session did not start");
    }
    const server = spawn("/usr/bin/python3", [serverScript], {
      env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address },
      stdio: ["pipe", "pipe", "inherit"],
    });
    const fake = new FakeNotifications(address, bus, server);
    try {
      await fake.answer("ready");
    } catch (error) {
      fake.stop();
      throw error;
    }
    return fake;
  }

  private async answer(expected: string): Promise<void> {
    const line = await waitUntil(() => this.answers.shift() ?? (this.server.exitCode !== null ? "exited" : undefined), 15000, `"${expected}" from the notification server`);
    if (line !== expected) throw new Error(`the notification server said "${line}", not "${expected}"`);
  }

  /** The first notification sent after the first `after` ones that passes `test`. */
  async next(test: (n: Notification) => boolean, what: string, after = 0, timeoutMs = 15000): Promise<Notification> {
    return (await waitUntil(() => this.sent.slice(after).find(test), timeoutMs, what))!;
  }

  /** A click on the notification, as the desktop reports it. */
  async click(id: number, action = "default"): Promise<void> {
    this.server.stdin!.write(`invoke ${id} ${action}\n`);
    await this.answer("invoked");
  }

  stop(): void {
    this.server.kill();
    this.bus.kill();
  }
}
