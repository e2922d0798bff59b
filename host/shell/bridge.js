// Injected by the host into each of its pages before any page script runs.
// Gives the page `window.__LIRRA__`: the window's label, the host's command
// list, invoke() and listen().
// Placeholders are filled in per window: __LABEL__, __BYTES_URL__, __COMMANDS__.
(function () {
  "use strict";
  const label = "__LABEL__";
  const bytesUrl = "__BYTES_URL__";
  const commands = Object.freeze(__COMMANDS__.map((command) => Object.freeze(command)));
  const bytesOut = new Set(commands.filter((command) => command.body === "bytes-out").map((command) => command.name));

  // --- web channel: JSON commands and events ------------------------------
  let resolveHost;
  const hostReady = new Promise((resolve) => { resolveHost = resolve; });
  const calls = new Map();
  const listeners = new Map();
  let nextId = 1;

  function settle(table, id, ok, value) {
    const pending = table.get(id);
    if (!pending) return;
    table.delete(id);
    if (ok) pending.resolve(value); else pending.reject(value);
  }

  function connectChannel() {
    if (typeof qt === "undefined" || !qt.webChannelTransport) { setTimeout(connectChannel, 5); return; }
    new QWebChannel(qt.webChannelTransport, (channel) => {
      const host = channel.objects.host;
      host.completed.connect((id, ok, json) => settle(calls, id, ok, JSON.parse(json)));
      host.event.connect((name, json) => {
        // In order of arrival, also when one of them waits for its parcel.
        // A failure ends this one event, never the ones after it.
        events = events.then(() => deliverEvent(name, json)).catch((error) => console.error(error));
      });
      resolveHost(host);
    });
  }

  // Events arrive as JSON text. Large contents (a copied picture) come apart:
  // the event names a parcel, fetched here from the page's own origin, so that
  // listeners get the event whole and the host's windows never wait on the text.
  let events = Promise.resolve();

  // XHR: the engine's fetch() does not take the program's own scheme.
  function fetchParcel(id) {
    return new Promise((resolve, reject) => {
      const request = new XMLHttpRequest();
      request.open("GET", "/__parcel/" + id);
      request.onload = () => (request.status === 200 || request.status === 0) && request.responseText
        ? resolve(request.responseText)
        : reject("it is gone");
      request.onerror = () => reject("it is gone");
      request.send();
    });
  }

  async function deliverEvent(name, json) {
    const handlers = listeners.get(name);
    const payload = JSON.parse(json);
    if (payload && typeof payload.parcel === "number") {
      const id = payload.parcel;
      delete payload.parcel;
      try {
        const text = await fetchParcel(id);
        if (handlers) payload.base64 = text;
      } catch (error) {
        console.error("Lirra couldn't fetch the contents of " + name + ": " + error);
        return;
      }
    }
    if (!handlers) return;
    for (const handler of [...handlers]) {
      try { handler(payload); } catch (error) { console.error(error); }
    }
  }

  // --- byte channel: commands that carry file contents --------------------
  let socket = null;
  let socketOpen = null;
  const byteCalls = new Map();
  let awaitingBytes = null;

  function openSocket() {
    if (socketOpen) return socketOpen;
    socketOpen = new Promise((resolve, reject) => {
      const ws = new WebSocket(bytesUrl);
      ws.binaryType = "arraybuffer";
      ws.onopen = () => { socket = ws; resolve(ws); };
      ws.onerror = () => reject("Lirra's byte channel is not available");
      ws.onclose = () => {
        socket = null; socketOpen = null;
        for (const [id] of byteCalls) settle(byteCalls, id, false, "Lirra's byte channel closed");
      };
      ws.onmessage = (message) => {
        if (typeof message.data === "string") {
          const frame = JSON.parse(message.data);
          if (frame.ok && frame.bytes) { awaitingBytes = frame.id; return; }
          settle(byteCalls, frame.id, frame.ok, frame.ok ? frame.result : frame.error);
        } else if (awaitingBytes !== null) {
          const id = awaitingBytes;
          awaitingBytes = null;
          settle(byteCalls, id, true, new Uint8Array(message.data));
        }
      };
    });
    return socketOpen;
  }

  function isBytes(value) {
    return value instanceof ArrayBuffer || ArrayBuffer.isView(value) || (typeof Blob !== "undefined" && value instanceof Blob);
  }

  async function invokeBytes(name, args, options) {
    const ws = await openSocket();
    const id = nextId++;
    const body = isBytes(args);
    const frame = { id, name, args: body ? {} : (args ?? {}), headers: (options && options.headers) || {}, body };
    const done = new Promise((resolve, reject) => byteCalls.set(id, { resolve, reject }));
    ws.send(JSON.stringify(frame));
    if (body) ws.send(args);
    return done;
  }

  function invoke(name, args, options) {
    if (isBytes(args) || bytesOut.has(name)) return invokeBytes(name, args, options);
    return hostReady.then((host) => {
      const id = nextId++;
      const done = new Promise((resolve, reject) => calls.set(id, { resolve, reject }));
      host.call(id, String(name), args === undefined ? "{}" : JSON.stringify(args));
      return done;
    });
  }

  function listen(event, handler) {
    let handlers = listeners.get(event);
    if (!handlers) { handlers = new Set(); listeners.set(event, handlers); }
    handlers.add(handler);
    return hostReady.then(() => () => { handlers.delete(handler); });
  }

  Object.defineProperty(window, "__LIRRA__", {
    value: Object.freeze({ label, commands, invoke, listen }),
    writable: false,
    configurable: false,
  });
  connectChannel();
})();
