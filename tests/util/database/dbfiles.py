#!/usr/bin/env python3
"""Music database files made with python3's sqlite3, for the engine's tests.

  dbfiles.py make KIND PATH        write a file of the given kind
  dbfiles.py rows PATH TABLE ID... print each row (rowid first) as JSON
  dbfiles.py sql PATH STATEMENT    run one statement, print its rows as JSON
  dbfiles.py serve                 read one JSON list of the arguments above per
                                   line, answer each with one JSON line
                                   {"exit": N, "out": TEXT, "err": TEXT}

serve spares a test the start of an interpreter per look at a file: each
request opens the file afresh and closes it before the answer, as a run of
its own would.

Kinds: schema (a file as the engine makes it), version:TEXT, schema-version:N
(N "absent" deletes the property), zero, truncated, flipped, random, text,
quoted, extra-table, view, trigger.
"""
import contextlib
import io
import json
import os
import random
import sqlite3
import sys
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
SCHEMA = os.path.join(HERE, "..", "..", "..", "resources", "db", "schema-4.sql")
APP_VERSION = "0.5.20060"


def make_schema(path, version=APP_VERSION, schema_version="4"):
    con = sqlite3.connect(path)
    con.execute("CREATE TABLE IF NOT EXISTS version (version VARCHAR( 255 ))")
    con.execute("INSERT INTO version (version) VALUES (?)", (version,))
    with open(SCHEMA, encoding="utf-8") as f:
        con.executescript(f.read())
    if schema_version is not None:
        con.execute("INSERT INTO properties (key, value) VALUES ('db-schema-version', ?)",
                    (schema_version,))
    con.commit()
    return con


def fill(con, count=2000):
    con.executemany(
        "INSERT INTO track (title, duration, streamed, source, sourceId) VALUES (?, ?, 0, 1, ?)",
        [("title %d %s" % (i, "x" * 80), i, i) for i in range(count)])
    con.commit()


def make(kind, path):
    if os.path.exists(path):
        os.remove(path)
    if kind == "schema":
        make_schema(path).close()
    elif kind.startswith("version:"):
        make_schema(path, version=kind.split(":", 1)[1]).close()
    elif kind.startswith("schema-version:"):
        value = kind.split(":", 1)[1]
        make_schema(path, schema_version=None if value == "absent" else value).close()
    elif kind == "zero":
        open(path, "wb").close()
    elif kind in ("truncated", "flipped"):
        con = make_schema(path)
        fill(con)
        con.close()
        with open(path, "r+b") as f:
            size = os.path.getsize(path)
            if kind == "truncated":
                f.truncate(size // 2)
            else:
                # Scramble the cells of a leaf page in the track table's tree.
                f.seek(size // 2)
                data = bytearray(f.read(4096))
                rng = random.Random(7)
                for i in range(16, len(data), 7):
                    data[i] ^= rng.randrange(1, 256)
                f.seek(size // 2)
                f.write(data)
    elif kind == "random":
        rng = random.Random(11)
        with open(path, "wb") as f:
            f.write(bytes(rng.randrange(256) for _ in range(8192)))
    elif kind == "text":
        with open(path, "w") as f:
            f.write("This is not a database.\n" * 200)
    elif kind == "quoted":
        con = make_schema(path)
        con.execute('CREATE TABLE "odd ""name"" table" (id INTEGER PRIMARY KEY AUTOINCREMENT, '
                    '"col ""a""" TEXT, "select" INTEGER)')
        con.execute('INSERT INTO "odd ""name"" table" (id, "col ""a""", "select") VALUES (3, \'q"\', 9)')
        con.commit()
        con.close()
    elif kind == "extra-table":
        con = make_schema(path)
        con.execute("CREATE TABLE extra (a TEXT, b INTEGER)")
        con.commit()
        con.close()
    elif kind == "view":
        con = make_schema(path)
        con.execute("CREATE VIEW track_titles AS SELECT title FROM track")
        con.commit()
        con.close()
    elif kind == "trigger":
        con = make_schema(path)
        con.execute("CREATE TRIGGER count_genres AFTER INSERT ON genre BEGIN "
                    "UPDATE properties SET value = value + 1 WHERE key = 'db-schema-version'; END")
        con.commit()
        con.close()
    else:
        raise SystemExit("unknown kind " + kind)


def dump(rows):
    out = []
    for row in rows:
        out.append([v.decode("latin-1") if isinstance(v, bytes) else v for v in row])
    print(json.dumps(out))


def run(argv):
    if len(argv) < 2:
        raise SystemExit(__doc__)
    command = argv[0]
    if command == "make":
        make(argv[1], argv[2])
    elif command == "rows":
        with contextlib.closing(sqlite3.connect(argv[1])) as con:
            table = '"' + argv[2].replace('"', '""') + '"'
            rows = []
            for rowid in argv[3:]:
                rows.extend(con.execute("SELECT rowid, * FROM %s WHERE rowid=?" % table, (int(rowid),)))
        dump(rows)
    elif command == "sql":
        with contextlib.closing(sqlite3.connect(argv[1])) as con:
            rows = list(con.execute(argv[2]))
            con.commit()
        dump(rows)
    else:
        raise SystemExit(__doc__)


def serve():
    for line in sys.stdin:
        out = io.StringIO()
        code, err = 0, ""
        try:
            with contextlib.redirect_stdout(out):
                run(json.loads(line))
        except SystemExit as e:
            code, err = (e.code, "") if isinstance(e.code, int) else (1, str(e.code))
        except Exception:  # noqa: BLE001 - reported to the test as a run's failure
            code, err = 1, traceback.format_exc()
        sys.stdout.write(json.dumps({"exit": code, "out": out.getvalue(), "err": err}) + "\n")
        sys.stdout.flush()


def main():
    if sys.argv[1:] == ["serve"]:
        serve()
    else:
        run(sys.argv[1:])


if __name__ == "__main__":
    main()
