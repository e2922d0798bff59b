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
  private constructor(private readonly bus: ChildProcess, private readonly keyring: ChildProcess, readonly address: string) {}

  static async start(dirs: IsolatedDirs): Promise<SecretService> {
    const bus = spawn("dbus-daemon", [`--config-file=${BUS_CONFIG}`, "--nofork", "--print-address=1"], { stdio: ["ignore", "pipe", "ignore"] });
    const address = await new Promise<string>((resolve, reject) => {
      createInterface({ input: bus.stdout! }).once("line", resolve);
      bus.once("exit", (code) => reject(new Error(`dbus-daemon exited with ${code}`)));
    });
    const env = isolatedEnv(dirs, { DBUS_SESSION_BUS_ADDRESS: address });
    const keyring = spawn("gnome-keyring-daemon", ["--foreground", "--unlock", "--components=secrets"], { env, stdio: ["pipe", "ignore", "inherit"] });
    keyring.stdin!.end("test");
    const service = new SecretService(bus, keyring, address);
    await waitUntil(
      async () => (await sh("dbus-send", [`--bus=${address}`, "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"])).includes("boolean true"),
      15000,
      "the Secret Service on the test bus",
    );
    return service;
  }

  /** What the program needs in its environment to use this Secret Service. */
  get env(): Record<string, string> {
    return { DBUS_SESSION_BUS_ADDRESS: this.address };
  }

  stop(): void {
    this.keyring.kill();
    this.bus.kill();
  }
}
