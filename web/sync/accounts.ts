// How a device gets into an account: by creating it (and its recovery kit),
// by a link code that a device already in approves, or with the recovery kit
// when no linked device is left. Each answers a ready engine.
import { newSealingPair, newSigningPair, randomToken, type KeyPair } from "./crypto";
import { base64urlDecode, base64urlEncode } from "./encoding";
import { makeKeyEntry, openKeyEntry, RECOVERY_HOLDER, type KeyEntry } from "./envelope";
import { deviceObject, sealingPair, type DeviceObject, type Identity } from "./identity";
import { formatLinkCode } from "./link_code";
import { randomBytes } from "./random";
import { formatRecoveryCode, readRecoveryCode, recoveryProof, recoverySealingPair, recoveryVerifier } from "./recovery_code";
import { signRequest } from "./signed_messages";
import type { SyncStores } from "./stores";
import { SyncClient, type ClientConfig } from "./sync_client";
import { EXPIRED_TEXT, NO_KEYS_TEXT, SyncError } from "./sync_error";
import { freshState } from "./sync_state";
import { SyncEngine, type EngineOptions } from "./engine";

export interface RecoveryKit {
  accountId: string;
  code: string;
  qr: string;
}

export function recoveryKitText(kit: RecoveryKit): string {
  return [
    "Lirra Recovery Kit",
    "",
    `Account: ${kit.accountId}`,
    `Recovery code: ${kit.code}`,
    "",
    "Keep this somewhere safe, such as a password manager. With it, any new device can open your synced Library and Clips. Without it, if every linked device is lost, nobody can read them, including Tessel.",
    "",
  ].join("\n");
}

/** A new device's keys and ids, not yet in any account. */
function newDevice(name: string, platform: string, now: number, accountId = ""): Identity {
  const sign = newSigningPair();
  const seal = newSealingPair();
  return {
    accountId,
    deviceId: randomToken(12),
    name,
    platform,
    signSecret: base64urlEncode(sign.secretKey),
    signPublic: base64urlEncode(sign.publicKey),
    sealSecret: base64urlEncode(seal.secretKey),
    sealPublic: base64urlEncode(seal.publicKey),
    vaultKeys: {},
    kv: 0,
    linkedAt: now,
  };
}

async function start(identity: Identity, client: SyncClient, stores: SyncStores, options: EngineOptions): Promise<SyncEngine> {
  await stores.identity.save(identity);
  const state = freshState();
  await stores.state.save(state);
  return new SyncEngine(identity, client, state, stores, options);
}

/** Opens every key entry held for `holder` with its pair; none is an error. */
function openEntries(entries: KeyEntry[] | undefined, holder: string, pair: KeyPair, message?: string): Record<string, string> {
  const keys: Record<string, string> = {};
  for (const entry of entries ?? []) {
    if (entry.holder !== holder) continue;
    keys[String(entry.version)] = base64urlEncode(openKeyEntry(entry, pair));
  }
  if (Object.keys(keys).length === 0) throw new SyncError(400, "no-keys", message);
  return keys;
}

function greatest(keys: Record<string, string>): number {
  return Math.max(...Object.keys(keys).map(Number));
}

/**
 * Keys that cannot be kept would leave an account on the service that no
 * device can open (its kit never shown): whether the store can keep an
 * identity is asked before anything is made there.
 */
async function checkStore(stores: SyncStores): Promise<void> {
  await stores.identity.check?.();
}

/**
 * The identity could not be saved after the service had made its side (the
 * keyring went away after the check): that side is undone as far as the
 * service lets us, then the failure goes on to the caller.
 */
async function startOrUndo(stores: SyncStores, start: () => Promise<SyncEngine>, undo: () => Promise<unknown>): Promise<SyncEngine> {
  try {
    return await start();
  } catch (err) {
    // An identity saved before the state failed would name what is undone.
    await stores.identity.clear().catch(() => undefined);
    await undo().catch(() => undefined);
    throw err;
  }
}

/** Creates the account with this device in it; answers the engine and the recovery kit. */
export async function turnOn(config: ClientConfig, stores: SyncStores, name: string, platform: string, options: EngineOptions = {}) {
  await checkStore(stores);
  const client = new SyncClient(config);
  const now = client.now();
  const identity = newDevice(name, platform, now, randomToken(16));
  const vaultKey = randomBytes(32);
  const secret = randomBytes(16);
  const recoveryPair = recoverySealingPair(secret);
  const proof = signRequest("create", identity.accountId, identity.deviceId, now, base64urlDecode(identity.signSecret));
  const session = await client.createAccount({
    accountId: identity.accountId,
    device: deviceObject(identity),
    recovery: { verifier: base64urlEncode(recoveryVerifier(secret)), sealKey: base64urlEncode(recoveryPair.publicKey) },
    keys: [
      makeKeyEntry(1, identity.deviceId, base64urlDecode(identity.sealPublic), vaultKey),
      makeKeyEntry(1, RECOVERY_HOLDER, recoveryPair.publicKey, vaultKey),
    ],
    ...proof,
  });
  identity.vaultKeys = { "1": base64urlEncode(vaultKey) };
  identity.kv = 1;
  client.use(identity, session);
  const engine = await startOrUndo(stores, () => start(identity, client, stores, options), () => client.deleteAccount());
  const code = formatRecoveryCode(secret);
  const kit: RecoveryKit = { accountId: identity.accountId, code, qr: `lirra:recover:${identity.accountId}:${code.replace(/-/g, "")}` };
  return { engine, kit };
}

