#!/usr/bin/env python3
"""Writes a large music library in the engine's schema, for benchmarks.

  make_library.py PATH [TRACKS]

100,000 tracks by default, with 8,000 albums, 10,000 artists, 500 genres,
30 sources, 200 playlists and 10 users: about 40 MB.
"""
import os
import random
import sys

from dbfiles import make_schema


def main():
    path = sys.argv[1]
    tracks = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    scale = tracks / 100000.0
    albums, artists, genres = max(1, int(8000 * scale)), max(1, int(10000 * scale)), 500
    sources, playlists, users = 30, 200, 10
    if os.path.exists(path):
        os.remove(path)
    rng = random.Random(40)
    con = make_schema(path)
    con.executemany("INSERT INTO source (id, name, node, uuid, state, stamp) VALUES (?, ?, 'node', ?, 0, 1)",
                    [(i, "Library %d" % i, "uuid-%08d" % i) for i in range(1, sources + 1)])
    con.executemany("INSERT INTO user (name, lastroom, sourceMask) VALUES (?, 'Kitchen', ?)",
                    [("User %d" % i, (1 << 31) - 2) for i in range(users)])
    con.executemany("INSERT INTO artist (name, performer, composer, conductor) VALUES (?, 1, ?, 0)",
                    [("Artist %05d %s" % (i, "x" * rng.randrange(5, 30)), i % 7 == 0) for i in range(artists)])
    con.executemany("INSERT INTO genre (name) VALUES (?)", [("Genre %d" % i,) for i in range(genres)])
    con.executemany(
        "INSERT INTO album (title, info, performer, composer, conductor, cover_id, compilation, year, sourceMask,"
        " source) VALUES (?, ?, ?, 0, 0, ?, 0, 'Sat Jan 1 2000', ?, ?)",
        [("Album %05d" % i, "info " * 10, rng.randrange(1, artists + 1), "%032x" % i,
          1 << (i % sources + 1), i % sources + 1) for i in range(albums)])
    rows = []
    for i in range(tracks):
        source = i % sources + 1
        rows.append(("Track %06d %s" % (i, "t" * rng.randrange(5, 40)), rng.randrange(60000, 600000),
                     "file:///home/someone/Music/Some Artist/Some Album/%06d - a track title.flac" % i,
                     "comment " * rng.randrange(5, 25), "%016x" % i, source, 1 << source, i,
                     rng.randrange(1, albums + 1), rng.randrange(1, artists + 1), rng.randrange(0, artists + 1),
                     0, i % 20 + 1, rng.randrange(1, genres + 1)))
    con.executemany(
        "INSERT INTO track (title, duration, url, info, image_id, streamed, source, sourceMask, sourceId, album,"
        " performer, composer, conductor, position, genre) VALUES (?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        rows)
    con.executemany("INSERT INTO playlist (name, type, source, tag) VALUES (?, 'user', ?, ?)",
                    [("Playlist %d" % i, i % sources + 1, "tag%d" % i) for i in range(playlists)])
    con.executemany("INSERT INTO playlist_track_list (playlist_id, track_id, position) VALUES (?, ?, ?)",
                    [(i % playlists + 1, rng.randrange(1, tracks + 1), i) for i in range(int(20000 * scale))])
    con.executemany("INSERT INTO user_playlists (user, playlist) VALUES (?, ?)",
                    [(i % users + 1, i + 1) for i in range(playlists)])
    con.commit()
    con.close()


if __name__ == "__main__":
    main()
