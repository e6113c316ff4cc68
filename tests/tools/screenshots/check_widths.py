#!/usr/bin/env python3
"""Runs the screenshot program with a width and checks what it wrote.

  check_widths.py WIDTH -- PROGRAM [ARGUMENT...]

PROGRAM runs with --width WIDTH put before its arguments. It must end with
status 0, and every PNG it names on its standard output must be WIDTH
pixels wide, or as wide as the one line it said about that screen on its
error output ("NAME cannot be WIDTH px wide: drawn at N px, ..."). Exits
with 0 when all holds, else 1 with what did not.
"""
import os
import re
import struct
import subprocess
import sys

NOTE = re.compile(r"^orvane_screenshots: (\S+) cannot be (\d+) px wide: drawn at (\d+) px, ")


def png_width(path):
    with open(path, "rb") as f:
        header = f.read(24)
    if len(header) < 24 or header[:8] != b"\x89PNG\r\n\x1a\n" or header[12:16] != b"IHDR":
        return None
    return struct.unpack(">I", header[16:20])[0]


def main(argv):
    if len(argv) < 3 or argv[1] != "--":
        sys.exit("usage: check_widths.py WIDTH -- PROGRAM [ARGUMENT...]")
    width = int(argv[0])
    done = subprocess.run([argv[2], "--width", str(width), *argv[3:]],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    sys.stderr.write(done.stderr)
    faults = []
    if done.returncode != 0:
        faults.append("%s ended with %d" % (argv[2], done.returncode))
    drawn = {}
    for line in done.stderr.splitlines():
        note = NOTE.match(line)
        if note:
            if int(note.group(2)) != width or note.group(1) in drawn:
                faults.append("a wrong note: " + line)
            drawn[note.group(1)] = int(note.group(3))
    paths = [line for line in done.stdout.splitlines() if line.endswith(".png")]
    if not paths:
        faults.append("no screen written")
    for path in paths:
        name = os.path.basename(path)[:-len(".png")]
        found = png_width(path)
        wanted = drawn.pop(name, width)
        if found != wanted:
            faults.append("%s is %s px wide, not %d" % (name, found, wanted))
    if drawn:
        faults.append("notes on screens not written: " + ", ".join(sorted(drawn)))
    print("%d screens written at %d px, %d of them at another width"
          % (len(paths), width, len([line for line in done.stderr.splitlines()
                                      if NOTE.match(line)])))
    for fault in faults:
        print("FAIL: " + fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
