export function databaseUrl(dir: string, database: string): string;
export function startServer(dir: string): void;
export function stopServer(dir: string): void;
export function createDatabase(dir: string): string;
export function startCluster(options?: { durable?: boolean }): { dir: string; destroy(): void };
