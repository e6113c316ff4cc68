#include "DBase.h"

#include "DatabasePrivate.h"
#include "TitleId.h"

#include <QDebug>
#include <QSqlQuery>

#include "SqlStatement.h"

using SqlStatement::prepared;
using SqlStatement::errorText;
using SqlStatement::execute;

namespace {

// execute(), logging a failure as "DBase::<operation>: SELECT failed:" and
// the error.
bool runSelect(QSqlQuery& q, const char* operation)
{
    if (execute(q))
        return true;
    qWarning() << QByteArray("DBase::" + QByteArray(operation) + ": SELECT failed:").constData()
               << errorText(q);
    return false;
}

// Masks are bound in 64 bits: source ids above 31 have their bits there.
void bindMask(QSqlQuery& q, qint64 mask)
{
    q.bindValue(QStringLiteral(":mask"), QVariant::fromValue<qlonglong>(mask));
}

void bindPage(QSqlQuery& q, int offset, int limit)
{
    q.bindValue(QStringLiteral(":lim"), limit);
    q.bindValue(QStringLiteral(":off"), offset);
}

// The role is written into the statement as a column name, so only the
// three role columns pass; any other text runs no SQL at all.
bool isRoleColumn(const QString& role, const char* operation)
{
    if (role == QLatin1String("performer") || role == QLatin1String("composer")
        || role == QLatin1String("conductor"))
        return true;
    qWarning().noquote() << QStringLiteral("DBase::%1: not a role column:").arg(QLatin1String(operation))
                         << ('"' + role + '"');
    return false;
}

QList<DBase::TitleId> titleIds(QSqlQuery& q, bool withExtra)
{
    QList<DBase::TitleId> rows;
    while (q.next())
        rows.append(DBase::TitleId(q.value(0).toString(), q.value(1).toInt(),
                                   withExtra ? q.value(2).toString() : QString()));
    return rows;
}

QList<int> ids(QSqlQuery& q)
{
    QList<int> rows;
    while (q.next())
        rows.append(q.value(0).toInt());
    return rows;
}

}

QString DBase::getGenre(int id) const
{
    QSqlQuery q = prepared(d->db, QStringLiteral("SELECT name FROM genre WHERE id=:id"));
    q.bindValue(QStringLiteral(":id"), id);
    if (!d->evalSelect1(q))
        return QString();
    return q.value(0).toString();
}

QString DBase::getTitleForTrack(int id) const
{
    QSqlQuery q = prepared(d->db, QStringLiteral("SELECT title FROM track WHERE id=:id"));
    q.bindValue(QStringLiteral(":id"), id);
    if (!d->evalSelect1(q))
        return QString();
    return q.value(0).toString();
}

int DBase::getTrackAlbumPosition(int id) const
{
    QSqlQuery q = prepared(d->db, QStringLiteral("SELECT position FROM track WHERE id=:tid"));
    q.bindValue(QStringLiteral(":tid"), id);
    if (!d->evalSelect1(q))
        return 0;
    return q.value(0).toInt();
}

QString DBase::getImageIdForAlbum(int id) const
{
    QSqlQuery q = prepared(d->db, QStringLiteral("SELECT cover_id FROM album WHERE id=:id"));
    q.bindValue(QStringLiteral(":id"), id);
    if (!d->evalQuery(q) || !q.next())
        return QString();
    return q.value(0).toString();
}

QByteArray DBase::getUrlForTrack(int id) const
{
    QSqlQuery q = prepared(d->db, QStringLiteral("SELECT url FROM track WHERE id=:id"));
    q.bindValue(QStringLiteral(":id"), id);
    if (!runSelect(q, "getUrlForTrack"))
        return QByteArray();
    if (!q.next()) {
        qWarning().noquote() << "no row returned for track " + QString::number(id);
        return QByteArray();
    }
    return q.value(0).toByteArray();
}

int DBase::getDurationForTrack(int id) const
{
    QSqlQuery q = prepared(d->db, QStringLiteral("SELECT duration FROM track WHERE id=:id"));
    q.bindValue(QStringLiteral(":id"), id);
    if (!execute(q) || !q.next()) {
        qWarning() << "DBase::getDurationForTrack: SELECT failed:" << errorText(q);
        return 0;
    }
    return q.value(0).toInt();
}

