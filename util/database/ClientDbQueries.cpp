/*
 * Runs read-only lookups on the client's database: names, track rows, images, playlists, radio
 * stations and who may change what. Most methods bind their arguments to a prepared statement and
 * hand it to the engine d, through evalSelect1 where one row is wanted and evalQuery where next()
 * walks the rows. A failed query ends in a neutral answer, such as an empty list, an empty string
 * or false. Names selected with REPLICA_NAME_SQL pass through ReplicaText before they are
 * returned. m_sourceMask limits the artist lookups and the playlists by source to the sources
 * whose bits it sets.
 */
#include "ClientDb.h"

#include "DatabasePrivate.h"
#include "JSON.h"
#include "ReplicaText.h"
#include "SourceMask.h"

#include <QDebug>
#include <QSqlQuery>

#include "SqlStatement.h"

using SqlStatement::prepared;

namespace {

// Must equal the number of columns selected in rowDataForTrack(), which uses it both to read a row
// and to fill an empty one.
constexpr int TRACK_ROW_COLUMNS = 8;

}

int ClientDb::numTracksForArtist(ArtistRole role, int artist) const
{
    // Qualified, because this method's own name hides the base overload that takes the role as a
    // column name.
    return DBase::numTracksForArtist(DatabasePrivate::roleAsString(role), m_sourceMask, artist);
}

QVariantList ClientDb::tracksForArtist(int artist, ArtistRole role) const
{
    QVariantList tracks;
    // Offset 0 with limit -1 asks for the whole list.
    for (int track :
         getTracksForArtist(DatabasePrivate::roleAsString(role), m_sourceMask, artist, 0, -1))
        tracks.append(track);
    return tracks;
}

QString ClientDb::libraryNameForTrack(int track) const
{
    // The inner SELECT finds the track's source id. For an unknown track it is NULL, and id=NULL
    // matches no source, so that case and a missing source both give "Unknown library".
    QSqlQuery q = prepared(
        d->db,
        QStringLiteral(
            "SELECT " REPLICA_NAME_SQL("source", "source", "name") " FROM source WHERE id=(SELECT source FROM track "
            "WHERE id=:track)"));
    q.bindValue(QStringLiteral(":track"), track);
    if (!d->evalSelect1(q))
        return tr("Unknown library");
    return ReplicaText::name(q.value(0));
}

QString ClientDb::getUserName(int user) const
{
    // User 0 stands for everyone and is answered without a query. An id that has no row gives an
    // empty string instead.
    if (user == 0)
        return tr("All Users");
    QSqlQuery q = prepared(d->db,
                           QStringLiteral("SELECT " REPLICA_NAME_SQL("user", "user", "name") " FROM user WHERE id=:id"));
    q.bindValue(QStringLiteral(":id"), user);
    if (!d->evalSelect1(q))
        return QString(QLatin1String(""));
    return ReplicaText::name(q.value(0));
}

QStringList ClientDb::getUserNames(const QList<int>& users) const
{
    // Keeps order, duplicates and length, so names[i] belongs to users[i]. With no user 7, the ids
    // 0 and 7 give "All Users" and an empty string.
    QStringList names;
    for (int user : users)
        names.append(getUserName(user));
    return names;
}

// Only the user stored with the item may delete it. A missing item means no, unlike
// canUserModifyPlaylist(), where a missing row means yes.
bool ClientDb::canUserDeleteStreamed(int user, int streamed) const
{
    QSqlQuery q = prepared(d->db, QStringLiteral("SELECT user FROM streamed WHERE id=:id"));
    q.bindValue(QStringLiteral(":id"), streamed);
    if (!d->evalSelect1(q))
        return false;
    return q.value(0).toInt() == user;
}

