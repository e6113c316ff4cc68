#!/usr/bin/env python3
"""What the music database's read operations and search must answer, worked
out with python3's sqlite3 and bound parameters on a library file.

  query_reference.py PATH < calls.json > results.json

calls.json is a JSON array of {"op": NAME, "args": [...]}; integers may come
as decimal text (64-bit masks do not fit a JSON number). The answer is a
JSON array with one result per call, in the shapes the tests compare:
texts (null for a null string), numbers, rows of [title, id, extra], maps
and lists with null for SQL NULL.
"""
import json
import sqlite3
import sys

ROLES = ("performer", "composer", "conductor")

# The where clauses of the search kinds, the pattern bound once per use.
P = "('%'||?||'%')"
SEARCH = {
    0: ("track", "title, id, image_id",
        "title LIKE " + P + " OR performer in (SELECT id FROM artist WHERE name LIKE " + P
        + ") OR album in (SELECT id FROM album WHERE title LIKE " + P + ")", 3),
    1: ("artist", "name, id, ''", "performer=1 AND name LIKE " + P, 1),
    2: ("album", "title, id, cover_id",
        "title LIKE " + P + " OR  performer IN (SELECT id FROM artist WHERE name LIKE " + P + ") ", 2),
    3: ("artist", "name, id, ''", "conductor=1 AND name LIKE " + P, 1),
    4: ("artist", "name, id, ''", "composer=1 AND name LIKE " + P, 1),
}