QString DBase::getTitleForAlbum(int id) const
{
    QSqlQuery q = prepared(d->db, QStringLiteral("SELECT title FROM album WHERE id=:id"));
    q.bindValue(QStringLiteral(":id"), id);
    if (!execute(q) || !q.next()) {
        qWarning() << "DBase::getTitleForAlbum: SELECT failed:" << errorText(q);
        return QString();
    }
    return q.value(0).toString();
}

int DBase::getAlbumForTrack(int id) const
{
    QSqlQuery q = prepared(d->db, QStringLiteral("SELECT album FROM TRACK where id=:id"));
    q.bindValue(QStringLiteral(":id"), id);
    if (!runSelect(q, "getAlbumForTrack"))
        return -1;
    if (!q.next())
        return -1;
    return q.value(0).toInt();
}

QString DBase::getArtist(int id) const
{
    if (id <= 0)
        return QString();
    QSqlQuery q = prepared(d->db, QStringLiteral("SELECT name FROM artist WHERE id=:id"));
    q.bindValue(QStringLiteral(":id"), id);
    if (!execute(q) || !q.next()) {
        qWarning() << "DBase::getArtist: SELECT failed:" << errorText(q);
        qWarning().nospace() << "id=" << id;
        return QString();
    }
    return q.value(0).toString();
}

int DBase::getArtistForTrack(int id) const
{
    QSqlQuery q = prepared(d->db, QStringLiteral("SELECT performer FROM track WHERE id=:id"));
    q.bindValue(QStringLiteral(":id"), id);
    if (!execute(q) || !q.next()) {
        qWarning() << "DBase::getArtistForTrack: SELECT failed:" << errorText(q);
        return -1;
    }
    return q.value(0).toInt();
}

QString DBase::getImageIdForTrack(int id) const
{
    int album = 0;
    {
        QSqlQuery q = prepared(d->db, QStringLiteral("SELECT image_id, album FROM track WHERE id=:id"));
        q.bindValue(QStringLiteral(":id"), id);
        if (d->evalSelect1(q)) {
            const QString image = q.value(0).toString();
            if (!image.isEmpty())
                return image;
            album = q.value(1).toInt();
        }
    }
    const QString cover = getImageIdForAlbum(album);
    return cover.isEmpty() ? QString() : cover;
}

int DBase::numTracks(qint64 mask) const
{
    QSqlQuery q = prepared(d->db, QStringLiteral("SELECT COUNT(*) FROM track WHERE sourceMask&:mask"));
    bindMask(q, mask);
    if (!execute(q) || !q.next()) {
        qWarning() << "DBase::numTracks: SELECT failed:" << errorText(q);
        return -1;
    }
    return q.value(0).toInt();
}

int DBase::numAlbums(qint64 mask) const
{
    QSqlQuery q = prepared(d->db, QStringLiteral("SELECT COUNT(*) FROM album WHERE sourceMask&:mask"));
    bindMask(q, mask);
    if (!d->evalSelect1(q))
        return 0;
    return q.value(0).toInt();
}

int DBase::numTracksForAlbum(int album) const
{
    QSqlQuery q = prepared(d->db, QStringLiteral("SELECT COUNT(*) FROM track WHERE album=:id"));
    q.bindValue(QStringLiteral(":id"), album);
    if (!execute(q) || !q.next()) {
        qWarning() << "DBase::numTracksForAlbum: SELECT failed:" << errorText(q);
        return 0;
    }
    return q.value(0).toInt();
}

int DBase::numTracksForArtist(const QString& role, qint64 mask, int artist) const
{
    if (!isRoleColumn(role, "numTracksForArtist"))
        return 0;
    QSqlQuery q = prepared(d->db, QStringLiteral("SELECT COUNT(*) FROM track WHERE ") + role
                                      + QStringLiteral("=:id AND sourceMask&:mask"));
    q.bindValue(QStringLiteral(":id"), artist);
    bindMask(q, mask);
    if (!d->evalSelect1(q))
        return 0;
    return q.value(0).toInt();
}

int DBase::numAlbumsForArtist(const QString& role, qint64 mask, int artist) const
{
    if (!isRoleColumn(role, "numAlbumsForArtist"))
        return 0;
    QSqlQuery q = prepared(d->db, QStringLiteral("SELECT COUNT(*) FROM album WHERE ") + role
                                      + QStringLiteral("=:id AND sourceMask&:mask"));
    q.bindValue(QStringLiteral(":id"), artist);
    bindMask(q, mask);
    if (!d->evalSelect1(q))
        return 0;
    return q.value(0).toInt();
}

