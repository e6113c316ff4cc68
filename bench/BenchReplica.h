#ifndef BENCHREPLICA_H
#define BENCHREPLICA_H

#include "ClientDb.h"
#include "DatabasePaths.h"
#include "cmake/CheckoutDir.h"

#include <QFile>
#include <QProcess>
#include <QString>

// The generator's sources, 1..30 and 40.
inline qint64 benchSourceMask()
{
    qint64 mask = qint64(1) << 40;
    for (int s = 1; s <= 30; ++s)
        mask |= qint64(1) << s;
    return mask;
}

// The library the benches read, written at path: a copy of the file named
// on the command line, or make_library.py's 100k-track library.
inline void makeBenchLibrary(const QString& path, int argc, char** argv)
{
    if (argc > 1) {
        QFile::copy(QString::fromLocal8Bit(argv[1]), path);
    } else {
        QProcess make;
        make.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        make.start(QStringLiteral("/usr/bin/python3"),
                   {QString::fromUtf8(orvaneCheckoutDir()) + QStringLiteral("/tests/fixtures/make_library.py"), path});
        if (!make.waitForFinished(900000) || make.exitCode() != 0)
            qFatal("make_library.py failed");
    }
}

// The client replica the library benches read (makeBenchLibrary), opened
// with the generator's sources (1..30 and 40) in the mask. The database
// folder must be set first.
inline void openBenchReplica(ClientDb& db, int argc, char** argv)
{
    makeBenchLibrary(dbFilePath(), argc, argv);
    db.setSourceMask(benchSourceMask());
    if (!db.init())
        qFatal("init failed");
}

#endif
