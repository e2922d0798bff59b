// Updates of the per-user install, end to end: install.sh puts version 0.1.1
// into a temporary HOME, a local HTTPS server (its certificate trusted for this
// run only) serves a manifest and an archive signed with Debian's minisign, and
// the tray's update item is chosen with the mouse and keys.
import { execFileSync, spawn, type ChildProcess } from "node:child_process";
import { createHash } from "node:crypto";
import { cpSync, existsSync, mkdirSync, readdirSync, readFileSync, readlinkSync, rmSync, writeFileSync } from "node:fs";
import { createServer, type Server } from "node:https";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { isolatedEnv, makeDirs, repoRoot, sleep, type IsolatedDirs } from "./support/host";
import { key, waitUntil } from "./support/x11";
import { openTrayMenu, TrayHost, waitProbe, type Probe } from "./desktop_support";

const buildDir = join(repoRoot, "build");
let work: string;
let dirs: IsolatedDirs;
let server: Server;
let port = 0;
let pubkey = "";
let tray: TrayHost | undefined;
const running: ChildProcess[] = [];

// What the server answers; the tests change it between steps.
const served: { manifest: string; archive: Buffer; manifestDelayMs: number } = {
  manifest: "",
  archive: Buffer.alloc(0),
  manifestDelayMs: 0,
};
const hits = { manifest: 0, archive: 0 };

function run(program: string, args: string[], env: NodeJS.ProcessEnv = process.env): string {
  return execFileSync(program, args, { env, encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
}

/** The program's files as the per-user archive lays them out, for `version`
 * (the same program under another version's folder: what matters here is
 * which folder runs). */
function archiveOf(version: string): Buffer {
  const top = join(work, "stage", `lirra-${version}`);
  rmSync(top, { recursive: true, force: true });
  const icons = join(top, "share", "icons", "hicolor", "128x128", "apps");
  for (const dir of [join(top, "bin"), join(top, "share", "applications"), icons]) mkdirSync(dir, { recursive: true });
  cpSync(join(buildDir, "lirra"), join(top, "bin", "lirra"));
  cpSync(join(buildDir, "packaging", "sg.tessel.lirra.desktop.desktop"), join(top, "share", "applications", "sg.tessel.lirra.desktop.desktop"));
  cpSync(join(repoRoot, "host", "resources", "icon-128.png"), join(icons, "lirra.png"));
  cpSync(join(buildDir, "packaging", "install.sh"), join(top, "install.sh"));
  const file = join(work, `lirra-${version}-linux-x86_64.tar.gz`);
  run("tar", ["-czf", file, "-C", join(work, "stage"), `lirra-${version}`]);
  return readFileSync(file);
}

function sign(file: string, data: Buffer): string {
  writeFileSync(file, data);
  run("minisign", ["-S", "-s", join(work, "release.key"), "-m", file, "-t", "lirra release"]);
  return readFileSync(`${file}.minisig`, "utf8");
}

function manifest(version: string, signature: string): string {
  return JSON.stringify({
    version,
    pub_date: "2026-12-01T09:30:00Z",
    platforms: { "linux-x86_64-tar": { url: `https://127.0.0.1:${port}/lirra-${version}.tar.gz`, signature } },
  });
}

beforeAll(async () => {
  dirs = makeDirs();
  work = join(dirs.root, "work");
  mkdirSync(work, { recursive: true });
  run("minisign", ["-G", "-W", "-p", join(work, "release.pub"), "-s", join(work, "release.key")]);
  pubkey = readFileSync(join(work, "release.pub")).toString("base64");
  run("openssl", [
    "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-days", "2",
    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
    "-keyout", join(work, "server.key"), "-out", join(work, "server.pem"),
  ]);
  server = createServer({ key: readFileSync(join(work, "server.key")), cert: readFileSync(join(work, "server.pem")) }, async (req, res) => {
    if (req.url === "/desktop/latest.json") {
      hits.manifest++;
      await sleep(served.manifestDelayMs);
      res.writeHead(200, { "content-type": "application/json" }).end(served.manifest);
    } else if (req.url?.endsWith(".tar.gz")) {
      hits.archive++;
      res.writeHead(200, { "content-type": "application/octet-stream" }).end(served.archive);
    } else {
      res.writeHead(404).end();
    }
  });
  await new Promise<void>((r) => server.listen(0, "127.0.0.1", r));
  port = (server.address() as { port: number }).port;

  // Version 0.1.1 installed with its own install.sh, as a user would.
  archiveOf("0.1.1");
  run("sh", [join(work, "stage", "lirra-0.1.1", "install.sh")], isolatedEnv(dirs));
}, 180000);

afterAll(async () => {
  for (const child of running) child.kill("SIGKILL");
  for (const pid of programPids()) process.kill(pid, "SIGKILL");
  tray?.stop();
  server?.close();
  if (dirs) rmSync(dirs.root, { recursive: true, force: true });
});

const root = () => join(dirs.home, ".local", "lib", "lirra");

/** Processes whose program file lies in this run's per-user install. */
function programPids(): number[] {
  if (!dirs) return [];
  const pids: number[] = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readlinkSync(`/proc/${entry}/exe`).startsWith(root() + "/")) pids.push(Number(entry));
    } catch {
      // gone, or not ours to read
    }
  }
  return pids;
}

