// Lirra against a sync service deployed as service/README.md says: lirra-sync
// on loopback behind nginx (Debian's package, the README's own block), HTTPS
// with a certificate from a throwaway authority that this test makes and that
// the web engines trust through the user's NSS database (~/.pki/nssdb). The
// desktop program runs under its real page policy: the server is chosen in
// Settings, tested, admitted and used over https:// and wss://. A second
// device (the web app in Chromium) joins, a share link carries the proxy's
// public share page and opens in Chromium, and a file goes through the relay.
import { execFileSync, spawn, type ChildProcess } from "node:child_process";
import { createHash, randomBytes } from "node:crypto";
import { createSocket } from "node:dgram";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { request } from "node:https";
import { join } from "node:path";
import { chromium, type Browser, type Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startService, type Service } from "../../service/tests/harness";
import { CHROMIUM } from "../pages/support/browser";
import { serveWeb, type StaticServer } from "../pages/support/server";
import type { CdpPage } from "./support/cdp";
import { freePort, HostRun, makeDirs, repoRoot, sleep, type IsolatedDirs } from "./support/host";
import { SecretService } from "./support/secret_service";
import { openWebDevice } from "./support/sync_host";
import { waitUntil } from "./support/x11";

const TEMPLATE = join(repoRoot, "service", "deploy", "nginx-lirra-sync.conf");

let dirs: IsolatedDirs;
let tls: string;
let svc: Service;
let stunPort: number;
let proxyPort: number;
let nginx: ChildProcess | null = null;
let nginxLog = "";
let keyring: SecretService;
let host: HostRun;
let a: CdpPage;
let web: StaticServer;
let browser: Browser;
let b: Page;
let server: string; // https://127.0.0.1:<proxy port>
let sharePage: string; // the service's public share page, by another name on the same proxy

// ---- the deployment ----

/** A certificate authority of this test alone, and a server certificate for 127.0.0.1 and localhost signed by it. */
function makeCertificates(folder: string): void {
  mkdirSync(folder, { recursive: true });
  const openssl = (...args: string[]) => execFileSync("openssl", args, { cwd: folder, stdio: ["ignore", "ignore", "pipe"] });
  openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Lirra Test Authority",
    "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign");
  openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost");
  writeFileSync(join(folder, "server.ext"),
    "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n");
  openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext");
}

/** The authority made trusted where Chromium and Qt WebEngine on Linux look: the user's NSS database. */
function trustInNss(home: string, caFile: string): void {
  const db = join(home, ".pki", "nssdb");
  mkdirSync(db, { recursive: true });
  execFileSync("certutil", ["-N", "-d", `sql:${db}`, "--empty-password"]);
  execFileSync("certutil", ["-A", "-d", `sql:${db}`, "-n", "Lirra Test Authority", "-t", "C,,", "-i", caFile]);
}

/** A GET over HTTPS that trusts the test's authority only. */
function httpsGet(url: string): Promise<{ status: number; body: string }> {
  return new Promise((resolve, reject) => {
    const req = request(url, { ca: readFileSync(join(tls, "ca.pem")) }, (res) => {
      let body = "";
      res.on("data", (d) => (body += d));
      res.on("end", () => resolve({ status: res.statusCode ?? 0, body }));
    });
    req.on("error", reject);
    req.end();
  });
}

/** The README's nginx block with this test's certificate and ports, under a main configuration of the test's own. */
function startNginx(): ChildProcess {
  const folder = join(dirs.root, "nginx");
  mkdirSync(folder, { recursive: true });
  const block = readFileSync(TEMPLATE, "utf8")
    .replace("listen 443 ssl http2;", `listen 127.0.0.1:${proxyPort} ssl http2;`)
    .replace("/etc/letsencrypt/live/sync.example.org/fullchain.pem", join(tls, "server.pem"))
    .replace("/etc/letsencrypt/live/sync.example.org/privkey.pem", join(tls, "server.key"))
    .replace("proxy_pass http://127.0.0.1:8787;", `proxy_pass http://127.0.0.1:${svc.port};`);
  expect(block).toContain(`proxy_pass http://127.0.0.1:${svc.port};`);
  writeFileSync(join(folder, "lirra-sync.conf"), block);
  const temp = (name: string) => `${name} ${join(folder, name.replace(/_path$/, ""))};`;
  writeFileSync(join(folder, "nginx.conf"), [
    "daemon off;",
    "master_process off;",
    "worker_processes 1;",
    `pid ${join(folder, "nginx.pid")};`,
    `error_log ${join(folder, "error.log")} warn;`,
    "events { worker_connections 512; }",
    "http {",
    "  access_log off;",
    ...["client_body_temp_path", "proxy_temp_path", "fastcgi_temp_path", "uwsgi_temp_path", "scgi_temp_path"].map((n) => "  " + temp(n)),
    `  include ${join(folder, "lirra-sync.conf")};`,
    "}",
  ].join("\n"));
  const child = spawn("nginx", ["-p", folder, "-c", join(folder, "nginx.conf"), "-e", join(folder, "error.log")], { stdio: ["ignore", "pipe", "pipe"] });
  child.stdout!.on("data", (d) => (nginxLog += d));
  child.stderr!.on("data", (d) => (nginxLog += d));
  return child;
}

