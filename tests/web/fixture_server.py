#!/usr/bin/env python3
"""A stand-in for the GitHub API and its avatar host, serving a folder on 127.0.0.1.

Usage: fixture_server.py ROOT PORTFILE [CERT KEY]

With CERT and KEY (a self-signed pair for 127.0.0.1 lives in tls/) it speaks https.

Binds a free port on 127.0.0.1 and writes its number to PORTFILE. A request for
/repos/OWNER/NAME/issues?...&page=N answers ROOT/repos/OWNER/NAME/issues/page-N.json, or
"[]" when that file does not exist; any other path answers the file ROOT/PATH, or 404.
Beside a served file (without or with its .json), these change the answer:
  .status    the HTTP status to send (the body is still the file, if any)
  .location  answer 302 with this Location
  .stall     accept the request and never answer (the client must give up)
Each request is logged to ROOT/requests.log as "PATH<TAB>USER-AGENT".
The server ends when its standard input closes or after ten minutes, whichever is first.
"""
import os
import socket
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ROOT = os.path.abspath(sys.argv[1])
PORTFILE = sys.argv[2]
LIFETIME_S = 600
STALL_S = 60
log_lock = threading.Lock()


def read_text(path):
    with open(path, "r", encoding="utf-8") as f:
        return f.read().strip()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def setup(self):
        super().setup()
        # headers and body go out in two writes; without this a small reply waits for the
        # client's delayed acknowledgement
        self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def answer(self, status, body, content_type="application/json", headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        with log_lock:
            with open(os.path.join(ROOT, "requests.log"), "a", encoding="utf-8") as log:
                log.write("%s\t%s\n" % (self.path, self.headers.get("User-Agent", "")))
        url = urllib.parse.urlsplit(self.path)
        parts = [p for p in url.path.split("/") if p]
        if any(p in (".", "..") for p in parts):
            self.answer(404, b"Not Found", "text/plain")
            return
        query = urllib.parse.parse_qs(url.query)
        issues = len(parts) == 4 and parts[0] == "repos" and parts[3] == "issues"
        if issues:
            page = query.get("page", ["1"])[0]
            base = os.path.join(ROOT, *parts, "page-%s" % page)
            body_path = base + ".json"
        else:
            base = os.path.join(ROOT, *parts)
            body_path = base
        if os.path.exists(base + ".stall"):
            time.sleep(STALL_S)
            self.close_connection = True
            return
        if os.path.exists(base + ".location"):
            self.answer(302, b"", "text/plain", [("Location", read_text(base + ".location"))])
            return
        status = int(read_text(base + ".status")) if os.path.exists(base + ".status") else 200
        if os.path.isfile(body_path):
            with open(body_path, "rb") as f:
                body = f.read()
        elif issues:
            body = b"[]"
        else:
            status, body = (404, b'{"message": "Not Found"}') if status == 200 else (status, b"")
        ctype = "application/json" if issues or body_path.endswith(".json") else "image/png"
        self.answer(status, body, ctype)


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if len(sys.argv) >= 5:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[3], sys.argv[4])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    temp = PORTFILE + ".tmp"
    with open(temp, "w", encoding="utf-8") as f:
        f.write(str(server.server_address[1]))
    os.replace(temp, PORTFILE)

    def watch_stdin():
        try:
            while sys.stdin.buffer.read(1):
                pass
        except OSError:
            pass
        server.shutdown()

    threading.Thread(target=watch_stdin, daemon=True).start()
    timer = threading.Timer(LIFETIME_S, server.shutdown)
    timer.daemon = True
    timer.start()
    server.serve_forever(poll_interval=0.2)
    server.server_close()


if __name__ == "__main__":
    main()
