/*
 * Merges one share's user name, password and path into the user's stored map once the connection
 * attempt has succeeded, and schedules its own deletion whatever the outcome.
 */
#include "CredentialWriter.h"

#include "DBase.h"

#include <QDebug>

const char* const CredentialWriter::USERDATA_KEY = "source-unc-credentials";

CredentialWriter::CredentialWriter(DBase* db, int userId, const UsernamePassword& credentials)
    : db(db)
    , userId(userId)
    , credentials(credentials)
{
}

void CredentialWriter::write(const QString& path, bool success)
{
    // Deletion is deferred, so the members stay valid for the rest of this call; placed before the
    // early returns, it covers those too.
    deleteLater();
    if (!success) {
        qWarning() << "CredentialWriter::write: credentials appear invalid; ignoring";
        return;
    }
    if (!db)
        return;
    const QString key = QLatin1String(USERDATA_KEY);
    // Merged into what is stored: the credentials of other shares stay.
    QVariantMap stored = db->getDataForUser(userId, key);
    stored.insert(path,
        QVariantMap {{QStringLiteral("username"), credentials.username},
            {QStringLiteral("password"), credentials.password},
            {QStringLiteral("path"), credentials.path}});
    db->setDataForUser(userId, key, stored);
}
