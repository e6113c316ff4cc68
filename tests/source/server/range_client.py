#!/usr/bin/env python3
"""Byte ranges of one URL over one kept-alive connection, with http.client
(standard library only).

    range_client.py HOST PORT PATH RANGE...

Each RANGE is a Range header value ("bytes=0-99") or "-" for none; "wait"
is no request: the client reads a line from its standard input first. Prints
one JSON line per request: {"status", "content-range", "length" (of the
body), "sha256" (of the body), "port" (the local port of the connection
that carried it), "connection" (the response's header, or null)}.
"""
import hashlib
import http.client
import json
import sys


def main(argv):
    if len(argv) < 4:
        sys.stderr.write(__doc__)
        return 2
    host, port, path = argv[0], int(argv[1]), argv[2]
    conn = http.client.HTTPConnection(host, port, timeout=30)
    for value in argv[3:]:
        if value == "wait":
            sys.stdin.readline()
            continue
        headers = {} if value == "-" else {"Range": value}
        conn.request("GET", path, headers=headers)
        local_port = conn.sock.getsockname()[1]
        response = conn.getresponse()
        body = response.read()
        print(json.dumps({"status": response.status,
                          "content-range": response.getheader("Content-Range"),
                          "length": len(body),
                          "sha256": hashlib.sha256(body).hexdigest(),
                          "port": local_port,
                          "connection": response.getheader("Connection")}), flush=True)
    conn.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