int DBase::numArtistsWithRole(const QString& role, qint64 mask) const
{
    if (!isRoleColumn(role, "numArtistsWithRole"))
        return 0;
    QSqlQuery q = prepared(d->db, QStringLiteral("SELECT COUNT( DISTINCT ") + role
                                      + QStringLiteral(" ) FROM track WHERE sourceMask&:mask"));
    bindMask(q, mask);
    if (!execute(q) || !q.next()) {
        qWarning() << "DBase::numArtistsWithRole: SELECT failed:" << errorText(q);
        return 0;
    }
    return q.value(0).toInt();
}

QList<DBase::TitleId> DBase::getTracks(qint64 mask, int offset, int limit) const
{
    QSqlQuery q = prepared(d->db, QStringLiteral("SELECT title, id, image_id FROM track WHERE sourceMask&:mask "
                                                 "ORDER BY title ASC LIMIT :lim OFFSET :off"));
    bindMask(q, mask);
    bindPage(q, offset, limit);
    if (!runSelect(q, "getTracks"))
        return {};
    return titleIds(q, true);
}

QList<DBase::TitleId> DBase::getAlbums(qint64 mask, int offset, int limit) const
{
    QSqlQuery q = prepared(d->db, QStringLiteral("SELECT title, id, cover_id FROM album WHERE sourceMask&:mask "
                                                 "LIMIT :lim OFFSET :off"));
    bindMask(q, mask);
    bindPage(q, offset, limit);
    if (!runSelect(q, "getAlbums"))
        return {};
    return titleIds(q, true);
}

QList<DBase::TitleId> DBase::getGenres(qint64 mask, int offset, int limit) const
{
    QSqlQuery q = prepared(d->db, QStringLiteral("SELECT name, id FROM GENRE WHERE id IN (SELECT DISTINCT genre "
                                                 "FROM track WHERE sourceMask&:mask) LIMIT :lim OFFSET :off"));
    bindMask(q, mask);
    bindPage(q, offset, limit);
    if (!d->evalQuery(q))
        return {};
    return titleIds(q, false);
}

QList<DBase::TitleId> DBase::getAlbumsForArtist(const QString& role, qint64 mask, int artist) const
{
    if (!isRoleColumn(role, "getAlbumsForArtist"))
        return {};
    QSqlQuery q = prepared(d->db, QStringLiteral("SELECT title, id, cover_id FROM album WHERE ") + role
                                      + QStringLiteral("=:artistId AND sourceMask&:mask"));
    q.bindValue(QStringLiteral(":artistId"), artist);
    bindMask(q, mask);
    if (!runSelect(q, "getAlbumsForArtist"))
        return {};
    return titleIds(q, true);
}

QList<DBase::TitleId> DBase::getArtistsWithRole(const QString& role, qint64 mask, int offset, int limit) const
{
    if (!isRoleColumn(role, "getArtistsWithRole"))
        return {};
    QSqlQuery q = prepared(d->db, QStringLiteral("SELECT name, id FROM artist WHERE id IN (SELECT DISTINCT ") + role
                                      + QStringLiteral(" FROM track WHERE sourceMask&:mask) LIMIT :lim OFFSET :off"));
    bindMask(q, mask);
    bindPage(q, offset, limit);
    if (!runSelect(q, "getArtistsWithRole"))
        return {};
    return titleIds(q, false);
}

QList<int> DBase::getTracksForAlbum(int album) const
{
    QSqlQuery q = prepared(d->db, QStringLiteral("SELECT id FROM track WHERE album=:a ORDER BY position"));
    q.bindValue(QStringLiteral(":a"), album);
    if (!d->evalQuery(q))
        return {};
    return ids(q);
}

QList<int> DBase::getTracksForGenre(qint64 mask, int genre, int offset, int limit) const
{
    QSqlQuery q = prepared(d->db, QStringLiteral("SELECT id FROM track WHERE genre=:id AND sourceMask&:mask "
                                                 "LIMIT :lim OFFSET :off"));
    q.bindValue(QStringLiteral(":id"), genre);
    bindMask(q, mask);
    bindPage(q, offset, limit);
    if (!d->evalQuery(q))
        return {};
    return ids(q);
}