async function freeUdpPort(): Promise<number> {
  const s = createSocket("udp4");
  await new Promise<void>((r) => s.bind(0, "127.0.0.1", r));
  const port = s.address().port;
  await new Promise<void>((r) => s.close(() => r()));
  return port;
}

// ---- the desktop program, driven through its page ----

const onA = <T = unknown>(expression: string) => a.evaluate<T>(expression);

function clickOnA(selector: string, text?: string): Promise<boolean> {
  return onA<boolean>(`(() => {
    const want = ${JSON.stringify(text ?? null)};
    const el = [...document.querySelectorAll(${JSON.stringify(selector)})].find((e) => want === null || e.textContent.trim() === want);
    if (!el) return false;
    el.click();
    return true;
  })()`);
}

async function clickWhenThere(selector: string, text: string): Promise<void> {
  await a.waitFor(`[...document.querySelectorAll(${JSON.stringify(selector)})].some((e) => e.textContent.trim() === ${JSON.stringify(text)})`, 30000);
  expect(await clickOnA(selector, text)).toBe(true);
}

/** Types an address into Settings → Sync → Sync Server and presses "Use This Server". */
async function tryServer(address: string): Promise<void> {
  if (!(await onA<boolean>(`!!document.querySelector("dialog.server-sheet[open]")`))) {
    expect(await clickOnA("[data-act=sync-server]")).toBe(true);
    await a.waitFor(`!!document.querySelector("dialog.server-sheet[open] #sync-server-url")`, 10000);
  }
  await onA(`(() => {
    const field = document.querySelector("#sync-server-url");
    field.value = ${JSON.stringify(address)};
    field.dispatchEvent(new Event("input", { bubbles: true }));
  })()`);
  expect(await clickOnA("dialog.server-sheet[open] button", "Use This Server")).toBe(true);
}

const problemShown = () => onA<string>(`document.querySelector("dialog.server-sheet[open] .server-problem")?.textContent ?? ""`);

beforeAll(async () => {
  if (!wanted) return;
  dirs = makeDirs();
  tls = join(dirs.root, "tls");
  makeCertificates(tls);
  trustInNss(dirs.home, join(tls, "ca.pem"));

  proxyPort = await freePort();
  stunPort = await freeUdpPort();
  server = `https://127.0.0.1:${proxyPort}`;
  sharePage = `https://localhost:${proxyPort}/p`;
  // The service tells devices where its share page and STUN server are.
  const env = { LIRRA_SYNC_SHARE_URL: sharePage, LIRRA_SYNC_STUN: `127.0.0.1:${stunPort}` };
  Object.assign(process.env, env);
  try {
    svc = await startService();
  } finally {
    for (const key of Object.keys(env)) delete process.env[key];
  }
  nginx = startNginx();
  await waitUntil(async () => (await httpsGet(`${server}/v1/health`).catch(() => null))?.status === 200, 30000, `nginx in front of lirra-sync\n${nginxLog}`);

  keyring = await SecretService.start(dirs);
  host = await HostRun.launch({ dirs, env: keyring.env });
  a = await host.page("main");
  const reply = (id: string, title: string, text: string) => ({ id, folderId: "f1", title, text, kind: "text", createdAt: 1, updatedAt: 1 });
  const library = { version: 2, updatedAt: 1, folders: [{ id: "f1", name: "Studio", color: "kopi" }], replies: [reply("r1", "Hours", "We open at 9."), reply("r2", "Parking", "Park behind the building.")] };
  await onA(
    `localStorage.setItem("lirra.file.library.json", ${JSON.stringify(JSON.stringify(library))}); localStorage.setItem("lirra.setupDone", "1"); sessionStorage.setItem("lirra.tab", "settings"); location.reload()`,
  );
  await sleep(300);
  await a.waitFor(`document.documentElement.hasAttribute("data-ready") && !!document.querySelector("[data-act=sync-server]")`, 30000);

  web = await serveWeb();
  // Chromium reads the same NSS database as the desktop program: the test's HOME.
  const args = ["--disable-gpu", "--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run"];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  browser = await chromium.launch({ executablePath: CHROMIUM, args, headless: true, env: { ...process.env, HOME: dirs.home } });
});

