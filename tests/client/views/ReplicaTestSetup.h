#pragma once

#include "TestSupport.h"

#include "DatabasePaths.h"
#include "Settings.h"
#include "services/ServiceSettings.h"

#include <QByteArray>
#include <QDir>
#include <QStringList>

// The service clients' hosts point at a closed port on this machine: the
// descriptions of streamed tracks ask nothing outside it.
inline void keepServicesLocal()
{
    for (const Settings::Key& host : {Settings::TUNEIN_HOST, Settings::TUNEIN_SECURE_HOST,
                                      Settings::DEEZER_HOST, Settings::WE7_HOST,
                                      Settings::WE7_SECURE_HOST})
        Settings::setValue<QString>(Settings::SECTION_SERVICES + host, "127.0.0.1:1");
}

// Makes the folder the database folder and writes a replica there with
// tests/fixtures/make_library.py and the arguments, then runs the python3
// script on it (its first argument the file). What went wrong, empty when
// nothing did.
inline QByteArray writeTestReplica(const QString& folder, const QStringList& libraryArguments,
                                   const char* rowsScript)
{
    if (!QDir().mkpath(folder))
        return "cannot make " + folder.toUtf8();
    setDatabaseDir(folder);
    OrvaneTest::ProcessResult made = OrvaneTest::runPython(
        "fixtures/make_library.py", QStringList {dbFilePath()} + libraryArguments, QByteArray(), 120000);
    if (made.exitCode != 0)
        return "make_library.py: " + made.err;
    made = OrvaneTest::run("python3", {"-c", QString::fromUtf8(rowsScript), dbFilePath()}, QByteArray(), 120000);
    if (made.exitCode != 0)
        return "rows: exit " + QByteArray::number(made.exitCode) + " " + made.err;
    return QByteArray();
}
