#!/usr/bin/env python3
"""iTunes library files for the tests, written with plistlib, and a reader
of the library database that an import fills, through python3's sqlite3.

  write                 read a JSON layout on standard input and write it:
                          {"xml": path of the library file,
                           "libraryId": "...",
                           "files": [paths of tiny track files to create],
                           "covers": [{"path": ..., "rgb": [r, g, b]}],
                           "tracks": [{plist keys of one track...}],
                           "playlists": [{plist keys of one playlist...}]}
                        A playlist's value {"data": base64} is written
                        as <data>.
                        A track's "Location" may be {"path": p, "form": f}
                        with f "localhost" (file://localhost + the
                        percent-encoded UTF-8 path), "triple" (file:// +
                        it) or "bare" (the path unchanged); a playlist's
                        "Playlist Items" may be a list of track numbers.
                        Tracks are numbered from 100 in list order.
  big <xml> <tracks> <folders> <playlists> <libraryId>
                        a library of that many present files in that many
                        folders, each playlist listing every 7th track from
                        its own offset on
  dump <db>             print the database as JSON: "tracks" (rows by id),
                        "playlists" (by id, with "entries" in position
                        order), "properties", "images" (the count)
"""

import base64
import json
import os
import plistlib
import sqlite3
import struct
import sys
import urllib.parse
import zlib

FIRST_TRACK = 100


def png(rgb, width=4, height=4):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    row = b"\x00" + bytes(rgb) * width
    raw = row * height
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw))
            + chunk(b"IEND", b""))


def location(value):
    if not isinstance(value, dict):
        return value
    quoted = urllib.parse.quote(value["path"], safe="/")
    form = value.get("form", "localhost")
    if form == "localhost":
        return "file://localhost" + quoted
    if form == "triple":
        return "file://" + quoted
    return value["path"]


def touch(path, content=b"not really audio\n"):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(content)


def write_library(xml, library_id, tracks, playlists):
    os.makedirs(os.path.dirname(xml), exist_ok=True)
    document = {
        "Major Version": 1,
        "Minor Version": 1,
        "Application Version": "9.2.1",
        "Library Persistent ID": library_id,
        "Tracks": {str(number): track for number, track in tracks},
        "Playlists": playlists,
    }
    with open(xml, "wb") as out:
        plistlib.dump(document, out, sort_keys=False)


def write(layout):
    for path in layout.get("files", []):
        touch(path)
    for cover in layout.get("covers", []):
        touch(cover["path"], png(cover["rgb"]))
    tracks = []
    for index, source in enumerate(layout.get("tracks", [])):
        number = FIRST_TRACK + index
        track = {"Track ID": number}
        for key, value in source.items():
            track[key] = location(value) if key == "Location" else value
        tracks.append((number, track))
    playlists = []
    for source in layout.get("playlists", []):
        # {"data": base64} stands for a <data> value.
        playlist = {key: base64.b64decode(value["data"])
                    if isinstance(value, dict) and "data" in value else value
                    for key, value in source.items()}
        if "Playlist Items" in playlist:
            playlist["Playlist Items"] = [{"Track ID": n} for n in playlist["Playlist Items"]]
        playlists.append(playlist)
    write_library(layout["xml"], layout["libraryId"], tracks, playlists)


def big(xml, count, folders, playlist_count, library_id):
    root = os.path.join(os.path.dirname(xml), "iTunes Media", "Music")
    tracks = []
    for index in range(count):
        folder = os.path.join(root, "Artist %d" % (index % folders), "Album")
        path = os.path.join(folder, "%05d Track.mp3" % index)
        touch(path)
        tracks.append((FIRST_TRACK + index, {
            "Track ID": FIRST_TRACK + index,
            "Name": "Track %d" % index,
            "Artist": "Artist %d" % (index % folders),
            "Album": "Album %d" % (index % folders),
            "Genre": "Genre %d" % (index % 13),
            "Kind": "MPEG audio file",
            "Total Time": 180000 + index,
            "Track Number": index % 20 + 1,
            "Bit Rate": 256,
            "Sample Rate": 44100,
            "Persistent ID": "%016X" % (0xA000000000000000 + index),
            "Track Type": "File",
            "Location": location({"path": path}),
        }))
    playlists = [{"Name": "Library", "Master": True, "Playlist ID": 1,
                  "Playlist Persistent ID": "00000000000000FF", "Visible": False,
                  "Playlist Items": [{"Track ID": n} for n, _ in tracks]}]
    for p in range(playlist_count):
        playlists.append({
            "Name": "Playlist %d" % p,
            "Playlist ID": 10 + p,
            "Playlist Persistent ID": "%016X" % (0xB000000000000000 + p),
            "Playlist Items": [{"Track ID": n} for n, _ in tracks[p % 7::7]],
        })
    write_library(xml, library_id, tracks, playlists)


def dump(path):
    connection = sqlite3.connect("file:%s?mode=ro" % urllib.parse.quote(path), uri=True)
    connection.row_factory = sqlite3.Row
    tracks = [dict(row) for row in connection.execute("SELECT * FROM tracks ORDER BY id")]
    playlists = []
    for row in connection.execute("SELECT id, name, tag FROM playlists ORDER BY id"):
        entry = dict(row)
        entry["entries"] = [r[0] for r in connection.execute(
            "SELECT track FROM playlist_tracks WHERE playlist=? ORDER BY position", (row["id"],))]
        playlists.append(entry)
    properties = {row["key"]: row["value"] for row in connection.execute(
        "SELECT key, value FROM properties")}
    images = connection.execute("SELECT COUNT(*) FROM images").fetchone()[0]
    connection.close()
    print(json.dumps({"tracks": tracks, "playlists": playlists, "properties": properties,
                      "images": images}))


def main(argv):
    if not argv or argv[0] in ("-h", "--help"):
        print(__doc__)
        return 0
    if argv[0] == "write":
        write(json.load(sys.stdin))
    elif argv[0] == "big":
        big(argv[1], int(argv[2]), int(argv[3]), int(argv[4]), argv[5])
    elif argv[0] == "dump":
        dump(argv[1])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
