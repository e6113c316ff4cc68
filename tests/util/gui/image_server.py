#!/usr/bin/env python3
"""Serves the images of the image request tests on 127.0.0.1 (port chosen by
the system, printed as the first line):
  /image.png  a 3x2 RGB PNG (red, green, blue / white, black, grey)
  /missing    404
  /text       a text that is no image
  /big?n=N    N bytes announced as a PNG
  /slow       headers and a few bytes, then silence
  /png?w=W&h=H[&rgb=RRGGBB]  a W x H PNG of one colour (that colour, in hex)
  /images/<s>/<i>, /thumbs64/<s>/<i>, /thumbs256/<s>/<i>
              a source's artwork: <i> "WxH" gives a W x H PNG, "missing"
              404, "text" no image, "stall" headers and silence, "huge" a
              PNG declaring 9000 x 9000; any other id a 300 x 200 PNG
  /redirect?n=N&to=URL    N redirects (relative ones), then one to URL
  /images/cover/<x>/<W>x<H>-000000-0-0-0.png   a W x H PNG (image host)
With --log every request is also printed as "GET <path and query>".
"""
import re
import struct
import sys
import threading
import time
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlencode, urlparse

ROWS = [
    [(255, 0, 0), (0, 255, 0), (0, 0, 255)],
    [(255, 255, 255), (0, 0, 0), (128, 128, 128)],
]


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(rows=ROWS):
    width, height = len(rows[0]), len(rows)
    raw = b"".join(b"\x00" + bytes(v for pixel in row for v in pixel) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def solid_png(width, height, colour=(200, 40, 60)):
    return png([[colour] * width] * height)


def declared_png(width, height):
    """Only the header of a large PNG and a little data."""
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(b"\x00" * 64)) + chunk(b"IEND", b""))


def size_of(text):
    match = re.fullmatch(r"(\d{1,4})x(\d{1,4})", text)
    return (int(match.group(1)), int(match.group(2))) if match else None


LOG = False


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def reply(self, status, kind, body, length=None):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body) if length is None else length))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()

    def send_png(self, body):
        self.reply(200, "image/png", body)
        self.wfile.write(body)

    def redirect(self, location):
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.send_header("Cache-Control", "no-store")
        self.end_headers()

    def stall(self):
        self.reply(200, "image/png", b"", 1000)
        self.wfile.write(b"\x89PNG")
        self.wfile.flush()
        time.sleep(20)

    def artwork(self, parts):
        image = parts[-1]
        if image == "missing":
            self.send_error(404)
        elif image == "text":
            body = b"no image here\n"
            self.reply(200, "text/plain", body)
            self.wfile.write(body)
        elif image == "stall":
            self.stall()
        elif image == "huge":
            self.send_png(declared_png(9000, 9000))
        else:
            self.send_png(solid_png(*(size_of(image) or (300, 200))))

    def do_GET(self):
        if LOG:
            print("GET " + self.path, flush=True)
        url = urlparse(self.path)
        parts = url.path.split("/")
        query = parse_qs(url.query)
        try:
            if url.path.startswith("/images/cover/"):
                size = size_of(parts[-1].split("-")[0])
                if size and parts[-1].endswith("-0-0-0.png"):
                    self.send_png(solid_png(*size))
                else:
                    self.send_error(404)
            elif len(parts) == 4 and parts[1] in ("images", "thumbs64", "thumbs256"):
                self.artwork(parts)
            elif url.path == "/png":
                rgb = query.get("rgb", ["c8283c"])[0]
                colour = tuple(int(rgb[i:i + 2], 16) for i in (0, 2, 4))
                self.send_png(solid_png(int(query["w"][0]), int(query["h"][0]), colour))
            elif url.path == "/redirect":
                n = int(query.get("n", ["0"])[0])
                to = query["to"][0]
                if n > 0:
                    self.redirect("/redirect?" + urlencode({"n": n - 1, "to": to}))
                else:
                    self.redirect(to)
            elif url.path == "/image.png":
                body = png()
                self.reply(200, "image/png", body)
                self.wfile.write(body)
            elif url.path == "/text":
                body = b"hello, this is no image\n"
                self.reply(200, "text/plain", body)
                self.wfile.write(body)
            elif url.path == "/big":
                n = int(parse_qs(url.query).get("n", ["0"])[0])
                self.reply(200, "image/png", b"", n)
                block = b"\x89" * 65536
                while n > 0:
                    self.wfile.write(block[:min(n, len(block))])
                    n -= len(block)
            elif url.path == "/slow":
                self.stall()
            else:
                self.send_error(404)
        except (BrokenPipeError, ConnectionResetError):
            pass


def main():
    global LOG
    LOG = "--log" in sys.argv[1:]
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    # Ends with the test: its standard input closes.
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
