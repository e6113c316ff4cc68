#include "StreamingCredentials.h"

#include "ClientDb.h"
#include "DCController.h"
#include "Node.h"

#include <QStringList>
#include <QVariantMap>

const char* const StreamingCredentials::WE7_KEY = "we7";
const char* const StreamingCredentials::DEEZER_KEY = "deezer";

namespace {
// The first firmware revision whose master takes "setUserData"; older ones
// get the record written into the replica.
constexpr int SET_USER_DATA_REVISION = 16721;
const QString USERNAME_MEMBER = QStringLiteral("username");
const QString PASSWORD_MEMBER = QStringLiteral("password");
const QString VALID_MEMBER = QStringLiteral("credentialsValid");
}

bool StreamingCredentials::masterStoresUserData(const QString& softwareVersion)
{
    const QStringList parts = softwareVersion.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return false;
    bool numeric = false;
    const int revision = parts.at(2).toInt(&numeric);
    return numeric && revision >= SET_USER_DATA_REVISION;
}

bool StreamingCredentials::store(DCController* controller, int userId, const QString& key,
                                 const StreamingUserData& data)
{
    const QSharedPointer<Node> master = controller ? controller->master() : QSharedPointer<Node>();
    if (!master)
        return false;
    // User 0 stands for all users, who have no account of their own: a
    // record filed under it would be a password stored under no user.
    if (userId <= 0)
        return false;
    ClientDb* db = controller->database();
    if (!db)
        return false;
    const QVariantMap record {{USERNAME_MEMBER, data.username},
                              {PASSWORD_MEMBER, data.password},
                              {VALID_MEMBER, data.credentialsValid}};
    const QVariantMap stored = db->getDataForUser(userId, key);
    if (stored == record)
        return true;
    // A record without a name clears the account. Where none is stored (a
    // sign-in dialog cancelled by a user who never signed in) there is
    // nothing to clear, and the empty record would reach the master as a
    // null name and password.
    if (data.username.isEmpty() && stored.value(USERNAME_MEMBER).toString().isEmpty()
        && stored.value(PASSWORD_MEMBER).toString().isEmpty())
        return true;
    if (masterStoresUserData(master->softwareVersion())) {
        master->call(QStringLiteral("setUserData"), QVariantList {userId, key, record});
        return true;
    }
    return db->setDataForUser(userId, key, record);
}

StreamingUserData StreamingCredentials::read(DCController* controller, int userId, const QString& key)
{
    ClientDb* db = controller ? controller->database() : nullptr;
    if (!db)
        return StreamingUserData();
    const QVariantMap stored = db->getDataForUser(userId, key);
    StreamingUserData data;
    data.username = stored.value(USERNAME_MEMBER).toString();
    data.password = stored.value(PASSWORD_MEMBER).toString();
    data.credentialsValid = stored.value(VALID_MEMBER).toBool();
    return data;
}
