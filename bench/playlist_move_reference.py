#!/usr/bin/env python3
"""Reference for bench_playlist_move: moves playlist entries with python3's
sqlite3 by the same statement sequence (the same position shifts) in one
transaction.

  playlist_move_reference.py PATH PLAYLIST AFTER POSITION...

Prints "SECONDS <time of the move>" and then the final (track, position)
list as one JSON line.
"""
import json
import sqlite3
import sys
import time


def main():
    path, playlist, after = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    positions = sorted(set(int(p) for p in sys.argv[4:]))
    con = sqlite3.connect(path, isolation_level=None)
    start = time.perf_counter()
    con.execute("BEGIN")
    count = con.execute("SELECT COUNT(*) FROM playlist_track_list WHERE playlist_id=?",
                        (playlist,)).fetchone()[0]
    marks = ",".join(str(p) for p in positions)
    rows = con.execute("SELECT track_id, position FROM playlist_track_list WHERE playlist_id=? "
                       "AND position in ( %s ) ORDER BY position" % marks, (playlist,)).fetchall()
    tracks = [r[0] for r in rows]
    present = [r[1] for r in rows]
    if after >= count:
        target = count - len(present) - 1
    else:
        target = after - sum(1 for p in present if p < after)
    for p in reversed(present):
        con.execute("DELETE FROM playlist_track_list WHERE playlist_id=? AND position=?", (playlist, p))
        con.execute("UPDATE playlist_track_list SET position=position-1 WHERE playlist_id=? AND position>?",
                    (playlist, p))
    for t in reversed(tracks):
        con.execute("UPDATE playlist_track_list SET position=position+1 WHERE playlist_id=? AND position>=?",
                    (playlist, target + 1))
        con.execute("INSERT INTO playlist_track_list ( playlist_id, track_id, position ) VALUES(?, ?, ?)",
                    (playlist, t, target + 1))
    con.execute("COMMIT")
    seconds = time.perf_counter() - start
    final = con.execute("SELECT track_id, position FROM playlist_track_list WHERE playlist_id=? "
                        "ORDER BY position", (playlist,)).fetchall()
    print("SECONDS %.6f" % seconds)
    print(json.dumps([list(r) for r in final]))


if __name__ == "__main__":
    main()
