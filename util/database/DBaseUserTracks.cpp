/*
 * Keeps a user's play count, skip count and rating of a track in user_track, and removes tracks
 * singly or by source. The three setters hand one UPDATE to a shared helper, which creates the
 * pair's row when the statement matched none and then runs it again. The rating reader does not
 * create rows and takes a missing one as 0. Deleting a single track reads its playlist positions
 * first, then deletes, then moves later entries down, so those steps depend on their order.
 */
#include "DBase.h"

#include "DatabasePrivate.h"
#include "Savepoint.h"

#include <QDebug>
#include <QPair>

#include "SqlStatement.h"

using SqlStatement::errorText;

namespace {

// Runs a per-user update of the (track, user) pair, creating the pair's row
// when the statement ran and found none. A failed statement or duplicate
// rows add no row: duplicates would grow and a count be added twice.
void updateUserTrack(DBase::DatabasePrivate* d, int user, int track, const QString& sql, const char* failure,
                     const QVariant& rating = QVariant())
{
    // Gives -1 when the statement failed, 0 when it ran but matched no row, and otherwise the
    // number of rows. SQLite counts a matched row even if its value stays the same, so setting the
    // same rating twice gives 1 and not 0.
    auto run = [&]() -> int {
        QSqlQuery q(d->db);
        q.prepare(sql);
        q.bindValue(QStringLiteral(":id"), track);
        q.bindValue(QStringLiteral(":user"), user);
        // Only the rating statement has this placeholder. The default QVariant is invalid and
        // skips the bind, while a rating of 0 is a valid QVariant and is bound.
        if (rating.isValid())
            q.bindValue(QStringLiteral(":rating"), rating);
        if (!q.exec()) {
            qWarning() << failure << errorText(q);
            return -1;
        }
        return q.numRowsAffected();
    };
    if (run() != 0)
        return;
    // The insert sets neither count nor rating, so the same statement has to run again to apply
    // the change to the new row.
    d->createUserTrack(user, track);
    run();
}

}

// Columns other than track and user get the schema's defaults. The counts need a number to start
// from, since NULL + 1 stays NULL in SQL.
void DBase::DatabasePrivate::createUserTrack(int user, int track)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO user_track (track, user) VALUES (:t, :u)"));
    q.bindValue(QStringLiteral(":t"), track);
    q.bindValue(QStringLiteral(":u"), user);
    if (!q.exec())
        qWarning() << "Db::createUserTrack:" << user << track << " failed:" << errorText(q);
}

void DBase::setTrackPlayed(int user, int track)
{
    updateUserTrack(d, user, track,
                    QStringLiteral("UPDATE user_track SET playCount=playCount+1 WHERE track=:id AND user=:user"),
                    "DBase::setTrackPlayed: UPDATE failed:");
}

void DBase::setTrackSkipped(int user, int track)
{
    updateUserTrack(d, user, track,
                    QStringLiteral("UPDATE user_track SET skipCount=skipCount+1 WHERE track=:id AND user=:user"),
                    "DBase::setTrackSkipped: UPDATE failed:");
}

void DBase::setTrackRating(int user, int track, int rating)
{
    updateUserTrack(d, user, track,
                    QStringLiteral("UPDATE user_track SET rating=:rating WHERE track=:id AND user=:user"),
                    "DBase::setTrackRating: UPDATE failed:", rating);
}

int DBase::getTrackRating(int user, int track) const
{
    QSqlQuery q(d->db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT rating FROM user_track WHERE track=:id AND user=:user"));
    q.bindValue(QStringLiteral(":id"), track);
    q.bindValue(QStringLiteral(":user"), user);
    if (!q.exec()) {
        qWarning() << "DBase::getTrackRating: SELECT failed:" << errorText(q);
        return 0;
    }
    // A missing row and a NULL rating both give 0, so a caller cannot tell them from a stored 0.
    return q.next() ? q.value(0).toInt() : 0;
}

void DBase::deleteTrack(int track)
{
    // The track's entries leave their playlists as a removal does: the
    // entries after each close up, so the positions stay 0..n-1 (a gap
    // would make a later append collide with the last entry).
    Savepoint unit(d->db, QStringLiteral("delete_track"));
    // Filled before the deletes, because afterwards the positions of the track are gone.
    QList<QPair<int, int>> entries;
    {
        QSqlQuery q(d->db);
        q.setForwardOnly(true);
        // The highest position comes first so that a shift does not spoil the positions still to
        // be handled. With the track at 1 and 3 of 0..4, the rest is 0, 2, 4: shifting above 3
        // gives 0, 2, 3 and above 1 gives 0, 1, 2. The other way round would end at 0, 1, 3.
        q.prepare(QStringLiteral("SELECT playlist_id, position FROM playlist_track_list WHERE track_id=:id "
                                 "ORDER BY playlist_id, position DESC"));
        q.bindValue(QStringLiteral(":id"), track);
        if (q.exec()) {
            while (q.next())
                entries.append(qMakePair(q.value(0).toInt(), q.value(1).toInt()));
        }
    }
    {
        QSqlQuery q(d->db);
        q.prepare(QStringLiteral("DELETE FROM track WHERE id=:id"));
        q.bindValue(QStringLiteral(":id"), track);
        q.exec();
    }
    {
        QSqlQuery q(d->db);
        q.prepare(QStringLiteral("DELETE FROM playlist_track_list WHERE track_id=:id"));
        q.bindValue(QStringLiteral(":id"), track);
        q.exec();
    }
    QSqlQuery shift(d->db);
    shift.prepare(QStringLiteral("UPDATE playlist_track_list SET position=position-1 "
                                 "WHERE playlist_id=:pid AND position>:index"));
    for (const auto& entry : qAsConst(entries)) {
        shift.bindValue(QStringLiteral(":pid"), entry.first);
        shift.bindValue(QStringLiteral(":index"), entry.second);
        shift.exec();
    }
    unit.release();
}

void DBase::deleteTracksAndAlbumsForSource(int source)
{
    static const char* const deletes[] = {
        "DELETE FROM album WHERE source=:id",
        "DELETE FROM track WHERE source=:id",
    };
    for (const char* statement : deletes) {
        QSqlQuery q(d->db);
        q.prepare(QString::fromLatin1(statement));
        q.bindValue(QStringLiteral(":id"), source);
        d->evalQuery(q);
    }
    static const struct {
        const char* statement;
        const char* message;
    } counts[] = {
        {"SELECT COUNT(*) FROM album WHERE source=:id", "Albums remain after DELETE:"},
        {"SELECT COUNT(*) FROM track WHERE source=:id", "Tracks remain after DELETE:"},
    };
    for (const auto& count : counts) {
        QSqlQuery q(d->db);
        q.setForwardOnly(true);
        q.prepare(QString::fromLatin1(count.statement));
        q.bindValue(QStringLiteral(":id"), source);
        // COUNT(*) gives one row even for an empty table, so evalSelect1 fails here only if the
        // query itself fails, and it has logged that already.
        if (d->evalSelect1(q) && q.value(0).toInt() > 0)
            qWarning().noquote() << "\n" + QString::fromLatin1(count.message) << q.value(0).toInt();
    }
}
