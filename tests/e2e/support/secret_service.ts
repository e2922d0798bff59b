// A private D-Bus session bus with an unlocked gnome-keyring-daemon on it, in
// a test's own folders, so the program keeps its sync identity in a real
// Secret Service that outlives the program's restarts, and the user's own
// keyring is never touched. The bus starts no services on demand.
import { spawn, type ChildProcess } from "node:child_process";
import { createInterface } from "node:readline";
import { join } from "node:path";
import { isolatedEnv, repoRoot, type IsolatedDirs } from "./host";
import { sh, waitUntil } from "./x11";

const BUS_CONFIG = join(repoRoot, "host", "tests", "keychain", "no_services.conf");

export class SecretService {
  private keyring: ChildProcess | null = null;

  private constructor(private readonly bus: ChildProcess, readonly address: string, private readonly dirs: IsolatedDirs) {}

  /** The bus and, unless `keyring` is false, the keyring on it (started later with startKeyring). */
  static async start(dirs: IsolatedDirs, options: { keyring?: boolean } = {}): Promise<SecretService> {
    const bus = spawn("dbus-daemon", [`--config-file=${BUS_CONFIG}`, "--nofork", "--print-address=1"], { stdio: ["ignore", "pipe", "ignore"] });
    const address = await new Promise<string>((resolve, reject) => {
      createInterface({ input: bus.stdout! }).once("line", resolve);
      bus.once("exit", (code) => reject(new Error(`dbus-daemon exited with ${code}`)));
    });
    const service = new SecretService(bus, address, dirs);
    if (options.keyring !== false) await service.startKeyring();
    return service;
  }

  private async secretsOwned(): Promise<boolean> {
    const answer = await sh("dbus-send", [`--bus=${this.address}`, "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"]);
    return answer.includes("boolean true");
  }

  /** An unlocked gnome-keyring-daemon on the bus, holding what earlier ones stored in the test's folders. */
  async startKeyring(): Promise<void> {
    const env = isolatedEnv(this.dirs, { DBUS_SESSION_BUS_ADDRESS: this.address });
    const keyring = spawn("gnome-keyring-daemon", ["--foreground", "--unlock", "--components=secrets"], { env, stdio: ["pipe", "ignore", "inherit"] });
    keyring.stdin!.end("test");
    this.keyring = keyring;
    await waitUntil(() => this.secretsOwned(), 15000, "the Secret Service on the test bus");
  }

  /** The keyring goes away; the bus stays. */
  async stopKeyring(): Promise<void> {
    const keyring = this.keyring;
    this.keyring = null;
    if (!keyring) return;
    const gone = new Promise((r) => keyring.once("exit", r));
    keyring.kill();
    await gone;
    await waitUntil(async () => !(await this.secretsOwned()), 15000, "the Secret Service gone from the bus");
  }

  /** What the program needs in its environment to use this Secret Service. */
  get env(): Record<string, string> {
    return { DBUS_SESSION_BUS_ADDRESS: this.address };
  }

  stop(): void {
    this.keyring?.kill();
    this.bus.kill();
  }
}
