#pragma once

#include "OfflineHosts.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

// One run of a program built on the client's start-up (a harness that says
// what happened, one line each on standard output) in a home of its own.
namespace ClientStartupRun {

struct Run
{
    int exitCode = -1;
    QStringList lines;
    QString err;
    QString home;

    bool has(const QString& line) const { return lines.contains(line); }
    QString valueOf(const QString& key) const
    {
        for (const QString& line : lines) {
            if (line.startsWith(key + QLatin1Char(' ')))
                return line.mid(key.size() + 1);
        }
        return QString();
    }
    QString settingsFile() const { return home + QStringLiteral("/config/Orvane/ZeduzezIridad.conf"); }
};

// Runs program offscreen with HOME and XDG_* in home; ini, when given, is
// written as the settings file first.
inline Run runClient(const QString& program, QTemporaryDir& home, const QStringList& arguments,
    const QString& ini = QString(), const QMap<QString, QString>& extraEnv = {})
{
    Run run;
    run.home = home.path();
    QDir(home.path()).mkpath(QStringLiteral("config/Orvane"));
    OrvaneTest::writeOfflineServiceSettings(home.path() + QStringLiteral("/config"));
    if (!ini.isEmpty()) {
        QFile file(run.settingsFile());
        if (file.open(QIODevice::WriteOnly))
            file.write(ini.toUtf8());
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (auto it = extraEnv.begin(); it != extraEnv.end(); ++it)
        env.insert(it.key(), it.value());
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!process.waitForFinished(150000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// A value of the settings file as Python's configparser reads it; "<none>"
// when the file, the section or the key is missing.
inline QString iniValue(const QString& path, const QString& section, const QString& key)
{
    const OrvaneTest::ProcessResult result = OrvaneTest::run(QStringLiteral(ORVANE_PYTHON3),
        {QStringLiteral("-c"),
            QStringLiteral("import configparser, sys\n"
                           "c = configparser.ConfigParser(interpolation=None)\n"
                           "c.read(sys.argv[1])\n"
                           "print(c.get(sys.argv[2], sys.argv[3], fallback='<none>'))\n"),
            path, section, key});
    return QString::fromUtf8(result.out).trimmed();
}

}
