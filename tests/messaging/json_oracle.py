#!/usr/bin/env python3
"""Independent reading of JSON for the codec tests.

canon [--strict] FILE...   prints one canonical line per file: the file's
                           JSON as Python's json module reads it
generate N SEED DIR        writes N random valid JSON documents into DIR
"""
import json
import os
import random
import struct
import sys


def canon(v):
    if v is None:
        return "null"
    if v is True:
        return "true"
    if v is False:
        return "false"
    if isinstance(v, int):
        if -2**63 <= v < 2**63:
            return "i:%d" % v
        v = float(v)
    if isinstance(v, float):
        return "f:" + struct.pack(">d", v).hex()
    if isinstance(v, str):
        return "s:" + json.dumps(v, ensure_ascii=True)
    if isinstance(v, list):
        return "[" + ",".join(canon(x) for x in v) + "]"
    if isinstance(v, dict):
        return "{" + ",".join(sorted(canon(k) + ":" + canon(x) for k, x in v.items())) + "}"
    raise TypeError(type(v))


def random_string(rnd):
    pools = ["abcxyz", " \"\\/", "\b\f\n\r\t\x01\x1f", "éßü€", "😀𝄞", "日本語"]
    return "".join(rnd.choice(rnd.choice(pools)) for _ in range(rnd.randint(0, 12)))


def random_value(rnd, depth):
    kind = rnd.randint(0, 9 if depth < 5 else 6)
    if kind == 0:
        return None
    if kind == 1:
        return rnd.choice([True, False])
    if kind == 2:
        return rnd.choice([0, -1, 7, 2147483646, 2147483647, -2147483648,
                           rnd.randint(-2**63, 2**63 - 1), rnd.randint(-10**6, 10**6),
                           10**25])
    if kind == 3:
        return rnd.choice([0.5, -0.0, 1e100, 1e-7, 3.141592653589793,
                           rnd.uniform(-1e6, 1e6)])
    if kind in (4, 5, 6):
        return random_string(rnd)
    if kind in (7, 8):
        return [random_value(rnd, depth + 1) for _ in range(rnd.randint(0, 5))]
    return {random_string(rnd): random_value(rnd, depth + 1) for _ in range(rnd.randint(0, 5))}


def main():
    if sys.argv[1] == "canon":
        strict = "--strict" in sys.argv
        for path in [a for a in sys.argv[2:] if a != "--strict"]:
            with open(path, "rb") as f:
                text = f.read().decode("utf-8")
            try:
                print(canon(json.loads(text, strict=strict)))
            except ValueError as e:
                print("error: %s" % e)
    elif sys.argv[1] == "generate":
        count, seed, folder = int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
        rnd = random.Random(seed)
        for i in range(count):
            doc = {"id": i, "result": random_value(rnd, 0), "error": None}
            text = json.dumps(doc, ensure_ascii=rnd.choice([True, False]),
                              indent=rnd.choice([None, 1, 4]), allow_nan=False)
            with open(os.path.join(folder, "doc%04d.json" % i), "wb") as f:
                f.write(text.encode("utf-8"))


if __name__ == "__main__":
    main()
