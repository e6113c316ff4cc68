#!/usr/bin/env python3
"""Decoding the "\\u" escapes of a 1 MB Deezer answer holding 100,000 of
them: QDeezerString (bench_deezer_string) beside Python 3's re.sub over the
same escapes with the same rules (escapes of '"', '\\' and characters below
U+0020 left for the JSON reader, "\\\\" pairs passed over), best of five
each; the two outputs must be equal.

  ./bench/deezer_string_vs_python.py        (from the source tree)

Environment: BENCH_PROGRAM names a built bench_deezer_string (otherwise it
is built in build-bench/ as a Release build). Needs python3.
"""
import os
import random
import re
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
ESCAPE = re.compile(r"\\(u[0-9a-fA-F]{4}|.)", re.DOTALL)


def replace(match):
    piece = match.group(1)
    if len(piece) == 5:
        unit = int(piece[1:], 16)
        if unit >= 0x20 and unit not in (0x22, 0x5C):
            return chr(unit)
    return match.group(0)


def answer():
    """About 1 MB of JSON: track objects whose texts hold 100,000 escapes."""
    rng = random.Random(7)
    letters = [0xE9, 0xFC, 0xF6, 0x4E2D, 0x6587, 0x0022, 0x005C, 0x0041, 0x00E0, 0x0152]
    items, escapes = [], 0
    while escapes < 100000:
        title = "".join("\\u%04x" % rng.choice(letters) for _ in range(10))
        items.append('{"id":%d,"t":"%s a\\/b"}' % (len(items), title))
        escapes += 10
    text = '{"data":[%s],"total":%d}' % (",".join(items), len(items))
    pad = max(0, 1000000 - len(text))
    return text[:-1] + ',"pad":"%s"}' % ("x" * pad)


def program():
    if os.environ.get("BENCH_PROGRAM"):
        return os.environ["BENCH_PROGRAM"]
    build = os.path.join(SOURCE, "build-bench")
    subprocess.check_call(["cmake", "-S", SOURCE, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                           "-DORVANE_TESTS=OFF"], stdout=subprocess.DEVNULL)
    subprocess.check_call(["cmake", "--build", build, "-j4", "--target", "bench_deezer_string"],
                          stdout=subprocess.DEVNULL)
    return os.path.join(build, "bench", "bench_deezer_string")


def main():
    text = answer()
    size = len(text.encode("utf-8"))
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "answer.json")
        target = os.path.join(tmp, "decoded.json")
        with open(source, "w", encoding="utf-8") as f:
            f.write(text)
        out = subprocess.check_output([program(), source, target]).decode()
        ours = float(re.search(r"SECONDS (\S+)", out).group(1))
        with open(target, encoding="utf-8") as f:
            decoded = f.read()
    best, reference = None, None
    for _ in range(5):
        start = time.perf_counter()
        reference = ESCAPE.sub(replace, text)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    if decoded != reference:
        print("outputs differ", file=sys.stderr)
        return 1
    mb = size / 1e6
    print("answer: %.2f MB, 100000 escapes" % mb)
    print("QDeezerString: %.1f MB/s" % (mb / ours))
    print("python re.sub: %.1f MB/s" % (mb / best))
    print("RATIO deezer_string_decode %.2f" % (best / ours))
    return 0


if __name__ == "__main__":
    sys.exit(main())
