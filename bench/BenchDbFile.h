#ifndef BENCHDBFILE_H
#define BENCHDBFILE_H

#include "DatabasePaths.h"
#include "cmake/CheckoutDir.h"

#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>

// The music database file the database benches open, in a temporary
// database folder kept as long as this: a copy of the library named on the
// command line, or a 100,000-track one written by the generator (a python3
// script of the source tree).
struct BenchDbFile
{
    BenchDbFile(int argc, char** argv, const char* generator)
    {
        setDatabaseDir(dir.path());
        path = dbFilePath();
        if (argc > 1) {
            if (!QFile::copy(QString::fromLocal8Bit(argv[1]), path))
                qFatal("cannot copy the library");
            return;
        }
        std::printf("writing a 100,000-track library...\n");
        std::fflush(stdout);
        QProcess python;
        python.setStandardOutputFile(QProcess::nullDevice());
        python.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        python.start(QStringLiteral("python3"),
                     {QString::fromUtf8(orvaneCheckoutDir()) + QLatin1Char('/') + QLatin1String(generator), path});
        if (!python.waitForFinished(-1) || python.exitCode() != 0)
            qFatal("the generator failed");
    }

    QTemporaryDir dir;
    QString path;
};

#endif