QList<DBase::TitleId> ClientDb::getPlaylistsOfTypeBySource(const QString& type) const
{
    QList<TitleId> playlists;
    QSqlQuery q
        = prepared(d->db, QStringLiteral("SELECT " REPLICA_NAME_SQL("playlist", "playlist", "name") ", id, source from "
                                         "playlist WHERE type=:type"));
    q.bindValue(QStringLiteral(":type"), type);
    if (!d->evalQuery(q))
        return playlists;
    while (q.next()) {
        // The source id comes from the replica: one without a mask bit
        // (outside 1..62) matches nothing rather than shifting out of range.
        const int source = q.value(2).toInt();
        if (source < Database::FIRST_MASK_SOURCE || source > Database::LAST_MASK_SOURCE)
            continue;
        // The shift is done in 64 bits because sources may go beyond an int's range. With a mask
        // of 10 (bits 1 and 3), source 3 gives 8 and is kept, while source 2 gives 4 and is left
        // out.
        if (m_sourceMask & (qint64(1) << source))
            playlists.append(TitleId(ReplicaText::name(q.value(0)), q.value(1).toInt()));
    }
    return playlists;
}

QList<int> ClientDb::usersAssociatedWithPlaylist(int playlist) const
{
    QList<int> users;
    QSqlQuery q
        = prepared(d->db, QStringLiteral("SELECT user FROM user_playlists WHERE playlist=:id"));
    q.bindValue(QStringLiteral(":id"), playlist);
    // A failed query and a playlist without users both return an empty list; only the failure is
    // logged.
    if (!d->evalQuery(q)) {
        qWarning() << "ClientDb::usersAssociatedWithPlaylist: no users for playlist:" << playlist;
        return users;
    }
    while (q.next())
        users.append(q.value(0).toInt());
    return users;
}

// A playlist with no row in user_playlists belongs to nobody in particular, and any user but 0 may
// change it. Otherwise the user of the row read must be the one asking.
bool ClientDb::canUserModifyPlaylist(int user, int playlist) const
{
    if (user == 0)
        return false;
    QSqlQuery q
        = prepared(d->db, QStringLiteral("SELECT user FROM user_playlists WHERE playlist=:id"));
    q.bindValue(QStringLiteral(":id"), playlist);
    // Tested apart from the empty result below: a failure must refuse, whereas no row allows.
    if (!d->evalQuery(q)) {
        qWarning() << "ClientDb::canUserModifyPlaylist: query failed";
        return false;
    }
    if (!q.next())
        return true;
    return q.value(0).toInt() == user;
}

QString ClientDb::imageForArtist(int artist) const
{
    // Looks among the images of tracks the artist performed or composed and the covers of albums
    // with a track the artist performs. LIMIT 1 applies to the whole UNION and there is no ORDER
    // BY, so neither kind is promised to come first.
    QSqlQuery q = prepared(
        d->db,
        QStringLiteral(
            "SELECT image_id FROM track WHERE (performer = :id OR composer = :id) AND (sourceMask "
            "& "
            ":mask) AND image_id NOT NULL UNION SELECT album.cover_id FROM album, track WHERE "
            "album.id = track.album AND track.performer=:id AND (album.sourceMask & :mask) AND "
            "album.cover_id NOT NULL LIMIT 1"));
    q.bindValue(QStringLiteral(":id"), artist);
    // Bound as a 64-bit value so that the bits of high source ids survive.
    q.bindValue(QStringLiteral(":mask"), QVariant::fromValue<qlonglong>(m_sourceMask));
    if (!d->evalQuery(q) || !q.next())
        return QString(QLatin1String(""));
    return q.value(0).toString();
}

