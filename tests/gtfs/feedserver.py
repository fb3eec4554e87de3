"""A feed server on 127.0.0.1 for the download tests of quaywise-gtfs.

usage: feedserver.py ROOT [CERT KEY]

Serves ROOT/feed.zip in the ways the tests need, writes its port on standard
output once it listens (HTTPS with CERT and KEY), and ends when standard
input closes. Every request is appended to ROOT/requests.log: a line
"GET TARGET", its headers, "status N" and the validators answered (each
after "> "), then a blank line.

  /feed.zip       the zip with an ETag and a Last-Modified; 304 when a
                  validator matches
  /missing        404
  /cut            the zip with a Content-Length 1000 bytes larger
  /stall          the headers and the zip's first bytes, then nothing
  /hops/N         a redirect to /hops/N-1; /hops/0 is /feed.zip
  /loop           a redirect to itself
  /not-modified   304 whatever was asked
  /odd-reason     500 with control bytes in the reason phrase
  /page           200 with a page that is not a zip
  /files/NAME     ROOT/NAME as it is at each request (404 when missing)
  /plain          the zip with no validators
  /endless        200 with a body that never ends, as fast as it goes
  /announced      200 announcing a body of 1 TB
  /dribble        the headers, then a byte every 0.2 s, for ever
  /steady         the headers, then 4 KB every 0.1 s, for ever
  /slowly         the zip in 10 pieces 0.05 s apart
  /huge-header    a header line of 5 MB
  /many-headers   2,000 header lines of 1 KB

A request in absolute form (as to a proxy) is served by its path.
"""

import email.utils
import hashlib
import http.server
import os
import ssl
import sys
import threading
import time
import urllib.parse


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = "."
    lock = threading.Lock()

    def log_message(self, format, *args):
        pass

    def record(self, status, headers=()):
        with self.lock:
            with open(os.path.join(self.root, "requests.log"), "a", encoding="latin-1") as log:
                log.write(f"GET {self.path}\n")
                for name, value in self.headers.items():
                    log.write(f"{name}: {value}\n")
                log.write(f"status {status}\n")
                for name, value in headers:
                    if name in ("ETag", "Last-Modified"):
                        log.write(f"> {name}: {value}\n")
                log.write("\n")

    def answer(self, status, reason=None, headers=(), body=b"", length=None):
        self.record(status, headers)
        self.send_response(status, reason)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body) if length is None else length))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def feed(self):
        path = os.path.join(self.root, "feed.zip")
        with open(path, "rb") as f:
            body = f.read()
        etag = '"' + hashlib.sha256(body).hexdigest()[:16] + '"'
        modified = email.utils.formatdate(int(os.stat(path).st_mtime), usegmt=True)
        return body, etag, modified

    def do_GET(self):
        route = urllib.parse.urlsplit(self.path).path
        if route.startswith("/files/"):
            path = os.path.join(self.root, os.path.basename(route))
            if not os.path.isfile(path):
                return self.answer(404)
            with open(path, "rb") as f:
                return self.answer(200, body=f.read())
        body, etag, modified = self.feed()
        validators = [("ETag", etag), ("Last-Modified", modified)]
        if route.startswith("/hops/"):
            hops = int(route[len("/hops/"):])
            if hops > 0:
                return self.answer(302, headers=[("Location", f"/hops/{hops - 1}")])
            route = "/feed.zip"
        if route == "/feed.zip":
            asked = self.headers.get("If-None-Match")
            since = self.headers.get("If-Modified-Since")
            if asked == etag or (asked is None and since == modified):
                return self.answer(304, headers=validators)
            return self.answer(200, headers=validators, body=body)
        if route == "/cut":
            self.answer(200, body=body, length=len(body) + 1000)
            self.close_connection = True
            return
        if route == "/stall":
            self.record(200)
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[:10])
            self.wfile.flush()
            time.sleep(30)
            self.close_connection = True
            return
        if route == "/plain":
            return self.answer(200, body=body)
        if route == "/announced":
            self.answer(200, body=b"PK", length=10**12)
            self.close_connection = True
            return
        if route in ("/endless", "/dribble", "/steady"):
            self.record(200, validators)
            self.send_response(200)
            for name, value in validators:
                self.send_header(name, value)
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            chunk, pause = {"/endless": (b"\0" * 65536, 0), "/dribble": (b"x", 0.2),
                            "/steady": (b"x" * 4096, 0.1)}[route]
            try:
                while True:
                    self.wfile.write(chunk)
                    self.wfile.flush()
                    if pause:
                        time.sleep(pause)
            except OSError:
                return
        if route == "/slowly":
            self.record(200, validators)
            self.send_response(200)
            for name, value in validators:
                self.send_header(name, value)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            try:
                piece = len(body) // 10 + 1
                for i in range(0, len(body), piece):
                    self.wfile.write(body[i:i + piece])
                    self.wfile.flush()
                    time.sleep(0.05)
            except OSError:
                pass
            return
        if route == "/huge-header":
            return self.answer(200, headers=[("X-Huge", "h" * (5 << 20))], body=body)
        if route == "/many-headers":
            return self.answer(200, headers=[(f"X-Many-{i}", "m" * 1024) for i in range(2000)], body=body)
        if route == "/loop":
            return self.answer(302, headers=[("Location", "/loop")])
        if route == "/not-modified":
            return self.answer(304)
        if route == "/odd-reason":
            return self.answer(500, reason="Broken\x1b[2J\x07 here")
        if route == "/page":
            return self.answer(200, body=b"<html><body>No feed here</body></html>\n")
        return self.answer(404)


def main():
    Handler.root = sys.argv[1]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if len(sys.argv) > 3:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2], sys.argv[3])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(server.server_address[1], flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
