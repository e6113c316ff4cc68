#!/usr/bin/env python3
"""A second process on a library file, through python3's own sqlite3.

  count <file> <table>   print the table's row count
  hold <file>            open a read transaction (SELECT on tracks), print
                         "holding", keep it until a line arrives on standard
                         input, then end it and print "released"
"""

import sqlite3
import sys


def main(argv):
    mode, path = argv[0], argv[1]
    connection = sqlite3.connect(path, timeout=1.0, isolation_level=None)
    if mode == "count":
        print(connection.execute("SELECT COUNT(*) FROM %s" % argv[2]).fetchone()[0])
    elif mode == "hold":
        connection.execute("BEGIN")
        connection.execute("SELECT COUNT(*) FROM tracks").fetchone()
        print("holding", flush=True)
        sys.stdin.readline()
        connection.execute("COMMIT")
        print("released", flush=True)
    connection.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
