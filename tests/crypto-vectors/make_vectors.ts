// Builds the crypto test-vector document (version 1) from fixed inputs.
// Every random draw (nonces, ephemeral secrets) is replaced by bytes derived
// from a fixed seed, so the document is the same on every run; the web tests
// rebuild it and compare, and the native side opens every sealed value.
// Values are hex unless the field is named as text or base64url.
import {
  derive,
  aeadSeal,
  newSealingPair,
  newSigningPair,
  sharedSecret,
  sign,
} from "../../web/sync/crypto";
import { base64urlDecode, base64urlEncode, hexEncode as hex, utf8Encode } from "../../web/sync/encoding";
import {
  fileKeyWrappingKey,
  makeKeyEntry,
  recordKey,
  sealFile,
  sealPackBody,
  sealPackFile,
  sealRecord,
  sealTo,
  wrapFileKey,
} from "../../web/sync/envelope";
import { HybridClock } from "../../web/sync/hybrid_clock";
import { keyBetween, keysBetween } from "../../web/sync/order_keys";
import { pad } from "../../web/sync/padding";
import { withRandomSource } from "../../web/sync/random";
import { formatRecoveryCode, readRecoveryCode, recoveryProof, recoverySealingPair, recoveryVerifier } from "../../web/sync/recovery_code";
import { signedMessageText } from "../../web/sync/signed_messages";
import { signalBodyText, type SignalMessage } from "../../web/drops/drop_crypto";

const SEED = utf8Encode("lirra crypto test vectors v1");

// Deterministic bytes named by a label.
function fixed(label: string, n = 32): Uint8Array {
  return derive(SEED, label, new Uint8Array(0), n);
}

// Runs fn with the given bytes as the only random draws, in order.
function drawing<T>(draws: Uint8Array[], fn: () => T): T {
  const queue = [...draws];
  return withRandomSource((n) => {
    const next = queue.shift();
    if (!next || next.length !== n) throw new Error(`unexpected random draw of ${n} bytes`);
    return next;
  }, fn);
}

function errorOf(fn: () => unknown): string {
  try {
    fn();
  } catch (e) {
    return (e as Error).message;
  }
  throw new Error("expected a failure");
}

const LABELS = [
  "lirra/record/v1",
  "lirra/file-key/v1",
  "lirra/recover-auth/v1",
  "lirra/recover-key/v1",
  "lirra/signal/v1",
  "lirra/drop/v1",
];

function hkdfSection() {
  const vaultKey = fixed("vault key 1");
  const out = LABELS.map((label) => ({
    ikm: hex(vaultKey),
    salt: "",
    label,
    length: 32,
    okm: hex(derive(vaultKey, label)),
  }));
  const ikm = fixed("hkdf ikm");
  const salt = fixed("hkdf salt", 64);
  out.push({ ikm: hex(ikm), salt: hex(salt), label: "lirra/seal/v1", length: 32, okm: hex(derive(ikm, "lirra/seal/v1", salt)) });
  out.push({ ikm: hex(ikm), salt: "", label: "", length: 42, okm: hex(derive(ikm, "", new Uint8Array(0), 42)) });
  return out;
}

function x25519Section() {
  return [0, 1, 2].map((i) => {
    const a = newSealingPair(fixed(`x25519 secret ${i}`));
    const b = newSealingPair(fixed(`x25519 peer secret ${i}`));
    return {
      secret: hex(a.secretKey),
      public: hex(a.publicKey),
      peerSecret: hex(b.secretKey),
      peerPublic: hex(b.publicKey),
      shared: hex(sharedSecret(a.secretKey, b.publicKey)),
    };
  });
}

function ed25519Section() {
  const pair = newSigningPair(fixed("ed25519 seed"));
  const signal: SignalMessage = { v: 1, sid: "sid1", kind: "ice", cand: null, from: "devA", to: "devB", t: 1700000000000 };
  const texts = [
    signedMessageText("create", "acct0123456789abcdefgh", "dev0123456789ab", 1700000000000),
    signedMessageText("session", "acct0123456789abcdefgh", "dev0123456789ab", 1700000000001),
    signedMessageText("recover", "acct0123456789abcdefgh", "dev0123456789ab", 1700000000002),
    `lirra/signal/v1|${signalBodyText(signal)}`,
    "",
    "Grüße ’ 👋",
  ];
  return texts.map((text) => ({
    seed: hex(pair.secretKey),
    public: hex(pair.publicKey),
    text,
    message: hex(utf8Encode(text)),
    signature: hex(sign(utf8Encode(text), pair.secretKey)),
    sig: base64urlEncode(sign(utf8Encode(text), pair.secretKey)),
  }));
}

