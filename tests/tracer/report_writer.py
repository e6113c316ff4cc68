#!/usr/bin/env python3
"""Writes status reports to a collector as the nodes do: one TCP connection
per report, the text written whole, then closed.

    report_writer.py HOST PORT < REPORTS

Each line of standard input is one report's text (written as it stands,
valid JSON or not). Prints "sent N" when done."""
import socket
import sys


def main():
    host, port = sys.argv[1], int(sys.argv[2])
    count = 0
    for line in sys.stdin.buffer:
        text = line.rstrip(b"\n")
        if not text:
            continue
        with socket.create_connection((host, port), timeout=10) as connection:
            connection.sendall(text)
        count += 1
    print("sent", count, flush=True)


if __name__ == "__main__":
    main()
