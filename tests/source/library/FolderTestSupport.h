#pragma once

#include "MusicFolderSource.h"
#include "MusicFolderSourceDb.h"
#include "Settings.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest/QtTest>

namespace FolderTest {

// A music folder made by make_music_folder.py and what a walk must find in
// it; empty (with the tools' complaint in error) when it could not be made.
struct Corpus
{
    QString lib;
    QJsonObject expected;
    QString error;
};

inline Corpus makeCorpus(const QString& dir)
{
    Corpus corpus;
    const OrvaneTest::ProcessResult made
        = OrvaneTest::runPythonCached("source/library/make_music_folder.py", dir, {});
    if (made.exitCode != 0) {
        corpus.error = QString::fromUtf8(made.err + made.out);
        return corpus;
    }
    corpus.lib = dir + "/lib";
    corpus.expected = QJsonDocument::fromJson(made.out).object();
    return corpus;
}

// A copy of the library that a test may change (links and times kept).
inline bool copyTree(const QString& from, const QString& to)
{
    return OrvaneTest::run("cp", {"-a", from, to}).exitCode == 0;
}

// Rows as the sqlite3 program reads them (JSON mode).
inline QJsonArray sqliteRows(const QString& file, const QString& sql)
{
    const OrvaneTest::ProcessResult result = OrvaneTest::run("sqlite3", {"-json", file, sql});
    return QJsonDocument::fromJson(result.out).array();
}

inline QString sqliteValue(const QString& file, const QString& sql)
{
    return QString::fromUtf8(OrvaneTest::run("sqlite3", {file, sql}).out).trimmed();
}

inline QByteArray sha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

// Runs one scan to its end, as the source's timer does.
inline bool scan(MusicFolderSource& source, int timeoutMs = 180000)
{
    if (source.isScanning())
        return false;
    source.triggerManualSync();
    if (!source.isScanning())
        return false;
    QElapsedTimer timer;
    timer.start();
    while (source.isScanning() && timer.elapsed() < timeoutMs)
        QTest::qWait(20);
    return !source.isScanning();
}

inline QVariantMap folderData(const QString& path, const QString& name = "Music")
{
    return {{"type", "musicfolder"},
            {"name", name},
            {"path", path},
            {"properties", QVariantMap {{"filter-hidef", true}}}};
}

}
