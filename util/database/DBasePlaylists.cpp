/*
 * Stores playlists in three tables: playlist holds the row itself, user_playlists links it to
 * users, and playlist_track_list holds its entries, ordered by a position column. Positions are
 * numbered from 0 and an append takes the entry count as its position, so a removal closes the gap
 * it makes, an insert opens one and a move renumbers the list. Statements that may run many times
 * come from getQuery() under a name, while the others are prepared on the spot. Replacing or
 * moving entries runs inside a Savepoint, and calling release() on it is the last step, after the
 * writes.
 */
#include "DBase.h"

#include "DatabasePrivate.h"
#include "Playlist.h"
#include "ReplicaText.h"
#include "Savepoint.h"
#include "TitleId.h"

#include <QDebug>
#include <QSet>
#include <QStringList>
#include <QVector>

#include <algorithm>

#include "SqlStatement.h"

using namespace SqlStatement;

namespace {

// Removes the entry at the position and closes the gap; whether both
// statements ran. Without an entry removed nothing moves down: shifting the
// later entries then would leave two at one position or one at -1.
bool removeEntry(DBase::DatabasePrivate* d, int position, int playlist)
{
    // Kept prepared: moves run them once per moved entry.
    QSqlQuery* remove = d->getQuery("playlistRemoveEntry",
                                    QStringLiteral("DELETE FROM playlist_track_list WHERE playlist_id=:pid AND position=:index"));
    remove->bindValue(QStringLiteral(":pid"), playlist);
    remove->bindValue(QStringLiteral(":index"), position);
    if (!remove->exec()) {
        qWarning() << "DBase::removeFromPlaylist: DELETE failed:" << errorText(*remove);
        return false;
    }
    // A position without an entry counts as success, so true does not tell the caller that
    // something was removed.
    if (remove->numRowsAffected() < 1)
        return true;
    // With entries at 0, 1, 2 and 3 and the one at 1 deleted, the rows at 2 and 3 become 1 and 2.
    QSqlQuery* shift = d->getQuery("playlistRemoveShift",
                                   QStringLiteral("UPDATE playlist_track_list SET position=position-1 "
                                                  "WHERE playlist_id=:pid AND position>:index"));
    shift->bindValue(QStringLiteral(":pid"), playlist);
    shift->bindValue(QStringLiteral(":index"), position);
    if (!shift->exec()) {
        qWarning() << "DBase::removeFromPlaylist: UPDATE failed:" << errorText(*shift);
        return false;
    }
    return true;
}

// A statement selecting name and id of the user's playlists (of every
// playlist for user 0) that meet `condition` (any, when empty), `tail`
// following.
QSqlQuery preparedPlaylistList(const QSqlDatabase& db, int user, const QString& condition, const QString& tail)
{
    // Collected first and joined afterwards, so that WHERE and AND appear only when there is
    // something to filter by.
    QStringList conditions;
    if (user != 0)
        conditions.append(QStringLiteral("id IN (SELECT playlist FROM user_playlists WHERE user=:user)"));
    if (!condition.isEmpty())
        conditions.append(condition);
    QString sql = QStringLiteral("select " REPLICA_NAME_SQL("playlist", "playlist", "name") ", id from playlist");
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    // The tail follows the conditions because LIMIT has to come after WHERE. Placeholders inside
    // condition or tail are left for the caller to bind.
    QSqlQuery q = prepared(db, sql + tail);
    // Bound under the same test that put :user into the text; for user 0 the statement has no such
    // placeholder.
    if (user != 0)
        q.bindValue(QStringLiteral(":user"), user);
    return q;
}

}

// Returns the id of the playlist with this source and tag, 0 when there is none and -1 when the
// SELECT fails, so callers test for an id of at least 1.
int DBase::DatabasePrivate::playlistForTag(int source, QString tag)
{
    // An empty tag matches nothing. Otherwise the untagged playlists of a source would all match
    // each other, and addPlaylist() would hand back one of them instead of inserting a new row.
    if (tag.isEmpty())
        return 0;
    QSqlQuery q = prepared(db, QStringLiteral("SELECT id FROM playlist WHERE source=:source AND tag=:tag"));
    q.bindValue(QStringLiteral(":source"), source);
    q.bindValue(QStringLiteral(":tag"), tag);
    if (!q.exec()) {
        qWarning() << "DatabasePrivate::playlistForTag: SELECT failed:" << errorText(q);
        return -1;
    }
    return q.next() ? q.value(0).toInt() : 0;
}

