// How Settings names the received-files folder in its one-line row.

/**
 * The last two parts of a folder: "/home/ana/Downloads/Lirra" shows as
 * "Downloads/Lirra". Windows paths keep their backslash; a folder with fewer
 * parts shows whole.
 */
export function shortFolder(folder: string): string {
  const windows = /^[A-Za-z]:\\|^\\\\/.test(folder) || (folder.includes("\\") && !folder.includes("/"));
  const parts = folder.split(windows ? /\\+/ : /\/+/).filter((p) => p !== "");
  if (parts.length <= 2) return folder;
  return parts.slice(-2).join(windows ? "\\" : "/");
}
