import { expect, test } from "vitest";
import { hostSink } from "./host_sink";

function recorder(answers: Record<string, unknown> = {}) {
  const calls: [string, unknown, unknown][] = [];
  const call = async (name: string, args?: unknown, options?: unknown) => {
    calls.push([name, args instanceof Uint8Array ? args.length : args, options]);
    if (answers[name] instanceof Error) throw answers[name];
    return answers[name] ?? null;
  };
  return { calls, call };
}

const frame = (n: number) => new Uint8Array(n).fill(7);

test("frames are handed to the host at least 1 MiB at a time, the rest on close, then finish gives the path", async () => {
  const { calls, call } = recorder({ files_begin: { handle: 2 }, files_finish: "/home/u/Downloads/Lirra/a.bin" });
  const writer = await hostSink(call, 1)({ name: "a.bin", size: 2.5 * 1048576, type: "" }, 0);
  for (let i = 0; i < 40; i++) await writer.write(frame(65536));
  await writer.close();
  expect(await writer.finish()).toBe("/home/u/Downloads/Lirra/a.bin");
  const head = { headers: { "Lirra-Handle": "2" } };
  expect(calls).toEqual([
    ["files_begin", { batch: 1, name: "a.bin", size: 2.5 * 1048576 }, undefined],
    ["files_append", 1048576, head],
    ["files_append", 1048576, head],
    ["files_append", 524288, head],
    ["files_close", { handle: 2 }, undefined],
    ["files_finish", { handle: 2 }, undefined],
  ]);
});

test("an empty file sends no append; abort drops what is held and calls files_abort", async () => {
  const { calls, call } = recorder({ files_begin: { handle: 5 } });
  const empty = await hostSink(call, 4)({ name: "e", size: 0, type: "" }, 0);
  await empty.close();
  const partial = await hostSink(call, 4)({ name: "p", size: 10, type: "" }, 1);
  await partial.write(frame(5));
  await partial.abort();
  expect(calls.map((c) => c[0])).toEqual(["files_begin", "files_close", "files_begin", "files_abort"]);
});

test("a host error rejects the writer's operation with the host's text", async () => {
  const { call } = recorder({ files_begin: { handle: 3 }, files_append: new Error("No space left on device") });
  const writer = await hostSink(call, 1)({ name: "a", size: 2 * 1048576, type: "" }, 0);
  await expect(writer.write(frame(1048576))).rejects.toThrow("No space left on device");
});
