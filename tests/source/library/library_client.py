#!/usr/bin/env python3
"""A JSON-RPC client of the desktop source's library methods, as the
client's library dialogs use them (standard library only).

    library_client.py HOST PORT [POLL_MS]

Standard input: one JSON line per call, [method, params]; params is sent
as given (also when it is no list). Each request gets a new id and goes out
as the message followed by three line feeds. Standard output, one JSON line
each:
    {"event": "ready"}                                      once connected
    {"event": "answer", "method": m, "id": n, "message": {...}}
    {"event": "notification", "method": m, "params": [...]}
    {"event": "closed"}                                     the server closed
Messages that are not JSON are shown as {"event": "garbage", "text": ...}.
Every event carries "t", the system-wide monotonic clock in ms, and an
answer the time its request left ("sent").

With POLL_MS, the client follows the libraries it is told about as the
client's dialogs do: on every "sourceSyncStatus" notification, and then
every POLL_MS ms, it asks "sourceSyncStatus" for that library and shows
the answer as {"event": "status", "uuid": u, "status": [...], "sent": t}.
"""
import json
import os
import selectors
import socket
import sys
import time

SEPARATOR = b"\n\n\n"


def now():
    return int(time.monotonic() * 1000)


def emit(event):
    event["t"] = now()
    print(json.dumps(event), flush=True)


def main(argv):
    if len(argv) not in (2, 3):
        sys.stderr.write(__doc__)
        return 2
    poll_ms = int(argv[2]) if len(argv) == 3 else 0
    watched = []
    next_poll = None
    sock = socket.create_connection((argv[0], int(argv[1])), timeout=10)
    # Blocking: a send waits for room rather than failing when the source
    # reads slowly; reads only follow the selector's word, so never block.
    sock.settimeout(None)
    selector = selectors.DefaultSelector()
    selector.register(sock, selectors.EVENT_READ, "socket")
    selector.register(sys.stdin, selectors.EVENT_READ, "stdin")
    emit({"event": "ready"})
    buffer = b""
    # Standard input is read from its descriptor, never through the buffered
    # sys.stdin: readline() would take every line the pipe holds and return
    # one, and the selector would not wake for the others still buffered.
    commands = b""
    pending = {}
    next_id = 1

    def send(method, params, poll=None):
        nonlocal next_id
        request = {"id": next_id, "method": method, "params": params}
        pending[next_id] = (method, now(), poll)
        sock.sendall(json.dumps(request).encode("utf-8") + SEPARATOR)
        next_id = next_id % 65535 + 1

    def poll(uuid):
        send("sourceSyncStatus", [uuid], poll=uuid)

    while True:
        timeout = None if next_poll is None else max(0, next_poll - now()) / 1000
        ready = selector.select(timeout)
        if next_poll is not None and now() >= next_poll:
            for uuid in watched:
                poll(uuid)
            next_poll = now() + poll_ms
        for key, _ in ready:
            if key.data == "stdin":
                chunk = os.read(sys.stdin.fileno(), 65536)
                if not chunk:
                    sock.close()
                    return 0
                commands += chunk
                while b"\n" in commands:
                    line, commands = commands.split(b"\n", 1)
                    if line.strip():
                        method, params = json.loads(line.decode("utf-8"))
                        send(method, params)
                continue
            chunk = sock.recv(65536)
            if not chunk:
                emit({"event": "closed"})
                return 0
            buffer += chunk
            while SEPARATOR in buffer:
                text, buffer = buffer.split(SEPARATOR, 1)
                if not text.strip():
                    continue
                try:
                    message = json.loads(text.decode("utf-8"))
                except ValueError:
                    emit({"event": "garbage", "text": text.decode("utf-8", "replace")})
                    continue
                if isinstance(message, dict) and "method" in message and "id" not in message:
                    params = message.get("params")
                    emit({"event": "notification", "method": message["method"],
                          "params": params})
                    if (poll_ms and message["method"] == "sourceSyncStatus"
                            and isinstance(params, list) and params):
                        if params[0] not in watched:
                            watched.append(params[0])
                        poll(params[0])
                        if next_poll is None:
                            next_poll = now() + poll_ms
                elif isinstance(message, dict) and message.get("id") in pending:
                    method, sent, polled = pending.pop(message["id"])
                    if polled is not None:
                        emit({"event": "status", "uuid": polled,
                              "status": message.get("result"), "sent": sent})
                    else:
                        emit({"event": "answer", "method": method, "id": message["id"],
                              "message": message, "sent": sent})
                else:
                    emit({"event": "garbage", "text": text.decode("utf-8", "replace")})


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