QList<int> DBase::getTracksForArtist(const QString& role, qint64 mask, int artist, int offset, int limit) const
{
    if (!isRoleColumn(role, "getTracksForArtist"))
        return {};
    QSqlQuery q = prepared(d->db, QStringLiteral("SELECT id FROM track WHERE ") + role
                                      + QStringLiteral("=:id AND sourceMask&:mask LIMIT :lim OFFSET :off"));
    q.bindValue(QStringLiteral(":id"), artist);
    bindMask(q, mask);
    bindPage(q, offset, limit);
    if (!runSelect(q, "getTracksForArtistRole"))
        return {};
    return ids(q);
}

QVariant DBase::getTrackInfo2(int user, int track) const
{
    QSqlQuery q = prepared(
        d->db, QStringLiteral("SELECT t.id, t.title, t.url, t.image_id, t.duration, u.rating, t.album, t.performer, "
                              "u.playCount, u.skipCount, al.title, pr.name FROM track t LEFT JOIN user_track u ON "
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
    info.insert(QStringLiteral("title"), q.value(1));
    info.insert(QStringLiteral("url"), q.value(2));
    info.insert(QStringLiteral("duration"), q.value(4).toDouble() / 1000.0);
    const QString image = q.value(3).toString();
    info.insert(QStringLiteral("image"), image.isEmpty() ? getImageIdForTrack(track) : image);
    info.insert(QStringLiteral("album"), q.value(6));
    info.insert(QStringLiteral("album-title"), q.value(10));
    info.insert(QStringLiteral("rating"), q.value(5));
    info.insert(QStringLiteral("play-count"), q.value(8));
    info.insert(QStringLiteral("skip-count"), q.value(9));
    info.insert(QStringLiteral("artist"), q.value(7));
    info.insert(QStringLiteral("artist-name"), q.value(11));
    return info;
}

QVariant DBase::getAlbumInfo(int album) const
{
    QSqlQuery q = prepared(d->db, QStringLiteral("SELECT id, title, cover_id, performer, compilation FROM album "
                                                 "WHERE id=:id "));
    q.bindValue(QStringLiteral(":id"), album);
    if (!d->evalSelect1(q)) {
        qWarning() << "getAlbumInfo: failed id:" << album;
        return QVariant();
    }
    QVariantMap info;
    info.insert(QStringLiteral("id"), q.value(0).toInt());
    info.insert(QStringLiteral("title"), q.value(1).toString());
    info.insert(QStringLiteral("cover"), q.value(2).toString());
    info.insert(QStringLiteral("artist"), q.value(3).toInt());
    info.insert(QStringLiteral("compilation"), q.value(4).toBool());
    return info;
}

QVariant DBase::getTrackInfo(int user, int track) const
{
    QSqlQuery q = prepared(d->db, QStringLiteral("SELECT t.id, t.title, t.duration, u.rating, t.album, t.performer, "
                                                 "u.playCount, u.skipCount, t.position FROM track t LEFT JOIN "
                                                 "user_track u ON u.track=t.id AND u.user=:user WHERE t.id=:id"));
    q.bindValue(QStringLiteral(":user"), user);
    q.bindValue(QStringLiteral(":id"), track);
    if (!runSelect(q, "getTrackInfo"))
        return QVariant();
    if (!q.next()) {
        qWarning() << "DBase::getTrackInfo: bad id:" << track;
        return QVariant();
    }
    return QVariantList{q.value(0), q.value(1), -1,         q.value(2), q.value(3),
                        q.value(4), q.value(5), q.value(6), q.value(7), q.value(8)};
}

QList<QVariant> DBase::getTracksInfo(int user, qint64 mask, int offset, int limit) const
{
    QSqlQuery q = prepared(d->db, QStringLiteral("SELECT t.id, t.title, t.duration, u.rating, t.album, t.performer, "
                                                 "u.playCount, u.skipCount FROM track t LEFT JOIN user_track u ON "
                                                 "u.track=t.id AND u.user=:user WHERE t.streamed=-1 AND "
                                                 "t.sourceMask & :mask LIMIT :lim OFFSET :off"));
    q.bindValue(QStringLiteral(":user"), user);
    bindMask(q, mask);
    bindPage(q, offset, limit);
    if (!runSelect(q, "getTracksInfo"))
        return {};
    QList<QVariant> rows;
    while (q.next()) {
        rows.append(QVariant(QVariantList{q.value(0), q.value(1), -1, q.value(2), q.value(3), q.value(4), q.value(5),
                                          q.value(6), q.value(7)}));
    }
    return rows;
}