function aesGcmSection() {
  const key = fixed("aes key");
  const cases: [string, Uint8Array, Uint8Array][] = [
    ["empty", new Uint8Array(0), new Uint8Array(0)],
    ["short", utf8Encode("hello"), new Uint8Array(0)],
    ["with additional data", fixed("aes plaintext", 100), utf8Encode("lirra/v1|r1|library")],
    ["empty with additional data", new Uint8Array(0), fixed("aes ad", 20)],
  ];
  return cases.map(([name, plaintext, ad], i) => {
    const nonce = fixed(`aes nonce ${i}`, 12);
    return { name, key: hex(key), nonce: hex(nonce), plaintext: hex(plaintext), ad: hex(ad), sealed: hex(aeadSeal(key, nonce, plaintext, ad)) };
  });
}

function recordSection() {
  const vaultKey = fixed("vault key 1");
  const bodies: [string, string, string][] = [
    ["r1", "library", '{"v":1,"type":"reply","data":{"id":"r1","title":"Thanks","text":"Thank you!","order":"V"}}'],
    ["c1", "history", '{"v":1,"type":"clip","data":{"id":"c1","kind":"text","text":"Grüße ’ 👋","at":1700000000000}}'],
    ["settings-history", "settings", '{"v":1,"type":"history-settings","data":{"keepDays":30}}'],
    ["f1", "library", '{"v":1,"type":"folder","data":{"id":"f1","name":"' + "x".repeat(300) + '","order":"F"}}'],
    ["e1", "library", ""],
  ];
  return bodies.map(([id, lane, body], i) => {
    const nonce = fixed(`record nonce ${i}`, 12);
    const sealed = drawing([nonce], () => sealRecord(vaultKey, id, lane, utf8Encode(body)));
    return {
      vaultKey: hex(vaultKey),
      recordKey: hex(recordKey(vaultKey)),
      id,
      lane,
      ad: `lirra/v1|${id}|${lane}`,
      body,
      nonce: hex(nonce),
      sealed: hex(sealed),
      base64url: base64urlEncode(sealed),
    };
  });
}

function paddingSection() {
  return [0, 1, 252, 253, 300, 1000].map((n) => {
    const plaintext = fixed(`padding ${n}`, Math.max(n, 1)).subarray(0, n);
    return { length: n, plaintext: hex(plaintext), padded: hex(pad(plaintext)) };
  });
}

function sealToSection() {
  const vaultKey = fixed("vault key 1");
  const recipients: [string, Uint8Array][] = [
    ["device", fixed("device seal secret")],
    ["recovery", recoverySealingPair(fixed("recovery secret", 16)).secretKey],
  ];
  return recipients.map(([holder, secret], i) => {
    const recipient = newSealingPair(secret);
    const ephemeral = newSealingPair(fixed(`ephemeral secret ${i}`));
    const nonce = fixed(`box nonce ${i}`, 12);
    const shared = sharedSecret(ephemeral.secretKey, recipient.publicKey);
    const salt = new Uint8Array([...ephemeral.publicKey, ...recipient.publicKey]);
    const box = drawing([nonce], () => sealTo(recipient.publicKey, vaultKey, ephemeral.secretKey));
    const entry = drawing([ephemeral.secretKey, nonce], () =>
      makeKeyEntry(i + 1, holder === "device" ? "dev0123456789ab" : "recovery", recipient.publicKey, vaultKey),
    );
    return {
      recipientSecret: hex(recipient.secretKey),
      recipientPublic: hex(recipient.publicKey),
      ephemeralSecret: hex(ephemeral.secretKey),
      ephemeralPublic: hex(ephemeral.publicKey),
      shared: hex(shared),
      salt: hex(salt),
      key: hex(derive(shared, "lirra/seal/v1", salt)),
      nonce: hex(nonce),
      plaintext: hex(vaultKey),
      box: hex(box),
      entry,
    };
  });
}

async function fileSection() {
  const vaultKey = fixed("vault key 1");
  const fileKey = fixed("file key");
  const fileId = "k3j9x2m1q8w7e6r5_png";
  const wrapNonce = fixed("wrap nonce", 12);
  const wrapped = drawing([wrapNonce], () => wrapFileKey(vaultKey, fileId, fileKey));
  const bytes = fixed("file bytes", 1000);
  const fileNonce = fixed("file nonce", 12);
  const sealed = await drawing([fileNonce], () => sealFile(fileKey, fileId, bytes));
  const packKey = fixed("pack key");
  const packId = "pack0123456789abcdefgh";
  const packJson = '{"v":1,"name":"Greetings","replies":[{"title":"Hi","text":"Hello!"}]}';
  const packNonce = fixed("pack nonce", 12);
  const packBody = drawing([packNonce], () => sealPackBody(packKey, packId, utf8Encode(packJson)));
  const packFileId = "pf0123456789abcd";
  const packFileBytes = fixed("pack file bytes", 64);
  const packFileNonce = fixed("pack file nonce", 12);
  const packFile = await drawing([packFileNonce], () => sealPackFile(packKey, packId, packFileId, packFileBytes));
  return [
    {
      kind: "wrapped",
      vaultKey: hex(vaultKey),
      wrappingKey: hex(fileKeyWrappingKey(vaultKey)),
      fileId,
      ad: `lirra/file-key/v1|${fileId}`,
      fileKey: hex(fileKey),
      nonce: hex(wrapNonce),
      sealed: hex(wrapped),
      wrapped: base64urlEncode(wrapped),
    },
    { kind: "sealed", key: hex(fileKey), fileId, ad: `lirra/file/v1|${fileId}`, nonce: hex(fileNonce), plaintext: hex(bytes), sealed: hex(sealed) },
    { kind: "packBody", key: hex(packKey), packId, ad: `lirra/pack/v1|${packId}`, nonce: hex(packNonce), text: packJson, plaintext: hex(utf8Encode(packJson)), sealed: hex(packBody) },
    {
      kind: "packFile",
      key: hex(packKey),
      packId,
      fileId: packFileId,
      ad: `lirra/pack-file/v1|${packId}|${packFileId}`,
      nonce: hex(packFileNonce),
      plaintext: hex(packFileBytes),
      sealed: hex(packFile),
    },
  ];
}

