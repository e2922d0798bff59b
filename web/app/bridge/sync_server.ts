// Which sync service the app talks to: the built-in address unless the user
// chose their own in Settings (kept in `lirra.syncUrl`, and inside the desktop
// host also in the host's preferences, whose page policy must admit it). An
// address is tested before it is stored, through one road for Settings and
// Diagnostics alike.
import { checkServer, fetchServerInfo, sharePageOf, stunOf, transportAllowed, type ProbeAnswer, type ServerInfo } from "../../sync/server_info";
import { getLocal, getSession, removeLocal, setLocal, setSession } from "../storage/store";
import { inHost, invoke } from "./host";

// Set by the build from contract/product.json, the source the host's page
// policy is built from too.
declare const __LIRRA_SYNC_ORIGIN__: string;

/** The built-in service; the host's page policy allows the same origin. */
export const BUILT_IN_SYNC_URL: string = __LIRRA_SYNC_ORIGIN__;

export const SERVER_TEXTS = {
  notAddress: "That isn’t a web address",
  httpsOnly: "Use an https:// address. Plain http:// works only for a server on this\u00a0computer.",
  unreachable: "Lirra can’t reach that server. Check the address, and that the server is\u00a0running.",
  notLirra: "That address answers, but it isn’t a Lirra sync\u00a0server.",
  set: "Sync server set",
  builtIn: "Using the built-in server",
} as const;

export function syncServerUrl(): string {
  return getLocal("syncUrl") || BUILT_IN_SYNC_URL;
}

/**
 * Checks the shape of a typed address: a scheme, a colon, two slashes and a
 * host. Answers the address to store (trailing slashes removed) or null.
 */
export function cleanServerUrl(text: string): string | null {
  const value = text.trim();
  if (!/^[a-z][a-z0-9+.-]*:\/\/[^/\s?#]+/i.test(value)) return null;
  return value.replace(/\/+$/, "");
}

// ---- what the service in use says about itself

let infoFor = "";
let infoAsked: Promise<ServerInfo | null> | null = null;
let infoKnown: ServerInfo | null = null;

/** The info of the service in use, asked once per address (again after a failure). */
export function serverInfo(): Promise<ServerInfo | null> {
  const url = syncServerUrl();
  if (url !== infoFor || !infoAsked) {
    infoFor = url;
    infoKnown = null;
    const asked = fetchServerInfo((...args) => fetch(...args), url).then((info) => {
      if (infoFor === url) infoKnown = info;
      // No answer (offline, or a service too old for it): asked again next time.
      if (!info && infoAsked === asked) infoAsked = null;
      return info;
    });
    infoAsked = asked;
  }
  return infoAsked;
}

/** The share page links made now point at. */
export async function sharePage(): Promise<string> {
  const url = syncServerUrl();
  return sharePageOf(url, await serverInfo());
}

/** The share page as known now, without waiting (a field's placeholder). */
export function knownSharePage(): string {
  void serverInfo();
  const url = syncServerUrl();
  return sharePageOf(url, infoFor === url ? infoKnown : null);
}

/** The STUN server of direct drops as known now; null: host candidates only. */
export function knownStunServer(): string | null {
  void serverInfo();
  const url = syncServerUrl();
  return stunOf(url, infoFor === url ? infoKnown : null);
}

// ---- testing and choosing a server

// How long a server may take to answer the test.
const PROBE_MS = 20_000;

/**
 * Inside the host the page's own policy admits only the servers already
 * chosen, so the test runs in a hidden frame whose policy admits just the
 * address under test; it hands back what the server answered. Elsewhere the
 * page asks directly.
 */
function probe(url: string): Promise<ProbeAnswer> {
  if (!inHost()) {
    return fetch(url, { cache: "no-store", credentials: "omit" }).then(async (res) => ({ status: res.status, body: await res.text() }));
  }
  return new Promise((resolve, reject) => {
    const frame = document.createElement("iframe");
    frame.hidden = true;
    frame.setAttribute("aria-hidden", "true");
    frame.src = "/server-check?url=" + encodeURIComponent(url);
    const finish = (then: () => void) => {
      clearTimeout(timer);
      window.removeEventListener("message", onMessage);
      frame.remove();
      then();
    };
    const onMessage = (event: MessageEvent) => {
      if (event.source !== frame.contentWindow) return;
      const data = event.data as { lirraServerCheck?: string; status?: number; body?: string; failed?: string } | null;
      if (!data || data.lirraServerCheck !== url) return;
      if (typeof data.status === "number") finish(() => resolve({ status: data.status!, body: String(data.body ?? "") }));
      else finish(() => reject(new Error(data.failed || "no answer")));
    };
    const timer = setTimeout(() => finish(() => reject(new Error("no answer in time"))), PROBE_MS);
    window.addEventListener("message", onMessage);
    document.body.append(frame);
  });
}

const NOTE_AFTER_RELOAD = "serverNote";

async function store(url: string | null, note: string): Promise<void> {
  // The host first: it checks the address again and admits it in the page
  // policy; its refusal is a sentence the user sees.
  if (inHost()) await invoke("sync_server_set", { url: url ?? "" });
  if (url) await setLocal("syncUrl", url);
  else await removeLocal("syncUrl");
  if (inHost()) {
    // The policy is read when the page loads: the page loads again, on the
    // same tab, and says what happened once it is back.
    setSession(NOTE_AFTER_RELOAD, note);
    location.reload();
  }
}

/**
 * Tests a typed address and stores it. Answers the sentence to show: the
 * success note, or why the address was not stored.
 */
export async function chooseSyncServer(text: string): Promise<{ ok: boolean; message: string }> {
  const url = cleanServerUrl(text);
  if (!url) return { ok: false, message: SERVER_TEXTS.notAddress };
  if (!transportAllowed(url)) return { ok: false, message: SERVER_TEXTS.httpsOnly };
  const check = await checkServer(probe, url);
  if (!check.ok) return { ok: false, message: check.problem === "unreachable" ? SERVER_TEXTS.unreachable : SERVER_TEXTS.notLirra };
  try {
    await store(url, SERVER_TEXTS.set);
  } catch (err) {
    return { ok: false, message: typeof err === "string" && err ? err : SERVER_TEXTS.unreachable };
  }
  return { ok: true, message: SERVER_TEXTS.set };
}

/** Goes back to the built-in server. */
export async function useBuiltInServer(): Promise<{ ok: boolean; message: string }> {
  try {
    await store(null, SERVER_TEXTS.builtIn);
  } catch (err) {
    return { ok: false, message: typeof err === "string" && err ? err : SERVER_TEXTS.unreachable };
  }
  return { ok: true, message: SERVER_TEXTS.builtIn };
}

/** The note a reload after choosing a server owes the user, once. */
export function takeServerNote(): string | null {
  const note = getSession(NOTE_AFTER_RELOAD);
  if (note) setSession(NOTE_AFTER_RELOAD, "");
  return note || null;
}
