#!/usr/bin/env python3
"""Independent peers of the desktop source for its tests (standard library
only).

conf FILE          prints the settings file as one JSON object
                   {section: {key: value}}, read with configparser
rpc HOST PORT [FILE]
                   reads calls from standard input, or from FILE, one JSON
                   line each, [method, params]; sends each as a JSON-RPC
                   request (the message followed by three line feeds) and
                   prints its answer as one JSON line, or {"timeout": true}
                   after 5 s (120 s for calls from FILE, which may be large)
                   (or {"closed": true} when the server closed the link)
"""
import configparser
import json
import socket
import sys

SEPARATOR = b"\n\n\n"


def print_conf(path):
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str  # keys keep their case
    with open(path, encoding="utf-8") as handle:
        parser.read_file(handle)
    print(json.dumps({section: dict(parser[section]) for section in parser.sections()}))


def run_rpc(host, port, calls, wait=5):
    sock = socket.create_connection((host, port), timeout=10)
    buffer = b""
    next_id = 1
    for line in calls:
        if not line.strip():
            continue
        method, params = json.loads(line)
        request = {"id": next_id, "method": method, "params": params}
        sock.sendall(json.dumps(request).encode("utf-8") + SEPARATOR)
        answer = None
        sock.settimeout(wait)
        try:
            while answer is None:
                while SEPARATOR in buffer:
                    text, buffer = buffer.split(SEPARATOR, 1)
                    message = json.loads(text.decode("utf-8"))
                    if message.get("id") == next_id:
                        answer = message
                        break
                if answer is not None:
                    break
                chunk = sock.recv(65536)
                if not chunk:
                    answer = {"closed": True}
                    break
                buffer += chunk
        except socket.timeout:
            answer = {"timeout": True}
        print(json.dumps(answer), flush=True)
        next_id += 1
    sock.close()


def main(argv):
    if len(argv) == 2 and argv[0] == "conf":
        print_conf(argv[1])
    elif len(argv) == 3 and argv[0] == "rpc":
        run_rpc(argv[1], int(argv[2]), sys.stdin)
    elif len(argv) == 4 and argv[0] == "rpc":
        with open(argv[3], encoding="utf-8") as calls:
            run_rpc(argv[1], int(argv[2]), calls, wait=120)
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