QVariantList ClientDb::rowDataForTrack(int track) const
{
    // The column order is what callers index by: id, title, duration, album title, performer name,
    // image id, position, album id. The LEFT JOINs keep a track that has no album or performer,
    // with null in those cells.
    QSqlQuery q = prepared(
        d->db,
        QStringLiteral("SELECT t.id, " REPLICA_NAME_SQL("track", "t", "title") ", t.duration, "
                       REPLICA_NAME_SQL("album", "al", "title") ", " REPLICA_NAME_SQL("artist", "pr", "name") ", t.image_id, "
                       "t.position, t.album FROM  track t LEFT JOIN album al ON al.id = "
                       "t.album LEFT JOIN artist pr ON pr.id = t.performer WHERE t.id=:id"));
    q.bindValue(QStringLiteral(":id"), track);
    QVariantList row;
    if (!d->evalSelect1(q)) {
        // A row of null cells has the same length as a real one, so a caller can index it without
        // checking for failure first.
        for (int i = 0; i < TRACK_ROW_COLUMNS; ++i)
            row.append(QVariant());
        return row;
    }
    for (int i = 0; i < TRACK_ROW_COLUMNS; ++i)
        row.append(ReplicaText::nameCell(q.value(i)));
    return row;
}

bool ClientDb::albumTrackTitlesMatch(int album, const QString& text) const
{
    QSqlQuery q = prepared(
        d->db, QStringLiteral("SELECT COUNT(*) FROM track WHERE album=:album AND title LIKE :t"));
    q.bindValue(QStringLiteral(":album"), album);
    // The wildcards on both sides make this a substring match: "love" becomes "%love%" and finds
    // "Glove". An empty text becomes "%%", which matches every title that is not null.
    q.bindValue(QStringLiteral(":t"), QString(QLatin1Char('%') + text + QLatin1Char('%')));
    if (!d->evalSelect1(q))
        return false;
    return q.value(0).toInt() > 0;
}

// The same match as albumTrackTitlesMatch(), but for all albums in one query rather than one query
// per album. Tracks without an album are excluded in SQL, since toInt() would turn their NULL into
// album 0.
QSet<int> ClientDb::albumsWithTrackTitlesMatching(const QString& text) const
{
    QSet<int> albums;
    QSqlQuery q = prepared(d->db, QStringLiteral("SELECT DISTINCT album FROM track WHERE album "
                                                 "NOT NULL AND title LIKE :t"));
    q.bindValue(QStringLiteral(":t"), QString(QLatin1Char('%') + text + QLatin1Char('%')));
    if (!d->evalQuery(q))
        return albums;
    while (q.next())
        albums.insert(q.value(0).toInt());
    return albums;
}

QVariantList ClientDb::getRadioStations() const
{
    QVariantList stations;
    if (!inited())
        return stations;
    QSqlQuery q(d->db);
    q.setForwardOnly(true);
    // With no user chosen the stations of all users are listed. The :user value is bound only in
    // the other branch, whose statement has that placeholder.
    if (m_user < 1) {
        q.prepare(QStringLiteral(
            "SELECT id, " REPLICA_NAME_SQL("streamed", "streamed", "title") ", type, uuid, json FROM streamed WHERE "
            "type='RadioTime'"));
    } else {
        q.prepare(QStringLiteral(
            "SELECT id, " REPLICA_NAME_SQL("streamed", "streamed", "title") ", type, uuid, json FROM streamed WHERE "
            "type='RadioTime' AND user=:user"));
        q.bindValue(QStringLiteral(":user"), m_user);
    }
    if (!d->evalQuery(q))
        return stations;
    while (q.next()) {
        QVariantMap station;
        station.insert(QStringLiteral("id"), q.value(0));
        station.insert(QStringLiteral("name"), ReplicaText::nameCell(q.value(1)));
        station.insert(QStringLiteral("type"), q.value(2));
        station.insert(QStringLiteral("uuid"), q.value(3));
        // A member of the JSON object named like a column takes its place:
        // a lookup by that name returns the JSON value, a text cut as the
        // shown names are.
        const QVariantMap extra = JSON::JSONToVariant(q.value(4).toString()).toMap();
        for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
            station.insert(it.key(), ReplicaText::nameCell(it.value()));
        stations.append(station);
    }
    return stations;
}
