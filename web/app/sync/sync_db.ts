// The IndexedDB database "lirra-sync" (store "kv"): the sync state under
// "state", and, where there is no desktop host, the identity under
// "identity". Each operation opens the database and runs one request in its
// own transaction, so a write is on disk once its promise settles.
import { keyValueDb } from "../storage/key_value_db";

const DB_NAME = "lirra-sync";
const STORE = "kv";

const run = keyValueDb(DB_NAME, STORE);

export function loadValue<T>(key: string): Promise<T | undefined> {
  return run<T | undefined>("readonly", (s) => s.get(key));
}

export async function saveValue(key: string, value: unknown): Promise<void> {
  await run("readwrite", (s) => s.put(value, key));
}

export async function clearValue(key: string): Promise<void> {
  await run("readwrite", (s) => s.delete(key));
}
