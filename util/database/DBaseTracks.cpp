/*
 * Writes tracks, albums, artists and genres to the database and finds their ids again. A track
 * arrives as a filled Track or as a map of column values; artist and genre names in it become row
 * ids first, with rows added for names not yet stored, and then the track row is written.
 * DatabasePrivate holds the shared state: artistCache and the statements fetched by name through
 * getQuery. Statements built from map keys are made afresh once checkTrackColumns has passed the
 * keys. Apart from albumByArtist and setImageIdForAlbum, the DBase methods at the end just forward
 * to DatabasePrivate.
 */
#include "DBase.h"

#include "Album.h"
#include "DatabasePrivate.h"
#include "SourceMask.h"
#include "Track.h"

#include <QDebug>
#include <QLocale>
#include <QStringList>

#include <limits>

#include "SqlStatement.h"

using SqlStatement::errorText;

namespace {

const QString SOURCE = QStringLiteral("source");
const QString SOURCE_MASK = QStringLiteral("sourceMask");

// The value columns of the track table: map keys become column names in
// the statement text, so nothing else may pass (the id is the row's own).
const QStringList TRACK_VALUE_COLUMNS = {
    QStringLiteral("title"),     QStringLiteral("duration"),  QStringLiteral("url"),
    QStringLiteral("info"),      QStringLiteral("image_id"),  QStringLiteral("streamed"),
    QStringLiteral("source"),    QStringLiteral("sourceMask"), QStringLiteral("sourceId"),
    QStringLiteral("album"),     QStringLiteral("performer"), QStringLiteral("composer"),
    QStringLiteral("conductor"), QStringLiteral("position"),  QStringLiteral("genre"),
};

// An id of 0 or less links nothing: the column stays NULL.
QVariant linkOrNull(int id)
{
    // Turns the -1 that artistForName and addGenre return for an empty name into NULL, so the row
    // does not point at an artist or genre numbered -1.
    return id > 0 ? QVariant(id) : QVariant(QVariant::Int);
}

// The title column is NOT NULL: a track without one (an untagged file, an
// iTunes entry without a name) is stored with an empty title, not lost.
QString trackTitleOrEmpty(const QString& title)
{
    // QString("") is empty but not null; a null string would bind as NULL and break the NOT NULL
    // rule.
    return title.isNull() ? QString("") : title;
}

// Bool is not listed, so sameValue compares a bool by conversion: a stored 1 becomes true and
// equals a wanted true.
bool isInteger(const QVariant& v)
{
    switch (v.userType()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool isNumber(const QVariant& v)
{
    return isInteger(v) || v.userType() == QMetaType::Double || v.userType() == QMetaType::Float;
}

// Whether a stored column value equals a new one: numbers by value whatever
// their types, anything else as the stored value converted to the new
// value's type. A stored NULL equals only a null.
bool sameValue(const QVariant& stored, const QVariant& wanted)
{
    // Decided before the number test, since a typed null would otherwise be read as 0 and equal a
    // real 0.
    if (stored.isNull())
        return wanted.isNull();
    // The types may differ though the value is the same, for example a 64-bit 5 from the database
    // and an int 5 from the caller.
    if (isNumber(stored) && isNumber(wanted)) {
        // Two integers are not compared as doubles, which are exact only up to 2^53:
        // 9007199254740992 and 9007199254740993 would come out equal.
        if (isInteger(stored) && isInteger(wanted)) {
            // An unsigned value above the signed maximum would wrap in toLongLong():
            // 18446744073709551615 would become -1 and equal a stored -1. Such a value can equal
            // only another one above the maximum.
            const bool storedHuge = stored.userType() == QMetaType::ULongLong
                                    && stored.toULongLong() > quint64(std::numeric_limits<qint64>::max());
            const bool wantedHuge = wanted.userType() == QMetaType::ULongLong
                                    && wanted.toULongLong() > quint64(std::numeric_limits<qint64>::max());
            if (storedHuge || wantedHuge)
                return storedHuge && wantedHuge && stored.toULongLong() == wanted.toULongLong();
            return stored.toLongLong() == wanted.toLongLong();
        }
        return stored.toDouble() == wanted.toDouble();
    }
    // Works on a copy, as convert() changes the variant in place. A stored text "5" becomes 5 and
    // equals a wanted int 5; a stored "abc" cannot be converted to int and counts as different, so
    // the new value gets written.
    QVariant converted = stored;
    if (!converted.convert(wanted.userType()))
        return false;
    return converted == wanted;
}

}

// Column names cannot be bound as parameters, so the map writers must call this before they join
// keys into SQL. A single unknown key refuses the whole map, and the match is case-sensitive:
// "Title" does not pass for "title". An empty map passes.
bool DBase::DatabasePrivate::checkTrackColumns(const char* operation, const QVariantMap& values)
{
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        if (!TRACK_VALUE_COLUMNS.contains(it.key())) {
            qWarning() << operation << ": not a value column of the track table:" << it.key();
            return false;
        }
    }
    return true;
}

// Sets the flag of one role to 1 and leaves the other roles alone, so an artist can collect
// several. No code here sets a flag back to 0.
void DBase::DatabasePrivate::doMarkArtistAsRole(int id, ArtistRole role)
{
    const QString column = roleAsString(role);
    if (column.isEmpty()) {
        qWarning() << "DatabasePrivate::doMarkArtistAsRole: no such artist role:" << int(role);
        return;
    }
    // The column is part of the statement's name because the SQL differs by role; under one shared
    // name the kept statement of one role could be used for another.
    QSqlQuery* mark = getQuery("markArtist-" + column.toLatin1(),
                               QStringLiteral("UPDATE artist SET ") + column + QStringLiteral("=1 WHERE id=:id"));
    mark->bindValue(QStringLiteral(":id"), id);
    evalQuery(*mark);
}

// Sets the role in the caller's entry and in the artist row, so artist.id must already be that of
// a stored row.
void DBase::DatabasePrivate::validateArtistRole(CachedArtist& artist, ArtistRole role)
{
    switch (role) {
    case Performer:
        artist.performer = true;
        break;
    case Composer:
        artist.composer = true;
        break;
    case Conductor:
        artist.conductor = true;
        break;
    }
    // Runs whether or not the flag was set: the row may have been written
    // by others since the entry was cached.
    doMarkArtistAsRole(artist.id, role);
}

// Returns the id of the artist, adding the row when there is none, and makes sure the role is
// marked. Blank names and failed queries give -1. Spaces around the name are dropped for both
// cache and database, so " Ann " and "Ann" are one artist.
int DBase::DatabasePrivate::artistForName(const QString& name, ArtistRole role)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return -1;

