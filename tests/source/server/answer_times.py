#!/usr/bin/env python3
"""Times the desktop source's answers while it works: a JSON-RPC call and an
HTTP request in turn, each on a connection of its own, one pair every
INTERVAL_MS, until standard input closes or SECONDS have passed
(standard library only).

    answer_times.py HOST RPC_PORT HTTP_PORT HTTP_PATH RPC_METHOD [PARAMS_JSON]
                    [INTERVAL_MS] [SECONDS]

The JSON-RPC request goes out as the message followed by three line feeds;
any answer with its id counts. The HTTP request is a GET of HTTP_PATH; any
complete status line and head counts. At the end, one JSON line:
    {"rpc": [worst s, count], "http": [worst s, count], "unanswered": n,
     "samples": [[rpc s, http s, the call's result], ...]}
where a request not answered within 30 s counts as unanswered (its time
null in its sample).
"""
import json
import os
import select
import socket
import sys
import time

SEPARATOR = b"\n\n\n"
LIMIT = 30.0


def rpc_time(host, port, method, params, call_id):
    start = time.monotonic()
    with socket.create_connection((host, port), timeout=LIMIT) as sock:
        request = {"id": call_id, "method": method, "params": params}
        sock.sendall(json.dumps(request).encode("utf-8") + SEPARATOR)
        buffer = b""
        while True:
            chunk = sock.recv(65536)
            if not chunk:
                return None
            buffer += chunk
            while SEPARATOR in buffer:
                text, buffer = buffer.split(SEPARATOR, 1)
                try:
                    message = json.loads(text)
                except ValueError:
                    continue
                if isinstance(message, dict) and message.get("id") == call_id:
                    return time.monotonic() - start, message.get("result")


def http_time(host, port, path):
    start = time.monotonic()
    with socket.create_connection((host, port), timeout=LIMIT) as sock:
        sock.sendall(("GET %s HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n"
                      % (path, host)).encode("ascii"))
        buffer = b""
        while b"\r\n\r\n" not in buffer:
            chunk = sock.recv(65536)
            if not chunk:
                return None
            buffer += chunk
        return time.monotonic() - start


def main(argv):
    if len(argv) < 5:
        sys.stderr.write(__doc__)
        return 2
    host, rpc_port, http_port, path, method = argv[0], int(argv[1]), int(argv[2]), argv[3], argv[4]
    params = json.loads(argv[5]) if len(argv) > 5 else []
    interval = (int(argv[6]) if len(argv) > 6 else 50) / 1000.0
    deadline = time.monotonic() + (float(argv[7]) if len(argv) > 7 else 600)
    worst = {"rpc": [0.0, 0], "http": [0.0, 0]}
    stdin = sys.stdin.fileno()
    unanswered = 0
    call_id = 0
    samples = []
    while time.monotonic() < deadline:
        call_id += 1
        sample = [None, None, None]
        try:
            answered = rpc_time(host, rpc_port, method, params, call_id)
        except OSError:
            answered = None
        if answered is not None:
            sample[0], sample[2] = round(answered[0], 4), answered[1]
        try:
            sample[1] = http_time(host, http_port, path)
        except OSError:
            sample[1] = None
        if sample[1] is not None:
            sample[1] = round(sample[1], 4)
        for kind, taken in (("rpc", sample[0]), ("http", sample[1])):
            if taken is None:
                unanswered += 1
                continue
            worst[kind][0] = max(worst[kind][0], taken)
            worst[kind][1] += 1
        samples.append(sample)
        readable, _, _ = select.select([stdin], [], [], interval)
        if readable and not os.read(stdin, 4096):
            break
    worst["samples"] = samples
    worst["unanswered"] = unanswered
    print(json.dumps(worst), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
