#!/usr/bin/env python3
"""Importing an iTunes library against python3's plistlib reading it.

  ./bench/itunes_import.py [BENCH_PROGRAM]

Writes a 50,000-track library with plistlib (tests/source/library/
itunes_library.py: files present in 500 folders, 200 playlists) into a
temporary folder, then runs, each in a process of its own:
  - bench_itunes_import (build-bench/bench/, or the program given): our
    import of the file into a new library database, up to its COMMIT;
  - plistlib.load of the same file (parse only).
Prints both times and peak RSS (from wait4) and ends with
RATIO itunes_import_vs_plistlib (plistlib's time / ours).
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.join(HERE, "..", "tests", "source", "library", "itunes_library.py")
LIBRARY_ID = "0123456789ABCDEF"

PLISTLIB = r"""
import plistlib, sys, time
start = time.perf_counter()
with open(sys.argv[1], "rb") as f:
    library = plistlib.load(f)
seconds = time.perf_counter() - start
print("SECONDS %.6f" % seconds)
print("TRACKS %d" % len(library["Tracks"]))
"""


def run(argv):
    process = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out = process.stdout.read()
    err = process.stderr.read()
    _, status, usage = os.wait4(process.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("%s failed: %s" % (argv[0], err.decode(errors="replace")))
    values = dict(line.split(" ", 1) for line in out.decode().splitlines() if " " in line)
    return float(values["SECONDS"]), int(values["TRACKS"]), usage.ru_maxrss / 1024.0


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        HERE, "..", "build-bench", "bench", "bench_itunes_import")
    if not os.path.exists(program):
        sys.exit("build bench_itunes_import first (see bench/README.md)")
    with tempfile.TemporaryDirectory() as folder:
        xml = os.path.join(folder, "iTunes", "iTunes Library.xml")
        subprocess.run([sys.executable, GENERATOR, "big", xml, "50000", "500", "200", LIBRARY_ID],
                       check=True)
        size = os.path.getsize(xml) / 1e6
        ours, our_tracks, our_rss = run([program, xml, LIBRARY_ID])
        reference, their_tracks, their_rss = run([sys.executable, "-c", PLISTLIB, xml])
        if our_tracks != 50000 or their_tracks != 50000:
            sys.exit("track counts differ: ours %d, plistlib %d" % (our_tracks, their_tracks))
        print("library of 50,000 tracks (%.1f MB)" % size)
        print("our import up to COMMIT: %.3f s, peak RSS %.1f MiB" % (ours, our_rss))
        print("plistlib.load (parse only): %.3f s, peak RSS %.1f MiB" % (reference, their_rss))
        print("RATIO itunes_import_vs_plistlib %.3f" % (reference / ours))


if __name__ == "__main__":
    main()