    // A hit saves the SELECT but still writes the role, since a cached performer may now be asked
    // for as composer.
    auto cached = artistCache.find(trimmed);
    if (cached != artistCache.end()) {
        cached->used = true;
        validateArtistRole(*cached, role);
        return cached->id;
    }

    CachedArtist artist;
    artist.used = true;
    QSqlQuery* find = getQuery("findArtist",
                               QStringLiteral("SELECT id, performer, composer, conductor FROM artist WHERE name=:name"));
    find->bindValue(QStringLiteral(":name"), trimmed);
    if (!evalQuery(*find))
        return -1;
    // Kept beyond finish(), which discards the result, to decide whether a row must be added.
    const bool found = find->next();
    if (found) {
        artist.id = find->value(0).toInt();
        artist.performer = find->value(1).toInt() != 0;
        artist.composer = find->value(2).toInt() != 0;
        artist.conductor = find->value(3).toInt() != 0;
    }
    // No read lock stays behind a kept statement.
    find->finish();

    if (!found) {
        QSqlQuery* add = getQuery("addArtist", QStringLiteral("INSERT INTO artist (name) VALUES (:name)"));
        add->bindValue(QStringLiteral(":name"), trimmed);
        if (!evalQuery(*add))
            return -1;
        // The new row holds just the name; its role flag is written by validateArtistRole below,
        // which needs this id.
        artist.id = add->lastInsertId().toInt();
    }
    validateArtistRole(artist, role);
    // Cached only after the row is known to exist, so a failed lookup or insert is tried again at
    // the next call.
    artistCache.insert(trimmed, artist);
    return artist.id;
}

