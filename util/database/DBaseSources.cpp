/*
 * Keeps sources and streamed items in the database, running its SQL directly or through the query
 * helpers of DatabasePrivate. A source starts in addSource, which gives it the lowest free id, and
 * ends in deleteSource, which keeps the row but gives up the id, so that the uuid can still be
 * recognised and the id used again. Streamed items are looked up by type, uuid and user before an
 * insert, and their extra data is stored as JSON text. A user number below 1 stands for no
 * particular user in the streamed item and radio station calls.
 */
#include "DBase.h"

#include "DatabasePrivate.h"
#include "JSON.h"
#include "SourceMask.h"
#include "TitleId.h"

#include <QDebug>

#include <limits>

namespace {

// The same key is read from incoming items and written into the map of getStreamInfo, so stream
// data keeps its name in both directions.
const QString STREAM_TYPE_KEY = QStringLiteral("streamType");
const QString STREAM_DATA_KEY = QStringLiteral("streamData");

// The value of the key as text, NULL when the key is absent.
QVariant textOrNull(const QVariantMap& map, const QString& key)
{
    // Keeps an absent key apart from an empty text: an item without "name" stores NULL as its
    // title, one with an empty name stores "".
    return map.contains(key) ? QVariant(map.value(key).toString()) : QVariant();
}

}

// Returns the new id, or -1 when a query fails or no id is free. The id is chosen here and not
// taken from source.id, which is ignored.
int DBase::addSource(const Database::Source& source)
{
    const int limit = Database::maxLibraryCount();
    int id = -1;
    {
        // The block ends the counting query before the INSERT is prepared.
        QSqlQuery count(d->db);
        count.setForwardOnly(true);
        count.prepare(QStringLiteral("SELECT COUNT(*) FROM source WHERE id=:id"));
        // Tries the ids upwards from 1, so gaps are filled first: with ids 1, 2 and 4 in use the
        // new source gets 3. Deleted sources have a NULL id, which equals no candidate, so their
        // former ids count as free.
        for (int candidate = 1; candidate <= limit; ++candidate) {
            count.bindValue(QStringLiteral(":id"), candidate);
            if (!d->evalSelect1(count))
                return -1;
            if (count.value(0).toInt() == 0) {
                id = candidate;
                break;
            }
        }
    }
    if (id == -1) {
        qWarning() << "too many sources, unable to add another";
        return -1;
    }
    QSqlQuery q(d->db);
    q.prepare(QStringLiteral("INSERT INTO source ( id, name, uuid, stamp, state ) VALUES ( :id, :name, :uuid, :stamp, :state)"));
    q.bindValue(QStringLiteral(":id"), id);
    q.bindValue(QStringLiteral(":name"), source.name);
    q.bindValue(QStringLiteral(":uuid"), source.uuid);
    q.bindValue(QStringLiteral(":stamp"), source.stamp);
    q.bindValue(QStringLiteral(":state"), source.state);
    return d->evalQuery(q) ? id : -1;
}