class Reference:
    def __init__(self, con):
        self.con = con
        self.sorted_tracks = {}

    def one(self, sql, *params):
        return self.con.execute(sql, params).fetchone()

    def rows(self, sql, *params):
        return [list(r) for r in self.con.execute(sql, params)]

    @staticmethod
    def role(role):
        if role not in ROLES:
            raise ValueError("not a role: %r" % role)
        return role

    # Single values.
    def getGenre(self, id):
        row = self.one("SELECT name FROM genre WHERE id=?", int(id))
        return row[0] if row else None

    def getTitleForTrack(self, id):
        row = self.one("SELECT title FROM track WHERE id=?", int(id))
        return row[0] if row else None

    def getTrackAlbumPosition(self, id):
        row = self.one("SELECT position FROM track WHERE id=?", int(id))
        return (row[0] or 0) if row else 0

    def getImageIdForAlbum(self, id):
        row = self.one("SELECT cover_id FROM album WHERE id=?", int(id))
        return row[0] if row else None

    def getUrlForTrack(self, id):
        row = self.one("SELECT url FROM track WHERE id=?", int(id))
        url = row[0] if row else None
        return url.decode("utf-8") if isinstance(url, bytes) else (url or "")

    def getDurationForTrack(self, id):
        row = self.one("SELECT duration FROM track WHERE id=?", int(id))
        return row[0] if row else 0

    def getTitleForAlbum(self, id):
        row = self.one("SELECT title FROM album WHERE id=?", int(id))
        return row[0] if row else None

    def getAlbumForTrack(self, id):
        row = self.one("SELECT album FROM track WHERE id=?", int(id))
        return (row[0] or 0) if row else -1

    def getArtist(self, id):
        if int(id) <= 0:
            return None
        row = self.one("SELECT name FROM artist WHERE id=?", int(id))
        return row[0] if row else None

    def getArtistForTrack(self, id):
        row = self.one("SELECT performer FROM track WHERE id=?", int(id))
        return (row[0] or 0) if row else -1

    def getImageIdForTrack(self, id):
        row = self.one("SELECT image_id, album FROM track WHERE id=?", int(id))
        if row and row[0]:
            return row[0]
        cover = self.getImageIdForAlbum((row[1] or 0) if row else 0)
        return cover or None

    # Counts.
    def numTracks(self, mask):
        return self.one("SELECT COUNT(*) FROM track WHERE sourceMask & ?", int(mask))[0]

    def numAlbums(self, mask):
        return self.one("SELECT COUNT(*) FROM album WHERE sourceMask & ?", int(mask))[0]

    def numTracksForAlbum(self, id):
        return self.one("SELECT COUNT(*) FROM track WHERE album=?", int(id))[0]

    def numTracksForArtist(self, role, mask, id):
        return self.one("SELECT COUNT(*) FROM track WHERE %s=? AND sourceMask & ?" % self.role(role),
                        int(id), int(mask))[0]

    def numAlbumsForArtist(self, role, mask, id):
        return self.one("SELECT COUNT(*) FROM album WHERE %s=? AND sourceMask & ?" % self.role(role),
                        int(id), int(mask))[0]

    def numArtistsWithRole(self, role, mask):
        column = self.role(role)
        values = {r[0] for r in self.con.execute("SELECT %s FROM track WHERE sourceMask & ?" % column, (int(mask),))}
        values.discard(None)
        return len(values)

    # Lists.
    @staticmethod
    def page(rows, offset, limit):
        offset, limit = max(int(offset), 0), int(limit)
        return rows[offset:] if limit < 0 else rows[offset:offset + limit]

    def getTracks(self, mask, offset, limit):
        # The file is read only: each mask's sorted list is made once for
        # all of its pages.
        if int(mask) not in self.sorted_tracks:
            rows = self.rows("SELECT title, id, image_id FROM track WHERE sourceMask & ?", int(mask))
            rows.sort(key=lambda r: r[0])  # str order is code point order
            self.sorted_tracks[int(mask)] = rows
        return self.page(self.sorted_tracks[int(mask)], offset, limit)

    def getAlbums(self, mask, offset, limit):
        return self.rows("SELECT title, id, cover_id FROM album WHERE sourceMask & ? LIMIT ? OFFSET ?",
                         int(mask), int(limit), int(offset))

    def getGenres(self, mask, offset, limit):
        return self.rows("SELECT name, id, NULL FROM genre WHERE id IN (SELECT DISTINCT genre FROM track WHERE sourceMask & ?)"
                         " LIMIT ? OFFSET ?", int(mask), int(limit), int(offset))

    def getAlbumsForArtist(self, role, mask, id):
        return self.rows("SELECT title, id, cover_id FROM album WHERE %s=? AND sourceMask & ?" % self.role(role),
                         int(id), int(mask))

    def getArtistsWithRole(self, role, mask, offset, limit):
        return self.rows("SELECT name, id, NULL FROM artist WHERE id IN (SELECT DISTINCT %s FROM track WHERE sourceMask & ?)"
                         " LIMIT ? OFFSET ?" % self.role(role), int(mask), int(limit), int(offset))

    def getTracksForAlbum(self, id):
        rows = self.rows("SELECT id, position FROM track WHERE album=?", int(id))
        rows.sort(key=lambda r: (r[1] is not None, r[1] or 0, r[0]))
        return rows

    def getTracksForGenre(self, mask, id, offset, limit):
        return [r[0] for r in self.rows("SELECT id FROM track WHERE genre=? AND sourceMask & ? LIMIT ? OFFSET ?",
                                        int(id), int(mask), int(limit), int(offset))]

    def getTracksForArtist(self, role, mask, id, offset, limit):
        return [r[0] for r in self.rows("SELECT id FROM track WHERE %s=? AND sourceMask & ? LIMIT ? OFFSET ?"
                                        % self.role(role), int(id), int(mask), int(limit), int(offset))]

    # Descriptions, read row by row rather than through one join.
    def user_track(self, user, track):
        row = self.one("SELECT rating, playCount, skipCount FROM user_track WHERE track=? AND user=?", track, user)
        return row if row else (None, None, None)

    def getTrackInfo2(self, user, id):
        t = self.one("SELECT id, title, url, image_id, duration, album, performer FROM track WHERE id=?", int(id))
        if not t:
            return None
        rating, plays, skips = self.user_track(int(user), int(id))
        album = self.one("SELECT title FROM album WHERE id=?", t[5]) if t[5] is not None else None
        artist = self.one("SELECT name FROM artist WHERE id=?", t[6]) if t[6] is not None else None
        return {"id": t[0], "title": t[1], "url": t[2], "duration": t[4] / 1000,
                "image": t[3] if t[3] else self.getImageIdForTrack(int(id)),
                "album": t[5], "album-title": album[0] if album else None,
                "rating": rating, "play-count": plays, "skip-count": skips,
                "artist": t[6], "artist-name": artist[0] if artist else None}

    def getAlbumInfo(self, id):
        a = self.one("SELECT id, title, cover_id, performer, compilation FROM album WHERE id=?", int(id))
        if not a:
            return None
        return {"id": a[0], "title": a[1], "cover": a[2], "artist": a[3] or 0, "compilation": bool(a[4])}

    def getTrackInfo(self, user, id):
        t = self.one("SELECT id, title, duration, album, performer, position FROM track WHERE id=?", int(id))
        if not t:
            return None
        rating, plays, skips = self.user_track(int(user), int(id))
        return [t[0], t[1], -1, t[2], rating, t[3], t[4], plays, skips, t[5]]

    def getTracksInfo(self, user, mask, offset, limit):
        # The same statement as the database's: a page of an unordered list is
        # the engine's to choose.
        return self.rows("SELECT t.id, t.title, -1, t.duration, u.rating, t.album, t.performer, u.playCount,"
                         " u.skipCount FROM track t LEFT JOIN user_track u ON u.track=t.id AND u.user=?"
                         " WHERE t.streamed=-1 AND t.sourceMask & ? LIMIT ? OFFSET ?",
                         int(user), int(mask), int(limit), int(offset))

    # Search.
    def search(self, text, kind, offset, limit):
        if int(kind) not in SEARCH:
            return []
        table, columns, where, uses = SEARCH[int(kind)]
        return self.rows("SELECT %s FROM %s WHERE %s LIMIT ? OFFSET ?" % (columns, table, where),
                         *([text] * uses + [int(limit), int(offset)]))

    def numResultsForSearch(self, text, kind):
        if int(kind) not in SEARCH:
            return 0
        table, _, where, uses = SEARCH[int(kind)]
        return self.one("SELECT COUNT(*) FROM %s WHERE %s" % (table, where), *([text] * uses))[0]


def main():
    con = sqlite3.connect("file:%s?mode=ro" % sys.argv[1], uri=True)
    # The whole library fits: without it every query reads its pages again.
    con.execute("PRAGMA cache_size=-131072")
    reference = Reference(con)
    results = []
    for call in json.loads(sys.stdin.buffer.read().decode("utf-8")):
        results.append(getattr(reference, call["op"])(*call["args"]))
    json.dump(results, sys.stdout)


if __name__ == "__main__":
    main()