// Returns the id of a stored genre or of a newly added one, and -1 for an empty name or a failed
// query. With "Rock" stored, "rock" gives the same id and the stored spelling stays.
int DBase::DatabasePrivate::addGenre(const QString& name)
{
    if (name.isEmpty())
        return -1;
    // The whole name, literally: with LIKE a "_" or "%" in it would match
    // other genres. NOCASE folds ASCII letters as LIKE did.
    QSqlQuery* find
        = getQuery("findGenre", QStringLiteral("SELECT id FROM genre WHERE name=:n COLLATE NOCASE"));
    find->bindValue(QStringLiteral(":n"), name);
    if (!evalQuery(*find))
        return -1;
    // The id is read before finish(), which drops the result row.
    const int found = find->next() ? find->value(0).toInt() : -1;
    find->finish();
    if (found != -1)
        return found;

    QSqlQuery* add = getQuery("addGenre", QStringLiteral("INSERT INTO genre  (name) VALUES (:n)"));
    add->bindValue(QStringLiteral(":n"), name);
    if (!evalQuery(*add))
        return -1;
    return add->lastInsertId().toInt();
}

// Finds a track by the id it has within its source, which is not the row id returned. No match and
// a failed query both give -1.
int DBase::DatabasePrivate::trackForSourceId(int source, int sourceId)
{
    QSqlQuery* find = getQuery("trackForSourceId",
                               QStringLiteral("SELECT id FROM track WHERE source=:source AND sourceId=:s_id"));
    find->bindValue(QStringLiteral(":source"), source);
    find->bindValue(QStringLiteral(":s_id"), sourceId);
    if (!evalQuery(*find))
        return -1;
    const int id = find->next() ? find->value(0).toInt() : -1;
    find->finish();
    return id;
}

// Returns the id of the new row, or -1 when the insert fails. A track whose source and sourceId
// are already stored is not written again: the existing id comes back and the row keeps its old
// values.
int DBase::DatabasePrivate::addTrack(const Database::Track& track)
{
    const int existing = trackForSourceId(track.source, track.sourceId);
    if (existing >= 1) {
        qWarning() << "addTrack: attempted to duplicate source id!";
        return existing;
    }

    // Resolved before the insert because the track row stores ids, not names. Rows added here for
    // new artists or genres are not taken back if the insert then fails.
    const int performer = artistForName(track.performer.name, Performer);
    const int conductor = artistForName(track.conductor.name, Conductor);
    const int composer = artistForName(track.composer.name, Composer);
    const int genre = addGenre(track.genre);

    // The album is not among the columns; the track is linked to it separately through
    // setTrackAlbum.
    QSqlQuery* insert = getQuery(
        "insertTrack",
        QStringLiteral("INSERT INTO track ( title, duration, url, info, streamed, source, sourceId, sourceMask, "
                       "image_id, performer, composer, conductor, position, genre ) VALUES ( :title, :duration, "
                       ":url, :info, :streamed, :source, :s_id, :mask, :img, :performer, :composer, :conductor, "
                       ":position, :genre )"));
    insert->bindValue(QStringLiteral(":title"), trackTitleOrEmpty(track.title));
    insert->bindValue(QStringLiteral(":duration"), track.duration);
    insert->bindValue(QStringLiteral(":url"), track.url);
    insert->bindValue(QStringLiteral(":info"), track.info);
    insert->bindValue(QStringLiteral(":streamed"), track.streamed);
    insert->bindValue(QStringLiteral(":source"), track.source);
    insert->bindValue(QStringLiteral(":s_id"), track.sourceId);
    // Derived from the source and not taken from the caller, so the two columns of a new row
    // agree.
    insert->bindValue(QStringLiteral(":mask"), Database::sourceMaskBit(track.source));
    insert->bindValue(QStringLiteral(":img"), track.imageId);
    insert->bindValue(QStringLiteral(":performer"), linkOrNull(performer));
    insert->bindValue(QStringLiteral(":composer"), linkOrNull(composer));
    insert->bindValue(QStringLiteral(":conductor"), linkOrNull(conductor));
    insert->bindValue(QStringLiteral(":position"), track.position);
    insert->bindValue(QStringLiteral(":genre"), linkOrNull(genre));
    if (!evalQuery(*insert))
        return -1;
    return insert->lastInsertId().toInt();
}

