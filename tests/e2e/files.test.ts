// Received files and files dropped on the main window, with the real program:
// a real XDND drag from another X client, 200 MiB through the byte road into
// ~/Downloads/Lirra, and the file manager asked over the session bus.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { spawn, execFile, type ChildProcess } from "node:child_process";
import { createHash, randomBytes } from "node:crypto";
import { mkdirSync, openSync, readSync, closeSync, readFileSync, statSync, writeFileSync, existsSync } from "node:fs";
import { join } from "node:path";
import { dirname } from "node:path";
import { HostRun, hostBinary } from "./support/host";
import { programWindow, waitUntil } from "./support/x11";

const dragSource = join(dirname(hostBinary), "lirra_drag_source");
const recorderBinary = join(dirname(hostBinary), "lirra_file_manager_recorder");

let host: HostRun;
let recorder: ChildProcess;
let record: string;

beforeAll(async () => {
  host = await HostRun.launch();
  record = join(host.dirs.root, "show-items.jsonl");
  recorder = spawn(recorderBinary, [record], { stdio: ["ignore", "pipe", "inherit"] });
  await new Promise<void>((ready, fail) => {
    recorder.stdout!.on("data", (d) => String(d).includes("ready") && ready());
    recorder.on("exit", (code) => fail(new Error(`the file manager stand-in exited with ${code}`)));
  });
});

afterAll(async () => {
  recorder?.kill();
  await host?.stop();
});

function drag(windowId: string, paths: string[]): Promise<string> {
  return new Promise((done, fail) =>
    execFile(dragSource, [windowId, ...paths], { timeout: 60000 }, (error, stdout, stderr) =>
      error ? fail(new Error(`${error.message}\n${stderr}`)) : done(stdout.trim()),
    ),
  );
}

describe("files dropped on the main window", () => {
  it("reach the page as one event with the regular files only; the page stays", async () => {
    const page = await host.page("main");
    const folder = join(host.dirs.root, "to-drop");
    mkdirSync(join(folder, "a folder"), { recursive: true });
    writeFileSync(join(folder, "first.txt"), "the first file");
    writeFileSync(join(folder, "second file.bin"), randomBytes(70000));
    await page.evaluate(`window.__drops = []; window.__LIRRA__.listen("lirra://files-dropped", (p) => window.__drops.push(p)); true`);
    const action = await drag(await programWindow("Lirra"), [
      join(folder, "first.txt"),
      join(folder, "a folder"),
      join(folder, "second file.bin"),
    ]);
    expect(action).toBe("copy");
    await waitUntil(() => page.evaluate<number>("window.__drops.length"), 10000, "the drop event");
    await new Promise((r) => setTimeout(r, 300));
    expect(await page.evaluate("window.__drops")).toEqual([
      [
        { path: join(folder, "first.txt"), name: "first.txt", size: 14 },
        { path: join(folder, "second file.bin"), name: "second file.bin", size: 70000 },
      ],
    ]);
    expect(await page.evaluate("location.href")).toBe("lirra://app/index.html");

    const read = await page.evaluate<number[]>(`window.__LIRRA__.invoke("files_read", {
      path: ${JSON.stringify(join(folder, "second file.bin"))}, offset: 65536, length: 100000 }).then((b) => Array.from(b))`);
    expect(Buffer.from(read)).toEqual(readFileSync(join(folder, "second file.bin")).subarray(65536));
    writeFileSync(join(folder, "not dropped.txt"), "private");
    await expect(
      page.invoke("files_read", { path: join(folder, "not dropped.txt"), offset: 0, length: 10 }),
    ).rejects.toThrow("Lirra only reads files dropped on it");
  });
});

describe("received files", () => {
  it("writes 200 MiB sent in 1 MiB batches under ~/Downloads/Lirra with the same bytes, and shows it", async () => {
    const page = await host.page("main");
    const block = randomBytes(1 << 20);
    const blocks = 200;
    // Block i is the random block with i in its first four bytes.
    const saved = await page.evaluate<string>(`(async () => {
      const lirra = window.__LIRRA__;
      const base = Uint8Array.from(atob(${JSON.stringify(block.toString("base64"))}), (c) => c.charCodeAt(0));
      const batch = await lirra.invoke("files_batch", { count: 1, from: "Test Phone" });
      const { handle } = await lirra.invoke("files_begin", { batch, name: "big.bin", size: ${blocks} * base.length });
      for (let i = 0; i < ${blocks}; i++) {
        const part = base.slice();
        new DataView(part.buffer).setUint32(0, i, true);
        await lirra.invoke("files_append", part, { headers: { "Lirra-Handle": String(handle) } });
      }
      await lirra.invoke("files_close", { handle });
      return lirra.invoke("files_finish", { handle });
    })()`);
    expect(saved).toBe(join(host.dirs.home, "Downloads", "Lirra", "big.bin"));
    expect(statSync(saved).size).toBe(blocks << 20);
    const expected = createHash("sha256");
    for (let i = 0; i < blocks; i++) {
      block.writeUInt32LE(i, 0);
      expected.update(block);
    }
    const actual = createHash("sha256");
    const fd = openSync(saved, "r");
    const buffer = Buffer.alloc(1 << 20);
    for (let got; (got = readSync(fd, buffer, 0, buffer.length, null)) > 0; ) actual.update(buffer.subarray(0, got));
    closeSync(fd);
    expect(actual.digest("hex")).toBe(expected.digest("hex"));

    expect(await page.invoke("files_reveal", { path: saved })).toBeNull();
    const calls = await waitUntil(
      () => existsSync(record) && readFileSync(record, "utf8").trim().split("\n").map((l) => JSON.parse(l)),
      10000,
      "the ShowItems call",
    );
    expect(calls).toEqual([{ uris: [`file://${saved}`], startupId: "" }]);
    await expect(page.invoke("files_reveal", { path: join(host.dirs.home, ".bashrc") })).rejects.toThrow(
      "Lirra only shows files it saved",
    );
  });
});
