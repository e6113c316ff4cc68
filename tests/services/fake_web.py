"""A scripted web server for the service client tests, on 127.0.0.1 (plain
or HTTPS). It records every request (method, path with query, headers,
body) and answers by path:

  /_log                  the recorded requests as JSON (not recorded)
  /_reset                forgets the requests, attempt counts and answers
  /_set/<path>           (POST) stores the body as the answer of <path>;
                         "{base}" in it becomes this server's base URL;
                         "<path>?c=<command>" answers only that command,
                         "<path>?<name>=<value>" only requests with that
                         query item (the first stored item in query order).
                         A stored "REDIRECT <location>", "STATUS <n> [body]" or
                         "STALL" answers as it says; "STALL <n> <body>"
                         stalls the first n attempts, then answers the body;
                         "DELAY <ms> <body>" answers the body that late;
                         "FAILS <n> <code> <body>" answers status code to
                         the first n attempts, then the body.
  /stall/<n>/...         stalls the first n attempts of this path, then 200
  /status/<n>/...        answers status n
  /redirect/<n>          302 to /redirect/<n-1>; /redirect/0 answers 200
  .../location?to=<text> 302 with Location <text> exactly
  /nul                   a body with a NUL byte in it
  /big/<n>               n bytes of "x"
  anything else          200, the method and path as the body

A stalled answer waits until the client goes away. Standard library only.

Usage: fake_web.py [--cert FILE --key FILE]
"""
import argparse
import json
import os
import select
import ssl
import sys
import threading
import time
from urllib.parse import urlsplit, parse_qs, parse_qsl, unquote

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "upnp"))
from fake_http import Handler  # noqa: E402
from http.server import ThreadingHTTPServer  # noqa: E402

LOCK = threading.Lock()
REQUESTS = []
ATTEMPTS = {}
STORED = {}
# Called on /_reset by the stand-ins built on this one.
RESET_HOOKS = []


class WebHandler(Handler):
    tls = None

    def setup(self):
        if self.tls is not None:
            self.request.settimeout(10)
            self.request = self.tls.wrap_socket(self.request, server_side=True)
            self.request.settimeout(None)
        super().setup()

    def handle_one_request(self):
        try:
            super().handle_one_request()
        except (ConnectionError, ssl.SSLError, OSError):
            self.close_connection = True

    def base(self):
        scheme = "https" if self.tls is not None else "http"
        return "%s://127.0.0.1:%d" % (scheme, self.server.server_address[1])

    def stall(self):
        # Until the client closes its connection (or a minute passes).
        try:
            select.select([self.connection], [], [], 60)
        except OSError:
            pass
        self.close_connection = True

    def serve(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        parts = urlsplit(self.path)
        path = parts.path
        if path == "/_log":
            with LOCK:
                data = json.dumps(REQUESTS)
            return self.answer(200, data, "application/json")
        if path == "/_reset":
            with LOCK:
                REQUESTS.clear()
                ATTEMPTS.clear()
                STORED.clear()
            for hook in RESET_HOOKS:
                hook()
            return self.answer(200, "ok", "text/plain")
        if path.startswith("/_set/"):
            with LOCK:
                STORED[unquote(path[5:])] = body.decode("latin-1")
            return self.answer(200, "ok", "text/plain")
        self.record = {"method": self.command, "path": self.path,
                       "headers": {k.lower(): v for k, v in self.headers.items()},
                       "body": body.decode("latin-1")}
        with LOCK:
            REQUESTS.append(self.record)
            ATTEMPTS[path] = ATTEMPTS.get(path, 0) + 1
            attempt = ATTEMPTS[path]
            command = parse_qs(parts.query).get("c", [""])[0]
            stored = STORED.get("%s?c=%s" % (path, command))
            for name, value in parse_qsl(parts.query, keep_blank_values=True):
                if stored is None:
                    stored = STORED.get("%s?%s=%s" % (path, name, value))
            if stored is None:
                stored = STORED.get(path)
        if self.route(parts, stored, attempt):
            return None
        steps = path.strip("/").split("/")
        if stored is not None:
            if stored.startswith("REDIRECT "):
                return self.answer(302, "", "text/plain",
                                   {"Location": stored[9:].replace("{base}", self.base())})
            if stored.startswith("STATUS "):
                code, _, text = stored[7:].partition(" ")
                return self.answer(int(code), text or "no", "text/plain")
            if stored == "STALL":
                return self.stall()
            if stored.startswith("STALL "):
                n, _, stored = stored[6:].partition(" ")
                if attempt <= int(n):
                    return self.stall()
            if stored.startswith("FAILS "):
                n, _, rest = stored[6:].partition(" ")
                code, _, stored = rest.partition(" ")
                if attempt <= int(n):
                    return self.answer(int(code), "failed", "text/plain")
            if stored.startswith("DELAY "):
                ms, _, stored = stored[6:].partition(" ")
                time.sleep(int(ms) / 1000.0)
            return self.answer(200, stored.replace("{base}", self.base()).encode("latin-1"),
                               "audio/x-mpegurl")
        if steps[0] == "stall" and len(steps) > 1:
            if attempt <= int(steps[1]):
                return self.stall()
            return self.answer(200, "answered %d" % attempt, "text/plain")
        if steps[0] == "status" and len(steps) > 1:
            return self.answer(int(steps[1]), "status body", "text/plain")
        if steps[0] == "redirect" and len(steps) > 1:
            n = int(steps[1])
            if n == 0:
                return self.answer(200, "redirected", "text/plain")
            return self.answer(302, "", "text/plain", {"Location": "/redirect/%d" % (n - 1)})
        if steps[-1] == "location":
            to = parse_qs(parts.query).get("to", [""])[0]
            return self.answer(302, "", "text/plain", {"Location": to})
        if steps[0] == "nul":
            return self.answer(200, b"before\x00after", "text/plain")
        if steps[0] == "big" and len(steps) > 1:
            return self.answer(200, b"x" * int(steps[1]), "text/plain")
        return self.answer(200, "%s %s" % (self.command, self.path), "text/plain",
                           {"X-Echo": "1"})

    def route(self, parts, stored, attempt):
        """A service stand-in built on this one answers here and returns
        True; the request is recorded already (self.record)."""
        return False

    do_GET = do_POST = do_DELETE = do_PUT = do_HEAD = serve


def main(handler=None, parser=None):
    handler = handler or WebHandler
    parser = parser or argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        handler.tls = context
    server = ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    server.handle_error = lambda *a: None
    print("PORT %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
