/*
 * Manages users, the data stored for them by key, and the bit mask of the sources set for them.
 * General data and the avatar image share the table user_data, so both writers go through one
 * helper that counts the entry and then updates or inserts it. Most statements run through
 * evalQuery or evalSelect1, which log a failure; methods with a result then return -1, false, or
 * an empty or zero value.
 */
#include "DBase.h"

#include "DatabasePrivate.h"
#include "JSON.h"
#include "ReplicaText.h"
#include "SourceMask.h"
#include "TitleId.h"

#include <QDebug>

namespace {

// Reserved within user_data: a map stored through setDataForUser under this key would replace the
// user's image, as both use the same entry.
const QString AVATAR_KEY = QStringLiteral("avatar");

}

// Returns the new row's id, or -1 when the insert failed. The mask starts at 0, so a new user has
// no source set.
int DBase::addUser(QString name)
{
    QSqlQuery q(d->db);
    q.prepare(QStringLiteral("INSERT INTO user (name, sourceMask) VALUES (:nm, 0)"));
    q.bindValue(QStringLiteral(":nm"), name);
    if (!d->evalQuery(q))
        return -1;
    return q.lastInsertId().toInt();
}

void DBase::renameUser(int user, QString name)
{
    QSqlQuery q(d->db);
    q.prepare(QStringLiteral("UPDATE user SET name=:nm WHERE id=:id"));
    q.bindValue(QStringLiteral(":id"), user);
    q.bindValue(QStringLiteral(":nm"), name);
    d->evalQuery(q);
}

void DBase::deleteUser(int user)
{
    // The ids are gathered first and the query's scope ends before deletePlaylist runs, so no
    // SELECT is still open on user_playlists during the deletes.
    QList<int> playlists;
    {
        QSqlQuery q(d->db);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT playlist FROM user_playlists WHERE user=:id"));
        q.bindValue(QStringLiteral(":id"), user);
        if (d->evalQuery(q)) {
            while (q.next())
                playlists.append(q.value(0).toInt());
        }
    }
    for (int playlist : qAsConst(playlists))
        deletePlaylist(playlist);
    {
        QSqlQuery q(d->db);
        q.prepare(QStringLiteral("DELETE FROM streamed WHERE user=:id"));
        q.bindValue(QStringLiteral(":id"), user);
        d->evalQuery(q);
    }
    // The user's row goes last: if the process stops earlier, the user is still listed and the
    // deletion can be run again.
    QSqlQuery q(d->db);
    q.prepare(QStringLiteral("DELETE FROM user WHERE id=:id"));
    q.bindValue(QStringLiteral(":id"), user);
    d->evalQuery(q);
}

QList<DBase::TitleId> DBase::listUsers() const
{
    QSqlQuery q(d->db);
    q.setForwardOnly(true);
    // The key is tested in the ON clause and not in a WHERE, so a user without an avatar keeps a
    // row, with a NULL image. In a WHERE the test would drop that user from the list.
    q.prepare(QStringLiteral("SELECT user.id, " REPLICA_NAME_SQL("user", "user", "name") ", user_data.json FROM "
                             "user LEFT JOIN user_data "
                             "ON user.id=user_data.user_id AND user_data.key=:key"));
    q.bindValue(QStringLiteral(":key"), AVATAR_KEY);
    QList<TitleId> users;
    if (!d->evalQuery(q))
        return users;
    while (q.next())
        users.append(TitleId(ReplicaText::name(q.value(1)), q.value(0).toInt(), QString(), q.value(2).toByteArray()));
    return users;
}