// Replaces the artist name under key by the artist's id, in place. The value is always taken as a
// name: a number 7 would be looked up, and if need be added, as an artist called "7". A missing
// key or empty value is left as it is.
void DBase::DatabasePrivate::translateArtist(QVariantMap& values, const QString& key, ArtistRole role)
{
    auto it = values.find(key);
    if (it == values.end() || it->toString().isEmpty())
        return;
    *it = artistForName(it->toString(), role);
}

// Brings a map into the form the track table stores: no null title, and ids in place of artist and
// genre names. It may add artist and genre rows, so callers run checkTrackColumns first, and a
// refused map leaves nothing behind. It must run once per map, as a second run would take the ids
// for names.
void DBase::DatabasePrivate::translateTrackData(QVariantMap& values)
{
    auto title = values.find(QStringLiteral("title"));
    if (title != values.end() && title->isNull())
        *title = QString("");
    translateArtist(values, QStringLiteral("performer"), Performer);
    translateArtist(values, QStringLiteral("composer"), Composer);
    translateArtist(values, QStringLiteral("conductor"), Conductor);
    auto genre = values.find(QStringLiteral("genre"));
    if (genre != values.end() && !genre->toString().isEmpty())
        *genre = addGenre(genre->toString());
}

// Inserts a track from column values and returns its id, or -1. Unlike addTrack it does not look
// for an existing track with the same source and sourceId. The map is a copy, so the caller's
// values are not changed by the translation.
int DBase::DatabasePrivate::addTrackFromMap(QVariantMap values)
{
    if (!checkTrackColumns("DatabasePrivate::addTrackFromMap", values))
        return -1;
    // A track without a title is stored with an empty one, as an untagged
    // file gives, rather than lost to the column's NOT NULL.
    if (!values.contains(QStringLiteral("title")))
        values.insert(QStringLiteral("title"), QString(""));
    translateTrackData(values);

    // The mask follows the source; a mask given beside a source gives way
    // to it rather than naming the column twice.
    const bool hasSource = values.contains(SOURCE);
    // Used only when the map has a source; a mask given without one is stored as it stands.
    const qint64 mask = hasSource ? Database::sourceMaskBit(values.value(SOURCE).toInt()) : 0;
    // Names and placeholders are both built from this list and so stay in step. A map with source
    // and title gives source, sourceMask, title, and thus VALUES (:source, :sourceMask, :title).
    QStringList columns;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        if (hasSource && it.key() == SOURCE_MASK)
            continue;
        columns.append(it.key());
        if (it.key() == SOURCE)
            columns.append(SOURCE_MASK);
    }

    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO track (") + columns.join(QStringLiteral(", "))
              + QStringLiteral(") VALUES (:") + columns.join(QStringLiteral(", :")) + QStringLiteral(")"));
    for (const QString& column : qAsConst(columns)) {
        // The mask comes from the computed value, since the map may lack one or hold one that the
        // source overrides.
        const QVariant value = hasSource && column == SOURCE_MASK ? QVariant(mask) : values.value(column);
        q.bindValue(QLatin1Char(':') + column, value);
    }
    if (!evalQuery(q))
        return -1;
    return q.lastInsertId().toInt();
}

