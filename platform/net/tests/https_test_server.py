#!/usr/bin/env python3
"""A small HTTPS server on 127.0.0.1 for the download tests.

Prints its port on the first line of standard output, then serves until it is terminated.
With --plain it speaks plain HTTP (and needs no certificate), for the tests of refused redirects.

  /file/NAME[?delay_ms=N]  the file ROOT/NAME (after N ms), or 404
  /status/CODE[/ANY]       an answer with that status (no body for 204 and 304)
  /tree/PATH               the file ROOT/PATH, sub-folders allowed (no empty, "." or ".." piece), or 404
  /hold/NAME/PATH          as /tree/PATH, except that a file named NAME sends half of itself
                           and then nothing more until the client hangs up (at most 60 s)
  /slow/NAME/MS/PATH       as /tree/PATH, except that a file named NAME sends half of itself,
                           waits MS ms (or until the client hangs up, or until a file
                           ROOT/.release exists) and then sends the rest
  /truncate/NAME           announces the whole file, sends half of it, closes
  /pause/NAME?delay_ms=N   sends half of the file, waits N ms, sends the rest
  /redirect/NAME           302 to https://127.0.0.1:PORT/file/NAME
  /redirect-http/NAME      302 to http://127.0.0.1:PORT/file/NAME
  /redirect-plain/P/NAME   302 to http://127.0.0.1:P/file/NAME (another server's plain port)
  /endless                 bytes without a length until the client hangs up
  /big/BYTES               BYTES bytes with their length
  /count?path=P            how many requests P has had (the count itself is not counted)
  /echo (any method)       JSON of the request: method, headers (lower-case names, in order),
                           body_length and body_sha256 of the body it read
  /echo-redirect/CODE      (any method) CODE to /echo, for the headers of the last answer
  PUT /store/NAME          stores the body as ROOT/NAME, answers its sha256 in hex
  /range/NAME              ROOT/NAME with "Range: bytes=N-" honoured (206, or 416 past the end)
  /norange/NAME            ROOT/NAME whole (200) whatever Range asks
  /badrange/NAME           a 206 whose Content-Range starts one byte after the asked start
"""
import hashlib
import json
import argparse
import http.server
import os
import select
import ssl
import sys
import threading
import time
import urllib.parse

