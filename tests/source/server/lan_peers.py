#!/usr/bin/env python3
"""Many peers of one LAN at once, each from an address of its own (the
addresses already on this host's interfaces). Standard library only.

  lan_peers.py subscribe URL --from A [A ...] [--timeout T] [--count N]
      N GENA SUBSCRIBEs (default 1) from each address in turn, each with a
      CALLBACK on its own address (port 9, where nobody listens) and the
      TIMEOUT header T (default Second-86400). Prints one JSON document:
      {"answers": [{"from", "status", "sid"}]}.

  lan_peers.py renew URL --from A --sid S
      One renewal of S from A; prints {"status"}.

  lan_peers.py hold HOST PORT PATH --from A [A ...]
      Opens one connection from each address, sends a GET for PATH on it
      and reads the answer, keeping every connection open. Prints
      {"held": n, "statuses": {...}} once all are answered, then waits for a
      line on standard input, closes them all and prints {"closed": n}.
"""
import argparse
import http.client
import json
import socket
import sys
from urllib.parse import urlsplit


def gena(url, source, method, headers):
    parts = urlsplit(url)
    connection = http.client.HTTPConnection(parts.hostname, parts.port or 80, timeout=20,
                                            source_address=(source, 0))
    try:
        connection.request(method, parts.path, headers=headers)
        response = connection.getresponse()
        response.read()
        return response.status, response.getheader("SID", "")
    except OSError as error:
        print("lan_peers: %s from %s: %s" % (method, source, error), file=sys.stderr)
        return 0, ""
    finally:
        connection.close()


def subscribe(options):
    answers = []
    for source in options.sources:
        for _ in range(options.count):
            status, sid = gena(options.url, source, "SUBSCRIBE",
                               {"CALLBACK": "<http://%s:9/>" % source, "NT": "upnp:event",
                                "TIMEOUT": options.timeout})
            answers.append({"from": source, "status": status, "sid": sid})
    print(json.dumps({"answers": answers}), flush=True)


def renew(options):
    status, _sid = gena(options.url, options.sources[0], "SUBSCRIBE",
                        {"SID": options.sid, "TIMEOUT": options.timeout})
    print(json.dumps({"status": status}), flush=True)


def read_answer(sock):
    """Reads one answer's head and its body (by Content-Length)."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(65536)
        if not chunk:
            return 0
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    length = 0
    for line in lines[1:]:
        name, _, value = line.partition(":")
        if name.strip().lower() == "content-length":
            length = int(value.strip())
    while len(body) < length:
        chunk = sock.recv(65536)
        if not chunk:
            break
        body += chunk
    return int(lines[0].split(" ")[1])


def hold(options):
    sockets = []
    for source in options.sources:
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        sock.settimeout(60)
        sock.bind((source, 0))
        sock.connect((options.host, options.port))
        sockets.append(sock)
    statuses = {}
    # Every connection is open before the first request goes out: the
    # server holds them all at once.
    for sock in sockets:
        sock.sendall(("GET %s HTTP/1.1\r\nHost: %s\r\n\r\n"
                      % (options.path, options.host)).encode())
    for sock in sockets:
        status = read_answer(sock)
        statuses[status] = statuses.get(status, 0) + 1
    print(json.dumps({"held": len(sockets), "statuses": statuses}), flush=True)
    sys.stdin.readline()
    for sock in sockets:
        sock.close()
    print(json.dumps({"closed": len(sockets)}), flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    for name in ("subscribe", "renew"):
        command = sub.add_parser(name)
        command.add_argument("url")
        command.add_argument("--from", dest="sources", nargs="+", required=True)
        command.add_argument("--timeout", default="Second-86400")
        command.add_argument("--count", type=int, default=1)
        command.add_argument("--sid")
    command = sub.add_parser("hold")
    command.add_argument("host")
    command.add_argument("port", type=int)
    command.add_argument("path")
    command.add_argument("--from", dest="sources", nargs="+", required=True)
    options = parser.parse_args()
    {"subscribe": subscribe, "renew": renew, "hold": hold}[options.command](options)


if __name__ == "__main__":
    main()
