#!/usr/bin/env python3
"""Runs a command next to three servers on the loopback interface, for the
WinHTTP tests that need a real TLS handshake:

  trusted   HTTPS with a certificate from a throwaway certificate authority,
            whose certificate the test adds to the Windows root store
  stranger  HTTPS with a self-signed certificate nobody trusts
  plain     HTTP, where a redirect down from HTTPS would land

    tls_servers.py -- wine lirra_win32_tests.exe --gtest_filter=WinHttpTls.*

The command finds them through LIRRA_TLS_CA (the authority's certificate, DER,
as a Windows path), LIRRA_TLS_TRUSTED_PORT, LIRRA_TLS_STRANGER_PORT and
LIRRA_TLS_PLAIN_PORT; its exit status is this script's.
"""
import http.server
import os
import ssl
import subprocess
import sys
import tempfile
import threading

MANIFEST = b'{"version":"0.1.2"}'
FOLLOWED = b"followed down to plain HTTP"


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certificates(folder):
    """ca.der, the trusted server's key and chain, the stranger's key and certificate."""
    names = "subjectAltName=DNS:localhost,IP:127.0.0.1"
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Lirra test authority",
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign",
            "-keyout", "ca.key", "-out", "ca.pem", cwd=folder)
    openssl("x509", "-in", "ca.pem", "-outform", "DER", "-out", "ca.der", cwd=folder)
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost", "-keyout", "trusted.key",
            "-out", "trusted.csr", cwd=folder)
    with open(os.path.join(folder, "trusted.ext"), "w") as ext:
        ext.write(names + "\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n")
    openssl("x509", "-req", "-in", "trusted.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-days", "2", "-extfile", "trusted.ext", "-out", "trusted.crt", cwd=folder)
    # The server sends its whole chain, authority included, as many servers do.
    with open(os.path.join(folder, "trusted-chain.pem"), "w") as chain:
        for name in ("trusted.crt", "ca.pem"):
            with open(os.path.join(folder, name)) as part:
                chain.write(part.read())
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=localhost",
            "-addext", names, "-keyout", "stranger.key", "-out", "stranger.crt", cwd=folder)


class Handler(http.server.BaseHTTPRequestHandler):
    plain_port = 0

    def answer(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if not isinstance(self.server.socket, ssl.SSLSocket):
            self.answer(200, FOLLOWED)
        elif self.path == "/manifest":
            self.answer(200, MANIFEST, [("Content-Type", "application/json")])
        elif self.path == "/accept":
            self.answer(200, (self.headers.get("Accept") or "").encode())
        elif self.path == "/to-https":
            self.answer(302, headers=[("Location", "/manifest")])
        elif self.path == "/to-http":
            self.answer(302, headers=[("Location", f"http://localhost:{Handler.plain_port}/manifest")])
        else:
            self.answer(404)

    def log_message(self, *args):
        pass


def serve(certificate=None, key=None):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    if certificate:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(certificate, key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def main():
    command = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    if not command:
        sys.exit("usage: tls_servers.py -- COMMAND…")
    with tempfile.TemporaryDirectory(prefix="lirra-tls-") as folder:
        make_certificates(folder)
        path = lambda name: os.path.join(folder, name)
        trusted = serve(path("trusted-chain.pem"), path("trusted.key"))
        stranger = serve(path("stranger.crt"), path("stranger.key"))
        plain = serve()
        Handler.plain_port = plain.server_address[1]
        environment = dict(os.environ)
        # Wine shows the Unix root as drive Z:.
        environment["LIRRA_TLS_CA"] = "Z:" + path("ca.der").replace("/", "\\")
        environment["LIRRA_TLS_TRUSTED_PORT"] = str(trusted.server_address[1])
        environment["LIRRA_TLS_STRANGER_PORT"] = str(stranger.server_address[1])
        environment["LIRRA_TLS_PLAIN_PORT"] = str(plain.server_address[1])
        status = subprocess.run(command, env=environment).returncode
        for server in (trusted, stranger, plain):
            server.shutdown()
    sys.exit(status)


if __name__ == "__main__":
    main()
