// Chooses the storage backend of the whole service suite: LIRRA_SYNC_TEST_DB=postgresql
// runs every test against a throwaway PostgreSQL cluster started here (or against
// LIRRA_SYNC_TEST_PG_DIR, the socket folder of a cluster the caller runs); anything
// else uses SQLite.
import type { TestProject } from "vitest/node";
import { startCluster } from "./pg-cluster.mjs";

declare module "vitest" {
  export interface ProvidedContext {
    pgDir: string;
  }
}

export default function setup(project: TestProject) {
  if (process.env.LIRRA_SYNC_TEST_DB !== "postgresql") {
    project.provide("pgDir", "");
    return;
  }
  if (process.env.LIRRA_SYNC_TEST_PG_DIR) {
    project.provide("pgDir", process.env.LIRRA_SYNC_TEST_PG_DIR);
    return;
  }
  const cluster = startCluster();
  project.provide("pgDir", cluster.dir);
  return () => cluster.destroy();
}
