#!/usr/bin/env python3
"""Small HTTP and HTTPS server for the download tests; loopback only.

Listens on 127.0.0.1 (http and https) and on 127.0.0.2 (https, "another host"). Prints one JSON line with the ports,
appends one JSON line per request to the log file, and ends when its standard input closes or
after a fixed time, so that it never outlives the test.
"""
import argparse
import base64
import json
import os
import socket
import ssl
import struct
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, unquote_to_bytes, urlsplit

USER = "geodeta"
PASSWORD = "p@ss:wörd"
LIFETIME_S = 600
SLOW_S = 5
# A held or stalled answer keeps its connection this long at most (the client gives up first).
HOLD_S = 120
# A slow answer comes in this many pieces, this far apart.
SLOW_PIECES = 4
SLOW_PIECE_S = 0.25

log_lock = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    log_file = None

    def log_message(self, *args):
        pass

    def record(self):
        entry = {
            "scheme": self.server.scheme,
            "server": self.server.server_address[0],
            "path": self.path,
            "headers": {k.lower(): v for k, v in self.headers.items()},
        }
        with log_lock:
            with open(self.log_file, "a", encoding="utf-8") as f:
                f.write(json.dumps(entry) + "\n")

    trickle = False

    def reply(self, code, body, headers=None):
        self.send_response(code)
        for k, v in (headers or {}).items():
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if not self.trickle:
            self.wfile.write(body)
            return
        step = max(1, (len(body) + SLOW_PIECES - 1) // SLOW_PIECES)
        for i in range(0, len(body), step):
            time.sleep(SLOW_PIECE_S)
            self.wfile.write(body[i:i + step])
            self.wfile.flush()

    def hold(self):
        """Keeps the connection open without a byte more until the client goes or HOLD_S pass."""
        self.close_connection = True
        deadline = time.time() + HOLD_S
        while time.time() < deadline:
            time.sleep(0.2)
            try:
                self.connection.settimeout(0)
                if self.connection.recv(1, socket.MSG_PEEK) == b"":
                    return  # the client closed the connection
            except (BlockingIOError, ssl.SSLWantReadError, ValueError):
                pass  # nothing to read (a TLS socket cannot peek: it waits out the time)
            except OSError:
                return

    def fault(self):
        """/fault/<kind>/<path>: the answer of <path> gone wrong. kind: "500" (a server error),
        "hold" (no answer at all), "stall" (the answer's first bytes, then nothing), "drop" (the
        first bytes, then the connection broken off) or "slow" (the whole answer, in pieces)."""
        parts = self.path.split("/", 3)
        kind = parts[2] if len(parts) > 2 else ""
        rest = "/" + parts[3] if len(parts) > 3 else "/"
        if kind == "500":
            self.reply(500, b"Internal Server Error")
        elif kind == "hold":
            self.hold()
        elif kind in ("stall", "drop"):
            self.send_response(200)
            self.send_header("Content-Type", "text/xml")
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(b"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<wfs:FeatureCollection")
            self.wfile.flush()
            if kind == "stall":
                self.hold()
            else:
                self.connection.shutdown(socket.SHUT_RDWR)
                self.close_connection = True
        elif kind == "slow":
            self.trickle = True
            self.path = rest
            self.answer()
        else:
            self.reply(404, b"not found")

    def do_GET(self):
        self.record()
        if self.path.startswith("/fault/"):
            self.fault()
        else:
            self.answer()

    def answer(self):
        url = urlsplit(self.path)
        query = parse_qs(url.query)
        path = url.path
        if path.startswith("/file/"):
            self.reply(200, ("content of " + path[6:]).encode())
        elif path.startswith("/only/"):
            # /only/<file>/<percent-encoded body>/<requested file>: the body for that one file.
            parts = path.split("/")
            if len(parts) == 5 and parts[4] == parts[2]:
                self.reply(200, unquote_to_bytes(parts[3]))
            else:
                self.reply(404, b"not found")
        elif path.startswith("/site/"):
            # /site/<path>: the file <path> of the folder "site" beside the log (tests put a web
            # site there); nothing outside that folder is served.
            root = os.path.realpath(os.path.join(os.path.dirname(self.log_file), "site"))
            target = os.path.realpath(os.path.join(root, path[len("/site/"):]))
            # A file named "<path>?<query>" answers that one query (pages of a service).
            queried = os.path.realpath(target + "?" + url.query) if url.query else ""
            if queried.startswith(root + os.sep) and os.path.isfile(queried):
                target = queried
            # A file named "<path>@bbox=<box>" answers the map requests of that box (their whole
            # queries are too long for a file name).
            boxed = os.path.realpath(target + "@bbox=" + query["bbox"][0]) if "bbox" in query else ""
            if boxed.startswith(root + os.sep) and os.path.isfile(boxed):
                target = boxed
            if target.startswith(root + os.sep) and os.path.isfile(target):
                with open(target, "rb") as f:
                    self.reply(200, f.read())
            else:
                self.reply(404, b"not found")
        elif path.startswith("/uldk/"):
            # /uldk/<set>/?...&xy=X,Y: answers like the parcel-location service from the parcels of
            # "site/uldk-<set>.txt" beside the log (one a line: hex EWKB|id|voivodeship|county|
            # commune|region|parcel): the first whose outline holds the point and no hole does.
            name = path[len("/uldk/"):].strip("/")
            self.reply(200, uldk_answer(os.path.dirname(self.log_file), name, query).encode())
        elif path == "/big":
            self.reply(200, bytes(range(256)) * 4096)
        elif path == "/redirect":
            self.reply(int(query.get("code", ["302"])[0]), b"moved", {"Location": query["to"][0]})
        elif path == "/loop":
            self.reply(302, b"again", {"Location": "/loop"})
        elif path == "/echo":
            self.reply(200, json.dumps({"headers": {k.lower(): v for k, v in self.headers.items()}}).encode())
        elif path == "/auth":
            expected = "Basic " + base64.b64encode((USER + ":" + PASSWORD).encode()).decode()
            if self.headers.get("Authorization") == expected:
                self.reply(200, b"authorized")
            else:
                self.reply(401, b"who are you", {"WWW-Authenticate": 'Basic realm="test"'})
        elif path == "/slow":
            time.sleep(SLOW_S)
            self.reply(200, b"late")
        elif path == "/drop":
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(b"partial")
            self.wfile.flush()
            self.connection.shutdown(socket.SHUT_RDWR)
            self.close_connection = True
        else:
            self.reply(404, b"not found")


def ewkb_rings(text):
    """The rings of a hex EWKB polygon with its SRID, as lists of (x, y)."""
    data = bytes.fromhex(text)
    order = "<" if data[0] == 1 else ">"
    rings, pos = [], 13
    (count,) = struct.unpack_from(order + "I", data, 9)
    for _ in range(count):
        (n,) = struct.unpack_from(order + "I", data, pos)
        pos += 4
        rings.append([struct.unpack_from(order + "dd", data, pos + 16 * k) for k in range(n)])
        pos += 16 * n
    return rings


def in_ring(ring, x, y):
    inside = False
    j = len(ring) - 1
    for i in range(len(ring)):
        (xi, yi), (xj, yj) = ring[i], ring[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def uldk_answer(folder, name, query):
    try:
        x, y = (float(v) for v in query["xy"][0].split(","))
        with open(os.path.join(folder, "site", "uldk-%s.txt" % os.path.basename(name)), encoding="utf-8") as f:
            for line in f:
                line = line.rstrip("\n")
                rings = ewkb_rings(line.split("|")[0])
                if in_ring(rings[0], x, y) and not any(in_ring(h, x, y) for h in rings[1:]):
                    return "0\n" + line
    except (KeyError, ValueError, OSError):
        return "-1 błędne zapytanie"
    return "-1 brak wyników"


def serve(host, scheme, context=None):
    server = ThreadingHTTPServer((host, 0), Handler)
    server.daemon_threads = True
    server.scheme = scheme
    if context is not None:
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def serve_silent(host):
    """A port that takes connections and never says a word (not even TLS's): the client waits."""
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind((host, 0))
    listener.listen(16)
    held = []

    def accept():
        while True:
            connection, _ = listener.accept()
            held.append(connection)  # kept open until the server ends
    threading.Thread(target=accept, daemon=True).start()
    return listener.getsockname()[1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()
    Handler.log_file = args.log

    modern = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    modern.load_cert_chain(args.cert, args.key)
    ports = {
        "http": serve("127.0.0.1", "http"),
        "https": serve("127.0.0.1", "https", modern),
        "other": serve("127.0.0.2", "https", modern),
        "silent": serve_silent("127.0.0.1"),
    }
    print(json.dumps(ports), flush=True)

    # Ends when the test closes our standard input (or dies), or after LIFETIME_S at most.
    threading.Thread(target=lambda: (sys.stdin.read(), os._exit(0)), daemon=True).start()
    time.sleep(LIFETIME_S)
    os._exit(0)


if __name__ == "__main__":
    main()
