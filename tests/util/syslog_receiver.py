#!/usr/bin/env python3
"""Receives log datagrams on 127.0.0.1 and prints each one parsed, as JSON.

Usage: syslog_receiver.py COUNT [TIMEOUT_SECONDS]
Prints the chosen UDP port on the first line, then one JSON object per
datagram: the fields of the header and the message, or {"error": ...} when a
datagram does not have the expected layout.
"""
import datetime
import json
import re
import socket
import sys

LAYOUT = re.compile(
    rb"^<(?P<pri>\d{1,3})> 1 (?P<timestamp>\S+) (?P<host>\S+) (?P<app>\S+) "
    rb"(?P<pid>\d+) (?P<msgid>\d+) (?P<text>.*)\n$",
    re.DOTALL,
)


def parse(datagram):
    match = LAYOUT.match(datagram)
    if not match:
        return {"error": "layout", "raw": datagram.decode("latin-1")}
    stamp = match.group("timestamp").decode("ascii")
    try:
        datetime.datetime.strptime(stamp, "%Y-%m-%dT%H:%M:%S.%fZ")
    except ValueError:
        return {"error": "timestamp", "raw": stamp}
    if not re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z", stamp):
        return {"error": "timestamp digits", "raw": stamp}
    return {
        "pri": int(match.group("pri")),
        "host": match.group("host").decode("latin-1"),
        "app": match.group("app").decode("latin-1"),
        "pid": int(match.group("pid")),
        "msgid": int(match.group("msgid")),
        "text": match.group("text").decode("utf-8"),
    }


def main():
    count = int(sys.argv[1])
    timeout = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    sock.settimeout(timeout)
    print(sock.getsockname()[1], flush=True)
    for _ in range(count):
        try:
            datagram, _ = sock.recvfrom(65536)
        except socket.timeout:
            print(json.dumps({"error": "timeout"}), flush=True)
            return 1
        print(json.dumps(parse(datagram)), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
