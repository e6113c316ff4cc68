"""A GENA control point's callback server for the event tests: records
every request it receives as one JSON line on standard output (method,
path, headers, body) and answers 200.

    gena_callback.py [--host 127.0.0.1] [--hold]

With --hold it records each request at once but answers none until a line
"release" arrives on standard input. Prints "PORT <n>" first. Standard
library only."""
import argparse
import json
import socketserver
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

released = threading.Event()
lock = threading.Lock()


class CallbackServer(ThreadingHTTPServer):
    """Binds without asking a resolver for its address's name (the standard
    server does, and 127.0.0.2 is in no hosts file: the question would go to
    the machine's resolver). Nothing here uses the name."""

    def server_bind(self):
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        entry = {"method": self.command, "path": self.path,
                 "headers": [[k, v] for k, v in self.headers.items()],
                 "body": body.decode("utf-8", "replace")}
        with lock:
            print(json.dumps(entry), flush=True)
        released.wait()
        self.send_response(200)
        self.send_header("Content-Length", "0")
        self.end_headers()

    do_NOTIFY = record
    do_GET = record
    do_POST = record


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--hold", action="store_true")
    args = parser.parse_args()
    if not args.hold:
        released.set()
    server = CallbackServer((args.host, 0), Handler)
    server.daemon_threads = True
    print("PORT %d" % server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    for line in sys.stdin:
        if line.strip() == "release":
            released.set()
    server.shutdown()


if __name__ == "__main__":
    main()