// Returns the existing row when source and tag are already taken. That row keeps its stored name
// and type; those passed in are used only for a new row.
int DBase::DatabasePrivate::addPlaylist(const Database::Playlist& playlist)
{
    const int existing = playlistForTag(playlist.source, playlist.tag);
    if (existing >= 1)
        return existing;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO playlist (name, type, source, tag) VALUES ( :name, :type, :source, :tag )"));
    q.bindValue(QStringLiteral(":name"), playlist.name);
    q.bindValue(QStringLiteral(":type"), playlist.type);
    q.bindValue(QStringLiteral(":source"), playlist.source);
    q.bindValue(QStringLiteral(":tag"), playlist.tag);
    if (!q.exec()) {
        qWarning() << "DatabasePrivate::addPlaylist: INSERT failed:" << errorText(q);
        return -1;
    }
    return q.lastInsertId().toInt();
}

// Finds or creates the row through d->addPlaylist(), then links it to the user. If user 1 adds a
// tagged playlist that becomes row 7 and user 2 adds the same source and tag, user 2 gets 7 as
// well and a link to the shared row, not a copy.
int DBase::addPlaylist(int user, const Database::Playlist& playlist)
{
    const int id = d->addPlaylist(playlist);
    // A failed add has no row to link: a link to -1 would be a dangling row.
    if (id < 1)
        return id;
    QSqlQuery q(d->db);
    q.prepare(QStringLiteral("INSERT into user_playlists (user, playlist) VALUES (:user, :id)"));
    q.bindValue(QStringLiteral(":user"), user);
    q.bindValue(QStringLiteral(":id"), id);
    q.exec();
    return id;
}

int DBase::playlistForTag(int source, QString tag)
{
    return d->playlistForTag(source, tag);
}

// Removes the playlist for all users, as the links are deleted by playlist alone.
void DBase::deletePlaylist(int playlist)
{
    // Ordered from the rows that refer to the playlist to the playlist itself, so that when each
    // statement succeeds, no link or entry names a row already gone. All of them use :pid, which
    // lets one loop bind them.
    static const char* const statements[] = {
        "DELETE FROM user_playlists WHERE playlist=:pid",
        "DELETE FROM playlist_track_list WHERE playlist_id=:pid",
        "DELETE FROM playlist WHERE id=:pid",
    };
    for (const char* statement : statements) {
        QSqlQuery q(d->db);
        q.prepare(QString::fromLatin1(statement));
        q.bindValue(QStringLiteral(":pid"), playlist);
        q.exec();
    }
}

QList<DBase::TitleId> DBase::getPlaylists(int user, int offset, int limit) const
{
    // Before initialisation the answer is an empty list, and no statement is prepared.
    if (!d->inited)
        return {};
    QSqlQuery q = preparedPlaylistList(d->db, user, QString(), QStringLiteral(" LIMIT :lim OFFSET :off"));
    // The helper binds only :user, so the placeholders of the tail are bound here.
    q.bindValue(QStringLiteral(":lim"), limit);
    q.bindValue(QStringLiteral(":off"), offset);
    if (!runSelect(q, "getPlaylists"))
        return {};
    return selectedTitleIds(q);
}

QList<DBase::TitleId> DBase::getPlaylistsOfType(int user, QString type) const
{
    if (!d->inited)
        return {};
    // For user 5 the filter reads "id IN (SELECT playlist FROM user_playlists WHERE user=:user)
    // AND type=:type"; for user 0 only "type=:type" is left.
    QSqlQuery q = preparedPlaylistList(d->db, user, QStringLiteral("type=:type"), QString());
    q.bindValue(QStringLiteral(":type"), type);
    if (!d->evalQuery(q))
        return {};
    return selectedTitleIds(q);
}

QString DBase::getNameForPlaylist(int playlist) const
{
    QSqlQuery q = preparedForId(d->db, QStringLiteral("SELECT name FROM playlist WHERE id=:id"), playlist);
    if (!selectFirstRow(q, "getNameForPlaylist",
                        "DBase::getNameForPlaylist: no results for id " + QString::number(playlist)))
        return QString();
    return q.value(0).toString();
}

// An id without a row updates nothing and gives no warning, since the statement itself succeeds.
void DBase::renamePlaylist(int playlist, QString name)
{
    QSqlQuery q(d->db);
    q.prepare(QStringLiteral("UPDATE playlist SET name=:nm WHERE id=:id"));
    q.bindValue(QStringLiteral(":nm"), name);
    q.bindValue(QStringLiteral(":id"), playlist);
    if (!q.exec())
        qWarning() << "DBase::renamePlaylist: UPDATE failed:" << errorText(q);
}

