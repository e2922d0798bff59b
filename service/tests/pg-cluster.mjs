// A throwaway PostgreSQL cluster for the service tests: Debian's postgresql
// binaries, initdb in a temporary folder, reachable only over a unix socket in
// that folder. PostgreSQL refuses to run as root, so under root it runs as
// `nobody`. Nothing of it outlives the test run. Plain JavaScript, so that the
// benchmarks use it too (types in pg-cluster.d.mts).
import { execFileSync, spawnSync } from "node:child_process";
import { appendFileSync, chownSync, existsSync, mkdtempSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

function pgBin() {
  const root = "/usr/lib/postgresql";
  const versions = existsSync(root) ? readdirSync(root).filter((v) => existsSync(join(root, v, "bin", "initdb"))) : [];
  if (!versions.length) throw new Error("PostgreSQL is not installed (scripts/deps-apt.txt lists postgresql)");
  versions.sort((a, b) => Number(b) - Number(a));
  return join(root, versions[0], "bin");
}

const asRoot = process.getuid?.() === 0;

// Runs a PostgreSQL program, as `nobody` when we are root.
function pg(program, args) {
  const bin = join(pgBin(), program);
  const [cmd, argv] = asRoot ? ["runuser", ["-u", "nobody", "--", bin, ...args]] : [bin, args];
  const r = spawnSync(cmd, argv, { encoding: "utf8", cwd: "/" });
  if (r.status !== 0) throw new Error(`${program} failed: ${r.stderr || r.stdout}`);
  return r.stdout;
}

let counter = 0;

// No TCP at all, only the socket in the cluster's folder.
const serverOptions = (dir) => `-k ${dir} -h '' -c shared_buffers=32MB -c max_connections=300`;

export const databaseUrl = (dir, database) =>
  `postgresql://lirra@/${database}?host=${encodeURIComponent(dir)}`;

export function startServer(dir) {
  pg("pg_ctl", ["-D", join(dir, "data"), "-l", join(dir, "log"), "-w", "-t", "30", "-o", serverOptions(dir), "start"]);
}

// Stops the cluster the hard way, as a crash or a failover would.
export function stopServer(dir) {
  pg("pg_ctl", ["-D", join(dir, "data"), "-w", "-m", "immediate", "stop"]);
}

// A fresh, empty database of the cluster in `dir`; answers its address.
export function createDatabase(dir) {
  const name = `t${process.pid}_${Date.now()}_${counter++}`;
  execFileSync(join(pgBin(), "psql"), ["-q", "-h", dir, "-U", "lirra", "-d", "postgres", "-c", `CREATE DATABASE ${name}`]);
  return databaseUrl(dir, name);
}

// `durable`: commits wait for the disk as in production (benchmarks); without it
// they do not, since durability is not what the tests are about, speed is.
export function startCluster({ durable = false } = {}) {
  const dir = mkdtempSync(join(tmpdir(), "lirra-pg-"));
  if (asRoot) chownSync(dir, 65534, 65534);
  pg("initdb", ["-D", join(dir, "data"), "-U", "lirra", "-A", "trust", "-E", "UTF8", "--locale=C", "--no-sync", "--no-instructions"]);
  // In the configuration file, so that a restart keeps it.
  if (!durable) appendFileSync(join(dir, "data", "postgresql.conf"), "\nfsync = off\nfull_page_writes = off\n");
  startServer(dir);
  return {
    dir,
    destroy() {
      try {
        stopServer(dir);
      } catch {
        /* already down */
      }
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