export interface LinkOptions extends EngineOptions {
  pollMs?: number;
}

export interface PendingLink {
  qr: string;
  session: string;
  device: DeviceObject;
  expires: number;
  wait(): Promise<SyncEngine>;
  cancel(): void;
}

/** Starts joining an account: answers the link code to show and a wait for its approval. */
export async function startLink(config: ClientConfig, stores: SyncStores, name: string, platform: string, options: LinkOptions = {}): Promise<PendingLink> {
  await checkStore(stores);
  const client = new SyncClient(config);
  const identity = newDevice(name, platform, client.now());
  const device = deviceObject(identity);
  const session = randomToken(16);
  const { expires } = await client.openLink(session, device);
  let cancelled = false;
  let socket: { close(): void } | null = null;
  let wake: (() => void) | null = null;

  const approvalBySocket = (): Promise<Record<string, unknown> | null> =>
    new Promise((resolve) => {
      if (!client.connect) return resolve(null);
      let done = false;
      const finish = (value: Record<string, unknown> | null) => {
        if (done) return;
        done = true;
        wake = null;
        resolve(value);
      };
      wake = () => finish(null);
      client
        .socketUrl(`/link/${session}/wait`, false)
        .then((url) => {
          if (done) return; // cancelled while the address was being made
          socket = client.connect!(url, {
            message(text) {
              try {
                const m = JSON.parse(text);
                if (m && m.state === "approved") {
                  finish(m);
                  socket?.close();
                }
              } catch {
                /* not JSON: ignored */
              }
            },
            close: () => finish(null),
          });
        })
        .catch(() => finish(null));
    });

  const approvalByPolling = async (): Promise<Record<string, unknown>> => {
    const pollMs = options.pollMs ?? 2000;
    for (;;) {
      if (cancelled) throw new SyncError(410, "cancelled", EXPIRED_TEXT);
      if (client.now() >= expires) throw new SyncError(410, "expired", EXPIRED_TEXT);
      try {
        const answer = await client.pollLink(session);
        if (answer.state === "approved") return answer as Record<string, unknown>;
      } catch (err) {
        if (err instanceof SyncError && err.status === 404) throw err;
        if (err instanceof SyncError && err.status === 410) throw new SyncError(410, "expired", EXPIRED_TEXT);
      }
      await new Promise<void>((r) => {
        const t = setTimeout(r, pollMs);
        wake = () => {
          clearTimeout(t);
          r();
        };
      });
    }
  };

  const wait = async (): Promise<SyncEngine> => {
    if (cancelled) throw new SyncError(410, "cancelled", EXPIRED_TEXT);
    let approval = await approvalBySocket();
    if (cancelled) throw new SyncError(410, "cancelled", EXPIRED_TEXT);
    if (!approval) approval = await approvalByPolling();
    // An approval that lands after the user gave up joins nothing.
    if (cancelled) throw new SyncError(410, "cancelled", EXPIRED_TEXT);
    const vaultKeys = openEntries(approval.keys as KeyEntry[], identity.deviceId, sealingPair(identity), NO_KEYS_TEXT);
    const joined: Identity = { ...identity, accountId: String(approval.accountId), vaultKeys, kv: greatest(vaultKeys), linkedAt: client.now() };
    client.use(joined);
    const engine = await startOrUndo(stores, () => start(joined, client, stores, options), () => client.unlink(joined.deviceId));
    await client.ensureToken();
    return engine;
  };

  return {
    qr: formatLinkCode({ session, sealKey: device.sealKey, signKey: device.signKey }),
    session,
    device,
    expires,
    wait,
    cancel() {
      cancelled = true;
      socket?.close();
      wake?.();
    },
  };
}

/** Joins with the recovery kit when no linked device is left. */
export async function recover(config: ClientConfig, stores: SyncStores, accountId: string, typedCode: string, name: string, platform: string, options: EngineOptions = {}): Promise<SyncEngine> {
  const secret = readRecoveryCode(typedCode);
  await checkStore(stores);
  const client = new SyncClient(config);
  const now = client.now();
  const identity = newDevice(name, platform, now, accountId.trim());
  const proof = signRequest("recover", identity.accountId, identity.deviceId, now, base64urlDecode(identity.signSecret));
  const answer = await client.recover({
    accountId: identity.accountId,
    device: deviceObject(identity),
    time: proof.time,
    proof: base64urlEncode(recoveryProof(secret)),
    sig: proof.sig,
  });
  const vaultKeys = openEntries(answer.keys, RECOVERY_HOLDER, recoverySealingPair(secret));
  const joined: Identity = { ...identity, vaultKeys, kv: greatest(vaultKeys) };
  client.use(joined, { token: answer.token, expires: answer.expires });
  const engine = await startOrUndo(stores, () => start(joined, client, stores, options), () => client.unlink(joined.deviceId));
  for (const [version, key] of Object.entries(vaultKeys)) {
    await client.putKeys(Number(version), [makeKeyEntry(Number(version), joined.deviceId, base64urlDecode(joined.sealPublic), base64urlDecode(key))]);
  }
  return engine;
}
