/*
 * Reads tracks, albums, artists, genres and their details with SELECT statements; nothing here
 * writes to the database. A getter prepares its statement, binds the values, runs it through one
 * of the shared helpers and converts the rows into ids, TitleIds or variants. Where a source mask
 * is taken, a row qualifies when its sourceMask shares at least one bit with it. Functions that
 * take a role have isRoleColumn() check it before the role becomes part of the SQL text. What a
 * failure returns differs by function: a null or empty value, 0 or -1.
 */
#include "DBase.h"

#include "DatabasePrivate.h"
#include "ReplicaText.h"
#include "TitleId.h"

#include <QDebug>
#include <QSqlQuery>

#include "SqlStatement.h"

using namespace SqlStatement;

namespace {

// Masks are bound in 64 bits: source ids above 31 have their bits there.
void bindMask(QSqlQuery& q, qint64 mask)
{
    q.bindValue(QStringLiteral(":mask"), QVariant::fromValue<qlonglong>(mask));
}

// A fresh statement with the source mask (:mask) and the page (:lim,
// :off) bound.
QSqlQuery preparedPage(const QSqlDatabase& db, const QString& sql, qint64 mask, int offset, int limit)
{
    // The SQL has to contain :mask, :lim and :off. Further placeholders are bound by the caller on
    // the returned query.
    QSqlQuery q = prepared(db, sql);
    bindMask(q, mask);
    q.bindValue(QStringLiteral(":lim"), limit);
    q.bindValue(QStringLiteral(":off"), offset);
    return q;
}

// The rows with their extra text of a page of a list query within the
// mask's sources; none after runSelect()'s warning.
QList<DBase::TitleId> titleIdPage(const QSqlDatabase& db, const char* sql, qint64 mask, int offset, int limit,
                                  const char* operation)
{
    // The page clause goes last, so the SQL passed in may end with its own ORDER BY but must not
    // have a LIMIT.
    QSqlQuery q = preparedPage(db, QLatin1String(sql) + QLatin1String(" LIMIT :lim OFFSET :off"), mask, offset, limit);
    if (!runSelect(q, operation))
        return {};
    // Passing true asks for the extra text as well, so the SQL has to select name, id and that
    // text in this order.
    return selectedTitleIds(q, true);
}

// The role is written into the statement as a column name, so only the
// three role columns pass; any other text runs no SQL at all.
bool isRoleColumn(const QString& role, const char* operation)
{
    // A placeholder can stand only for a value, not for a column name, hence this list. The
    // comparison is exact: "Performer" is refused.
    if (role == QLatin1String("performer") || role == QLatin1String("composer")
        || role == QLatin1String("conductor"))
        return true;
    // noquote() switches off quoting for the whole message, so the quotes around the role are
    // added by hand.
    qWarning().noquote() << QStringLiteral("DBase::%1: not a role column:").arg(QLatin1String(operation))
                         << ('"' + role + '"');
    return false;
}

// The one value a statement selects; after evalSelect1's warnings,
// `fallback`.
QVariant onlyValue(const DBase::DatabasePrivate* d, QSqlQuery& q, const QVariant& fallback = QVariant())
{
    // With the default fallback a failure gives a null variant, which callers convert to an empty
    // string or 0.
    return d->evalSelect1(q) ? q.value(0) : fallback;
}

// How many rows of `table` have the artist in the role within the mask's
// sources.
int countForArtist(const DBase::DatabasePrivate* d, const char* table, const QString& role, qint64 mask, int artist,
                   const char* operation)
{
    // A refused role gives 0, the same as an artist without rows; only the warning tells them
    // apart.
    if (!isRoleColumn(role, operation))
        return 0;
    // For albums and the composer role the text becomes "SELECT COUNT(*) FROM album WHERE
    // composer=:id AND sourceMask&:mask". The table name comes from a literal in the callers and
    // the role has just been checked.
    QSqlQuery q = preparedForId(d->db,
                                QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2=:id AND sourceMask&:mask")
                                    .arg(QLatin1String(table), role),
                                artist);
    bindMask(q, mask);
    return onlyValue(d, q).toInt();
}

}

QString DBase::getGenre(int id) const
{
    QSqlQuery q = preparedForId(d->db, QStringLiteral("SELECT name FROM genre WHERE id=:id"), id);
    return onlyValue(d, q).toString();
}

