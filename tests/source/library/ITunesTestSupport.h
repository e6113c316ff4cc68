#pragma once

#include "ITMLHandOff.h"
#include "ITMLImport.h"
#include "ITMLReader.h"
#include "ITMLSAXHandler.h"
#include "ITunesSource.h"
#include "ITunesSourceDb.h"
#include "Platform.h"
#include "SyncItem.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest/QtTest>

#include <memory>

namespace ITunesTest {

// The library file where the iTunes application keeps it, in the test's
// own home folder.
inline QString libraryFolder()
{
    return QDir::homePath() + "/Music/iTunes";
}

inline QString libraryFile()
{
    return libraryFolder() + "/iTunes Library.xml";
}

inline QString mediaFolder()
{
    return libraryFolder() + "/iTunes Media/Music";
}

inline QString script()
{
    return "source/library/itunes_library.py";
}

// Writes a library with python's plistlib (see itunes_library.py).
inline bool writeLibrary(QJsonObject layout)
{
    if (!layout.contains("xml"))
        layout["xml"] = libraryFile();
    if (!layout.contains("libraryId"))
        layout["libraryId"] = "0123456789ABCDEF";
    const auto result
        = OrvaneTest::runPython(script(), {"write"}, QJsonDocument(layout).toJson(), 60000);
    if (result.exitCode != 0)
        qWarning() << result.err;
    return result.exitCode == 0;
}

inline bool writeBigLibrary(int tracks, int folders, int playlists)
{
    const auto result = OrvaneTest::runPython(
        script(),
        {"big", libraryFile(), QString::number(tracks), QString::number(folders),
         QString::number(playlists), "0123456789ABCDEF"},
        QByteArray(), 300000);
    return result.exitCode == 0;
}

// The library database as python3's sqlite3 reads it.
inline QJsonObject dump(const QString& dbFile)
{
    const auto result = OrvaneTest::runPython(script(), {"dump", dbFile});
    if (result.exitCode != 0)
        qWarning() << result.err;
    return QJsonDocument::fromJson(result.out).object();
}

// The rows of the tracks table by persistent id.
inline QMap<QString, QJsonObject> tracksByPersistentId(const QJsonObject& dumped)
{
    QMap<QString, QJsonObject> tracks;
    for (const QJsonValue& row : dumped["tracks"].toArray())
        tracks[row.toObject()["persistentId"].toString()] = row.toObject();
    return tracks;
}

inline QString sqldiff(const QString& a, const QString& b)
{
    const auto result = OrvaneTest::run("sqldiff", {a, b});
    return QString::fromUtf8(result.out + result.err).trimmed();
}

// Reads what the library database keeps to itself.
struct DbPeek : SourceDb
{
    static QList<SyncItem*> SourceDb::*syncListMember() { return &DbPeek::syncList; }
    static int SourceDb::*masterSourceIdMember() { return &DbPeek::masterSourceId; }
};

// The changes an import queued for the master, by kind.
inline QMap<QString, int> queuedChanges(SourceDb* db)
{
    QMap<QString, int> kinds;
    for (SyncItem* item : db->*DbPeek::syncListMember())
        ++kinds[QString::fromLatin1(item->metaObject()->className())];
    return kinds;
}

inline void setMasterSourceId(SourceDb* db, int id)
{
    db->*DbPeek::masterSourceIdMember() = id;
}

// A new library source for the library file.
inline std::unique_ptr<ITunesSource> createSource(const QString& persistentId = "0123456789ABCDEF",
                                                  bool filterHighDefinition = true)
{
    auto source = std::make_unique<ITunesSource>();
    QVariantMap data {{"type", "itunes"},
                      {"persistentId", persistentId},
                      {"path", libraryFile()},
                      {"name", "My iTunes"}};
    if (!source->db()->createWithData(data))
        return nullptr;
    source->db()->setDbProperty("filter-hidef", filterHighDefinition);
    return source;
}

struct ImportResult
{
    QStringList failures;
    QVariantList filtered;
    int missing = 0;
    // The changes queued for the master before the import's end (which
    // adds the deletions).
    QMap<QString, int> changes;
    int changedSignals = 0;
};

// One import as the source runs it: a batch around the import thread,
// ended when the thread ends, rolled back when it failed.
inline ImportResult runImport(ITunesSource* source)
{
    ImportResult result;
    ITunesSourceDb* db = source->db();
    QSignalSpy changed(db, &SourceDb::changed);
    if (!db->beginTrackImport()) {
        result.failures << "begin refused";
        return result;
    }
    {
        ITMLImport importer(source);
        // Queued to this thread, as the source takes them.
        QObject::connect(&importer, &ITMLImport::failed, &importer,
                         [&result](QString msg) { result.failures << msg; });
        importer.start();
        QElapsedTimer timer;
        timer.start();
        while (!importer.isFinished() && timer.elapsed() < 240000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // Queued failures arrive before the end of the thread is seen.
        QCoreApplication::processEvents();
        if (!importer.isFinished())
            result.failures << "not finished";
        result.filtered = importer.filteredTracks();
        result.missing = importer.missingCount();
    }
    result.changes = queuedChanges(db);
    if (result.failures.isEmpty())
        db->endTrackImport();
    else
        db->abortTrackImport();
    result.changedSignals = changed.count();
    return result;
}

// Collects what a parse hands off, without a thread or a database.
class Recorder : public ITMLHandOff
{
public:
    struct Track
    {
        QString persistentId;
        QVariantMap data;
        QByteArray cover;
    };
    int importTrack(QString persistentId, QVariantMap data, QByteArray cover) override
    {
        tracks << Track {persistentId, data, cover};
        if (refused.contains(persistentId))
            return -1;
        return nextId++;
    }
    void importPlaylist(QString persistentId, QVariantMap data) override
    {
        playlists << qMakePair(persistentId, data);
    }
    void setLibraryId(QString id) override { libraryIds << id; }
    void importFailed(QString msg) override { failures << msg; }

    QList<Track> tracks;
    QList<QPair<QString, QVariantMap>> playlists;
    QStringList libraryIds;
    QStringList failures;
    QStringList refused;
    int nextId = 1;
};

// Parses a library file with a handler feeding the recorder.
struct Parse
{
    Recorder recorder;
    bool ok = false;
    int missing = 0;
    QVariantList filtered;
};

inline std::unique_ptr<Parse> parseFile(const QString& path, const QString& libraryId,
                                        bool filterHighDefinition = true,
                                        const QStringList& refused = QStringList())
{
    auto parse = std::make_unique<Parse>();
    parse->recorder.refused = refused;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return parse;
    ITMLSAXHandler handler(&parse->recorder, path, libraryId, filterHighDefinition);
    parse->ok = ITMLReader::parse(&file, handler);
    parse->missing = handler.missingCount();
    parse->filtered = handler.filteredTracks();
    return parse;
}

}