// Writes just the columns whose value differs from the stored one. True means that an UPDATE ran
// and succeeded; false covers a refused or empty map, a missing track and a failed query, but also
// a track that already had these values.
bool DBase::DatabasePrivate::updateTrack(int track, QVariantMap values)
{
    if (!checkTrackColumns("DatabasePrivate::updateTrack", values))
        return false;
    // Without keys the SELECT below would have no columns and would not be valid SQL.
    if (values.isEmpty())
        return false;
    // Must come before the comparison: the row holds artist and genre ids, and a name compared
    // with an id would look like a change.
    translateTrackData(values);

    // Fixes the order of the selected columns, so that stored.at(i) belongs to keys.at(i) in the
    // comparison below.
    const QStringList keys = values.keys();
    QVariantList stored;
    {
        // The values are copied out and the query ends with this block, so no open read is left
        // when the UPDATE runs.
        QSqlQuery select(db);
        select.setForwardOnly(true);
        select.prepare(QStringLiteral("SELECT ") + keys.join(QLatin1Char(','))
                       + QStringLiteral(" FROM track WHERE id=:id"));
        select.bindValue(QStringLiteral(":id"), track);
        if (!evalSelect1(select))
            return false;
        for (int i = 0; i < keys.size(); ++i)
            stored.append(select.value(i));
    }

    // With title "A" and position 2 stored, a map of title "A" and position 3 leaves just
    // position, and the statement becomes UPDATE track SET position=:position WHERE id=:id.
    QStringList changed;
    for (int i = 0; i < keys.size(); ++i) {
        if (!sameValue(stored.at(i), values.value(keys.at(i))))
            changed.append(keys.at(i));
    }
    if (changed.isEmpty())
        return false;

    QStringList assignments;
    for (const QString& column : qAsConst(changed))
        assignments.append(column + QStringLiteral("=:") + column);
    QSqlQuery update(db);
    update.prepare(QStringLiteral("UPDATE track SET ") + assignments.join(QStringLiteral(", "))
                   + QStringLiteral(" WHERE id=:id"));
    // Cannot clash with a column placeholder, because checkTrackColumns lets no key named id
    // through.
    update.bindValue(QStringLiteral(":id"), track);
    for (const QString& column : qAsConst(changed))
        update.bindValue(QLatin1Char(':') + column, values.value(column));
    return evalQuery(update);
}

// Replaces any earlier album link. The album id is bound as given, without a check that such an
// album exists, and a failure is logged but not reported to the caller.
void DBase::DatabasePrivate::setTrackAlbum(int track, int album)
{
    QSqlQuery* update = getQuery("setTrackAlbum", QStringLiteral("UPDATE track SET album=:album WHERE id=:id"));
    update->bindValue(QStringLiteral(":album"), album);
    update->bindValue(QStringLiteral(":id"), track);
    if (!update->exec())
        qWarning() << "setTrackAlbum failed:" << errorText(*update);
}

// Adds a row without looking for an equal album; albumByArtist is the lookup for that. Returns the
// new id, or -1 for an empty title or a failed insert. Performer, composer and conductor are bound
// as they stand, with no name lookup as in addTrack. A null year stays NULL, and 1 January 1999 is
// stored as "Fri Jan 1 1999".
int DBase::DatabasePrivate::addAlbum(const Database::Album& album)
{
    if (album.title.isEmpty()) {
        qWarning() << "addAlbum: empty album title";
        return -1;
    }
    QSqlQuery* insert = getQuery(
        "insertAlbum",
        QStringLiteral("INSERT INTO album (  title, info, performer, cover_id, composer, conductor, compilation, "
                       "year, source, sourceMask ) VALUES (  :title, :info, :a_id, :c_id, :composer, :conductor, "
                       ":comp, :year, :source, :mask )"));
    insert->bindValue(QStringLiteral(":title"), album.title);
    insert->bindValue(QStringLiteral(":info"), album.info);
    insert->bindValue(QStringLiteral(":a_id"), album.performer);
    // A new album starts without a cover; setImageIdForAlbum fills the column later.
    insert->bindValue(QStringLiteral(":c_id"), QVariant(QVariant::String));
    insert->bindValue(QStringLiteral(":composer"), album.composer);
    insert->bindValue(QStringLiteral(":conductor"), album.conductor);
    insert->bindValue(QStringLiteral(":comp"), album.compilation);
    // Fixed words in the C locale: the toolkit's own text date differs by
    // version and locale.
    insert->bindValue(QStringLiteral(":year"), album.year.isNull()
                                                   ? QVariant(QVariant::String)
                                                   : QVariant(QLocale::c().toString(album.year,
                                                                                    QStringLiteral("ddd MMM d yyyy"))));
    insert->bindValue(QStringLiteral(":source"), album.source);
    insert->bindValue(QStringLiteral(":mask"), Database::sourceMaskBit(album.source));
    if (!evalQuery(*insert))
        return -1;
    return insert->lastInsertId().toInt();
}

