-- Music database, schema revision 4.
-- Every statement may run again on a file that already holds its object.
CREATE TABLE IF NOT EXISTS properties (
    -- key-value store of the database itself
    key VARCHAR UNIQUE PRIMARY KEY,
    value VARCHAR
);

CREATE TABLE IF NOT EXISTS user (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    lastroom VARCHAR( 63 ),
    -- a bit per source id
    sourceMask INTEGER
);

CREATE TABLE IF NOT EXISTS user_data (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    user_id INTEGER NOT NULL,
    -- key of this property bag, for example "avatar"
    key TEXT NOT NULL,
    -- type-specific data encoded as JSON
    json BLOB
);

CREATE TABLE IF NOT EXISTS source (
    -- an ordinary column: rows are addressed by their rowid
    id INTEGER,
    name VARCHAR( 255 ),
    node VARCHAR(64),
    uuid VARCHAR(63),
    state INTEGER,
    stamp INTEGER
);

CREATE TABLE IF NOT EXISTS playlist (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name VARCHAR( 255 ),
    type VARCHAR,
    source INTEGER,
    tag VARCHAR
);

CREATE TABLE IF NOT EXISTS user_playlists (
    user INTEGER,
    playlist INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS artist (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT,
    performer BOOLEAN,
    composer BOOLEAN,
    conductor BOOLEAN
);

CREATE INDEX IF NOT EXISTS artist_name ON artist(name);

CREATE TABLE IF NOT EXISTS genre (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT
);

CREATE INDEX IF NOT EXISTS genre_name ON genre(name);

CREATE TABLE IF NOT EXISTS album (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    title VARCHAR( 255 ) NOT NULL,
    info TEXT,
    -- links to artist
    performer INTEGER,
    composer INTEGER,
    conductor INTEGER,
    -- an image id
    cover_id VARCHAR(32),
    compilation BOOLEAN,
    year TEXT,
    sourceMask INTEGER,
    source INTEGER
);

CREATE INDEX IF NOT EXISTS album_artist ON album(performer);

CREATE INDEX IF NOT EXISTS album_source ON album(source);

CREATE TABLE IF NOT EXISTS track (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    title VARCHAR( 255 ) NOT NULL,
    duration INTEGER NOT NULL,
    url VARCHAR( 1023 ),
    info TEXT,
    image_id VARCHAR(16),
    -- id of the streamed row of a streamed track
    streamed INTEGER NOT NULL,
    source INTEGER,
    sourceMask INTEGER,
    -- the track's id within its source
    sourceId INTEGER,
    album INTEGER,
    performer INTEGER,
    composer INTEGER,
    conductor INTEGER,
    -- position in the album or disc
    position INTEGER,
    genre INTEGER
);

CREATE TABLE IF NOT EXISTS user_track (
    track INTEGER NOT NULL,
    user INTENGER NOT NULL,
    playCount INTEGER DEFAULT 0,
    skipCount INTEGER DEFAULT 0,
    rating INTEGER DEFAULT 0
);

CREATE TABLE IF NOT EXISTS playlist_track_list (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    playlist_id INTEGER,
    track_id INTEGER,
    -- reads as the type "INTEGER NON": the position may be null
    position INTEGER NON NULL
);

CREATE INDEX IF NOT EXISTS playlist_tracks ON playlist_track_list (playlist_id);

CREATE INDEX IF NOT EXISTS album_tracks ON track (album);

CREATE UNIQUE INDEX IF NOT EXISTS source_id_index ON track (source, sourceId);

CREATE INDEX IF NOT EXISTS track_performer ON track (performer);

CREATE INDEX IF NOT EXISTS track_composer ON track (composer);

CREATE INDEX IF NOT EXISTS track_conductor ON track (conductor);

CREATE TABLE IF NOT EXISTS streamed (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    type TEXT NOT NULL,
    user INTEGER,
    uuid VARCHAR,
    title VARCHAR,
    -- type-specific streaming data encoded as JSON
    json BLOB
);