function updateText(p: Probe): string | undefined {
  return p.trayMenu.find((e) => e.id === "update")?.text;
}

async function chooseUpdateItem(probe: string): Promise<void> {
  await openTrayMenu(tray!, probe);
  await key("Up", "Up", "Return"); // the update item sits just above "Quit Lirra"
  await waitProbe(probe, (p) => !p.trayMenuOpen, "the tray menu closed");
}

describe("updates of the per-user install", () => {
  it("checks, refuses a tampered archive, installs a signed one and starts it from the new folder", async () => {
    expect(readlinkSync(join(root(), "current"))).toBe("0.1.1");
    const good = archiveOf("0.1.2");
    const signature = sign(join(work, "signed-0.1.2.tar.gz"), good);
    const tampered = Buffer.from(good);
    tampered[tampered.length - 100] ^= 0x01;

    tray = TrayHost.start();
    const probe = join(dirs.root, "probe.json");
    const env = isolatedEnv(dirs, {
      LIRRA_UPDATE_ENDPOINT: `https://127.0.0.1:${port}/desktop/latest.json`,
      LIRRA_UPDATE_PUBKEY: pubkey,
      LIRRA_TEST_PROBE: probe,
      SSL_CERT_FILE: join(work, "server.pem"),
    });
    const first = spawn(join(dirs.home, ".local", "bin", "lirra"), ["--hidden"], { env, stdio: "ignore" });
    running.push(first);
    const exited = new Promise<number | null>((r) => first.on("exit", (code) => r(code)));
    await waitProbe(probe, (p) => updateText(p) === "Check for Updates", "the tray menu", 60000);

    // The server has nothing newer: "Lirra Is Up to Date" for 4 seconds.
    served.manifest = manifest("0.1.1", signature);
    await chooseUpdateItem(probe);
    await waitProbe(probe, (p) => updateText(p) === "Lirra Is Up to Date", "the up-to-date text", 15000);
    const shownAt = Date.now();
    await waitProbe(probe, (p) => updateText(p) === "Check for Updates", "the item back", 15000);
    expect(Date.now() - shownAt).toBeGreaterThan(3000);

    // Twice quickly while the first check waits for the server: one check.
    hits.manifest = 0;
    served.manifestDelayMs = 3000;
    await chooseUpdateItem(probe);
    await waitProbe(probe, (p) => updateText(p) === "Checking for Updates", "the checking text");
    await chooseUpdateItem(probe);
    await waitProbe(probe, (p) => updateText(p) === "Check for Updates", "the item back", 20000);
    expect(hits.manifest).toBe(1);
    served.manifestDelayMs = 0;

    // A tampered archive: the item never changes and nothing reaches the disk.
    served.manifest = manifest("0.1.2", signature);
    served.archive = tampered;
    hits.archive = 0;
    await chooseUpdateItem(probe);
    await waitUntil(() => hits.archive === 1, 15000, "the archive fetched");
    await waitProbe(probe, (p) => updateText(p) === "Check for Updates", "the item back", 15000);
    expect(readdirSync(root()).sort()).toEqual(["0.1.1", "current"]);
    const digest = createHash("sha256").update(tampered).digest("hex");
    const onDisk = run("sh", ["-c", `find "${dirs.root}" -type f -size ${tampered.length}c -exec sha256sum {} + || true`]);
    expect(onDisk).not.toContain(digest);

    // The signed archive: "Restart to Update to 0.1.2", then the switch.
    served.archive = good;
    await chooseUpdateItem(probe);
    await waitProbe(probe, (p) => updateText(p) === "Restart to Update to 0.1.2", "the restart text", 30000);
    await chooseUpdateItem(probe);
    expect(await exited).toBe(0);
    expect(readlinkSync(join(root(), "current"))).toBe("0.1.2");
    const started = await waitUntil(() => programPids().find((pid) => pid !== first.pid), 30000, "the new version running");
    expect(readlinkSync(`/proc/${started}/exe`)).toBe(join(root(), "0.1.2", "bin", "lirra"));
    expect(existsSync(join(root(), "0.1.1"))).toBe(true); // kept until the new version has run a while
    process.kill(started!, "SIGTERM");
  }, 240000);
});
