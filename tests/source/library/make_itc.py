#!/usr/bin/env python3
"""Writes an iTunes artwork cache file as the iTunes application lays it out,
from a JSON description, with struct only (an independent writer for the
tests of our reader).

    make_itc.py OUT '{"items": [...], "magic": "itch", "header_length": 284}'

Each item: {"width": W, "height": H, "format": "PNGf" | "ARGb" | ...,
"data": hex string | "fill": [byte, count], "name": "item",
"header_length": 208, "section_length": N (default: head + data),
"header_field": a false header length to write in place of the true one,
"pixels": [[a, r, g, b] per pixel] for raw pixels}.
"""
import json
import os
import struct
import sys


def item(layout):
    header_length = layout.get("header_length", 208)
    if "pixels" in layout:
        data = b"".join(bytes(p) for p in layout["pixels"])
    elif "fill" in layout:
        data = bytes([layout["fill"][0]]) * layout["fill"][1]
    else:
        data = bytes.fromhex(layout.get("data", ""))
    section_length = layout.get("section_length", header_length + len(data))
    head = bytearray(max(header_length, 64))
    struct.pack_into(">I4sI", head, 0, section_length,
                     layout.get("name", "item").encode(),
                     layout.get("header_field", header_length))
    struct.pack_into(">4s", head, 48, layout.get("format", "PNGf").encode())
    struct.pack_into(">II", head, 56, layout.get("width", 0), layout.get("height", 0))
    return bytes(head[:header_length]) + data if header_length >= 64 else bytes(head) + data


def main():
    out, layout = sys.argv[1], json.loads(sys.argv[2])
    header_length = layout.get("header_length", 284)
    header = bytearray(header_length)
    struct.pack_into(">I4s", header, 0, layout.get("header_field", header_length),
                     layout.get("magic", "itch").encode())
    body = b"".join(item(i) for i in layout.get("items", []))
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    with open(out, "wb") as f:
        f.write(bytes(header[:max(header_length, 8)]) + body)


if __name__ == "__main__":
    main()
