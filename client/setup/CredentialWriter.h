#pragma once

#include "UsernamePassword.h"

#include <QObject>
#include <QPointer>

class DBase;

// Stores the credentials of one connection attempt in the user's data when
// the attempt succeeds. Created without parent; deletes itself once told the
// outcome.
class CredentialWriter : public QObject
{
    Q_OBJECT
public:
    // The per-user data key of the stored credentials: share path (upper
    // case) -> {"username", "password", "path"}.
    static const char* const USERDATA_KEY;

    CredentialWriter(DBase* db, int userId, const UsernamePassword& credentials);

public slots:
    void write(const QString& path, bool success);

private:
    QPointer<DBase> db;
    int userId;
    UsernamePassword credentials;
};
