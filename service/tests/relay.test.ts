// Presence and the signalling relay on the live channel.
import { afterAll, beforeAll, expect, it } from "vitest";
import { createAccount, linkDevice, openSocket, sleep, startService, token, type Service } from "./harness";

let svc: Service;
beforeAll(async () => {
  svc = await startService();
});
afterAll(async () => {
  await svc?.cleanup();
});

const live = (tok: string) => openSocket(svc, `/live?token=${encodeURIComponent(tok)}`);

it("relays within one account with the sender's device id as from, never across accounts", async () => {
  const acc = await createAccount(svc);
  const phone = await linkDevice(svc, acc, "Phone");
  const other = await createAccount(svc);
  const desk = await live(acc.token);
  const ph = await live(phone.token);
  const ph2 = await live(phone.token); // a second socket of the same device hears it too
  const stranger = await live(other.token);

  desk.send({ relay: { to: phone.device.id, data: "c2VhbGVk", from: "forged" } });
  const expected = { relay: { from: acc.device.id, data: "c2VhbGVk" } };
  expect(await ph.next((m) => "relay" in m)).toEqual(expected);
  expect(await ph2.next((m) => "relay" in m)).toEqual(expected);
  ph.send({ relay: { to: acc.device.id, data: "YW5zd2Vy" } });
  expect(await desk.next((m) => "relay" in m)).toEqual({ relay: { from: phone.device.id, data: "YW5zd2Vy" } });

  // Another account's socket cannot reach these devices, even naming their ids.
  stranger.send({ relay: { to: phone.device.id, data: "eA" } });
  expect(await stranger.next((m) => "relayError" in m)).toEqual({ relayError: { to: phone.device.id, reason: "offline" } });
  desk.send({ relay: { to: other.device.id, data: "eQ" } });
  expect(await desk.next((m) => "relayError" in m)).toEqual({ relayError: { to: other.device.id, reason: "offline" } });
  await sleep(100);
  expect(stranger.messages.filter((m) => "relay" in m)).toEqual([]);
  expect(ph.messages.filter((m) => "relay" in m)).toHaveLength(1);
  for (const s of [desk, ph, ph2, stranger]) await s.close();
});

it("answers who with exactly the devices connected now", async () => {
  const acc = await createAccount(svc);
  const phone = await linkDevice(svc, acc, "Phone");
  await linkDevice(svc, acc, "Tablet"); // linked but not connected
  const other = await createAccount(svc);
  const desk = await live(acc.token);
  const otherSock = await live(other.token);
  desk.send({ who: 1 });
  expect(await desk.next((m) => "online" in m)).toEqual({ online: [acc.device.id] });
  const ph = await live(phone.token);
  desk.messages.length = 0;
  desk.send({ who: 1 });
  expect((await desk.next((m) => "online" in m)).online.sort()).toEqual([acc.device.id, phone.device.id].sort());
  await ph.close();
  await sleep(50);
  desk.messages.length = 0;
  desk.send({ who: 1 });
  expect(await desk.next((m) => "online" in m)).toEqual({ online: [acc.device.id] });
  // A target that has gone away gives an offline error.
  desk.send({ relay: { to: phone.device.id, data: "aGk" } });
  expect(await desk.next((m) => "relayError" in m)).toEqual({ relayError: { to: phone.device.id, reason: "offline" } });
  await desk.close();
  await otherSock.close();
});

it("refuses relays past a fair rate and data over 64 KiB", async () => {
  const acc = await createAccount(svc);
  const phone = await linkDevice(svc, acc, "Phone");
  const desk = await live(acc.token);
  const ph = await live(phone.token);
  for (let i = 0; i < 80; i++) desk.send({ relay: { to: phone.device.id, data: `m${i}` } });
  expect(await desk.next((m) => m.relayError?.reason === "rate")).toEqual({ relayError: { to: phone.device.id, reason: "rate" } });
  await sleep(200);
  const delivered = ph.messages.filter((m) => "relay" in m).length;
  expect(delivered).toBeGreaterThanOrEqual(40);
  expect(delivered).toBeLessThanOrEqual(60);
  // The next second the device may send again.
  await sleep(1000);
  desk.messages.length = 0;
  desk.send({ relay: { to: phone.device.id, data: "again" } });
  expect(await ph.next((m) => m.relay?.data === "again")).toBeTruthy();
  desk.send({ relay: { to: phone.device.id, data: "x".repeat(65537) } });
  expect(await desk.next((m) => "relayError" in m)).toEqual({ relayError: { to: phone.device.id, reason: "too-large" } });
  // Text that is not JSON, or a message of no known kind, is ignored and the socket stays.
  desk.ws.send("not json");
  desk.send({ hello: token(4) });
  desk.send({ who: 1 });
  expect(await desk.next((m) => "online" in m)).toBeTruthy();
  await desk.close();
  await ph.close();
});
