"""Sends log datagrams to a tracer and checks its log file, byte for byte.

  log_sender.py send HOST PORT FIRST COUNT
      sends COUNT datagrams in the nodes' layout with message numbers from
      FIRST on, then one that is no syslog line at all, and one with bytes
      that are not UTF-8; prints "sent <n>".
  log_sender.py check FILE OFFSET FIRST COUNT ADDRESS
      reads FILE from byte OFFSET and compares it with ADDRESS + "/" + each
      datagram that send made; prints "same" or where they differ (exit 1).
"""

import socket
import sys


def datagrams(first, count):
    stamp = b"2026-12-14T15:30:00.250Z"
    made = []
    for number in range(first, first + count):
        made.append(b"<31> 1 " + stamp + b" node-host Source 4242 " + str(number).encode()
                    + b" line number " + str(number).encode() + b"\n")
    made.append(b"no syslog here\n")
    made.append(b"<27> 1 " + stamp + b" node-host Source 4242 " + str(first + count).encode()
                + b" raw \xff\xfe bytes\n")
    return made


def main(argv):
    if argv[1] == "send":
        host, port, first, count = argv[2], int(argv[3]), int(argv[4]), int(argv[5])
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sent = datagrams(first, count)
        for datagram in sent:
            sock.sendto(datagram, (host, port))
        print("sent %d" % len(sent))
        return 0
    if argv[1] == "check":
        path, offset, first, count = argv[2], int(argv[3]), int(argv[4]), int(argv[5])
        address = argv[6].encode()
        with open(path, "rb") as log:
            log.seek(offset)
            content = log.read()
        expected = b"".join(address + b"/" + d for d in datagrams(first, count))
        if content == expected:
            print("same")
            return 0
        at = next((i for i, (a, b) in enumerate(zip(content, expected)) if a != b),
                  min(len(content), len(expected)))
        print("differ at %d: file %r, expected %r" % (at, content[at:at + 60],
                                                      expected[at:at + 60]))
        return 1
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
