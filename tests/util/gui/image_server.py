#!/usr/bin/env python3
"""Serves the images of the image request tests on 127.0.0.1 (port chosen by
the system, printed as the first line):
  /image.png  a 3x2 RGB PNG (red, green, blue / white, black, grey)
  /missing    404
  /text       a text that is no image
  /big?n=N    N bytes announced as a PNG
  /slow       headers and a few bytes, then silence
"""
import struct
import sys
import threading
import time
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlparse

ROWS = [
    [(255, 0, 0), (0, 255, 0), (0, 0, 255)],
    [(255, 255, 255), (0, 0, 0), (128, 128, 128)],
]


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png():
    width, height = len(ROWS[0]), len(ROWS)
    raw = b"".join(b"\x00" + bytes(v for pixel in row for v in pixel) for row in ROWS)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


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

    def do_GET(self):
        url = urlparse(self.path)
        try:
            if url.path == "/image.png":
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
                self.reply(200, "image/png", b"", 1000)
                self.wfile.write(b"\x89PNG")
                self.wfile.flush()
                time.sleep(20)
            else:
                self.send_error(404)
        except (BrokenPipeError, ConnectionResetError):
            pass


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    # Ends with the test: its standard input closes.
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