// Changes title and info of the row given by id; other fields of album, such as year or performer,
// are not written.
void DBase::DatabasePrivate::updateAlbum(const Database::Album& album, int id)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE album SET title=:title, info=:info WHERE id=:id"));
    q.bindValue(QStringLiteral(":title"), album.title);
    q.bindValue(QStringLiteral(":info"), album.info);
    q.bindValue(QStringLiteral(":id"), id);
    if (!q.exec())
        qWarning() << "DatabasePrivate::updateAlbum: UPDATE failed:" << errorText(q);
}

int DBase::addTrack(const Database::Track& track)
{
    return d->addTrack(track);
}

bool DBase::updateTrack(int track, QVariantMap values)
{
    return d->updateTrack(track, values);
}

int DBase::trackForSourceId(int source, int sourceId) const
{
    return d->trackForSourceId(source, sourceId);
}

void DBase::setTrackAlbum(int track, int album)
{
    d->setTrackAlbum(track, album);
}

// Can be const although it adds a row, because the work is done through the d pointer and the
// DBase object itself does not change.
int DBase::addAlbum(const Database::Album& album) const
{
    return d->addAlbum(album);
}

// Finds an album by title within one source, or returns -1. With an artist below 1 the performer
// is left out of the condition, so an album of any performer can match, and the first row found is
// taken. Case is folded for ASCII letters: "greatest hits" finds "Greatest Hits".
int DBase::albumByArtist(QString title, int artist, int source)
{
    QSqlQuery* find;
    if (artist >= 1) {
        find = d->getQuery("albumWithArtist",
                           QStringLiteral("SELECT id FROM album WHERE performer=:aid AND source=:sid AND "
                                          "title=:title COLLATE NOCASE"));
        find->bindValue(QStringLiteral(":aid"), artist);
    } else {
        // Has its own name because its SQL lacks :aid, which is therefore bound in the other
        // branch only.
        find = d->getQuery("albumWithoutArtist",
                           QStringLiteral("SELECT id FROM album WHERE source=:sid AND title=:title COLLATE NOCASE"));
    }
    // Matched literally, as the genre names are.
    find->bindValue(QStringLiteral(":sid"), source);
    find->bindValue(QStringLiteral(":title"), title);
    if (!d->evalQuery(*find))
        return -1;
    const int id = find->next() ? find->value(0).toInt() : -1;
    find->finish();
    return id;
}

// Overwrites the earlier cover; a null imageId binds as NULL and so removes it.
void DBase::setImageIdForAlbum(int album, QString imageId)
{
    QSqlQuery q(d->db);
    q.prepare(QStringLiteral("UPDATE album SET cover_id=:img WHERE id=:id"));
    q.bindValue(QStringLiteral(":img"), imageId);
    q.bindValue(QStringLiteral(":id"), album);
    if (!q.exec())
        qWarning() << "Dbase::setImageIdForAlbum:failed:" << errorText(q);
}

int DBase::addGenre(QString name)
{
    return d->addGenre(name);
}

// Not a plain lookup: an unknown name is added as an artist, and the role is marked in either
// case.
int DBase::artistForName(QString name, ArtistRole role)
{
    return d->artistForName(name, role);
}
