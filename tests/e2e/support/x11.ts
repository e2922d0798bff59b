// The X server side of end-to-end tests: windows, keys and the clipboard,
// through the ordinary command-line tools (xdotool, xwininfo, xprop, xclip).
import { execFile, spawn, type ChildProcess } from "node:child_process";
import { promisify } from "node:util";

const run = promisify(execFile);

export async function sh(program: string, args: string[], input?: string): Promise<string> {
  if (input === undefined) {
    const { stdout } = await run(program, args, { encoding: "utf8", maxBuffer: 64 * 1024 * 1024 });
    return stdout;
  }
  return new Promise((resolve, reject) => {
    const child = execFile(program, args, { encoding: "utf8" }, (error, stdout) => (error ? reject(error) : resolve(stdout)));
    child.stdin?.end(input);
  });
}

/** Window ids whose title matches exactly, visible or not. */
export async function windowsNamed(title: string): Promise<string[]> {
  try {
    const out = await sh("xdotool", ["search", "--name", `^${title.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}$`]);
    return out.split("\n").filter(Boolean);
  } catch {
    return [];
  }
}

export interface WindowInfo {
  width: number;
  height: number;
  viewable: boolean;
}

export async function windowInfo(id: string): Promise<WindowInfo> {
  const out = await sh("xwininfo", ["-id", id]);
  const number = (label: string) => Number(new RegExp(`${label}:\\s+(\\d+)`).exec(out)?.[1] ?? NaN);
  return { width: number("Width"), height: number("Height"), viewable: /Map State:\s+IsViewable/.test(out) };
}

/** The one window of the program with this title (its client window). */
export async function programWindow(title: string): Promise<string> {
  const ids = await windowsNamed(title);
  for (const id of ids) {
    const props = await sh("xprop", ["-id", id, "WM_CLASS"]).catch(() => "");
    if (props.includes('"lirra"')) return id;
  }
  throw new Error(`no window titled ${title}`);
}

export async function activeWindow(): Promise<string | null> {
  try {
    return (await sh("xdotool", ["getactivewindow"])).trim();
  } catch {
    return null;
  }
}

export async function key(...combos: string[]): Promise<void> {
  await sh("xdotool", ["key", "--clearmodifiers", ...combos]);
}

export async function waitUntil<T>(probe: () => Promise<T> | T, timeoutMs = 10000, what = "condition"): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  let last: unknown;
  while (Date.now() < deadline) {
    try {
      const value = await probe();
      if (value) return value;
      last = value;
    } catch (error) {
      last = error;
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`timed out waiting for ${what} (last: ${String(last)})`);
}

/**
 * Puts content on the CLIPBOARD as another application would: xclip stays
 * running and serves it until the next owner takes over.
 */
export function copyToClipboard(content: string | Buffer, target?: string): ChildProcess {
  const args = ["-selection", "clipboard", "-quiet"];
  if (target) args.push("-t", target);
  const child = spawn("xclip", args, { stdio: ["pipe", "ignore", "ignore"] });
  child.stdin!.end(content);
  return child;
}

export async function clipboardTargets(): Promise<string[]> {
  const out = await sh("xclip", ["-selection", "clipboard", "-o", "-t", "TARGETS"]);
  return out.split("\n").filter(Boolean);
}

export async function clipboardText(): Promise<string> {
  return sh("xclip", ["-selection", "clipboard", "-o"]);
}

export async function screenshot(path: string): Promise<void> {
  await sh("import", ["-window", "root", path]);
}
