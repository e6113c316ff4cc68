#!/usr/bin/env python3
"""A JSON-RPC client of the desktop source's library methods, as the
client's library dialogs use them (standard library only).

    library_client.py HOST PORT

Standard input: one JSON line per call, [method, params]; params is sent
as given (also when it is no list). Each request gets a new id and goes out
as the message followed by three line feeds. Standard output, one JSON line
each:
    {"event": "ready"}                                      once connected
    {"event": "answer", "method": m, "id": n, "message": {...}}
    {"event": "notification", "method": m, "params": [...]}
    {"event": "closed"}                                     the server closed
Messages that are not JSON are shown as {"event": "garbage", "text": ...}.
"""
import json
import selectors
import socket
import sys

SEPARATOR = b"\n\n\n"


def emit(event):
    print(json.dumps(event), flush=True)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    sock = socket.create_connection((argv[0], int(argv[1])), timeout=10)
    sock.setblocking(False)
    selector = selectors.DefaultSelector()
    selector.register(sock, selectors.EVENT_READ, "socket")
    selector.register(sys.stdin, selectors.EVENT_READ, "stdin")
    emit({"event": "ready"})
    buffer = b""
    pending = {}
    next_id = 1
    while True:
        for key, _ in selector.select():
            if key.data == "stdin":
                line = sys.stdin.readline()
                if not line:
                    sock.close()
                    return 0
                if not line.strip():
                    continue
                method, params = json.loads(line)
                request = {"id": next_id, "method": method, "params": params}
                pending[next_id] = method
                sock.sendall(json.dumps(request).encode("utf-8") + SEPARATOR)
                next_id = next_id % 65535 + 1
                continue
            try:
                chunk = sock.recv(65536)
            except BlockingIOError:
                continue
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
                    emit({"event": "notification", "method": message["method"],
                          "params": message.get("params")})
                elif isinstance(message, dict) and message.get("id") in pending:
                    emit({"event": "answer", "method": pending.pop(message["id"]),
                          "id": message["id"], "message": message})
                else:
                    emit({"event": "garbage", "text": text.decode("utf-8", "replace")})


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