int DBase::numTracksInPlaylist(int playlist) const
{
    QSqlQuery q =
        preparedForId(d->db, QStringLiteral("SELECT COUNT(*) FROM playlist_track_list WHERE playlist_id=:id "), playlist);
    // The fallback is -1 because 0 is the valid count of an empty playlist.
    return selectedValue(q, "numTracksInPlaylist", -1).toInt();
}

// Returns track ids in playlist order. The offset counts entries, and a track entered twice is
// returned twice.
QList<int> DBase::getTracksForPlaylist(int playlist, int offset, int limit) const
{
    QSqlQuery q = preparedForId(d->db,
                                QStringLiteral("SELECT track_id FROM playlist_track_list WHERE playlist_id=:id "
                                               "ORDER BY position LIMIT :lim OFFSET :off"),
                                playlist);
    q.bindValue(QStringLiteral(":lim"), limit);
    q.bindValue(QStringLiteral(":off"), offset);
    if (!runSelect(q, "getTracksForPlaylist"))
        return {};
    return selectedIds(q);
}

// Replaces the whole list with the given tracks in their order; an empty list leaves the playlist
// without entries. A track that cannot be inserted is skipped with a warning and the others still
// go in.
void DBase::setPlaylistTracks(int playlist, QList<int> tracks)
{
    // One unit: no reader and no crash sees the list emptied and not yet
    // refilled.
    Savepoint unit(d->db, QStringLiteral("set_playlist_tracks"));
    {
        QSqlQuery q(d->db);
        q.prepare(QStringLiteral("DELETE FROM playlist_track_list WHERE playlist_id=:pid"));
        q.bindValue(QStringLiteral(":pid"), playlist);
        if (!q.exec()) {
            qWarning() << "DBase::setPlaylistTrack: DELETE failed:" << errorText(q);
            return;
        }
    }
    QSqlQuery insert(d->db);
    insert.prepare(QStringLiteral("INSERT into playlist_track_list ( playlist_id, track_id, position )  "
                                  "VALUES (:pid, :tid, :pos)"));
    // Stays bound across the executions below; only the track and its position change.
    insert.bindValue(QStringLiteral(":pid"), playlist);
    // Numbered from 0, as an append numbers, and only inserted entries take
    // a position: a gap or a repeat would make a later append collide.
    int position = 0;
    for (int track : qAsConst(tracks)) {
        insert.bindValue(QStringLiteral(":tid"), track);
        insert.bindValue(QStringLiteral(":pos"), position);
        // For tracks 5, 9 and 7 with 9 failing, 5 gets position 0 and 7 gets position 1.
        if (insert.exec())
            ++position;
        else
            qWarning() << "failed to insert new track:" << errorText(insert);
    }
    unit.release();
}

// A negative position appends; any other puts the track there and moves the later entries up. The
// position must not exceed the number of entries, as it is stored as given.
bool DBase::insertIntoPlaylist(int track, int playlist, int position)
{
    if (position < 0) {
        QSqlQuery* count = d->getQuery("maxPlaylistPos",
                                       QStringLiteral("SELECT count(*) from playlist_track_list WHERE playlist_id=:pid"));
        count->bindValue(QStringLiteral(":pid"), playlist);
        if (!d->evalQuery(*count))
            return false;
        // Entries at 0, 1 and 2 give a count of 3, which is the next free position. This holds
        // only while the positions have no gaps.
        position = count->next() ? count->value(0).toInt() : 0;
        // The named query outlives this call, so its result set is closed here instead of staying
        // active until the next append.
        count->finish();
    } else {
        // Inserting at 1 into entries at 0, 1 and 2 moves the last two to 2 and 3, which frees 1.
        // This has to run before the INSERT, or the new entry would be shifted too.
        QSqlQuery* update = d->getQuery("playistPosUpdate",
                                        QStringLiteral("UPDATE playlist_track_list SET position=position+1 "
                                                       "WHERE playlist_id=:pid AND position>=:index"));
        update->bindValue(QStringLiteral(":pid"), playlist);
        update->bindValue(QStringLiteral(":index"), position);
        if (!d->evalQuery(*update))
            return false;
    }
    QSqlQuery* insert = d->getQuery("insertIntoPlaylist",
                                    QStringLiteral("INSERT INTO playlist_track_list ( playlist_id, track_id, position ) "
                                                   "VALUES(:pid, :tid, :pos)"));
    insert->bindValue(QStringLiteral(":pid"), playlist);
    insert->bindValue(QStringLiteral(":tid"), track);
    insert->bindValue(QStringLiteral(":pos"), position);
    return d->evalQuery(*insert);
}

// Takes the position first and the playlist second. Both are ints, so the compiler does not notice
// them swapped.
void DBase::removeFromPlaylist(int position, int playlist)
{
    removeEntry(d, position, playlist);
}

