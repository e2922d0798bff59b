// A loopback proxy in front of lirra-sync, so that end-to-end tests can make
// the service misbehave the way a real one does: answer 503 with Retry-After
// for a while, or take a request and never deliver its answer (the device is
// stopped before it hears back). Everything else, WebSocket upgrades
// included, passes through unchanged; when the service is down the proxy
// drops the connection, as a closed port would.
import { createServer, request, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import { connect, type Socket } from "node:net";

export interface Held {
  method: string;
  path: string;
  /** The service has answered; the answer waits here. */
  answered: Promise<void>;
}

export class SyncProxy {
  /** Every request as "METHOD /path" (without the query), in arrival order. */
  readonly seen: string[] = [];
  /** When each of `seen` arrived (Date.now()). */
  readonly at: number[] = [];
  /** When each 503 went out. */
  readonly refusedAt: number[] = [];
  /** While set, requests matching it are answered 503 with this Retry-After (seconds) instead of going through. */
  busy: { match: (method: string, path: string) => boolean; retryAfter: number } | null = null;
  /** While set, the answers of matching requests are kept back (see `held`). */
  hold: ((method: string, path: string) => boolean) | null = null;
  readonly held: Held[] = [];
  private readonly sockets = new Set<Socket>();

  private constructor(private readonly server: Server, readonly port: number, private readonly target: number) {}

  static async start(targetPort: number): Promise<SyncProxy> {
    const server = createServer();
    await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
    const address = server.address();
    const port = typeof address === "object" && address ? address.port : 0;
    const proxy = new SyncProxy(server, port, targetPort);
    server.on("connection", (socket) => {
      proxy.sockets.add(socket);
      socket.on("close", () => proxy.sockets.delete(socket));
    });
    server.on("request", (req, res) => proxy.forward(req, res));
    server.on("upgrade", (req, socket, head) => proxy.tunnel(req, socket as Socket, head));
    return proxy;
  }

  get url(): string {
    return `http://127.0.0.1:${this.port}`;
  }

  count(what: string): number {
    return this.seen.filter((s) => s === what).length;
  }

  private forward(req: IncomingMessage, res: ServerResponse): void {
    const method = req.method ?? "GET";
    const path = (req.url ?? "/").split("?")[0];
    this.seen.push(`${method} ${path}`);
    this.at.push(Date.now());
    if (this.busy?.match(method, path)) {
      req.resume();
      this.refusedAt.push(Date.now());
      res.writeHead(503, { "Content-Type": "application/json", "Retry-After": String(this.busy.retryAfter), "Access-Control-Allow-Origin": "*", "Access-Control-Expose-Headers": "Retry-After" });
      res.end(JSON.stringify({ error: "busy", message: "The service is busy. Try again in a moment." }));
      return;
    }
    const holding = this.hold?.(method, path) ?? false;
    let answered!: () => void;
    if (holding) this.held.push({ method, path, answered: new Promise<void>((r) => (answered = r)) });
    const upstream = request({ host: "127.0.0.1", port: this.target, method, path: req.url, headers: req.headers }, (answer) => {
      if (holding) {
        answer.resume(); // read and kept from the device for good
        answer.on("end", answered);
        return;
      }
      res.writeHead(answer.statusCode ?? 502, answer.headers);
      answer.pipe(res);
    });
    upstream.on("error", () => req.socket.destroy());
    req.pipe(upstream);
  }

  private tunnel(req: IncomingMessage, socket: Socket, head: Buffer): void {
    this.seen.push(`UPGRADE ${(req.url ?? "/").split("?")[0]}`);
    this.at.push(Date.now());
    const upstream = connect(this.target, "127.0.0.1", () => {
      const lines = [`${req.method} ${req.url} HTTP/1.1`];
      for (let i = 0; i < req.rawHeaders.length; i += 2) lines.push(`${req.rawHeaders[i]}: ${req.rawHeaders[i + 1]}`);
      upstream.write(lines.join("\r\n") + "\r\n\r\n");
      if (head.length) upstream.write(head);
      upstream.pipe(socket);
      socket.pipe(upstream);
    });
    this.sockets.add(upstream);
    upstream.on("close", () => {
      this.sockets.delete(upstream);
      socket.destroy();
    });
    upstream.on("error", () => socket.destroy());
    socket.on("error", () => upstream.destroy());
    socket.on("close", () => upstream.destroy());
  }

  /** Cuts every open connection (live channels included), as a service that went away does. */
  dropConnections(): void {
    for (const socket of this.sockets) socket.destroy();
  }

  async stop(): Promise<void> {
    this.dropConnections();
    await new Promise<void>((resolve) => this.server.close(() => resolve()));
  }
}
