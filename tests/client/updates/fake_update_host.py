"""The update host stand-in, built on tests/services/fake_web.py (recording,
stored answers, statuses, redirects, stalls and big bodies work as there),
plus what update downloads need:

  /_file/<path>          (POST) stores the body as the exact bytes of <path>
  /_closed               the paths of /hold/ answers whose client went
                         away, as JSON (not recorded)
  /cut/<n>/<m>/...       200 declaring n bytes, sends m of them ("x"), then
                         closes the connection
  /hold/<n>/<m>/...      200 declaring n bytes, sends m of them, then waits
                         until the client goes away and notes the path
  /chunked/<path>        the stored file of <path>, chunked, no length
  a stored "DELAY <ms> STATUS <n> [body]" answers status n that late

Stored files and noted paths are forgotten by /_reset. Standard library only.

Usage: fake_update_host.py [--cert FILE --key FILE]
"""
import json
import os
import sys
import time
from urllib.parse import unquote

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "services"))
import fake_web  # noqa: E402

FILES = {}
CLOSED = []


def reset_state():
    with fake_web.LOCK:
        FILES.clear()
        del CLOSED[:]


fake_web.RESET_HOOKS.append(reset_state)


class UpdateHostHandler(fake_web.WebHandler):
    def serve(self):
        path = unquote(self.path.split("?")[0])
        if path.startswith("/_file/"):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length else b""
            with fake_web.LOCK:
                FILES[path[6:]] = body
            return self.answer(200, "ok", "text/plain")
        if path == "/_closed":
            with fake_web.LOCK:
                data = json.dumps(CLOSED)
            return self.answer(200, data, "application/json")
        return fake_web.WebHandler.serve(self)

    do_GET = do_POST = do_DELETE = do_PUT = do_HEAD = serve

    def partial(self, declared, sent):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(declared))
        self.end_headers()
        self.wfile.write(b"x" * sent)
        self.wfile.flush()

    def chunked(self, body):
        self.protocol_version = "HTTP/1.1"
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Transfer-Encoding", "chunked")
        self.send_header("Connection", "close")
        self.end_headers()
        for i in range(0, len(body), 4096):
            piece = body[i:i + 4096]
            self.wfile.write(b"%x\r\n" % len(piece) + piece + b"\r\n")
        self.wfile.write(b"0\r\n\r\n")
        self.wfile.flush()
        self.close_connection = True

    def route(self, parts, stored, attempt):
        path = unquote(parts.path)
        if stored is not None and stored.startswith("DELAY "):
            ms, _, rest = stored[6:].partition(" ")
            if rest.startswith("STATUS "):
                time.sleep(int(ms) / 1000.0)
                code, _, text = rest[7:].partition(" ")
                self.answer(int(code), text or "no", "text/plain")
                return True
        with fake_web.LOCK:
            body = FILES.get(path)
        if body is not None:
            self.answer(200, body, "application/octet-stream")
            return True
        steps = path.strip("/").split("/")
        if steps[0] == "chunked":
            with fake_web.LOCK:
                body = FILES.get(path[len("/chunked"):])
            if body is None:
                return False
            self.chunked(body)
            return True
        if steps[0] in ("cut", "hold") and len(steps) > 2:
            self.partial(int(steps[1]), int(steps[2]))
            if steps[0] == "hold":
                self.stall()
                with fake_web.LOCK:
                    CLOSED.append(path)
            self.close_connection = True
            return True
        return False


if __name__ == "__main__":
    fake_web.main(UpdateHostHandler)