QString DBase::getTitleForTrack(int id) const
{
    QSqlQuery q = preparedForId(d->db, QStringLiteral("SELECT title FROM track WHERE id=:id"), id);
    return onlyValue(d, q).toString();
}

// Returns 0 when the lookup fails, which cannot be told from a stored position of 0.
int DBase::getTrackAlbumPosition(int id) const
{
    QSqlQuery q = preparedForId(d->db, QStringLiteral("SELECT position FROM track WHERE id=:id"), id);
    return onlyValue(d, q, 0).toInt();
}

// A missing album is an ordinary case: getImageIdForTrack() asks for album 0 when it has found no
// album. So an empty result is returned without a warning from this function.
QString DBase::getImageIdForAlbum(int id) const
{
    QSqlQuery q = preparedForId(d->db, QStringLiteral("SELECT cover_id FROM album WHERE id=:id"), id);
    return d->evalQuery(q) && q.next() ? q.value(0).toString() : QString();
}

QByteArray DBase::getUrlForTrack(int id) const
{
    QSqlQuery q = preparedForId(d->db, QStringLiteral("SELECT url FROM track WHERE id=:id"), id);
    if (!selectFirstRow(q, "getUrlForTrack", "no row returned for track " + QString::number(id)))
        return QByteArray();
    return q.value(0).toByteArray();
}

// Returns the duration as stored, whereas getTrackInfo2() divides the same column by 1000.
int DBase::getDurationForTrack(int id) const
{
    QSqlQuery q = preparedForId(d->db, QStringLiteral("SELECT duration FROM track WHERE id=:id"), id);
    return selectedValue(q, "getDurationForTrack", 0).toInt();
}

QString DBase::getTitleForAlbum(int id) const
{
    QSqlQuery q = preparedForId(d->db, QStringLiteral("SELECT title FROM album WHERE id=:id"), id);
    return selectedValue(q, "getTitleForAlbum").toString();
}

int DBase::getAlbumForTrack(int id) const
{
    QSqlQuery q = preparedForId(d->db, QStringLiteral("SELECT album FROM TRACK where id=:id"), id);
    // next() is reached only after a successful run. A failed query and an unknown track both give
    // -1, while a track whose album is NULL gives 0.
    return runSelect(q, "getAlbumForTrack") && q.next() ? q.value(0).toInt() : -1;
}

QString DBase::getArtist(int id) const
{
    // getArtistForTrack() falls back to -1, so its result can be passed straight on and yields an
    // empty name without a query or a warning.
    if (id <= 0)
        return QString();
    QSqlQuery q = preparedForId(d->db, QStringLiteral("SELECT name FROM artist WHERE id=:id"), id);
    if (execute(q) && q.next())
        return q.value(0).toString();
    // Reached both when the statement fails and when the id has no row; the id is logged on a line
    // of its own.
    warnSelectFailed(q, "getArtist");
    qWarning().nospace() << "id=" << id;
    return QString();
}

// Looks at the performer column only; the composer and conductor of the track play no part.
int DBase::getArtistForTrack(int id) const
{
    QSqlQuery q = preparedForId(d->db, QStringLiteral("SELECT performer FROM track WHERE id=:id"), id);
    return selectedValue(q, "getArtistForTrack", -1).toInt();
}

// Prefers the track's own image and falls back to the cover of its album.
QString DBase::getImageIdForTrack(int id) const
{
    // Stays 0 when the track is not found, and the album lookup below then has the last word. The
    // inner block ends this query before the next one starts.
    int album = 0;
    {
        QSqlQuery q = preparedForId(d->db, QStringLiteral("SELECT image_id, album FROM track WHERE id=:id"), id);
        if (d->evalSelect1(q)) {
            const QString image = q.value(0).toString();
            if (!image.isEmpty())
                return image;
            album = q.value(1).toInt();
        }
    }
    const QString cover = getImageIdForAlbum(album);
    // Turns an empty cover id into a null string, so callers see one form of "no image".
    return cover.isEmpty() ? QString() : cover;
}