BLOCK = b"\x5a" * (1 << 20)
counts = {}
counts_lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    root = "."
    port = 0

    def log_message(self, *args):  # keep the test output clean
        pass

    def send_bytes(self, total, limit=None):
        sent = 0
        stop = total if limit is None else limit
        while sent < stop:
            chunk = BLOCK[: min(len(BLOCK), stop - sent)]
            self.wfile.write(chunk)
            sent += len(chunk)

    def file_path(self, name):
        name = urllib.parse.unquote(name)
        if "/" in name or name in ("", ".", ".."):
            return None
        path = os.path.join(self.root, name)
        return path if os.path.isfile(path) else None

    def tree_path(self, rest):
        parts = [urllib.parse.unquote(p) for p in rest.split("/")]
        if not parts or any(p in ("", ".", "..") or "/" in p or "\\" in p for p in parts):
            return None
        path = os.path.join(self.root, *parts)
        return path if os.path.isfile(path) else None

    def send_tree(self, relative, hold=None, pause_ms=None):
        found = self.tree_path(relative)
        if not found:
            self.answer(404, b"not found")
            return
        with open(found, "rb") as f:
            data = f.read()
        if hold is None or os.path.basename(found) != hold:
            kind = "application/json" if found.endswith(".json") else "audio/mp4"
            self.answer(200, data, [("Content-Type", kind)])
            return
        self.send_response(200)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data[: len(data) // 2])
        self.wfile.flush()
        # Readable again only when the client hangs up (it sends nothing more). A pause also ends
        # once the test lets it go (ROOT/.release), so that what it checks while the file waits
        # does not race the clock on a busy machine.
        until = time.monotonic() + (60 if pause_ms is None else pause_ms / 1000.0)
        readable = []
        while not readable:
            left = until - time.monotonic()
            if left <= 0 or (pause_ms is not None and os.path.exists(os.path.join(self.root, ".release"))):
                break
            readable, _, _ = select.select([self.connection], [], [], min(left, 0.05))
        if pause_ms is not None and not readable:
            self.wfile.write(data[len(data) // 2:])
            self.wfile.flush()
            return
        self.close_connection = True

    def answer(self, code, body=b"", headers=()):
        self.send_response(code)
        for key, value in headers:
            self.send_header(key, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if body:
            self.wfile.write(body)

    def do_POST(self):
        self.do_GET()

    do_PUT = do_POST
    do_PATCH = do_POST
    do_DELETE = do_POST

    def read_body(self):
        length = int(self.headers.get("Content-Length", "0") or "0")
        data = b""
        while len(data) < length:
            chunk = self.rfile.read(min(1 << 20, length - len(data)))
            if not chunk:
                break
            data += chunk
        return data

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        path = url.path
        if path == "/count":
            wanted = query.get("path", [""])[0]
            with counts_lock:
                n = counts.get(wanted, 0)
            self.answer(200, str(n).encode())
            return
        with counts_lock:
            counts[path] = counts.get(path, 0) + 1
        try:
            self.route(path, query)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass

    def ranged(self, name, mode):
        found = self.file_path(name)
        if not found:
            self.answer(404, b"not found")
            return
        with open(found, "rb") as f:
            data = f.read()
        asked = self.headers.get("Range", "")
        start = None
        if asked.startswith("bytes=") and asked.endswith("-"):
            start = int(asked[len("bytes="):-1])
        if mode == "norange" or start is None:
            self.answer(200, data)
        elif start >= len(data):
            self.answer(416, b"", [("Content-Range", "bytes */%d" % len(data))])
        else:
            first = start + 1 if mode == "badrange" else start
            self.answer(206, data[first:], [("Content-Range", "bytes %d-%d/%d" % (first, len(data) - 1, len(data)))])

    def route(self, path, query):
        if path == "/echo":
            body = self.read_body()
            answer = {
                "method": self.command,
                "headers": [[k.lower(), v] for k, v in self.headers.items()],
                "body_length": len(body),
                "body_sha256": hashlib.sha256(body).hexdigest(),
            }
            self.answer(200, json.dumps(answer).encode(), [("Content-Type", "application/json"), ("X-Echo", "1")])
        elif path.startswith("/echo-redirect/"):
            self.read_body()
            code = int(path[len("/echo-redirect/"):])
            self.answer(code, b"", [("Location", "https://127.0.0.1:%d/echo" % self.port), ("X-Hop", "first")])
        elif path.startswith("/store/") and self.command == "PUT":
            body = self.read_body()
            name = urllib.parse.unquote(path[len("/store/"):])
            if "/" in name or name in ("", ".", ".."):
                self.answer(400, b"bad name")
                return
            with open(os.path.join(self.root, name), "wb") as f:
                f.write(body)
            self.answer(201, hashlib.sha256(body).hexdigest().encode())
        elif path.startswith("/range/"):
            self.ranged(path[len("/range/"):], "range")
        elif path.startswith("/norange/"):
            self.ranged(path[len("/norange/"):], "norange")
        elif path.startswith("/badrange/"):
            self.ranged(path[len("/badrange/"):], "badrange")
        elif path.startswith("/file/"):
            delay = int(query.get("delay_ms", ["0"])[0])
            if delay > 0:
                time.sleep(delay / 1000.0)
            found = self.file_path(path[len("/file/"):])
            if not found:
                self.answer(404, b"not found")
                return
            with open(found, "rb") as f:
                data = f.read()
            self.answer(200, data, [("Content-Type", "audio/mp4")])
        elif path.startswith("/status/"):
            code = int(path[len("/status/"):].split("/")[0])
            self.answer(code, b"" if code in (204, 304) else b"status page")
        elif path.startswith("/tree/"):
            self.send_tree(path[len("/tree/"):])
        elif path.startswith("/hold/"):
            name, _, relative = path[len("/hold/"):].partition("/")
            self.send_tree(relative, urllib.parse.unquote(name))
        elif path.startswith("/slow/"):
            name, _, rest = path[len("/slow/"):].partition("/")
            pause, _, relative = rest.partition("/")
            self.send_tree(relative, urllib.parse.unquote(name), int(pause))
        elif path.startswith("/truncate/") or path.startswith("/pause/"):
            # Both announce the whole file and send its first half; a truncation then hangs up,
            # a pause waits before the rest.
            truncates = path.startswith("/truncate/")
            found = self.file_path(path[len("/truncate/" if truncates else "/pause/"):])
            if not found:
                self.answer(404)
                return
            with open(found, "rb") as f:
                data = f.read()
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data[: len(data) // 2])
            self.wfile.flush()
            if truncates:
                self.close_connection = True
            else:
                time.sleep(int(query.get("delay_ms", ["0"])[0]) / 1000.0)
                self.wfile.write(data[len(data) // 2 :])
        elif path.startswith("/redirect/"):
            target = "https://127.0.0.1:%d/file/%s" % (self.port, path[len("/redirect/"):])
            self.answer(302, b"", [("Location", target)])
        elif path.startswith("/redirect-http/"):
            target = "http://127.0.0.1:%d/file/%s" % (self.port, path[len("/redirect-http/"):])
            self.answer(302, b"", [("Location", target)])
        elif path.startswith("/redirect-plain/"):
            port, _, name = path[len("/redirect-plain/"):].partition("/")
            target = "http://127.0.0.1:%d/file/%s" % (int(port), name)
            self.answer(302, b"", [("Location", target)])
        elif path == "/endless":
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            self.send_bytes(1 << 30)
            self.close_connection = True
        elif path.startswith("/big/"):
            total = int(path[len("/big/"):])
            self.send_response(200)
            self.send_header("Content-Length", str(total))
            self.end_headers()
            self.send_bytes(total)
        else:
            self.answer(404, b"not found")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--root", required=True)
    parser.add_argument("--plain", action="store_true")
    args = parser.parse_args()
    if not args.plain and not (args.cert and args.key):
        parser.error("--cert and --key are needed unless --plain")

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if not args.plain:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    Handler.root = args.root
    Handler.port = server.server_address[1]
    sys.stdout.write("%d\n" % Handler.port)
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