// An unknown id or a failed query gives back a default-constructed Source; its id is set only once
// a row has been read.
Database::Source DBase::getSource(int id) const
{
    Database::Source source;
    QSqlQuery q(d->db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT name, uuid, stamp, state FROM source WHERE id=:id"));
    q.bindValue(QStringLiteral(":id"), id);
    if (!d->evalSelect1(q))
        return source;
    source.id = id;
    source.name = q.value(0).toString();
    source.uuid = q.value(1).toString();
    source.stamp = q.value(2).toInt();
    source.state = q.value(3).toInt();
    return source;
}

// An id without a row changes nothing and gives no warning, because an UPDATE that matches no row
// still succeeds.
void DBase::renameSource(int id, QString name)
{
    QSqlQuery q(d->db);
    q.prepare(QStringLiteral("UPDATE source SET name=:nm WHERE id=:id"));
    q.bindValue(QStringLiteral(":nm"), name);
    q.bindValue(QStringLiteral(":id"), id);
    if (!q.exec())
        qWarning() << "DBase::renameSource: failed:" << q.lastError().text();
}

void DBase::updateSourceStamp(int id, int stamp)
{
    QSqlQuery q(d->db);
    q.prepare(QStringLiteral("UPDATE source SET stamp=:s WHERE id=:id"));
    q.bindValue(QStringLiteral(":s"), stamp);
    q.bindValue(QStringLiteral(":id"), id);
    d->evalQuery(q);
}

void DBase::updateSourceState(int id, Database::SourceState state)
{
    QSqlQuery q(d->db);
    q.prepare(QStringLiteral("UPDATE source SET state=:s WHERE id=:id"));
    // Stored as the plain number that isSourceDeleted later compares with SourceDeleted.
    q.bindValue(QStringLiteral(":s"), int(state));
    q.bindValue(QStringLiteral(":id"), id);
    d->evalQuery(q);
}

// The row stays behind as a record of the uuid, marked deleted and with a NULL id, which takes it
// out of allSources and getSource. Clearing the bit in the user masks matters because addSource
// may give the same id to another source, which would otherwise inherit the old setting of each
// user.
void DBase::deleteSource(int id)
{
    // Only ids 1 to 62 have a mask bit to clear; a wider shift is undefined
    // or reaches the sign bit.
    if (id < Database::FIRST_MASK_SOURCE || id > Database::LAST_MASK_SOURCE) {
        qWarning() << "DBase::deleteSource: source id has no mask bit:" << id;
        return;
    }
    {
        QSqlQuery q(d->db);
        q.prepare(QStringLiteral("UPDATE source SET state=:delState, id=NULL WHERE id=:id"));
        q.bindValue(QStringLiteral(":delState"), int(Database::SourceDeleted));
        q.bindValue(QStringLiteral(":id"), id);
        d->evalQuery(q);
    }
    // All bits but that of the source, with the sign bit cleared so that the number is never
    // negative. For a bit of 8 the complement is -9, and the result 9223372036854775807 - 8 =
    // 9223372036854775799.
    const qint64 keep = ~Database::sourceMaskBit(id) & std::numeric_limits<qint64>::max();
    QSqlQuery q(d->db);
    q.prepare(QStringLiteral("UPDATE user SET sourceMask = sourceMask & ") + QString::number(keep));
    d->evalQuery(q);
}

// Looks up by uuid because a deleted source has no id any more. An unknown uuid and a failed query
// both give false.
bool DBase::isSourceDeleted(QString uuid) const
{
    QSqlQuery q(d->db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT state FROM source WHERE uuid=:id"));
    q.bindValue(QStringLiteral(":id"), uuid);
    return q.exec() && q.next() && q.value(0).toInt() == Database::SourceDeleted;
}

int DBase::sourceForSourceUUID(QByteArray uuid) const
{
    QSqlQuery q(d->db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT id FROM source WHERE uuid=:id"));
    // Bound as text: a byte array binds as a BLOB, which never equals the
    // stored text.
    q.bindValue(QStringLiteral(":id"), QString::fromUtf8(uuid));
    if (!q.exec() || !q.next())
        return -1;
    // The NULL id of a deleted source reads as 0, so 0 means known but deleted, while -1 means not
    // found or failed.
    return q.value(0).toInt();
}

QList<int> DBase::allSources() const
{
    QList<int> ids;
    QSqlQuery q(d->db);
    q.setForwardOnly(true);
    // Leaves out deleted sources, whose rows remain without an id; they would otherwise appear in
    // the list as 0.
    q.prepare(QStringLiteral("SELECT id FROM source WHERE id IS NOT NULL"));
    if (!q.exec())
        return ids;
    while (q.next())
        ids.append(q.value(0).toInt());
    return ids;
}

namespace {

// Replaces the contents of ids and does not add to them. Clearing comes first, so after a failed
// query the caller holds an empty set and not the ids of an earlier call. The sql must contain the
// placeholder :id.
void collectIds(QSqlDatabase& db, const QString& sql, int id, QSet<int>& ids, const char* failure)
{
    ids.clear();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(sql);
    q.bindValue(QStringLiteral(":id"), id);
    if (!q.exec()) {
        qWarning() << failure << q.lastError().text();
        return;
    }
    while (q.next())
        ids.insert(q.value(0).toInt());
}

}

void DBase::listPlaylistsForSource(int id, QSet<int>& ids)
{
    collectIds(d->db, QStringLiteral("SELECT id FROM playlist WHERE source=:id"), id, ids,
               "DBase::listPlaylistsForSource: failed:");
}

void DBase::listTracksForSource(int id, QSet<int>& ids)
{
    collectIds(d->db, QStringLiteral("SELECT id FROM track WHERE source=:id"), id, ids,
               "DBase::listTracksForSource: failed:");
}

// Returns the id of the new or already stored item, or -1 on failure. A stored item is returned as
// it is: a new name or new data in the map is not written, which is the task of updateStreamed.
int DBase::addStreamed(int user, QVariantMap item)
{
    if (!item.contains(STREAM_TYPE_KEY)) {
        qWarning() << "addStreamed: missing streamType";
        return -1;
    }
    const QVariant data = item.contains(STREAM_DATA_KEY) ? QVariant(JSON::VariantToJSON(item.value(STREAM_DATA_KEY)))
                                                         : QVariant();
    const QString type = item.value(STREAM_TYPE_KEY).toString();
    // An item without a uuid looks up a null string, which binds as NULL and equals nothing in
    // SQL, so such items are inserted again at each call.
    const int existing = findStreamed(type, item.value(QStringLiteral("uuid")).toString(), user);
    if (existing >= 0)
        return existing;

    QSqlQuery q(d->db);
    q.prepare(QStringLiteral("INSERT INTO streamed (user, type, uuid, title, json) VALUES (:user, :ty, :uuid, :title, :data)"));
    // An item for no particular user is stored with a NULL user, so a later findStreamed for user
    // 1 does not find it.
    q.bindValue(QStringLiteral(":user"), user >= 1 ? QVariant(user) : QVariant());
    q.bindValue(QStringLiteral(":ty"), type);
    q.bindValue(QStringLiteral(":uuid"), textOrNull(item, QStringLiteral("uuid")));
    q.bindValue(QStringLiteral(":title"), textOrNull(item, QStringLiteral("name")));
    q.bindValue(QStringLiteral(":data"), data);
    if (!d->evalQuery(q))
        return -1;
    return q.lastInsertId().toInt();
}

// With a user below 1 the owner is left out of the condition, and an item of any user can be the
// answer. Returns -1 when nothing matches or the query fails.
int DBase::findStreamed(QString type, QString uuid, int user) const
{
    QSqlQuery q(d->db);
    q.setForwardOnly(true);
    if (user < 1) {
        q.prepare(QStringLiteral("SELECT id FROM streamed WHERE type=:type AND uuid=:uuid"));
    } else {
        q.prepare(QStringLiteral("SELECT id FROM streamed WHERE type=:type AND uuid=:uuid AND user=:user"));
        q.bindValue(QStringLiteral(":user"), user);
    }
    q.bindValue(QStringLiteral(":type"), type);
    q.bindValue(QStringLiteral(":uuid"), uuid);
    if (!d->evalQuery(q) || !q.next())
        return -1;
    return q.value(0).toInt();
}

// Returns a map, or an invalid QVariant when the row cannot be read. The title comes back under
// "title", although addStreamed and updateStreamed take it under "name".
QVariant DBase::getStreamInfo(int id) const
{
    QSqlQuery q(d->db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT title, uuid, type, json FROM streamed WHERE id=:id"));
    q.bindValue(QStringLiteral(":id"), id);
    if (!d->evalSelect1(q))
        return QVariant();
    QVariantMap info;
    info.insert(QStringLiteral("id"), id);
    info.insert(QStringLiteral("title"), q.value(0).toString());
    info.insert(QStringLiteral("uuid"), q.value(1).toString());
    info.insert(QStringLiteral("type"), q.value(2).toString());
    const QString json = q.value(3).toString();
    // The streamData key is present in the result even without stored data; its value is then an
    // invalid QVariant, and the JSON parser is not run on an empty text.
    info.insert(STREAM_DATA_KEY, json.isEmpty() ? QVariant() : JSON::JSONToVariant(json));
    return info;
}

// Data and title are written by separate statements, each only when its key is present, so a map
// with just "name" leaves the JSON untouched. Other keys, such as the uuid or type, are ignored.
void DBase::updateStreamed(int id, QVariantMap item)
{
    if (item.contains(STREAM_DATA_KEY)) {
        QSqlQuery q(d->db);
        q.prepare(QStringLiteral("UPDATE streamed SET json=:data WHERE id=:id"));
        q.bindValue(QStringLiteral(":data"), JSON::VariantToJSON(item.value(STREAM_DATA_KEY)));
        q.bindValue(QStringLiteral(":id"), id);
        d->evalQuery(q);
    }
    if (item.contains(QStringLiteral("name"))) {
        QSqlQuery q(d->db);
        q.prepare(QStringLiteral("UPDATE streamed SET title=:title WHERE id=:id"));
        q.bindValue(QStringLiteral(":title"), item.value(QStringLiteral("name")).toString());
        q.bindValue(QStringLiteral(":id"), id);
        d->evalQuery(q);
    }
}

void DBase::deleteStreamed(int id)
{
    QSqlQuery q(d->db);
    q.prepare(QStringLiteral("DELETE FROM streamed WHERE id=:id"));
    q.bindValue(QStringLiteral(":id"), id);
    d->evalQuery(q);
}

// Removes the matching items of all users, as the user is not part of the condition.
void DBase::deleteStreamedByUuidAndType(QString uuid, QString type)
{
    QSqlQuery q(d->db);
    q.prepare(QStringLiteral("DELETE FROM streamed WHERE uuid=:uuid AND type=:type"));
    q.bindValue(QStringLiteral(":uuid"), uuid);
    q.bindValue(QStringLiteral(":type"), type);
    d->evalQuery(q);
}

// A user below 1 gets the stations of all users. The statement has no ORDER BY, so the order of
// rows across pages is left to the database. A failed query gives an empty list.
QList<DBase::TitleId> DBase::getRadioStations(int user, int offset, int limit) const
{
    QList<TitleId> stations;
    QSqlQuery q(d->db);
    q.setForwardOnly(true);
    if (user < 1) {
        q.prepare(QStringLiteral("SELECT id, title FROM streamed WHERE type='RadioTime' LIMIT :lim OFFSET :off"));
    } else {
        q.prepare(QStringLiteral("SELECT id, title FROM streamed WHERE type='RadioTime' AND user=:user LIMIT :lim OFFSET :off"));
        q.bindValue(QStringLiteral(":user"), user);
    }
    q.bindValue(QStringLiteral(":lim"), limit);
    q.bindValue(QStringLiteral(":off"), offset);
    if (!d->evalQuery(q))
        return stations;
    while (q.next())
        stations.append(TitleId(q.value(1).toString(), q.value(0).toInt()));
    return stations;
}