int DBase::numTracks(qint64 mask) const
{
    // A track with sourceMask 6 and a mask of 3 gives 6 & 3 = 2, which is not zero, so it counts.
    // A mask of 0 matches nothing.
    QSqlQuery q = prepared(d->db, QStringLiteral("SELECT COUNT(*) FROM track WHERE sourceMask&:mask"));
    bindMask(q, mask);
    // Falls back to -1, so a failed count differs from an empty library; numAlbums() falls back to
    // 0.
    return selectedValue(q, "numTracks", -1).toInt();
}

int DBase::numAlbums(qint64 mask) const
{
    QSqlQuery q = prepared(d->db, QStringLiteral("SELECT COUNT(*) FROM album WHERE sourceMask&:mask"));
    bindMask(q, mask);
    return onlyValue(d, q, 0).toInt();
}

// Takes no mask, so tracks of all sources count.
int DBase::numTracksForAlbum(int album) const
{
    QSqlQuery q = preparedForId(d->db, QStringLiteral("SELECT COUNT(*) FROM track WHERE album=:id"), album);
    return selectedValue(q, "numTracksForAlbum", 0).toInt();
}

int DBase::numTracksForArtist(const QString& role, qint64 mask, int artist) const
{
    return countForArtist(d, "track", role, mask, artist, "numTracksForArtist");
}

// Counts albums whose own role column names the artist, not albums that merely contain one of the
// artist's tracks.
int DBase::numAlbumsForArtist(const QString& role, qint64 mask, int artist) const
{
    return countForArtist(d, "album", role, mask, artist, "numAlbumsForArtist");
}

// Counts the different artists that tracks name in this role. SQL leaves NULL out of such a count:
// composers 4, 4, 7 and NULL give 2.
int DBase::numArtistsWithRole(const QString& role, qint64 mask) const
{
    if (!isRoleColumn(role, "numArtistsWithRole"))
        return 0;
    QSqlQuery q = prepared(d->db, QStringLiteral("SELECT COUNT( DISTINCT ") + role
                                      + QStringLiteral(" ) FROM track WHERE sourceMask&:mask"));
    bindMask(q, mask);
    return selectedValue(q, "numArtistsWithRole", 0).toInt();
}

QList<DBase::TitleId> DBase::getTracks(qint64 mask, int offset, int limit) const
{
    // Sorted before the page is cut, so successive offsets walk through the titles in order.
    // image_id stands third, where titleIdPage() expects the extra text.
    return titleIdPage(d->db, "SELECT " REPLICA_NAME_SQL("track", "track", "title") ", id, image_id FROM track WHERE sourceMask&:mask ORDER BY title ASC", mask,
                       offset, limit, "getTracks");
}

QList<DBase::TitleId> DBase::getAlbums(qint64 mask, int offset, int limit) const
{
    return titleIdPage(d->db, "SELECT " REPLICA_NAME_SQL("album", "album", "title") ", id, cover_id FROM album WHERE sourceMask&:mask", mask, offset, limit,
                       "getAlbums");
}

// The mask is applied to tracks, so a genre is listed when at least one track within the sources
// has it. There is no extra column here, hence selectedTitleIds() without the flag instead of
// titleIdPage().
QList<DBase::TitleId> DBase::getGenres(qint64 mask, int offset, int limit) const
{
    QSqlQuery q = preparedPage(d->db, QStringLiteral("SELECT " REPLICA_NAME_SQL("genre", "GENRE", "name") ", id FROM GENRE WHERE id IN (SELECT DISTINCT genre "
                                                     "FROM track WHERE sourceMask&:mask) LIMIT :lim OFFSET :off"),
                               mask, offset, limit);
    if (!d->evalQuery(q))
        return {};
    return selectedTitleIds(q);
}

// Returns all matching albums at once, without paging, each with its cover id as the extra text.
QList<DBase::TitleId> DBase::getAlbumsForArtist(const QString& role, qint64 mask, int artist) const
{
    if (!isRoleColumn(role, "getAlbumsForArtist"))
        return {};
    QSqlQuery q = prepared(d->db, QStringLiteral("SELECT " REPLICA_NAME_SQL("album", "album", "title") ", id, cover_id FROM album WHERE ") + role
                                      + QStringLiteral("=:artistId AND sourceMask&:mask"));
    q.bindValue(QStringLiteral(":artistId"), artist);
    bindMask(q, mask);
    if (!runSelect(q, "getAlbumsForArtist"))
        return {};
    return selectedTitleIds(q, true);
}