QVariantMap DBase::getDataForUser(int user, const QString& key)
{
    QSqlQuery q(d->db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT json FROM user_data WHERE user_id=:user AND key=:key"));
    q.bindValue(QStringLiteral(":user"), user);
    q.bindValue(QStringLiteral(":key"), key);
    // evalSelect1 needs a row, so a key that was not written yet is logged and gives an empty map,
    // just as a failed query does.
    if (!d->evalSelect1(q)) {
        qWarning() << "DBase::getDataForUser: failed to find any data for user:" << user << "with key:" << key;
        return QVariantMap();
    }
    return JSON::JSONToVariant(q.value(0).toString()).toMap();
}

namespace {

// The count-then-write of one user_data entry; the value is bound to the
// placeholder the statements name.
bool writeUserData(DBase::DatabasePrivate* d, int user, const QString& key, const QVariant& value,
                   const QString& placeholder, const char* countFailure)
{
    // Decides between UPDATE and INSERT below. The inner scope ends the SELECT before the write
    // starts on the same connection.
    int count = 0;
    {
        QSqlQuery q(d->db);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT count(*) FROM user_data WHERE user_id=:user AND key=:key"));
        q.bindValue(QStringLiteral(":user"), user);
        q.bindValue(QStringLiteral(":key"), key);
        if (!d->evalSelect1(q)) {
            qWarning() << countFailure;
            return false;
        }
        count = q.value(0).toInt();
    }
    QSqlQuery write(d->db);
    // Only the placeholder's name is put into the text, so ":data" gives "SET json=:data"; the
    // value itself is bound. The name becomes part of the SQL and must therefore be a fixed
    // literal, as both callers pass.
    if (count != 0)
        write.prepare(QStringLiteral("UPDATE user_data SET json=%1 WHERE user_id=:user AND key=:key").arg(placeholder));
    else
        write.prepare(QStringLiteral("INSERT INTO user_data ( user_id, key, json ) VALUES ( :user, :key, %1 )")
                          .arg(placeholder));
    write.bindValue(QStringLiteral(":user"), user);
    write.bindValue(QStringLiteral(":key"), key);
    write.bindValue(placeholder, value);
    return write.exec();
}

}

bool DBase::setDataForUser(int user, const QString& key, const QVariantMap& data)
{
    return writeUserData(d, user, key, JSON::VariantToJSON(QVariant(data)), QStringLiteral(":json"),
                         "DBase::setDataForUser: failed to query table user_data");
}

QByteArray DBase::getDataForAvatar(int user)
{
    QSqlQuery q(d->db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT json FROM user_data WHERE user_id=:user AND key=:key"));
    q.bindValue(QStringLiteral(":user"), user);
    q.bindValue(QStringLiteral(":key"), AVATAR_KEY);
    if (!d->evalSelect1(q)) {
        qWarning() << "DBase::getDataForAvatar: failed to find any data for user:" << user;
        return QByteArray();
    }
    // The bytes come back as stored, without the JSON parsing of getDataForUser, although they sit
    // in the same column.
    return q.value(0).toByteArray();
}

bool DBase::setDataForAvatar(int user, QByteArray image)
{
    // A QByteArray is bound as a blob, so the image goes into the json column byte for byte and
    // not as text.
    return writeUserData(d, user, AVATAR_KEY, image, QStringLiteral(":data"),
                         "DBase::setDataForAvatar: failed to query table user");
}

qint64 DBase::sourceMaskForUser(int user)
{
    // An id below 1 gets an empty mask without a query or a warning; an unknown id of 1 or more
    // also gives 0, but evalSelect1 logs it.
    if (user < 1)
        return 0;
    QSqlQuery q(d->db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT sourceMask FROM user WHERE id=:id"));
    q.bindValue(QStringLiteral(":id"), user);
    if (!d->evalSelect1(q))
        return 0;
    return q.value(0).toLongLong();
}

void DBase::setSourceFlagForUser(int user, int source, bool flag)
{
    // Only ids 1 to 62 have a bit; a wider shift is undefined or reaches
    // the sign bit.
    if (source < Database::FIRST_MASK_SOURCE || source > Database::LAST_MASK_SOURCE) {
        qWarning() << "DBase::setSourceFlagForUser: source id has no mask bit:" << source;
        return;
    }
    const qint64 old = sourceMaskForUser(user);
    const qint64 bit = Database::sourceMaskBit(source);
    // With an old mask of 5 (binary 101), setting bit 2 gives 7 and clearing bit 4 gives 1.
    // Setting bit 4 again leaves 5, and then nothing is written.
    const qint64 mask = flag ? (old | bit) : (old & ~bit);
    if (mask == old)
        return;
    QSqlQuery q(d->db);
    q.prepare(QStringLiteral("UPDATE user SET sourceMask=:mask WHERE id=:id"));
    q.bindValue(QStringLiteral(":id"), user);
    q.bindValue(QStringLiteral(":mask"), mask);
    d->evalQuery(q);
}