function recoverySection() {
  const secrets = [fixed("recovery secret", 16), new Uint8Array(16), new Uint8Array(16).fill(0xff), fixed("recovery secret 2", 16)];
  const codes = secrets.map((secret) => {
    const pair = recoverySealingPair(secret);
    return {
      secret: hex(secret),
      code: formatRecoveryCode(secret),
      proof: hex(recoveryProof(secret)),
      verifier: hex(recoveryVerifier(secret)),
      sealSecret: hex(pair.secretKey),
      sealPublic: hex(pair.publicKey),
    };
  });
  const code = codes[0].code;
  const plain = code.replace(/-/g, "");
  const typos = [
    code.toLowerCase().replace(/-/g, " "),
    code.replace(/0/g, "O").replace(/1/g, "l"),
    code.replace(/1/g, "I"),
    ` ${plain.slice(0, 13)}.${plain.slice(13)} `,
  ];
  const readings = typos.map((typed) => ({ typed, secret: hex(readRecoveryCode(typed)) }));
  const badCheck = plain.slice(0, 27) + (plain[27] === "0" ? "1" : "0");
  const errors = [badCheck, "U" + plain.slice(1), plain.slice(0, 27), plain + "0"].map((typed) => ({
    typed,
    error: errorOf(() => readRecoveryCode(typed)),
  }));
  return { codes, readings, errors };
}

function hlcSection() {
  const stamps: { wall: number; counter: number; device: string; ts: string }[] = [];
  const add = (wall: number, counter: number, device: string) => {
    const clock = new HybridClock(device, () => wall);
    // Start the clock one step before the wanted stamp.
    if (counter === 0) clock.wall = wall - 1;
    else [clock.wall, clock.counter] = [wall, counter - 1];
    stamps.push({ wall, counter, device, ts: clock.next() });
  };
  add(1700000000000, 0, "d1");
  add(1700000000000, 1295, "d2");
  add(1700000000000, 1679615, "dev0123456789ab");
  add(1, 35, "x");
  return stamps;
}

function orderSection() {
  const pairs: [string | null, string | null][] = [
    [null, null],
    ["k", null],
    [null, "F"],
    ["a", "b"],
    ["aV", "b"],
    ["b", "b1"],
    ["zz", null],
    ["1V", "2"],
  ];
  const between = pairs.map(([a, b]) => ({ a, b, key: keyBetween(a, b) }));
  const many = [
    { a: null, b: null, n: 3 },
    { a: null, b: null, n: 7 },
    { a: "a", b: "b", n: 5 },
  ].map((c) => ({ ...c, keys: keysBetween(c.a, c.b, c.n) }));
  const errors = ([
    ["B", "A"],
    ["A", "A"],
    ["A", "A0"],
    ["~", null],
  ] as [string, string | null][]).map(([a, b]) => ({ a, b, error: errorOf(() => keyBetween(a, b)) }));
  return { between, many, errors };
}

function b64Section() {
  const encode = [0, 1, 2, 3, 5, 12, 16, 32].map((n) => {
    const bytes = fixed(`b64 ${n}`, Math.max(n, 1)).subarray(0, n);
    return { bytes: hex(bytes), text: base64urlEncode(bytes) };
  });
  const read = ["+/8=", "-_8", "Zg==", "Zh", "AQIDBAU"].map((text) => ({ text, bytes: hex(base64urlDecode(text)) }));
  const errors = ["AQIDB", "AQ*D", "Zg=A"].map((text) => ({ text, error: errorOf(() => base64urlDecode(text)) }));
  return { encode, read, errors };
}

export async function makeVectors() {
  return {
    version: 1,
    notes:
      "Values are lower-case hex unless the field is a text (label, id, lane, ad, body, text, code, typed, ts, key, keys, error) or named base64url (base64url, wrapped, sig, sealed inside entry). Absent values are null.",
    hkdf: hkdfSection(),
    x25519: x25519Section(),
    ed25519: ed25519Section(),
    aesGcm: aesGcmSection(),
    record: recordSection(),
    padding: paddingSection(),
    sealTo: sealToSection(),
    file: await fileSection(),
    recovery: recoverySection(),
    hlc: hlcSection(),
    order: orderSection(),
    b64: b64Section(),
  };
}
