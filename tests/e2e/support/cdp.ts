// A small Chrome DevTools Protocol client for one page of the host: enough to
// evaluate script in the page and wait for conditions.
import WebSocket from "ws";

export interface CdpTarget {
  id: string;
  type: string;
  url: string;
  webSocketDebuggerUrl: string;
}

export class CdpPage {
  private nextId = 1;
  private pending = new Map<number, { resolve: (v: any) => void; reject: (e: Error) => void }>();
  private consoleHandlers: Array<(text: string) => void> = [];
  private exceptionHandlers: Array<(text: string) => void> = [];

  private constructor(private ws: WebSocket, readonly target: CdpTarget) {
    ws.on("message", (data) => {
      const message = JSON.parse(String(data));
      if (message.id !== undefined) {
        const waiting = this.pending.get(message.id);
        if (!waiting) return;
        this.pending.delete(message.id);
        if (message.error) waiting.reject(new Error(message.error.message));
        else waiting.resolve(message.result);
      } else if (message.method === "Runtime.consoleAPICalled") {
        const text = message.params.args.map((a: any) => a.value ?? a.description ?? "").join(" ");
        for (const handler of this.consoleHandlers) handler(text);
      } else if (message.method === "Runtime.exceptionThrown") {
        const details = message.params.exceptionDetails;
        const text = details?.exception?.description ?? details?.text ?? "exception";
        for (const handler of this.exceptionHandlers) handler(text);
      }
    });
    ws.on("close", () => {
      for (const [, waiting] of this.pending) waiting.reject(new Error("page connection closed"));
      this.pending.clear();
    });
  }

  static async open(target: CdpTarget): Promise<CdpPage> {
    const ws = new WebSocket(target.webSocketDebuggerUrl, { perMessageDeflate: false, maxPayload: 512 * 1024 * 1024 });
    await new Promise<void>((resolve, reject) => {
      ws.once("open", () => resolve());
      ws.once("error", reject);
    });
    return new CdpPage(ws, target);
  }

  send<T = any>(method: string, params: Record<string, unknown> = {}): Promise<T> {
    const id = this.nextId++;
    return new Promise<T>((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      this.ws.send(JSON.stringify({ id, method, params }));
    });
  }

  /**
   * Evaluates an expression (or the body of an async function given as a
   * string) in the page and returns its JSON value. Exceptions and rejected
   * promises become rejected promises here, with the page's message.
   */
  async evaluate<T = unknown>(expression: string): Promise<T> {
    const result = await this.send("Runtime.evaluate", {
      expression,
      awaitPromise: true,
      returnByValue: true,
      userGesture: true,
    });
    if (result.exceptionDetails) {
      const detail = result.exceptionDetails.exception?.value ?? result.exceptionDetails.exception?.description ?? result.exceptionDetails.text;
      throw new Error(typeof detail === "string" ? detail : JSON.stringify(detail));
    }
    return result.result.value as T;
  }

  /** Calls a host command from the page; resolves with its result or rejects with its error text. */
  invoke<T = unknown>(name: string, args?: unknown): Promise<T> {
    return this.evaluate<T>(
      `window.__LIRRA__.invoke(${JSON.stringify(name)}, ${args === undefined ? "undefined" : JSON.stringify(args)})` +
        `.catch((e) => { throw new Error(typeof e === "string" ? e : String(e)); })`,
    );
  }

  async waitFor(expression: string, timeoutMs = 10000): Promise<unknown> {
    const deadline = Date.now() + timeoutMs;
    let last: unknown;
    while (Date.now() < deadline) {
      try {
        last = await this.evaluate(expression);
        if (last) return last;
      } catch (error) {
        last = error;
      }
      await new Promise((r) => setTimeout(r, 50));
    }
    throw new Error(`timed out waiting for ${expression} (last: ${String(last)})`);
  }

  async screenshot(): Promise<Buffer> {
    const shot = await this.send<{ data: string }>("Page.captureScreenshot", { format: "png" });
    return Buffer.from(shot.data, "base64");
  }

  onConsole(handler: (text: string) => void): void {
    this.consoleHandlers.push(handler);
    void this.send("Runtime.enable");
  }

  /** Hears every uncaught exception of the page from now on. */
  async onException(handler: (text: string) => void): Promise<void> {
    this.exceptionHandlers.push(handler);
    await this.send("Runtime.enable");
  }

  close(): void {
    this.ws.close();
  }
}
