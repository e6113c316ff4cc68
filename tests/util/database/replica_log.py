#!/usr/bin/env python3
"""Makes a master database and the log of its row changes, for the replica test.

  replica_log.py START MASTER LOG [SEED]

START is a file in the engine's schema with some rows; MASTER is START after
a few hundred random row changes; LOG holds one JSON line per change,
[opcode, table id, rowid, values], opcode 1 insert, 2 delete, 3 update, the
values in the table's column order without a rowid alias. Table ids number
the tables as SQLite lists them, skipping its own.
"""
import json
import random
import shutil
import sqlite3
import sys

from dbfiles import make_schema

TABLES = ["track", "source", "properties", "genre", "user_playlists", "album", "user_track"]


def table_ids(con):
    names = [r[0] for r in con.execute("SELECT name FROM sqlite_master WHERE type='table'")]
    return {name: i + 1 for i, name in enumerate(n for n in names if not n.startswith("sqlite"))}


def value_columns(con, table):
    columns = [r[1] for r in con.execute('PRAGMA table_info("%s")' % table)]
    if columns and columns[0] == "id" and table != "source":
        return columns[1:], True
    return columns, False


def random_value(rng, column):
    if column in ("title", "name", "key", "info", "url", "value", "uuid", "node", "year", "cover_id", "image_id"):
        return rng.choice(["", "a'b", 'q"q', "Ünï", "x" * rng.randrange(1, 40), None])
    if column in ("compilation",):
        return rng.choice([0, 1])
    return rng.choice([rng.randrange(-5, 1 << 40), None, 0])


def row_values(rng, con, table):
    columns, _ = value_columns(con, table)
    values = []
    for c in columns:
        v = random_value(rng, c)
        if v is None and c in ("title", "duration", "streamed", "playlist", "track", "user", "key"):
            v = 1 if c not in ("title", "key") else "t%d" % rng.randrange(1 << 30)
        values.append(v)
    return columns, values


def main():
    start, master, log_path = sys.argv[1:4]
    rng = random.Random(int(sys.argv[4]) if len(sys.argv) > 4 else 1)
    con = make_schema(start)
    for i in range(1, 31):
        con.execute("INSERT INTO track (title, duration, streamed, source, sourceId) VALUES (?, ?, 0, 1, ?)",
                    ("track %d" % i, i * 1000, i))
    for i in range(1, 4):
        con.execute("INSERT INTO source (id, name, node, uuid, state, stamp) VALUES (?, ?, 'n', 'u', 0, 1)",
                    (i, "source %d" % i))
    con.execute("INSERT INTO properties (key, value) VALUES ('network', 'net-a')")
    for i in range(5):
        con.execute("INSERT INTO genre (name) VALUES (?)", ("genre %d" % i,))
        con.execute("INSERT INTO user_playlists (user, playlist) VALUES (?, ?)", (i, i + 10))
    con.commit()
    con.close()
    shutil.copyfile(start, master)

    con = sqlite3.connect(master)
    ids = table_ids(con)
    with open(log_path, "w", encoding="utf-8") as log:
        for step in range(300):
            table = rng.choice(TABLES)
            quoted = '"%s"' % table
            rowids = [r[0] for r in con.execute("SELECT rowid FROM %s" % quoted)]
            top = max(rowids) if rowids else 0
            if table == "properties":
                rowids = [r[0] for r in con.execute(
                    "SELECT rowid FROM properties WHERE key NOT IN ('db-schema-version', 'revision')")]
            op = rng.choice([1, 1, 2, 3, 3]) if rowids else 1
            columns, alias = value_columns(con, table)
            if op == 1:
                # Reuse freed rowids now and then, as tables without
                # AUTOINCREMENT do.
                rowid = rng.choice([top + 1, top + rng.randrange(1, 50)])
                _, values = row_values(rng, con, table)
                if table == "properties":
                    values[0] = "key-%d" % step
                if table == "track":
                    values[columns.index("sourceId")] = 100000 + step
                target = (["id"] if alias else ["rowid"]) + columns
                con.execute("INSERT INTO %s (%s) VALUES (%s)" % (
                    quoted, ",".join('"%s"' % c if c != "rowid" else c for c in target),
                    ",".join("?" * len(target))), [rowid] + values)
            elif op == 2:
                rowid = rng.choice(rowids)
                con.execute("DELETE FROM %s WHERE rowid=?" % quoted, (rowid,))
            else:
                rowid = rng.choice(rowids)
                _, values = row_values(rng, con, table)
                if table == "track":
                    values[columns.index("sourceId")] = 100000 + step
                if table == "properties":
                    values[0] = con.execute("SELECT key FROM properties WHERE rowid=?", (rowid,)).fetchone()[0]
                con.execute("UPDATE %s SET %s WHERE rowid=?" % (
                    quoted, ", ".join('"%s"=?' % c for c in columns)), values + [rowid])
            stored = []
            if op != 2:
                stored = list(con.execute("SELECT %s FROM %s WHERE rowid=?" % (
                    ", ".join('"%s"' % c for c in columns), quoted), (rowid,)).fetchone())
            log.write(json.dumps([op, ids[table], rowid, stored], ensure_ascii=False) + "\n")
    con.commit()
    con.close()


if __name__ == "__main__":
    main()
