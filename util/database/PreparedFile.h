#pragma once

#include "FileIdentity.h"
#include "LongNames.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

// What opening a database file reads before the engine uses it: the
// integrity check and, for a replica, its long names (LongNames.h). Both read
// the whole file, seconds for a master's file of huge names; done ahead on a
// thread of its own, the opening on the GUI thread takes them from here.
struct PreparedFile
{
    QString path;
    // The file as it was checked: a file changed since is checked again.
    FileIdentity identity;
    bool intact = false;
    // What the file lacks of what its reader needs (the file check given
    // to of()); empty when nothing, or when no check was given.
    QStringList lacking;
    bool namesListed = false;
    LongNames::List longNames;

    // Whether this holds for the file at path as it is now.
    bool holdsFor(const QString& filePath) const;

    // Whether a file may take the place of the database: intact and lacking
    // nothing.
    bool usable() const { return intact && lacking.isEmpty(); }

    // The same file, renamed to path since it was checked: a rename
    // changes only its status change time.
    void movedTo(const QString& newPath);

    // Checks the file at path with a connection of its own, opened for
    // reading only, runs the file check if one is given and lists its long
    // names if asked: on the calling thread, whichever it is. The check
    // runs with `pageCache` pages.
    static PreparedFile of(const QString& path, int pageCache, bool listNames,
                           const std::function<QStringList(const QSqlDatabase&)>& fileCheck = {});
};