QList<DBase::TitleId> DBase::getArtistsWithRole(const QString& role, qint64 mask, int offset, int limit) const
{
    if (!isRoleColumn(role, "getArtistsWithRole"))
        return {};
    // The role names a column of track, not of artist. Testing the id with IN gives each artist
    // one row however many tracks name them, where a join would repeat the artist for each track.
    QSqlQuery q = preparedPage(d->db,
                               QStringLiteral("SELECT " REPLICA_NAME_SQL("artist", "artist", "name") ", id FROM artist WHERE id IN (SELECT DISTINCT ") + role
                                   + QStringLiteral(" FROM track WHERE sourceMask&:mask) LIMIT :lim OFFSET :off"),
                               mask, offset, limit);
    if (!runSelect(q, "getArtistsWithRole"))
        return {};
    return selectedTitleIds(q);
}

// Returns the track ids in album order, from all sources.
QList<int> DBase::getTracksForAlbum(int album) const
{
    QSqlQuery q = preparedForId(d->db, QStringLiteral("SELECT id FROM track WHERE album=:id ORDER BY position"), album);
    if (!d->evalQuery(q))
        return {};
    return selectedIds(q);
}

QList<int> DBase::getTracksForGenre(qint64 mask, int genre, int offset, int limit) const
{
    QSqlQuery q = preparedPage(d->db, QStringLiteral("SELECT id FROM track WHERE genre=:id AND sourceMask&:mask "
                                                     "LIMIT :lim OFFSET :off"),
                               mask, offset, limit);
    // preparedPage() binds only the mask and the page, so the genre is added here.
    q.bindValue(QStringLiteral(":id"), genre);
    if (!d->evalQuery(q))
        return {};
    return selectedIds(q);
}

// The role picks the track column compared with the artist, so asking for "conductor" finds only
// tracks the artist conducted.
QList<int> DBase::getTracksForArtist(const QString& role, qint64 mask, int artist, int offset, int limit) const
{
    if (!isRoleColumn(role, "getTracksForArtist"))
        return {};
    QSqlQuery q = preparedPage(d->db,
                               QStringLiteral("SELECT id FROM track WHERE ") + role
                                   + QStringLiteral("=:id AND sourceMask&:mask LIMIT :lim OFFSET :off"),
                               mask, offset, limit);
    q.bindValue(QStringLiteral(":id"), artist);
    if (!runSelect(q, "getTracksForArtistRole"))
        return {};
    return selectedIds(q);
}

// Returns a map of the track's details together with this user's rating and counts, or a null
// variant when the track cannot be read.
QVariant DBase::getTrackInfo2(int user, int track) const
{
    // The user test belongs to the join: in WHERE it would drop tracks for which this user has no
    // user_track row. With the left joins such a track stays, with null rating and counts, and so
    // does one without an album or performer row. The values below are read by column number, so a
    // new column belongs at the end.
    QSqlQuery q = prepared(
        d->db, QStringLiteral("SELECT t.id, " REPLICA_NAME_SQL("track", "t", "title") ", t.url, t.image_id, t.duration, "
                              "u.rating, t.album, t.performer, u.playCount, u.skipCount, "
                              REPLICA_NAME_SQL("album", "al", "title") ", " REPLICA_NAME_SQL("artist", "pr", "name") " FROM track t "
                              "LEFT JOIN user_track u ON "
                              "u.track=t.id AND u.user=:user LEFT JOIN album al ON t.album = al.id LEFT JOIN artist "
                              "pr ON t.performer = pr.id WHERE t.id=:id"));
    q.bindValue(QStringLiteral(":user"), user);
    q.bindValue(QStringLiteral(":id"), track);
    if (!d->evalSelect1(q)) {
        qWarning() << "DBase::getTrackInfo2: failed to get info for track:" << track;
        return QVariant();
    }
    QVariantMap info;
    info.insert(QStringLiteral("id"), q.value(0));
    // The columns built with REPLICA_NAME_SQL, numbers 1, 10 and 11, are read through nameCell()
    // instead of being passed on as they are.
    info.insert(QStringLiteral("title"), ReplicaText::nameCell(q.value(1)));
    info.insert(QStringLiteral("url"), q.value(2));
    // A stored 215500 becomes 215.5.
    info.insert(QStringLiteral("duration"), q.value(4).toDouble() / 1000.0);
    const QString image = q.value(3).toString();
    // Only a track without an image of its own costs the further lookup, which ends at the album
    // cover.
    info.insert(QStringLiteral("image"), image.isEmpty() ? getImageIdForTrack(track) : image);
    info.insert(QStringLiteral("album"), q.value(6));
    info.insert(QStringLiteral("album-title"), ReplicaText::nameCell(q.value(10)));
    info.insert(QStringLiteral("rating"), q.value(5));
    info.insert(QStringLiteral("play-count"), q.value(8));
    info.insert(QStringLiteral("skip-count"), q.value(9));
    info.insert(QStringLiteral("artist"), q.value(7));
    info.insert(QStringLiteral("artist-name"), ReplicaText::nameCell(q.value(11)));
    return info;
}