afterAll(async () => {
  await browser?.close();
  await web?.close();
  await host?.stop({ keepDirs: true });
  keyring?.stop();
  nginx?.kill("SIGTERM");
  await svc?.cleanup();
});

// Not yet part of `make test`: it runs with LIRRA_E2E_HTTPS=1 until it has
// passed on the test machine.
const wanted = process.env.LIRRA_E2E_HTTPS === "1";

describe.runIf(wanted)("a self-hosted sync service over HTTPS behind nginx", () => {
  it("runs the nginx block that service/README.md shows", () => {
    const readme = readFileSync(join(repoRoot, "service", "README.md"), "utf8");
    expect(readme).toContain("```nginx\n" + readFileSync(TEMPLATE, "utf8") + "```");
  });

  it("Settings tests an address before storing it, says why it is refused, and admits a Lirra server from the next load on", async () => {
    // Nothing listens there.
    const closed = await freePort();
    await tryServer(`https://127.0.0.1:${closed}`);
    await a.waitFor(`(document.querySelector("dialog.server-sheet[open] .server-problem")?.textContent ?? "").startsWith("Lirra can’t reach that server")`, 30000);
    // A web server that is not a Lirra sync server (the service does not live under this path).
    await tryServer(`${server}/somewhere-else`);
    await a.waitFor(`(document.querySelector("dialog.server-sheet[open] .server-problem")?.textContent ?? "").startsWith("That address answers, but it isn’t a Lirra sync")`, 30000);
    expect(await problemShown()).toContain("isn’t a Lirra sync");
    // Plain HTTP across a network is refused before anything is asked.
    await tryServer("http://sync.example.org");
    await a.waitFor(`(document.querySelector("dialog.server-sheet[open] .server-problem")?.textContent ?? "").startsWith("Use an https:// address")`, 10000);
    const policyBefore = await onA<string>(`document.querySelector('meta[http-equiv="Content-Security-Policy"]').content`);
    expect(policyBefore).not.toContain(server);

    // The real one: tested, stored by the host, and the page loads again under a policy that admits it.
    await onA(`globalThis.beforeChoice = true`);
    await tryServer(server + "/");
    await a.waitFor(`!globalThis.beforeChoice && document.documentElement.hasAttribute("data-ready")`, 30000);
    await a.waitFor(`document.querySelector(".toast .toast-text")?.textContent === "Sync server set"`, 30000);
    await a.waitFor(`document.querySelector("[data-act=sync-server] .pref-value")?.textContent === "127.0.0.1:${proxyPort}"`, 30000);
    const policy = await onA<string>(`document.querySelector('meta[http-equiv="Content-Security-Policy"]').content`);
    const connect = policy.split(";").find((d) => d.trim().startsWith("connect-src"))!;
    expect(connect.split(/\s+/)).toEqual(expect.arrayContaining([server, `wss://127.0.0.1:${proxyPort}`]));
    const prefs = JSON.parse(readFileSync(join(dirs.config, "sg.tessel.lirra.desktop", "prefs.json"), "utf8"));
    expect(prefs.syncServer).toBe(server);
    // The page itself reaches it now, where before the policy refused it.
    expect(await onA<number>(`fetch(${JSON.stringify(server + "/v1/info")}).then((r) => r.status)`)).toBe(200);
  });

  it("sync turns on over https:// and wss://, and the web app joins through the same proxy", async () => {
    await onA(`globalThis.lirraSync.account.turnOn()`);
    await a.waitFor(`globalThis.lirraSync.controller.status === "synced"`, 30000);
    await a.waitFor(`globalThis.lirraSync.controller.engine?.liveOpen?.() ?? false`, 30000);
    expect(await onA<string>(`globalThis.lirraSync.controller.engine.client.socketUrl("/live")`)).toMatch(new RegExp(`^wss://127\\.0\\.0\\.1:${proxyPort}/v1/live`));

    const context = await browser.newContext({ viewport: { width: 1000, height: 900 }, acceptDownloads: true });
    b = await openWebDevice(context, web.origin, server, "clips");
    const code = await b.evaluate(async () => {
      const link = await (globalThis as any).lirraSync.account.join();
      (globalThis as any).joined = link.wait().then(() => "joined", (e: Error) => e.message);
      return link.qr as string;
    });
    await onA(`globalThis.lirraSync.account.approveLink(${JSON.stringify(code)})`);
    expect(await b.evaluate(() => (globalThis as any).joined)).toBe("joined");
    await b.waitForFunction(() => (globalThis as any).lirraSync.controller.engine?.liveOpen?.() ?? false, undefined, { timeout: 30000 });
    await b.waitForFunction(() => (globalThis as any).lirraSync.controller.status === "synced", undefined, { timeout: 30000 });
  });

  it("a share link names the service's public share page and opens in Chromium", async () => {
    await onA(`sessionStorage.setItem("lirra.tab", "library"); location.reload()`);
    await sleep(300);
    await a.waitFor(`document.documentElement.hasAttribute("data-ready") && !!document.querySelector("main[data-screen=library]") && globalThis.lirraSync?.controller.on`, 30000);
    await clickWhenThere("button", "Select");
    await clickWhenThere("button", "Select All");
    await clickWhenThere(".select-bar button", "Share");
    await a.waitFor(`[...document.querySelectorAll("dialog[open] .tray-title")].at(-1)?.textContent === "Share as a Link"`, 30000);
    await clickWhenThere("dialog[open] button", "Create Link");
    await a.waitFor(`[...document.querySelectorAll("dialog[open] .tray-title")].at(-1)?.textContent === "Link Ready"`, 60000);
    const link = await onA<string>(`document.querySelector("dialog[open] .share-link").value`);
    expect(link).toMatch(new RegExp(`^${sharePage.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}#[A-Za-z0-9_-]{4,64}\\.[A-Za-z0-9_-]{43}$`));
    const title = await onA<string>(`[...document.querySelectorAll("dialog[open] .tray-text")].at(-1)?.textContent ?? ""`);
    await clickWhenThere("dialog[open] button", "Done");

    const page = await (await browser.newContext()).newPage();
    await page.goto(link);
    await page.locator(".pack h1").waitFor({ timeout: 30000 });
    expect(await page.locator(".pack h1").textContent()).toBe("Studio");
    expect(await page.locator(".reply h2").allTextContents()).toEqual(["Hours", "Parking"]);
    expect(title).toMatch(/^2 replies in “Studio”, until /);
    await page.context().close();
  });

  it("direct drops use the service's STUN address, and a file sent through the relay arrives whole", async () => {
    expect(await onA(`globalThis.lirraFiles.host.env().ice.iceServers`)).toEqual([{ urls: `stun:127.0.0.1:${stunPort}` }]);

    const bName = await b.evaluate(() => (globalThis as any).lirraSync.controller.engine.filesKeys().name as string);
    const folder = join(dirs.root, "to-send");
    mkdirSync(folder, { recursive: true });
    const bytes = randomBytes(5 * (1 << 20) + 321);
    const file = join(folder, "through the proxy.bin");
    writeFileSync(file, bytes);
    const digest = createHash("sha256").update(bytes).digest("hex");

    await b.evaluate(() => (globalThis as any).lirraFiles.host.local.set("filesTest", "no-direct"));
    await b.getByRole("button", { name: "Send Files" }).click();
    const sheet = b.locator("dialog.files-sheet[open]");
    await sheet.waitFor();
    await expect.poll(() => sheet.locator(".files-device[aria-checked=true]").count(), { timeout: 30000 }).toBe(1);
    const chooser = b.waitForEvent("filechooser");
    await sheet.getByRole("button", { name: "Choose Files" }).click();
    await (await chooser).setFiles(file);
    await sheet.getByRole("button", { name: "Send", exact: true }).click();

    const saved = join(dirs.home, "Downloads", "Lirra", "through the proxy.bin");
    await waitUntil(async () => {
      // The first files from B: A asks once.
      if (await onA<boolean>(`document.querySelector("dialog.confirm[open] .tray-title")?.textContent === ${JSON.stringify(`Files From ${bName}?`)}`))
        await clickOnA("dialog.confirm[open] button", "Accept");
      if (await onA<boolean>(`[...document.querySelectorAll(".toast button")].some((t) => t.textContent.trim() === "Receive")`))
        await clickOnA(".toast button", "Receive");
      return existsSync(saved) && createHash("sha256").update(readFileSync(saved)).digest("hex") === digest;
    }, 120000, "the relayed file in A's Downloads");
  }, 180000);
});
