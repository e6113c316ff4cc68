#!/usr/bin/env python3
"""Checks an HTTP server with Python's http.client: keep-alive over one
connection and pipelined requests answered in order.

Usage: http_client_check.py PORT PATH EXPECTED_FILE
Prints one JSON object with the findings."""

import http.client
import json
import socket
import sys


class _NoClose:
    def __init__(self, f):
        self.f = f

    def __getattr__(self, name):
        return getattr(self.f, name)

    def close(self):
        pass


class _SharedFile:
    """Lets several HTTPResponse objects read one buffered stream in turn."""

    def __init__(self, f):
        self.f = _NoClose(f)

    def makefile(self, *args, **kwargs):
        return self.f


def keep_alive(port, path, expected):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    sockets = set()
    bodies_ok = True
    ranged_ok = True
    for i in range(5):
        conn.request("GET", path)
        sockets.add(id(conn.sock))
        r = conn.getresponse()
        bodies_ok = bodies_ok and r.status == 200 and r.read() == expected
        conn.request("GET", path, headers={"Range": "bytes=10-19"})
        r = conn.getresponse()
        ranged_ok = ranged_ok and r.status == 206 and r.read() == expected[10:20]
    conn.request("HEAD", path)
    r = conn.getresponse()
    head_ok = r.status == 200 and int(r.getheader("Content-Length")) == len(expected)
    r.read()
    conn.request("GET", path)
    r = conn.getresponse()
    after_head_ok = r.read() == expected
    sockets.add(id(conn.sock))
    conn.close()
    return {
        "one_connection": len(sockets) == 1,
        "bodies": bodies_ok,
        "ranges": ranged_ok,
        "head": head_ok,
        "after_head": after_head_ok,
    }


def pipelined(port, path, expected):
    sock = socket.create_connection(("127.0.0.1", port), timeout=10)
    requests = b""
    paths = [path, "/bytes/3", path, "/echo", "/device/70000"]
    for p in paths:
        if p == "/echo":
            requests += b"POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\n\r\nping"
        else:
            requests += ("GET %s HTTP/1.1\r\nHost: x\r\n\r\n" % p).encode()
    sock.sendall(requests)
    shared = _SharedFile(sock.makefile("rb"))
    bodies = []
    for _ in paths:
        r = http.client.HTTPResponse(shared, method="GET")
        r.begin()
        bodies.append(r.read())
    sock.close()
    return {
        "pipelined_count": len(bodies),
        "pipelined_in_order": bodies[0] == expected
        and len(bodies[1]) == 3
        and bodies[2] == expected
        and bodies[3] == b"ping"
        and len(bodies[4]) == 70000,
    }


def main():
    port = int(sys.argv[1])
    path = sys.argv[2]
    with open(sys.argv[3], "rb") as f:
        expected = f.read()
    result = keep_alive(port, path, expected)
    result.update(pipelined(port, path, expected))
    print(json.dumps(result))


if __name__ == "__main__":
    main()
