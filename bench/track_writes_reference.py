#!/usr/bin/env python3
"""Reference for bench_track_writes: writes the same tracks with python3's
sqlite3 in one transaction, each track, artist, album and genre found by
SELECT or else INSERTed, on a fresh file of the same schema; then compares
its track, artist, album and genre tables with another file's.

  track_writes_reference.py PATH LIBRARY_JSON OTHER_FILE

Prints "SECONDS <time of the writes>" and then "EQUAL" or the first
difference.
"""
import datetime
import json
import os
import sqlite3
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SCHEMA = os.path.join(HERE, "..", "resources", "db", "schema-4.sql")
DAYS = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"]
MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
FLAG = {"performer": 1, "composer": 2, "conductor": 3}
TABLES = ("track", "artist", "album", "genre")


def year_text(iso):
    d = datetime.date.fromisoformat(iso)
    return "%s %s %d %d" % (DAYS[d.weekday()], MONTHS[d.month - 1], d.day, d.year)


def main():
    path, library_path, other = sys.argv[1], sys.argv[2], sys.argv[3]
    with open(library_path, encoding="utf-8") as f:
        library = json.load(f)
    if os.path.exists(path):
        os.remove(path)
    con = sqlite3.connect(path, isolation_level=None)
    con.execute("CREATE TABLE IF NOT EXISTS version (version VARCHAR( 255 ))")
    with open(SCHEMA, encoding="utf-8") as f:
        con.executescript(f.read())

    def artist(name, role):
        name = name.strip()
        if not name:
            return None
        row = con.execute("SELECT id, performer, composer, conductor FROM artist WHERE name=?",
                          (name,)).fetchone()
        if row is None:
            artist_id = con.execute("INSERT INTO artist (name) VALUES (?)", (name,)).lastrowid
            marked = False
        else:
            artist_id = row[0]
            marked = bool(row[FLAG[role]])
        if not marked:
            con.execute("UPDATE artist SET %s=1 WHERE id=?" % role, (artist_id,))
        return artist_id

    def genre(name):
        if not name:
            return None
        row = con.execute("SELECT id FROM genre WHERE name LIKE ?", (name,)).fetchone()
        if row is not None:
            return row[0]
        return con.execute("INSERT INTO genre (name) VALUES (?)", (name,)).lastrowid

    start = time.perf_counter()
    con.execute("BEGIN")
    for t in library:
        source = t["source"]
        row = con.execute("SELECT id FROM track WHERE source=? AND sourceId=?",
                          (source, t["sourceId"])).fetchone()
        if row is not None:
            continue
        performer = artist(t["performer"], "performer")
        conductor = artist(t["conductor"], "conductor")
        composer = artist(t["composer"], "composer")
        genre_id = genre(t["genre"])
        track_id = con.execute(
            "INSERT INTO track (title, duration, url, streamed, source, sourceId, sourceMask, performer, "
            "composer, conductor, position, genre) VALUES (?, ?, ?, -1, ?, ?, ?, ?, ?, ?, ?, ?)",
            (t["title"], t["duration"], t["url"].encode(), source, t["sourceId"], 1 << source, performer,
             composer, conductor, t["position"], genre_id)).lastrowid
        row = con.execute("SELECT id FROM album WHERE performer=? AND source=? AND title LIKE ?",
                          (performer, source, t["album"])).fetchone()
        if row is None:
            album_id = con.execute(
                "INSERT INTO album (title, performer, composer, conductor, compilation, year, source, "
                "sourceMask) VALUES (?, ?, 0, 0, ?, ?, ?, ?)",
                (t["album"], performer, 1 if t["compilation"] else 0, year_text(t["year"]), source,
                 1 << source)).lastrowid
        else:
            album_id = row[0]
        con.execute("UPDATE track SET album=? WHERE id=?", (album_id, track_id))
    con.execute("COMMIT")
    seconds = time.perf_counter() - start
    print("SECONDS %.6f" % seconds)

    theirs = sqlite3.connect(other)
    for table in TABLES:
        mine = con.execute("SELECT * FROM %s ORDER BY id" % table).fetchall()
        other_rows = theirs.execute("SELECT * FROM %s ORDER BY id" % table).fetchall()
        if len(mine) != len(other_rows):
            print("%s: %d rows against %d" % (table, len(mine), len(other_rows)))
            return
        for a, b in zip(mine, other_rows):
            if a != b or [type(v) for v in a] != [type(v) for v in b]:
                print("%s: %r against %r" % (table, a, b))
                return
    print("EQUAL")


if __name__ == "__main__":
    main()