QVariant DBase::getAlbumInfo(int album) const
{
    QSqlQuery q = preparedForId(d->db,
                                QStringLiteral("SELECT id, title, cover_id, performer, compilation FROM album "
                                               "WHERE id=:id "),
                                album);
    if (!d->evalSelect1(q)) {
        qWarning() << "getAlbumInfo: failed id:" << album;
        return QVariant();
    }
    QVariantMap info;
    // The values are converted to fixed types, so a NULL column arrives as 0, an empty string or
    // false. getTrackInfo2() passes most of its values on unconverted, and NULL stays null there.
    info.insert(QStringLiteral("id"), q.value(0).toInt());
    info.insert(QStringLiteral("title"), q.value(1).toString());
    info.insert(QStringLiteral("cover"), q.value(2).toString());
    info.insert(QStringLiteral("artist"), q.value(3).toInt());
    info.insert(QStringLiteral("compilation"), q.value(4).toBool());
    return info;
}

// Returns the details as a plain list, so callers depend on the order of its elements. As in
// getTrackInfo2(), the user test sits in the join, which keeps tracks the user has no row for.
QVariant DBase::getTrackInfo(int user, int track) const
{
    QSqlQuery q = prepared(d->db, QStringLiteral("SELECT t.id, t.title, t.duration, u.rating, t.album, t.performer, "
                                                 "u.playCount, u.skipCount, t.position FROM track t LEFT JOIN "
                                                 "user_track u ON u.track=t.id AND u.user=:user WHERE t.id=:id"));
    q.bindValue(QStringLiteral(":user"), user);
    q.bindValue(QStringLiteral(":id"), track);
    if (!runSelect(q, "getTrackInfo"))
        return QVariant();
    // The statement ran but found no row, so the id is unknown; a failed statement has already
    // returned above.
    if (!q.next()) {
        qWarning() << "DBase::getTrackInfo: bad id:" << track;
        return QVariant();
    }
    // The constant -1 fills index 2, so later columns sit one place further on: the duration,
    // column 2, is at index 3 and the position, column 8, at index 9.
    return QVariantList{q.value(0), q.value(1), -1,         q.value(2), q.value(3),
                        q.value(4), q.value(5), q.value(6), q.value(7), q.value(8)};
}

// Gives one list per track in the layout of getTrackInfo(), but without the position at the end,
// so nine elements each. Only tracks whose streamed column is -1 are included.
QList<QVariant> DBase::getTracksInfo(int user, qint64 mask, int offset, int limit) const
{
    QSqlQuery q = preparedPage(d->db,
                               QStringLiteral("SELECT t.id, t.title, t.duration, u.rating, t.album, t.performer, "
                                              "u.playCount, u.skipCount FROM track t LEFT JOIN user_track u ON "
                                              "u.track=t.id AND u.user=:user WHERE t.streamed=-1 AND "
                                              "t.sourceMask & :mask LIMIT :lim OFFSET :off"),
                               mask, offset, limit);
    q.bindValue(QStringLiteral(":user"), user);
    if (!runSelect(q, "getTracksInfo"))
        return {};
    QList<QVariant> rows;
    while (q.next()) {
        // The outer QVariant makes the row a single element. Appending the bare list would pick
        // the overload that adds its nine values one by one and flatten the result.
        rows.append(QVariant(QVariantList{q.value(0), q.value(1), -1, q.value(2), q.value(3), q.value(4), q.value(5),
                                          q.value(6), q.value(7)}));
    }
    return rows;
}
