#!/usr/bin/env python3
"""Independent JSON-RPC peers for the server and client tests (standard
library only). Messages are JSON objects followed by three line feeds.

client PORT   talks to our server, checks its answers, prints OK or FAIL lines
server        listens on 127.0.0.1 (port printed first), serves our client
call PORT METHOD JSON-PARAMS   sends one request, prints the answer as one JSON line
"""
import json
import socket
import sys
import threading
import time

SEP = b"\n\n\n"


class Stream:
    def __init__(self, sock):
        self.sock = sock
        self.buf = b""

    def read(self, timeout=10):
        self.sock.settimeout(timeout)
        while SEP not in self.buf:
            data = self.sock.recv(65536)
            if not data:
                return None
            self.buf += data
        msg, self.buf = self.buf.split(SEP, 1)
        return json.loads(msg.decode("utf-8"))


failures = []


def check(what, got, want):
    if got != want:
        failures.append("%s: got %r, want %r" % (what, got, want))


def run_client(port):
    s = socket.create_connection(("127.0.0.1", port))
    st = Stream(s)

    # A request whose separator arrives in pieces, and a message in bytes.
    for piece in [b'{"id": 1, "method": "add", ', b'"params": [2, 3]}\n', b"\n", b"\n"]:
        s.sendall(piece)
        time.sleep(0.05)
    check("split", st.read(), {"error": None, "id": 1, "result": 5})

    s.sendall(b"this is not json" + SEP)
    a = st.read()
    check("garbage", (a["id"], a["error"]["code"]), (None, -32700))

    s.sendall(b'{"method": "add", "params": [1, 1]}' + SEP)
    a = st.read()
    check("no id", (a["id"], a["error"]["code"]), (None, -32600))

    s.sendall(b'{"id": null, "method": "add", "params": [1, 1]}' + SEP)
    check("null id", st.read(), {"error": None, "id": None, "result": 2})

    s.sendall(b'{"id": "abc", "method": "echo", "params": ["\xc3\xa9\\u00e9"]}' + SEP)
    check("string id", st.read(), {"error": None, "id": "abc", "result": "\u00e9\u00e9"})

    s.sendall(b'{"id": 7, "method": "nothing", "params": []}' + SEP)
    a = st.read()
    check("unknown", (a["id"], a["error"]["code"], a["error"]["message"]),
          (7, -32601, "method not found"))

    s.sendall(b'{"id": 8, "method": "add", "params": ["x", 1]}' + SEP)
    a = st.read()
    check("bad params", (a["id"], a["error"]["code"]), (8, -32602))

    s.sendall(b'{"id": 9, "method": "count", "params": "not a list"}' + SEP)
    check("params not list", st.read()["id"], 9)

    s.sendall(b'{"id": 10, "method": "add", "params": [1, 2]}\n\n\n\n')
    check("four line feeds", st.read()["result"], 3)

    # Many requests at once, to one thread and to another: per thread in order.
    batch = b"".join(
        json.dumps({"id": 100 + i, "method": "add" if i % 2 else "workerAdd",
                    "params": [i, 0]}).encode() + SEP
        for i in range(400))
    s.sendall(batch)
    got = [st.read() for _ in range(400)]
    main_ids = [a["id"] for a in got if (a["id"] - 100) % 2]
    worker_ids = [a["id"] for a in got if not (a["id"] - 100) % 2]
    check("main order", main_ids, sorted(main_ids))
    check("worker order", worker_ids, sorted(worker_ids))
    check("all answered", sorted(a["id"] for a in got), list(range(100, 500)))
    check("results", all(a["result"] == a["id"] - 100 for a in got), True)

    s.close()
    print("FAIL " + "\nFAIL ".join(failures) if failures else "OK", flush=True)


def serve(conn):
    st = Stream(conn)
    while True:
        try:
            req = st.read(timeout=60)
        except (OSError, ValueError):
            return
        if req is None:
            return
        rid, method, params = req["id"], req["method"], req["params"]
        if method == "delay":
            time.sleep(params[0] / 1000.0)
            answer = {"error": None, "id": rid, "result": "late"}
        elif method == "fail":
            answer = {"error": {"code": -32000, "message": "it failed"}, "id": rid}
        elif method == "drop":
            conn.close()
            return
        elif method == "flood":
            try:
                while True:
                    conn.sendall(b"x" * 65536)
            except OSError:
                return
        elif method == "notify":
            conn.sendall(json.dumps({"error": None, "method": params[0],
                                     "params": params[1:]}).encode() + SEP)
            answer = {"error": None, "id": rid, "result": True}
        elif method == "pieces":
            # Two answers and half a third in one write, then the rest.
            half = json.dumps({"error": None, "id": rid, "result": 3}).encode() + SEP
            conn.sendall(json.dumps({"error": None, "id": 1000, "result": 1}).encode() + SEP
                         + b"garbage" + SEP
                         + json.dumps({"error": None, "id": 66536, "result": 2}).encode() + SEP
                         + half[:10])
            time.sleep(0.1)
            conn.sendall(half[10:-2])
            time.sleep(0.1)
            conn.sendall(half[-2:])
            continue
        else:
            answer = {"error": None, "id": rid, "result": params}
        conn.sendall(json.dumps(answer).encode() + SEP)


def run_server():
    srv = socket.socket()
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", 0))
    srv.listen(16)
    print(srv.getsockname()[1], flush=True)
    srv.settimeout(120)
    while True:
        try:
            conn, _ = srv.accept()
        except OSError:
            return
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


def run_call(port, method, params):
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(json.dumps({"id": 1, "method": method, "params": json.loads(params)}).encode()
              + SEP)
    print(json.dumps(Stream(s).read(), sort_keys=True), flush=True)
    s.close()


if __name__ == "__main__":
    if sys.argv[1] == "client":
        run_client(int(sys.argv[2]))
    elif sys.argv[1] == "call":
        run_call(int(sys.argv[2]), sys.argv[3], sys.argv[4])
    else:
        run_server()
