// The service answers STUN Binding requests on UDP when asked to (--stun),
// so a self-hosted service needs no third party for direct file transfers.
import { createSocket, type Socket } from "node:dgram";
import { randomBytes } from "node:crypto";
import { afterAll, beforeAll, expect, test } from "vitest";
import { startService, type Service } from "./harness";

let svc: Service;
let stunPort = 0;

async function freeUdpPort(): Promise<number> {
  const s = createSocket("udp4");
  await new Promise<void>((r) => s.bind(0, "127.0.0.1", r));
  const port = s.address().port;
  await new Promise<void>((r) => s.close(() => r()));
  return port;
}

beforeAll(async () => {
  stunPort = await freeUdpPort();
  process.env.LIRRA_SYNC_STUN = `127.0.0.1:${stunPort}`;
  try {
    svc = await startService();
  } finally {
    delete process.env.LIRRA_SYNC_STUN;
  }
});
afterAll(async () => {
  await svc?.cleanup();
});

/** Sends one datagram and waits up to `ms` for an answer (null when none comes). */
async function ask(socket: Socket, packet: Buffer, ms = 1000): Promise<Buffer | null> {
  return new Promise((resolve) => {
    const timer = setTimeout(() => {
      socket.off("message", onMessage);
      resolve(null);
    }, ms);
    const onMessage = (msg: Buffer) => {
      clearTimeout(timer);
      socket.off("message", onMessage);
      resolve(msg);
    };
    socket.on("message", onMessage);
    socket.send(packet, stunPort, "127.0.0.1");
  });
}

function bindingRequest(type = 0x0001): { packet: Buffer; transaction: Buffer } {
  const transaction = randomBytes(12);
  const packet = Buffer.alloc(20);
  packet.writeUInt16BE(type, 0);
  packet.writeUInt16BE(0, 2);
  packet.writeUInt32BE(0x2112a442, 4);
  transaction.copy(packet, 8);
  return { packet, transaction };
}

test("a Binding request gets the address and port it came from, as XOR-MAPPED-ADDRESS", async () => {
  const socket = createSocket("udp4");
  await new Promise<void>((r) => socket.bind(0, "127.0.0.1", r));
  try {
    const { packet, transaction } = bindingRequest();
    const answer = await ask(socket, packet);
    expect(answer).not.toBeNull();
    expect(answer!.readUInt16BE(0)).toBe(0x0101);
    expect(answer!.subarray(8, 20).equals(transaction)).toBe(true);
    expect(answer!.readUInt16BE(20)).toBe(0x0020);
    expect(answer![25]).toBe(0x01);
    const port = answer!.readUInt16BE(26) ^ 0x2112;
    const address = [0, 1, 2, 3].map((i) => answer![28 + i] ^ [0x21, 0x12, 0xa4, 0x42][i]).join(".");
    expect(`${address}:${port}`).toBe(`127.0.0.1:${socket.address().port}`);

    // Anything else gets no answer, and the socket keeps serving.
    expect(await ask(socket, bindingRequest(0x0011).packet, 300)).toBeNull();
    expect(await ask(socket, Buffer.from("not stun at all, not at all"), 300)).toBeNull();
    expect(await ask(socket, bindingRequest().packet)).not.toBeNull();
  } finally {
    socket.close();
  }
});
