#!/usr/bin/env python3
"""An SSDP control point written for the tests (standard library only):
sends M-SEARCH requests to 239.255.255.250:1900 and gathers the unicast
answers, each search from a socket of its own.

  ssdp_client.py --interface A [--bind B] [--port P] [--mx N] [--wait S]
                 [--repeat N] [--interval S] [--unicast U] ST [ST ...]

  ssdp_client.py --listen --interface A
      joins the group on A and prints every NOTIFY heard as a JSON line at
      once: {"kt" (when the kernel received it, s), "mono" (the monotonic
      clock when read, s), "from", "start", "headers"};
      first {"event": "ready"}. Runs until killed.

An ST of "-" sends a search without an ST header. --bind is the source
address (default: the interface address A, through which the searches
leave); --port the source port of the first search (0: any). --repeat sends
each search N times (a flood), --interval S seconds apart (default: at
once); --unicast sends the searches to U:1900 rather than to the group.
Prints one JSON document: {"searches": [{"st", "sent" (s), "port",
"bytes" (of all its requests), "answers": [{"t" (s after the first send),
"from", "port", "status", "bytes", "headers"}]}]}.
"""
import argparse
import json
import selectors
import socket
import struct
import time

GROUP = ("239.255.255.250", 1900)
# Linux's value; Python's socket module does not name it.
SO_TIMESTAMPNS = getattr(socket, "SO_TIMESTAMPNS", 35)


def parse(data):
    lines = data.decode("utf-8", errors="replace").split("\r\n")
    headers = {}
    for line in lines[1:]:
        if not line:
            break
        name, _, value = line.partition(":")
        headers[name.strip().upper()] = value.strip()
    return lines[0], headers


def listen(interface):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind(("0.0.0.0", 1900))
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                    socket.inet_aton(GROUP[0]) + socket.inet_aton(interface))
    sock.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)
    print(json.dumps({"event": "ready"}), flush=True)
    while True:
        data, ancillary, _flags, (host, _port) = sock.recvmsg(65535, 64)
        stamp = kernel_stamp(ancillary)
        start, headers = parse(data)
        if start.startswith("NOTIFY"):
            print(json.dumps({"kt": stamp or time.time(), "mono": time.monotonic(), "from": host,
                              "start": start, "headers": headers}), flush=True)


def kernel_stamp(ancillary):
    """The wall-clock time the kernel took the datagram in, or None."""
    for level, kind, value in ancillary:
        if level == socket.SOL_SOCKET and kind == SO_TIMESTAMPNS:
            seconds, nanoseconds = struct.unpack("qq", value[:16])
            return seconds + nanoseconds / 1e9
    return None


def receive(selector, start, deadline):
    """Reads answers until the deadline. Each is timed by when the kernel
    took it in, so an answer that came in time counts even when this process
    was put aside on a loaded machine and reads it after the deadline."""
    wall_start = time.time() - (time.monotonic() - start)
    while True:
        left = deadline - time.monotonic()
        events = selector.select(max(left, 0))
        if (not events and left <= 0) or left < -2:
            break
        for key, _ in events:
            data, ancillary, _flags, (host, port) = key.fileobj.recvmsg(65535, 64)
            stamp = kernel_stamp(ancillary)
            t = stamp - wall_start if stamp is not None else time.monotonic() - start
            if t > deadline - start:
                continue  # came too late
            status, headers = parse(data)
            key.data["answers"].append({"t": t, "from": host, "port": port, "status": status,
                                        "bytes": len(data), "headers": headers})


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--interface", required=True)
    parser.add_argument("--bind")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--mx", default="1")
    parser.add_argument("--wait", type=float, default=3.0)
    parser.add_argument("--repeat", type=int, default=1)
    parser.add_argument("--interval", type=float, default=0.0)
    parser.add_argument("--unicast")
    parser.add_argument("--listen", action="store_true")
    parser.add_argument("targets", nargs="*")
    options = parser.parse_args()
    if options.listen:
        listen(options.interface)
        return

    selector = selectors.DefaultSelector()
    searches = []
    start = time.monotonic()
    for index, st in enumerate(options.targets):
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        port = options.port + index if options.port else 0
        sock.bind((options.bind or options.interface, port))
        sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF,
                        socket.inet_aton(options.interface))
        sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 2)
        sock.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)
        lines = ["M-SEARCH * HTTP/1.1", "HOST: 239.255.255.250:1900",
                 'MAN: "ssdp:discover"']
        if options.mx != "-":
            lines.append("MX: " + options.mx)
        if st != "-":
            lines.append("ST: " + st)
        request = ("\r\n".join(lines) + "\r\n\r\n").encode()
        search = {"st": st, "sent": time.monotonic() - start, "port": sock.getsockname()[1],
                  "bytes": len(request) * options.repeat, "answers": []}
        searches.append(search)
        selector.register(sock, selectors.EVENT_READ, search)
        target = (options.unicast, GROUP[1]) if options.unicast else GROUP
        for index in range(options.repeat):
            sock.sendto(request, target)
            if options.interval and index + 1 < options.repeat:
                receive(selector, start, time.monotonic() + options.interval)

    receive(selector, start, time.monotonic() + options.wait)
    print(json.dumps({"searches": searches}))


if __name__ == "__main__":
    main()