// Moves the entries at the given positions to just behind the entry at `after`, with -1 meaning
// the front. The moved entries keep their order in the list, whatever order the positions are
// passed in.
void DBase::moveTracksAfterInPlaylist(int playlist, QList<int> positions, int after)
{
    // std::unique only drops neighbours that are equal, so the sort has to come first.
    std::sort(positions.begin(), positions.end());
    // A repeated position is one entry and moves once.
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    qDebug() << "Moves tracks" << positions << "after" << after << "in playlist" << playlist;
    if (positions.contains(after)) {
        qWarning() << "Cant move tracks after a track that is in the moved selection.";
        return;
    }
    if (positions.isEmpty())
        return;

    // The whole list in its order. The move is worked out here and written
    // as one renumbering that touches each entry at most once, instead of
    // shifting every later entry for each entry taken out and put back.
    struct Entry
    {
        qint64 id;
        // Kept as a QVariant so that a NULL position can be told from 0.
        QVariant position;
    };
    QVector<Entry> kept;
    QVector<Entry> moved;
    // The selected positions that hold an entry, ascending: a position
    // without one moves nothing.
    QVector<int> present;
    {
        // The block ends the SELECT before the updates to the same table begin.
        QSqlQuery q(d->db);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT id, position FROM playlist_track_list WHERE playlist_id=:pid "
                                 "ORDER BY position, id"));
        q.bindValue(QStringLiteral(":pid"), playlist);
        if (!q.exec()) {
            qWarning() << "DBase::moveTracksAfterInPlaylist: SELECT failed:" << __FILE__ << __LINE__
                       << errorText(q);
            return;
        }
        const QSet<int> selected(positions.begin(), positions.end());
        while (q.next()) {
            const Entry entry{q.value(0).toLongLong(), q.value(1)};
            // toInt() turns NULL into 0, so without the null test an entry lacking a position
            // would move along with position 0.
            if (!entry.position.isNull() && selected.contains(entry.position.toInt())) {
                // Rows arrive by ascending position, so comparing with the last one is enough. Two
                // entries sharing position 4 both move, but 4 is noted once.
                if (present.isEmpty() || present.last() != entry.position.toInt())
                    present.append(entry.position.toInt());
                moved.append(entry);
            } else {
                kept.append(entry);
            }
        }
    }
    if (moved.isEmpty())
        return;

    const int count = kept.size() + moved.size();
    // An after beyond the last entry means the end (a gap there would
    // collide with later appends); one below -1 means the front. The target
    // is the index, among the entries that stay, after which the moved ones
    // go.
    int target;
    if (after >= count) {
        // With 5 entries, positions 1 and 2 selected and an after of 9, this is 5 - 2 - 1 = 2, the
        // last index among the three that stay.
        target = count - present.size() - 1;
    } else {
        after = qMax(after, -1);
        // Each selected position below after pulls the target down by one. Moving 0 and 1 of A B C
        // D E after 3 gives 3 - 2 = 1, which is D among the staying C D E, and the order becomes C
        // D A B E.
        target = after - int(std::count_if(present.begin(), present.end(), [after](int p) { return p < after; }));
    }
    // When all entries are selected, kept is empty and both bounds are -1.
    target = qBound(-1, target, kept.size() - 1);

    QVector<Entry> order;
    order.reserve(count);
    // A target of -1 takes nothing here and all of kept below, which puts the moved entries first.
    order += kept.mid(0, target + 1);
    order += moved;
    order += kept.mid(target + 1);

    // One unit: a move that fails part-way is undone, not left half
    // renumbered.
    Savepoint unit(d->db, QStringLiteral("move_playlist_tracks"));
    // Without an open savepoint a failure could not be undone, so nothing is written.
    if (!unit.isOpen())
        return;
    // Goes by row id, because part-way through two entries can share a position.
    QSqlQuery* renumber = d->getQuery("playlistRenumber",
                                      QStringLiteral("UPDATE playlist_track_list SET position=:pos WHERE id=:id"));
    for (int i = 0; i < order.size(); ++i) {
        const Entry& entry = order.at(i);
        // Entries already in place are left alone: in the order C D A B E only E keeps its
        // position, so four updates run. A NULL position is written in any case.
        if (!entry.position.isNull() && entry.position.toInt() == i)
            continue;
        renumber->bindValue(QStringLiteral(":pos"), i);
        renumber->bindValue(QStringLiteral(":id"), entry.id);
        if (!renumber->exec()) {
            qWarning() << "DBase::moveTracksAfterInPlaylist: UPDATE failed:" << errorText(*renumber);
            qWarning() << "DBase::moveTracksAfterInPlaylist: move undone";
            return;
        }
    }
    unit.release();
}
