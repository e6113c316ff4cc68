#include "BuildPaths.h"
#include "TestMain.h"

#include <fcntl.h>
#include <unistd.h>

#include "ArtworkProvider.h"
#include "DirWalkerThread.h"
#include "EmbeddedArtwork.h"
#include "FatalEndNotes.h"
#include "FileModCache.h"
#include "FolderTestSupport.h"
#include "../../messaging/LocalPellor.h"
#include "JSONRPCServer.h"
#include "LoopbackNode.h"
#include "LogCapture.h"
#include "ReadingMarker.h"
#include "RPCNode.h"
#include "SourceManager.h"
#include "TrackFileIdentity.h"
#include "UNCAuthenticationFunctor.h"

#include <QDataStream>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <QScopeGuard>

#include <csignal>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

using namespace FolderTest;

namespace {

QString relativeOf(const QString& lib, const QString& path)
{
    return path.mid(lib.size() + 1);
}

// The tracks table by path relative to the library, as sqlite3 reads it.
QMap<QString, QJsonObject> trackRows(const QString& file, const QString& lib)
{
    QMap<QString, QJsonObject> rows;
    const QJsonArray array = sqliteRows(
        file, "SELECT id, hex(path) AS hexpath, typeof(path) AS kind, title, performer, album, "
              "albumArtist, position, duration, genre, coverId, bitrate FROM tracks");
    for (const QJsonValue& value : array) {
        QJsonObject row = value.toObject();
        const QString path = QString::fromUtf8(QByteArray::fromHex(row.take("hexpath").toString().toLatin1()));
        rows.insert(relativeOf(lib, path), row);
    }
    return rows;
}

// Report entries in an order of their own, for comparing as sets.
QStringList sortedEntries(const QVariantList& entries)
{
    QStringList texts;
    for (const QVariant& entry : entries)
        texts << QString::fromUtf8(QJsonDocument::fromVariant(entry).toJson(QJsonDocument::Compact));
    texts.sort();
    return texts;
}

// A node for the master stand-in, connected; null when it did not connect.
QSharedPointer<RPCNode> connectedMaster(const LocalPellor& pellor)
{
    QSharedPointer<RPCNode> node(new RPCNode);
    QSignalSpy connected(node.data(), &Node::connected);
    node->initFromBroadcast(pellor.announcement({"master"}));
    if (!node->isConnected() && !connected.wait(10000))
        return {};
    return node;
}

// The master stand-in's copy of a library ("dump").
QJsonObject masterCopy(LocalPellor& master, const QString& uuid)
{
    const int from = master.events().size();
    master.command("dump");
    return master.waitFor("dump", {}, 5000, from).value("model").toObject().value(uuid).toObject();
}

// Track titles by id: the library's rows, or the master's copy.
QMap<int, QString> titlesById(const QMap<QString, QJsonObject>& rows)
{
    QMap<int, QString> titles;
    for (const QJsonObject& row : rows)
        titles.insert(row.value("id").toInt(), row.value("title").toString());
    return titles;
}
QMap<int, QString> titlesById(const QJsonObject& copy)
{
    QMap<int, QString> titles;
    const QJsonObject tracks = copy.value("tracks").toObject();
    for (auto it = tracks.constBegin(); it != tracks.constEnd(); ++it)
        titles.insert(it.key().toInt(), it.value().toObject().value("title").toString());
    return titles;
}

// Recurses until the stack is gone, as a reader's runaway recursion would.
int overflowStack(int depth)
{
    volatile char pad[1024];
    pad[depth % sizeof pad] = char(depth);
    return depth < 0 ? 0 : overflowStack(depth + 1) + pad[0];
}

}

// A music folder walked into its database: tags, numbers and covers as
// independent readers see them, the files left out, the persisted
// modification cache, rescans that write nothing and what happens when a
// scan is cut short.
class TestMusicFolder : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_settingsDir;
    QTemporaryDir m_corpusDir;
    Corpus m_corpus;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_lib;

    QString dbFile(const MusicFolderSource& source) const
    {
        return SourceDb::databasePath(source.db()->fileName());
    }
    bool haveCorpus()
    {
        if (!m_corpus.error.isEmpty())
            qWarning() << "the tools could not make the music folder:" << m_corpus.error;
        return m_corpus.error.isEmpty();
    }
    QString abs(const QString& rel) const { return m_lib + "/" + rel; }

private slots:
    void initTestCase()
    {
        Settings::initWithIni(m_settingsDir.filePath("settings.ini"));
        // Scans run when the tests ask for them.
        Settings::setValue(Settings::SECTION_SOURCE + Settings::FOLDER_SCAN_INITIAL_INTERVAL,
                           3600000);
        Settings::setValue(Settings::SECTION_SOURCE + Settings::FOLDER_SCAN_INTERVAL, 3600000);
        Settings::setValue(Settings::SECTION_NETWORK + Settings::HEARTBEAT_TIME, 60000);
        m_corpus = makeCorpus(m_corpusDir.path());
    }
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir(m_dir->path()).mkdir("db"));
        Settings::setValue(Settings::SECTION_DATABASE + Settings::PATH, m_dir->filePath("db"));
        m_lib = m_dir->filePath("lib");
        if (m_corpus.error.isEmpty())
            QVERIFY(copyTree(m_corpus.lib, m_lib));
    }
    void cleanup()
    {
        QVERIFY(QSqlDatabase::connectionNames().isEmpty());
        // A name that is not UTF-8 is beyond QDir: rm removes it.
        if (m_dir)
            OrvaneTest::run("rm", {"-rf", m_dir->path()});
        m_dir.reset();
    }
    void cleanupTestCase() { OrvaneTest::run("rm", {"-rf", m_corpusDir.path()}); }

    void inferFromFileName_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("expectedTitle");
        QTest::addColumn<int>("expectedPosition");
        QTest::newRow("number, dash") << "07 - Intro.mp3" << "" << 0 << "07 - Intro" << 7;
        QTest::newRow("no number") << "Intro.mp3" << "" << 0 << "Intro" << 0;
        QTest::newRow("titled") << "3 Intro.flac" << "Intro" << 0 << "Intro" << 3;
        QTest::newRow("position kept") << "12 x.mp3" << "" << 4 << "12 x" << 4;
        QTest::newRow("no suffix") << "5 Five" << "" << 0 << "5 Five" << 5;
        QTest::newRow("too big") << "99999999999 x.mp3" << "" << 0 << "99999999999 x" << 0;
        QTest::newRow("dots") << "1. a.b.mp3" << "" << 0 << "1. a.b" << 1;
    }
    void inferFromFileName()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, title);
        QFETCH(int, position);
        DirWalkerThread::inferTitleAndPosFromFileName(fileName, title, position);
        QTEST(title, "expectedTitle");
        QTEST(position, "expectedPosition");
    }

    void corpusImport_data()
    {
        QTest::addColumn<bool>("filter");
        QTest::newRow("filter on") << true;
        QTest::newRow("filter off") << false;
    }
    void corpusImport()
    {
        QFETCH(bool, filter);
        QVERIFY(haveCorpus());
        MusicFolderSource source;
        QVERIFY(source.db()->createWithData(folderData(m_lib)));
        if (!filter)
            source.setProperty("filter-hidef", false);
        QVERIFY(scan(source));
        const QString file = dbFile(source);

        QJsonObject expected = m_corpus.expected.value("tracks").toObject();
        const QJsonObject hidef = m_corpus.expected.value("hidef").toObject();
        if (!filter) {
            for (auto it = hidef.begin(); it != hidef.end(); ++it)
                expected.insert(it.key(), it.value());
        }
        const QMap<QString, QJsonObject> rows = trackRows(file, m_lib);
        QCOMPARE(QStringList(rows.keys()), QStringList(expected.keys()));
        QMap<QString, int> covers;
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            const QJsonObject want = it.value().toObject();
            const QJsonObject row = rows.value(it.key());
            const QByteArray where = it.key().toUtf8();
            QVERIFY2(row.value("kind").toString() == "blob", where.constData());
            for (const char* key : {"title", "performer", "album", "albumArtist", "position",
                                    "duration"})
                QVERIFY2(row.value(key) == want.value(key),
                         (where + " " + key + ": " + row.value(key).toVariant().toString().toUtf8()
                          + " != " + want.value(key).toVariant().toString().toUtf8())
                             .constData());
            if (want.contains("genre"))
                QVERIFY2(row.value("genre").toString() == want.value("genre").toString(),
                         where.constData());
            else
                QVERIFY2(row.value("genre").isNull(), where.constData());
            QVERIFY2(row.value("bitrate").toInt() > 0, where.constData());
            const int cover = row.value("coverId").toInt();
            const QVariantMap map = source.db()->buildTrackAsMap(row.value("id").toInt());
            QCOMPARE(map.value("title").toString(), want.value("title").toString());
            QVERIFY(map.value("url").toString().startsWith("http://"));
            if (want.value("cover").isNull()) {
                QVERIFY2(cover <= 0, where.constData());
                QVERIFY(!map.contains("image_id"));
            } else {
                QVERIFY2(cover > 0, where.constData());
                QCOMPARE(map.value("image_id").toString(),
                         source.db()->makeMasterImageId(cover));
                const QString kind = want.value("cover").toString();
                if (covers.contains(kind))
                    QVERIFY2(covers.value(kind) == cover, where.constData());
                covers.insert(kind, cover);
            }
        }
        // The folder's image and the embedded picture: two images.
        QCOMPARE(covers.size(), 2);
        QVERIFY(covers.value("EMBEDDED") != covers.value("Artist/Album/cover.jpg"));

        // Files left out, in path order, with what the readers say of them.
        QJsonArray wantFiltered = m_corpus.expected.value(filter ? "filtered_on" : "filtered_off")
                                      .toArray();
        for (int i = 0; i < wantFiltered.size(); ++i) {
            QJsonArray entry = wantFiltered.at(i).toArray();
            entry[4] = abs(entry.at(4).toString());
            wantFiltered[i] = entry;
        }
        const QVariantMap report = source.importReportData().toMap();
        QCOMPARE(report.value("uuid").toString(), source.uuid().toString());
        QCOMPARE(report.value("tracks").toInt(), expected.size());
        const QJsonArray filtered = QJsonArray::fromVariantList(report.value("filtered").toList());
        QVERIFY2(filtered == wantFiltered,
                 QJsonDocument(filtered).toJson(QJsonDocument::Compact).constData());

        // The cache: every track under its id and its file's time, the files
        // found unplayable as skipped, nothing else.
        QMap<QString, QJsonObject> cache;
        for (const QJsonValue& value :
             sqliteRows(file, "SELECT path, sid, stamp, identity, typeof(path) AS kind FROM mod_cache"))
            cache.insert(relativeOf(m_lib, value.toObject().value("path").toString()),
                         value.toObject());
        QStringList skipped {"CDDBINFO.TXT", "empty.mp3", "random.flac", "truncated.flac",
                             "Artist/Album/drms.m4a", "Artist/Album/vorbis.ogg"};
        if (filter)
            skipped << hidef.keys();
        QCOMPARE(cache.size(), rows.size() + skipped.size());
        for (const QString& rel : qAsConst(skipped)) {
            QVERIFY2(cache.contains(rel), qPrintable(rel));
            QCOMPARE(cache.value(rel).value("sid").toInt(), -1);
            QCOMPARE(cache.value(rel).value("stamp").toVariant().toLongLong(), 4294967295LL);
            // The file it was left alone for: another one there is read.
            QCOMPARE(cache.value(rel).value("identity").toString().toLatin1(),
                     FileModCache::fileIdentity(abs(rel)));
        }
        for (auto it = rows.begin(); it != rows.end(); ++it) {
            QVERIFY2(cache.contains(it.key()), qPrintable(it.key()));
            QCOMPARE(cache.value(it.key()).value("sid").toInt(), it.value().value("id").toInt());
            QCOMPARE(cache.value(it.key()).value("stamp").toVariant().toLongLong(),
                     QFileInfo(abs(it.key())).lastModified().toSecsSinceEpoch());
        }
    }

    // Covers are digested and encoded on the walk's thread, and a picture
    // already stored is found by its bytes' digest without decoding it: the
    // rows must be exactly those that decoding every track's cover on the
    // main thread stores, under the same ids.
    void coversStoredAsDecodingEachStores()
    {
        QVERIFY(haveCorpus());
        MusicFolderSource walked;
        QVERIFY(walked.db()->createWithData(folderData(m_lib)));
        QVERIFY(scan(walked));
        const QString walkedFile = dbFile(walked);

        // Each track's cover stored again, in the tracks' order, each decoded
        // afresh: a digest never seen before keeps the store from knowing it.
        MusicFolderSource decoded;
        QVERIFY(QDir().mkpath(m_dir->filePath("other")));
        QVERIFY(decoded.db()->createWithData(folderData(m_dir->filePath("other"), "Other")));
        const QJsonObject expected = m_corpus.expected.value("tracks").toObject();
        int stored = 0;
        const QJsonArray tracks
            = sqliteRows(walkedFile, "SELECT hex(path) AS hexpath, coverId FROM tracks ORDER BY id");
        QVERIFY(!tracks.isEmpty());
        for (const QJsonValue& value : tracks) {
            const QJsonObject track = value.toObject();
            const QString path
                = QString::fromUtf8(QByteArray::fromHex(track.value("hexpath").toString().toLatin1()));
            const QJsonValue cover = expected.value(relativeOf(m_lib, path)).toObject().value("cover");
            QByteArray bytes;
            if (cover.toString() == "EMBEDDED") {
                bytes = extractEmbeddedArtwork(path);
            } else if (cover.isString()) {
                QFile image(abs(cover.toString()));
                QVERIFY(image.open(QIODevice::ReadOnly));
                bytes = image.readAll();
            }
            const QByteArray neverSeen = "decoded-" + QByteArray::number(++stored);
            const int id = decoded.db()->addImage(PreparedImage::prepare(bytes, neverSeen, false));
            QVERIFY2(id == (track.value("coverId").isNull() ? -1 : track.value("coverId").toInt()),
                     qPrintable(path));
        }
        const QString images = "SELECT id, hex(md5) AS md5, hex(data) AS data, thumb1, thumb2 "
                               "FROM images ORDER BY id";
        const QJsonArray walkedImages = sqliteRows(walkedFile, images);
        QCOMPARE(walkedImages.size(), 2);
        QVERIFY(walkedImages == sqliteRows(dbFile(decoded), images));
        // What the network is served of each: the image and its thumbnails.
        for (const QJsonValue& value : walkedImages) {
            const int id = value.toObject().value("id").toInt();
            const QByteArray image = walked.db()->imageData(id, 0);
            QVERIFY(!image.isEmpty());
            QVERIFY(image == decoded.db()->imageData(id, 0));
            for (const int size : {64, 256})
                QVERIFY(ArtworkProvider::dynamicThumbnail(image, size)
                        == ArtworkProvider::dynamicThumbnail(decoded.db()->imageData(id, 0), size));
        }
    }

    void rescanWritesNothing()
    {
        QVERIFY(haveCorpus());
        QString name;
        QString file;
        QByteArray before;
        {
            MusicFolderSource source;
            QVERIFY(source.db()->createWithData(folderData(m_lib)));
            QVERIFY(scan(source));
            name = source.db()->fileName();
            file = dbFile(source);
        }
        before = sha256(file);
        {
            // After a restart the cache comes from its table.
            MusicFolderSource source;
            QVERIFY(source.db()->init(name));
            QVERIFY(scan(source));
            QVERIFY(scan(source));
        }
        QCOMPARE(sha256(file), before);

        const QString copy = m_dir->filePath("before.sourcedb");
        QVERIFY(QFile::copy(file, copy));
        QVERIFY(OrvaneTest::run("eyeD3", {"-Q", "--no-color", "-t", "Why Not", abs("Why?.mp3")})
                    .exitCode
                == 0);
        {
            MusicFolderSource source;
            QVERIFY(source.db()->init(name));
            QVERIFY(scan(source));
        }
        const QString diff = QString::fromUtf8(OrvaneTest::run("sqldiff", {copy, file}).out);
        QStringList lines = diff.split('\n', Qt::SkipEmptyParts);
        lines.sort();
        // The title, its file's cache stamp and the library's change stamp.
        QVERIFY2(lines.size() == 3, qPrintable(diff));
        const QRegularExpression cacheLine("^UPDATE mod_cache SET stamp=(\\d+) WHERE rowid=(\\d+);$");
        const QRegularExpressionMatch cache = cacheLine.match(lines.at(0));
        QVERIFY2(cache.hasMatch(), qPrintable(diff));
        QCOMPARE(sqliteValue(file, "SELECT path FROM mod_cache WHERE rowid=" + cache.captured(2)),
                 abs("Why?.mp3"));
        QCOMPARE(cache.captured(1).toLongLong(),
                 QFileInfo(abs("Why?.mp3")).lastModified().toSecsSinceEpoch());
        const QRegularExpression stampLine("^UPDATE properties SET value='(\\d+)' WHERE rowid=(\\d+);$");
        const QRegularExpressionMatch stamp = stampLine.match(lines.at(1));
        QVERIFY2(stamp.hasMatch(), qPrintable(diff));
        QCOMPARE(sqliteValue(file, "SELECT key FROM properties WHERE rowid=" + stamp.captured(2)),
                 QString("stamp"));
        // With the title, the identity of the file it was read from.
        QVERIFY2(lines.at(2).startsWith("UPDATE tracks SET title='Why Not',")
                     && lines.at(2).contains("fileModified="),
                 qPrintable(diff));
    }

    // The player stand-in as master: a rescan without a change sends nothing
    // and writes nothing; a re-tagged file goes out once.
    void inSyncWithMaster()
    {
        QVERIFY(haveCorpus());
        LocalPellor pellor(QStringList {"--master"});
        QVERIFY(pellor.isReady());
        const QSharedPointer<RPCNode> node = connectedMaster(pellor);
        QVERIFY(node);
        const int expected = m_corpus.expected.value("tracks").toObject().size();

        MusicFolderSource source;
        MusicFolderSourceDb* db = source.db();
        QVERIFY(db->createWithData(folderData(m_lib)));
        db->setAlreadyAccepted();
        db->setMaster(node);
        QVERIFY(scan(source));
        QTRY_VERIFY_WITH_TIMEOUT(db->inSync() && !db->isSyncing(), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(pellor.rpcCalls("sourceResyncTrack").size(), expected, 60000);
        const QString file = dbFile(source);
        const QByteArray before = sha256(file);
        QVERIFY(scan(source));
        QTest::qWait(300);
        QVERIFY(db->inSync() && !db->isSyncing());
        QCOMPARE(pellor.rpcCalls("sourceResyncTrack").size(), expected);
        QCOMPARE(sha256(file), before);
        // A track file that could not be opened: the file provider has
        // warned of its 404 already; the library's own note is no warning.
        {
            LogCapture log;
            db->notifyFailedToOpenTrack(1);
            QVERIFY2(log.warnings().isEmpty(), qPrintable(log.warnings().join('\n')));
            QVERIFY(log.text().contains("MusicFolderSourceDb::notifyFailedToOpenTrack"));
        }
        // A rescan of the library in sync shows as an import (state 1).
        QVERIFY(db->beginTrackImport());
        QCOMPARE(db->progressState(), 1);
        db->abortTrackImport();
        QCOMPARE(db->progressState(), 0);

        QVERIFY(OrvaneTest::run("eyeD3", {"-Q", "--no-color", "-t", "Why Not", abs("Why?.mp3")})
                    .exitCode
                == 0);
        QVERIFY(scan(source));
        QTRY_COMPARE_WITH_TIMEOUT(pellor.rpcCalls("sourceResyncTrack").size(), expected + 1,
                                  10000);
        const QJsonArray params =
            pellor.rpcCalls("sourceResyncTrack").last().value("params").toArray();
        const QJsonObject track = params.at(1).toObject();
        QCOMPARE(track.value("title").toString(), QString("Why Not"));
        QCOMPARE(track.value("performer").toString(), QString("Asker"));
        QVERIFY(track.value("url").toString().endsWith(".mp3"));
        QCOMPARE(track.value("source").toInt(), db->getMasterSourceId());
        QTest::qWait(300);
        QCOMPARE(pellor.rpcCalls("sourceResyncTrack").size(), expected + 1);
        QCOMPARE(pellor.rpcCalls("sourceDeleteTrack").size(), 0);
    }

    // Opened again with tracks from an earlier run, a library goes online
    // with the master at once and resyncs (slowly here); its first scan,
    // due during the resync, runs once the sync is over: delivered, or cut
    // short by the loss of the master.
    void firstScanDueDuringSync_data()
    {
        QTest::addColumn<bool>("masterLost");
        QTest::newRow("sync delivered") << false;
        QTest::newRow("master lost during the sync") << true;
    }
    void firstScanDueDuringSync()
    {
        QFETCH(bool, masterLost);
        QVERIFY(haveCorpus());
        LocalPellor pellor(QStringList {"--master"});
        QVERIFY(pellor.isReady());
        const QSharedPointer<RPCNode> node = connectedMaster(pellor);
        QVERIFY(node);

        QString name;
        QString uuid;
        int tracks = 0;
        {
            MusicFolderSource source;
            MusicFolderSourceDb* db = source.db();
            QVERIFY(db->createWithData(folderData(m_lib)));
            db->setAlreadyAccepted();
            db->setMaster(node);
            QVERIFY(scan(source));
            QTRY_VERIFY_WITH_TIMEOUT(db->inSync() && !db->isSyncing(), 60000);
            name = db->fileName();
            uuid = db->getUuid().toString();
            tracks = db->numTracks();
        }
        QVERIFY(tracks >= 3);
        // Meanwhile a file went, and the master's copy became stale.
        QVERIFY(QFile::remove(abs("Vol. 2/Track.mp3")));
        QVERIFY(pellor.commandDone("stamp " + uuid + " 0"));
        QVERIFY(pellor.commandDone("delay sourceResyncTrack 200"));
        const int sent = pellor.rpcCalls("sourceResyncTrack").size();

        MusicFolderSource source;
        MusicFolderSourceDb* db = source.db();
        bool resynced = false;
        int syncingAtImport = -1;
        connect(db, &SourceDb::syncStatusChanged, &source, [&] {
            resynced |= db->isSyncing();
            if (syncingAtImport < 0 && db->isImporting())
                syncingAtImport = db->isSyncing() ? 1 : 0;
        });
        db->setMaster(node);
        const auto initial = Settings::SECTION_SOURCE + Settings::FOLDER_SCAN_INITIAL_INTERVAL;
        Settings::setValue(initial, 100);
        const bool opened = db->init(name);
        Settings::setValue(initial, 3600000);
        QVERIFY(opened);
        if (masterLost) {
            // The second track goes out after the first one's answer, well
            // after the scan came due.
            QTRY_VERIFY_WITH_TIMEOUT(pellor.rpcCalls("sourceResyncTrack").size() >= sent + 2,
                                     30000);
            db->setMaster(QSharedPointer<Node>());
        }
        QTRY_VERIFY_WITH_TIMEOUT(syncingAtImport >= 0, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!source.isScanning(), 180000);
        QVERIFY(resynced);
        QCOMPARE(syncingAtImport, 0);
        QCOMPARE(db->numTracks(), tracks - 1);
        if (!masterLost) {
            QTRY_VERIFY_WITH_TIMEOUT(db->inSync() && !db->isSyncing(), 60000);
            QCOMPARE(pellor.rpcCalls("sourceDeleteTrack").size(), 1);
        }
    }

    void deletedFilesAndMissingFolder()
    {
        QVERIFY(haveCorpus());
        MusicFolderSource source;
        QVERIFY(source.db()->createWithData(folderData(m_lib)));
        QVERIFY(scan(source));
        const QString file = dbFile(source);
        const int all = trackRows(file, m_lib).size();

        QVERIFY(QFile::remove(abs("Vol. 2/Track.mp3")));
        QVERIFY(scan(source));
        QMap<QString, QJsonObject> rows = trackRows(file, m_lib);
        QCOMPARE(rows.size(), all - 1);
        QVERIFY(!rows.contains("Vol. 2/Track.mp3"));

        // A folder gone when the scan ends (an unplugged disk) keeps every row.
        MusicFolderSourceDb* db = source.db();
        QVERIFY(db->beginTrackImport());
        QVERIFY(QDir().rename(m_lib, m_lib + ".away"));
        db->endTrackImport();
        QCOMPARE(trackRows(file, m_lib).size(), all - 1);
        QVERIFY(QDir().rename(m_lib + ".away", m_lib));

        // A rolled-back import leaves the file as it was.
        const QByteArray before = sha256(file);
        QVERIFY(db->beginTrackImport());
        QVERIFY(db->importTrack({{"path", abs("new.mp3").toUtf8()}, {"title", "New"}},
                                QByteArray("not an image"))
                > 0);
        db->saveFileCacheEntry(abs("new.mp3"), 99, QDateTime::currentDateTimeUtc(), QByteArray());
        QCOMPARE(db->importTrack({{"path", abs("untitled.mp3").toUtf8()}}, QByteArray()), -1);
        db->abortTrackImport();
        QCOMPARE(sha256(file), before);
        QCOMPARE(db->progressState(), 0);
    }

    // The library's file can grow no more (as on a full disk), or can't be
    // written at all, while a scan adds tracks and re-titles one: the scan's
    // batch fails at once and keeps nothing (no row, no cache entry), the
    // failure is logged once and reported as what it is, never as
    // unreadable files; once the file may be written, the next scan reads
    // those files again and stores them.
    void fullLibraryFile_data()
    {
        QTest::addColumn<QString>("stop");
        QTest::addColumn<QString>("resume");
        QTest::addColumn<bool>("diskFull");
        QTest::addColumn<QString>("error");
        QTest::newRow("full") << "PRAGMA max_page_count=%1" << "PRAGMA max_page_count=1073741823"
                              << true << "database or disk is full";
        QTest::newRow("read-only") << "PRAGMA query_only=1" << "PRAGMA query_only=0" << false
                                   << "attempt to write a readonly database";
    }
    void fullLibraryFile()
    {
        QFETCH(QString, stop);
        QFETCH(QString, resume);
        QFETCH(bool, diskFull);
        QFETCH(QString, error);
        QVERIFY(haveCorpus());
        MusicFolderSource source;
        QVERIFY(source.db()->createWithData(folderData(m_lib)));
        QVERIFY(scan(source));
        const QString file = dbFile(source);
        const QMap<QString, QJsonObject> before = trackRows(file, m_lib);
        const char* const cacheSql = "SELECT group_concat(path || sid || stamp) FROM "
                                     "(SELECT * FROM mod_cache ORDER BY path)";
        const QString cacheBefore = sqliteValue(file, cacheSql);
        const QString stampBefore = sqliteValue(file, "SELECT value FROM properties WHERE key='stamp'");
        const QVariantList filteredBefore
            = source.importReportData().toMap().value("filtered").toList();
        const int added = 100;
        QVERIFY(QDir(m_lib).mkpath("Added"));
        for (int i = 0; i < added; ++i)
            QVERIFY(QFile::copy(abs("07 - Intro.mp3"),
                                abs(QString("Added/%1 %2.mp3").arg(i).arg(QString(120, 'x')))));
        QCOMPARE(OrvaneTest::run("eyeD3", {"-Q", "--no-color", "-t", "Why Not", abs("Why?.mp3")})
                     .exitCode,
                 0);
        // One of the added files ended the program in its read: left alone,
        // and not a file the failure keeps out of the library.
        const QString ended = abs(QString("Added/%1 %2.mp3").arg(added / 2).arg(QString(120, 'x')));
        {
            ReadingMarker marker(file + ".reading");
            marker.begin(ended, TrackFileIdentity::ofPath(ended));
            FatalEndNotes::markThisThread();
        }
        const QVariant endedEntry(QVariantList {DirWalkerThread::STOPPED_READING, 0, 0, false, ended});

        QSqlQuery pragma(source.db()->database());
        QVERIFY(pragma.exec("PRAGMA page_count") && pragma.next());
        QVERIFY(pragma.exec(stop.arg(pragma.value(0).toInt())));
        {
            LogCapture log;
            QVERIFY(scan(source));
            const QString text = log.text();
            QCOMPARE(text.count("batch update rolled back"), 1);
            QVERIFY2(text.contains(error), qPrintable(text));
            QVERIFY2(!text.contains("query failed"), qPrintable(text));
        }
        QVERIFY(trackRows(file, m_lib) == before);
        QCOMPARE(sqliteValue(file, cacheSql), cacheBefore);
        QCOMPARE(sqliteValue(file, "SELECT value FROM properties WHERE key='stamp'"), stampBefore);
        QVariantMap status = source.statusReport().toMap();
        QCOMPARE(status.value("import-complete").toBool(), false);
        QVERIFY2(status.value("import-failure").toString().contains(error),
                 qPrintable(status.value("import-failure").toString()));
        // The files not stored are readable: the report lists what it listed
        // before and says why the import did not complete.
        QVariantMap report = source.importReportData().toMap();
        QCOMPARE(sortedEntries(report.value("filtered").toList()),
                 sortedEntries(QVariantList(filteredBefore) << endedEntry));
        QCOMPARE(report.value("tracks").toInt(), before.size());
        const QVariantMap incomplete = report.value("import-incomplete").toMap();
        QCOMPARE(incomplete.value("disk-full").toBool(), diskFull);
        QCOMPARE(incomplete.value("error").toString(), error);
        // What the library lacks: the files added and the one re-titled,
        // wherever the walk was when the write failed.
        QCOMPARE(incomplete.value("not-stored").toInt(), added);
        QVERIFY2(status.value("import-failure").toString().endsWith(
                     QString("(%1 file(s) not stored)").arg(added)),
                 qPrintable(status.value("import-failure").toString()));

        QVERIFY(pragma.exec(resume));
        QVERIFY(scan(source));
        const QMap<QString, QJsonObject> after = trackRows(file, m_lib);
        QCOMPARE(after.size(), before.size() + added - 1);
        QCOMPARE(after.value("Why?.mp3").value("title").toString(), QString("Why Not"));
        status = source.statusReport().toMap();
        QCOMPARE(status.value("import-complete").toBool(), true);
        QVERIFY(!status.contains("import-failure"));
        report = source.importReportData().toMap();
        QVERIFY(!report.contains("import-incomplete"));
        QCOMPARE(sortedEntries(report.value("filtered").toList()),
                 sortedEntries(QVariantList(filteredBefore) << endedEntry));
    }

    // An album moved out of the folder and back ("mv" keeps the files'
    // times) comes back whole, in the same run and after a restart.
    void albumMovedOutAndBack_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::newRow("same run") << false;
        QTest::newRow("after a restart") << true;
    }
    void albumMovedOutAndBack()
    {
        QFETCH(bool, restart);
        QVERIFY(haveCorpus());
        auto source = std::make_unique<MusicFolderSource>();
        QVERIFY(source->db()->createWithData(folderData(m_lib)));
        QVERIFY(scan(*source));
        const QString name = source->db()->fileName();
        const QString file = dbFile(*source);
        const QMap<QString, QJsonObject> all = trackRows(file, m_lib);
        const QStringList album = all.keys().filter(QRegularExpression("^Artist/"));
        QVERIFY(!album.isEmpty());

        const QString away = m_dir->filePath("away");
        QVERIFY(QDir().rename(abs("Artist"), away));
        QVERIFY(scan(*source));
        QCOMPARE(trackRows(file, m_lib).size(), all.size() - album.size());
        // No cache row is left for a track that is gone.
        QCOMPARE(sqliteValue(file, "SELECT COUNT(*) FROM mod_cache WHERE sid>=0 AND sid NOT IN "
                                   "(SELECT id FROM tracks)"),
                 QString("0"));
        if (restart) {
            source = std::make_unique<MusicFolderSource>();
            QVERIFY(source->db()->init(name));
        }
        QVERIFY(QDir().rename(away, abs("Artist")));
        QVERIFY(scan(*source));
        const QMap<QString, QJsonObject> back = trackRows(file, m_lib);
        QCOMPARE(back.keys(), all.keys());
        for (const QString& rel : album) {
            for (const char* column : {"title", "performer", "album", "albumArtist", "position",
                                       "duration", "genre", "bitrate"})
                QCOMPARE(back.value(rel).value(column), all.value(rel).value(column));
        }
        // And the next scan takes them for unchanged.
        const QByteArray before = sha256(file);
        QVERIFY(scan(*source));
        QCOMPARE(sha256(file), before);
    }

    // A library file without a folder (an add cut off by an earlier
    // version): never scanned, and none of its rows served.
    void libraryWithoutFolder()
    {
        QVERIFY(haveCorpus());
        MusicFolderSource source;
        MusicFolderSourceDb* db = source.db();
        QVERIFY(db->createWithData(folderData(m_lib)));
        QVERIFY(db->beginTrackImport());
        const int id = db->importTrack({{"path", abs("Why?.mp3").toUtf8()}, {"title", "Why"}},
                                       QByteArray());
        QVERIFY(id > 0);
        db->endTrackImport();
        QCOMPARE(db->filePathForTrack(id), abs("Why?.mp3").toUtf8());

        db->setLibraryPath(QString());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("library has no folder"));
        QCOMPARE(db->filePathForTrack(id), QByteArray());
        QTest::ignoreMessage(QtWarningMsg,
                             "MusicFolderSource::doScan: library has no folder, won't scan");
        source.triggerManualSync();
        QVERIFY(!source.isScanning());
        QVERIFY(!db->isImporting());
        QCOMPARE(db->numTracks(), 1);
    }

    // "addSource" killed at each disk sync it makes (strace's fault
    // injection; a commit is one or more of them): a start afterwards finds
    // no library or a whole one, never one without its folder or name, and
    // no file left over; the client's repeated call then gives one library
    // of the folder.
    void addSourceKilledAtEachSync()
    {
        if (!OrvaneTest::havePrograms({"strace"}))
            QSKIP("needs strace");
        const QString work = m_dir->filePath("adder");
        const QString dbDir = work + "/db";
        const QString ourDbPath
            = Settings::getValue<QString>(Settings::SECTION_DATABASE + Settings::PATH);
        bool completed = false;
        int kills = 0;
        for (int n = 1; n <= 300 && !completed; ++n) {
            QDir(work).removeRecursively();
            QVERIFY(QDir().mkpath(dbDir));
            // The leak checker can't run under ptrace.
            const OrvaneTest::ProcessResult cut = OrvaneTest::run(
                "strace",
                QStringList {"-f", "-qq", "-o", "/dev/null", "-E", "ASAN_OPTIONS=detect_leaks=0",
                             "-e", "trace=fdatasync,fsync", "-e",
                             QString("inject=fdatasync,fsync:signal=SIGKILL:when=%1").arg(n),
                             OrvaneTest::buildPath("LIBRARY_ADDER"), work, m_lib},
                QByteArray(), 120000);
            completed = cut.exitCode == 0 && cut.out.startsWith("added {");
            if (!completed)
                ++kills;
            const QString firstUuid = cut.out.startsWith("added {")
                ? QString::fromUtf8(cut.out.mid(6).trimmed())
                : QString();

            // The next start, and the client's call made again.
            Settings::setValue(Settings::SECTION_DATABASE + Settings::PATH, dbDir);
            QStringList found;
            QString again;
            {
                JSONRPCServer server;
                SourceManager manager;
                manager.init();
                for (const QVariant& uuid : manager.sources()) {
                    const QVariantMap info = manager.sourceInfo(uuid.toString()).toMap();
                    QCOMPARE(info.value("path").toString(), m_lib);
                    QCOMPARE(info.value("name").toString(), QString("Music"));
                    found << uuid.toString();
                }
                QCOMPARE(QDir(dbDir).entryList({"*.sourcedb"}, QDir::Files).size(), found.size());
                manager.setMaster(QSharedPointer<Node>(new LoopbackNode("master", &server)));
                again = manager.addSource(folderData(m_lib));
                manager.shutdown();
            }
            Settings::setValue(Settings::SECTION_DATABASE + Settings::PATH, ourDbPath);
            QVERIFY2(found.size() <= 1, qPrintable(found.join(' ')));
            if (!firstUuid.isEmpty())
                QCOMPARE(found, QStringList {firstUuid});
            QVERIFY(!again.isEmpty());
            if (!found.isEmpty())
                QCOMPARE(again, found.first());
            const QStringList files = QDir(dbDir).entryList({"*.sourcedb"}, QDir::Files);
            QCOMPARE(files.size(), 1);
            QCOMPARE(sqliteValue(dbDir + "/" + files.first(),
                                 "SELECT value FROM properties WHERE key='libraryPath'"),
                     m_lib);
        }
        QVERIFY(completed);
        QVERIFY2(kills >= 3, qPrintable(QString::number(kills)));
    }

    // A scan cut short: the source destroyed while its walker waits for a
    // hand-off, "filter-hidef" set while it walks.
    void interruptedScans()
    {
        QVERIFY(haveCorpus());
        QString name;
        {
            MusicFolderSource source;
            QVERIFY(source.db()->createWithData(folderData(m_lib)));
            name = source.db()->fileName();
            source.triggerManualSync();
            QVERIFY(source.isScanning());
            // The walker blocks in its first hand-off: the main thread is
            // busy destroying the source.
        }
        QCOMPARE(sqliteValue(SourceDb::databasePath(name), "SELECT COUNT(*) FROM tracks"), "0");

        MusicFolderSource source;
        QVERIFY(source.db()->init(name));
        source.triggerManualSync();
        QVERIFY(source.isScanning());
        source.setProperty("filter-hidef", false);
        // A second scan is refused while one runs.
        source.triggerManualSync();
        QTRY_VERIFY_WITH_TIMEOUT(!source.isScanning(), 180000);
        const QString file = dbFile(source);
        QCOMPARE(sqliteValue(file, "SELECT COUNT(*) FROM mod_cache"), "0");
        QVERIFY(scan(source));
        const QMap<QString, QJsonObject> rows = trackRows(file, m_lib);
        const QJsonObject hidef = m_corpus.expected.value("hidef").toObject();
        for (const QString& rel : hidef.keys())
            QVERIFY2(rows.contains(rel), qPrintable(rel));
    }

    // A scan in a helper process: killed in the middle of an import, then a
    // file that can't be read in one scan (its permissions) and is imported
    // in the next.
    void killedAndUnreadable()
    {
        QVERIFY(haveCorpus());
        const QString dir = m_dir->filePath("scanner");
        QVERIFY(QDir().mkpath(dir));
        // The helper scans as nobody when run by root.
        if (geteuid() == 0)
            QCOMPARE(OrvaneTest::run("chown", {"-R", "65534:65534", m_dir->path()}).exitCode, 0);
        QVERIFY(QFile::setPermissions(m_dir->path(), QFile::permissions(m_dir->path())
                                                         | QFile::ExeOther | QFile::ReadOther));
        const auto runScanner = [&](const QStringList& mode) {
            return OrvaneTest::run(OrvaneTest::buildPath("FOLDER_SCANNER"),
                                   QStringList {dir, m_lib} + mode, QByteArray(), 300000);
        };
        const int expected = m_corpus.expected.value("tracks").toObject().size();
        OrvaneTest::ProcessResult done = runScanner({"full"});
        QCOMPARE(done.exitCode, 0);
        QCOMPARE(done.out.trimmed(), QByteArray("done ") + QByteArray::number(expected));
        const QString file = dir + "/musicfolder_0.sourcedb";

        // Changed and new files, then a kill while they are handed over.
        const QDateTime later = QDateTime::currentDateTime().addSecs(-100);
        for (const char* rel : {"07 - Intro.mp3", "Why?.mp3", "Artist/Album/01 Tagged.mp3"}) {
            QFile touched(abs(rel));
            QVERIFY(touched.open(QIODevice::ReadWrite));
            QVERIFY(touched.setFileTime(later, QFileDevice::FileModificationTime));
        }
        QVERIFY(QFile::copy(abs("07 - Intro.mp3"), abs("08 - New.mp3")));
        QVERIFY(QFile::copy(abs("07 - Intro.mp3"), abs("09 - Newer.mp3")));
        if (geteuid() == 0)
            QCOMPARE(OrvaneTest::run("chown", {"65534:65534", abs("08 - New.mp3"), abs("09 - Newer.mp3")}).exitCode, 0);
        QProcess scanner;
        scanner.start(OrvaneTest::buildPath("FOLDER_SCANNER"), {dir, m_lib, "stall", "2"});
        QVERIFY(scanner.waitForStarted());
        QCOMPARE(OrvaneTest::readLine(&scanner, 120000), QByteArray("importing"));
        scanner.kill();
        QVERIFY(scanner.waitForFinished(20000));
        QCOMPARE(sqliteValue(file, "PRAGMA integrity_check"), QString("ok"));
        QCOMPARE(sqliteValue(file, "SELECT COUNT(*) - COUNT(DISTINCT path) FROM tracks"), "0");
        QCOMPARE(sqliteValue(file, "SELECT COUNT(*) FROM tracks"), QString::number(expected));
        const QString cacheAgrees =
            "SELECT COUNT(*) FROM mod_cache m WHERE m.sid >= 0 AND NOT EXISTS (SELECT 1 FROM "
            "tracks t WHERE t.id = m.sid AND CAST(t.path AS TEXT) = m.path)";
        const QString tracksCached =
            "SELECT COUNT(*) FROM tracks t WHERE NOT EXISTS (SELECT 1 FROM mod_cache m WHERE "
            "m.sid = t.id)";
        QCOMPARE(sqliteValue(file, cacheAgrees), "0");
        QCOMPARE(sqliteValue(file, tracksCached), "0");

        // Unreadable now: a new file is left for the next scan, a known one
        // keeps its track; neither is remembered as skipped.
        QVERIFY(QFile::setPermissions(abs("09 - Newer.mp3"), QFileDevice::Permissions()));
        QVERIFY(QFile::setPermissions(abs("Why?.mp3"), QFileDevice::Permissions()));
        done = runScanner({"full"});
        QCOMPARE(done.exitCode, 0);
        QCOMPARE(done.out.trimmed(), QByteArray("done ") + QByteArray::number(expected + 1));
        QCOMPARE(sqliteValue(file, "SELECT COUNT(*) FROM mod_cache WHERE path LIKE '%Newer.mp3' "
                                   "OR (path LIKE '%Why?.mp3' AND sid < 0)"),
                 "0");
        const QFileDevice::Permissions readable = QFileDevice::ReadOwner | QFileDevice::WriteOwner
            | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        QVERIFY(QFile::setPermissions(abs("09 - Newer.mp3"), readable));
        QVERIFY(QFile::setPermissions(abs("Why?.mp3"), readable));
        done = runScanner({"full"});
        QCOMPARE(done.out.trimmed(), QByteArray("done ") + QByteArray::number(expected + 2));
        QCOMPARE(sqliteValue(file, cacheAgrees), "0");
        QCOMPARE(sqliteValue(file, tracksCached), "0");
        QCOMPARE(sqliteValue(file, "SELECT title FROM tracks WHERE CAST(path AS TEXT) LIKE "
                                   "'%Newer.mp3'"),
                 "09 - Newer");
    }

    // The import report is the last scan's: a folder and a file that could
    // not be read are listed, and no longer once they were made readable
    // and imported. The scans run in a helper as nobody when run by root.
    void reportOfEachScan()
    {
        QVERIFY(haveCorpus());
        const QString dir = m_dir->filePath("reports");
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(QDir().mkpath(abs("Locked")));
        QVERIFY(QFile::copy(abs("07 - Intro.mp3"), abs("Locked/01 Inside.mp3")));
        QVERIFY(QFile::copy(abs("07 - Intro.mp3"), abs("10 - Locked.mp3")));
        if (geteuid() == 0)
            QCOMPARE(OrvaneTest::run("chown", {"-R", "65534:65534", m_dir->path()}).exitCode, 0);
        QVERIFY(QFile::setPermissions(m_dir->path(), QFile::permissions(m_dir->path())
                                                         | QFile::ExeOther | QFile::ReadOther));
        QVERIFY(QFile::setPermissions(abs("Locked"), QFileDevice::Permissions()));
        QVERIFY(QFile::setPermissions(abs("10 - Locked.mp3"), QFileDevice::Permissions()));
        QProcess scanner;
        scanner.start(OrvaneTest::buildPath("FOLDER_SCANNER"), {dir, m_lib, "reports"});
        QVERIFY(scanner.waitForStarted());
        const auto report = [&] {
            const QByteArray line = OrvaneTest::readLine(&scanner, 180000);
            if (!line.startsWith("report "))
                qWarning() << "scanner said:" << line;
            return QJsonDocument::fromJson(line.mid(7)).object();
        };
        const auto unreadable = [](const QJsonObject& r) {
            QStringList paths;
            for (const QJsonValue& entry : r.value("filtered").toArray()) {
                if (entry.toArray().at(0) == "unreadable")
                    paths << entry.toArray().at(4).toString();
            }
            paths.sort();
            return paths;
        };
        const QJsonObject first = report();
        QVERIFY(unreadable(first).contains(abs("Locked")));
        const int before = first.value("tracks").toInt();

        const QFileDevice::Permissions readable = QFileDevice::ReadOwner | QFileDevice::WriteOwner
            | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        QVERIFY(QFile::setPermissions(abs("Locked"),
                                      readable | QFileDevice::ExeOwner | QFileDevice::ExeGroup
                                          | QFileDevice::ExeOther));
        QVERIFY(QFile::setPermissions(abs("10 - Locked.mp3"), readable));
        scanner.write("again\n");
        const QJsonObject second = report();
        QCOMPARE(unreadable(second), QStringList());
        QCOMPARE(second.value("tracks").toInt(), before + 2);
        QCOMPARE(OrvaneTest::readLine(&scanner, 60000).trimmed(),
                 QByteArray("done ") + QByteArray::number(before + 2));
        QVERIFY(scanner.waitForFinished(30000));
        QCOMPARE(scanner.exitCode(), 0);
        // A file is listed as unreadable as a folder is.
        QCOMPARE(unreadable(first), QStringList({abs("10 - Locked.mp3"), abs("Locked")}));
    }

    // A link to a file of the library is that file: no second track of it.
    // The file it names is the one served, never the link's.
    void fileLinkIsNoSecondTrack()
    {
        QVERIFY(haveCorpus());
        QVERIFY(QDir().mkpath(abs("Odd")));
        QVERIFY(QFile::link(abs("07 - Intro.mp3"), abs("Odd/inside-link.mp3")));
        QVERIFY(QFile::link(abs("Odd/inside-link.mp3"), abs("Odd/link-to-link.mp3")));
        MusicFolderSource source;
        QVERIFY(source.db()->createWithData(folderData(m_lib)));
        QVERIFY(scan(source));
        const QMap<QString, QJsonObject> rows = trackRows(dbFile(source), m_lib);
        QVERIFY(rows.contains("07 - Intro.mp3"));
        QVERIFY(!rows.contains("Odd/inside-link.mp3"));
        QVERIFY(!rows.contains("Odd/link-to-link.mp3"));
        QCOMPARE(rows.size(), m_corpus.expected.value("tracks").toObject().size());
        const int id = rows.value("07 - Intro.mp3").value("id").toInt();
        QCOMPARE(source.db()->fileIdentityForTrack(id),
                 TrackFileIdentity::ofPath(abs("07 - Intro.mp3")));

        // A rescan finds every file unchanged and the same: nothing more.
        QVERIFY(scan(source));
        QCOMPARE(trackRows(dbFile(source), m_lib).size(), rows.size());
    }

    // A file the program was reading when a fault ended it (noted beside
    // the database, the note marked by the fault's handler) is left alone by
    // the next scans and reported as such, as long as it is the same file
    // and whatever else ends the program meanwhile: a file that ends the
    // program does not end it at every start. Once written to, it is read
    // again. A note the program left unmarked (killed, a power cut) says
    // nothing against the file: it is read again.
    void fileBeingReadAtTheEndLeftAlone()
    {
        QVERIFY(haveCorpus());
        MusicFolderSource source;
        QVERIFY(source.db()->createWithData(folderData(m_lib)));
        const int expected = m_corpus.expected.value("tracks").toObject().size();
        const QString file = abs("07 - Intro.mp3");
        const QString note = dbFile(source) + ".reading";

        // Killed in the read: the note stays without the mark.
        {
            ReadingMarker marker(note);
            marker.begin(file, TrackFileIdentity::ofPath(file));
        }
        QVERIFY(QFile::exists(note));
        QVERIFY(scan(source));
        QVERIFY(!QFile::exists(note));
        QVERIFY(trackRows(dbFile(source), m_lib).contains("07 - Intro.mp3"));
        QCOMPARE(trackRows(dbFile(source), m_lib).size(), expected);

        // A fault in the read: a child of this process, holding the note,
        // aborts as an uncaught std::bad_alloc would end it. A library of
        // its own, whose first scan meets the note.
        auto faulted = std::make_unique<MusicFolderSource>();
        QVERIFY(faulted->db()->createWithData(folderData(m_lib)));
        const QString faultNote = dbFile(*faulted) + ".reading";
        {
            ReadingMarker marker(faultNote);
            marker.begin(file, TrackFileIdentity::ofPath(file));
            const pid_t child = fork();
            QVERIFY(child >= 0);
            if (child == 0)
                abort();
            int status = 0;
            QCOMPARE(waitpid(child, &status, 0), child);
            QVERIFY(WIFSIGNALED(status));
        }
        QFile marked(faultNote);
        QVERIFY(marked.open(QIODevice::ReadOnly));
        QVERIFY(marked.readAll().endsWith(FatalEndNotes::FATAL_END_MARK));
        marked.close();
        // An exception that ends the program (std::terminate) marks the
        // note before the abort, whoever handles abort's signal.
        {
            const QString terminateNote = m_dir->filePath("terminate.reading");
            ReadingMarker marker(terminateNote);
            marker.begin(file, TrackFileIdentity::ofPath(file));
            const pid_t child = fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                ::dup2(::open("/dev/null", O_WRONLY), 2);
                signal(SIGABRT, SIG_DFL);
                std::terminate();
            }
            int status = 0;
            QCOMPARE(waitpid(child, &status, 0), child);
            QVERIFY(WIFSIGNALED(status));
            QFile terminated(terminateNote);
            QVERIFY(terminated.open(QIODevice::ReadOnly));
            QVERIFY(terminated.readAll().endsWith(FatalEndNotes::FATAL_END_MARK));
        }
        // A stack overflow in the read: the handler runs on a stack of its
        // own and marks the note as well.
        {
            const QString overflowNote = m_dir->filePath("overflow.reading");
            ReadingMarker marker(overflowNote);
            marker.begin(file, TrackFileIdentity::ofPath(file));
            const pid_t child = fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                // The sanitizers' report of it is not this test's output.
                ::dup2(::open("/dev/null", O_WRONLY), 2);
                _exit(overflowStack(0));
            }
            int status = 0;
            QCOMPARE(waitpid(child, &status, 0), child);
            QVERIFY(WIFSIGNALED(status) || WEXITSTATUS(status) != 0);
            QFile overflowed(overflowNote);
            QVERIFY(overflowed.open(QIODevice::ReadOnly));
            QVERIFY(overflowed.readAll().endsWith(FatalEndNotes::FATAL_END_MARK));
        }
        const QVariant stopped(QVariantList {DirWalkerThread::STOPPED_READING, 0, 0, false, file});
        const auto reported = [](MusicFolderSource& s) {
            return s.importReportData().toMap().value("filtered").toList();
        };
        QVERIFY(scan(*faulted));
        QVERIFY(!QFile::exists(faultNote));
        QVERIFY(!trackRows(dbFile(*faulted), m_lib).contains("07 - Intro.mp3"));
        QCOMPARE(trackRows(dbFile(*faulted), m_lib).size(), expected - 1);
        QVERIFY(reported(*faulted).contains(stopped));
        QVERIFY(scan(*faulted));
        QVERIFY(!trackRows(dbFile(*faulted), m_lib).contains("07 - Intro.mp3"));
        QVERIFY(reported(*faulted).contains(stopped));

        // The program ends in another file (written to since its track was
        // stored) before any import is stored: both are left alone from then
        // on, and reported after every restart; the track the second had
        // stays as it was.
        const QJsonObject whyTrack = trackRows(dbFile(*faulted), m_lib).value("Why?.mp3");
        QVERIFY(!whyTrack.isEmpty());
        {
            QFile written(abs("Why?.mp3"));
            QVERIFY(written.open(QIODevice::ReadWrite));
            QVERIFY(written.setFileTime(QDateTime::currentDateTime().addSecs(-50),
                                        QFileDevice::FileModificationTime));
        }
        {
            ReadingMarker marker(faultNote);
            marker.begin(abs("Why?.mp3"), TrackFileIdentity::ofPath(abs("Why?.mp3")));
            FatalEndNotes::markThisThread();
        }
        const QString dbName = faulted->db()->fileName();
        for (int start = 0; start < 2; ++start) {
            faulted.reset();
            faulted = std::make_unique<MusicFolderSource>();
            QVERIFY(faulted->db()->init(dbName));
            QVERIFY(scan(*faulted));
            const QMap<QString, QJsonObject> rows = trackRows(dbFile(*faulted), m_lib);
            QVERIFY(!rows.contains("07 - Intro.mp3"));
            QCOMPARE(rows.value("Why?.mp3"), whyTrack);
            QCOMPARE(rows.size(), expected - 1);
            QVERIFY(reported(*faulted).contains(stopped));
            QVERIFY(reported(*faulted).contains(
                QVariant(QVariantList {DirWalkerThread::STOPPED_READING, 0, 0, false,
                                       abs("Why?.mp3")})));
        }

        // Another file there, or none: a note of it changes nothing.
        {
            ReadingMarker marker(faultNote);
            marker.begin(abs("Why?.mp3"), TrackFileIdentity::ofPath(file));
            FatalEndNotes::markThisThread();
        }
        for (const QString& changed : {file, abs("Why?.mp3")}) {
            QFile touched(changed);
            QVERIFY(touched.open(QIODevice::ReadWrite));
            QVERIFY(touched.setFileTime(QDateTime::currentDateTime().addSecs(-100),
                                        QFileDevice::FileModificationTime));
        }
        QVERIFY(scan(*faulted));
        QVERIFY(!QFile::exists(faultNote));
        QVERIFY(!QFile::exists(dbFile(*faulted) + ".left-alone"));
        QVERIFY(trackRows(dbFile(*faulted), m_lib).contains("07 - Intro.mp3"));
        QCOMPARE(trackRows(dbFile(*faulted), m_lib).size(), expected);
        QVERIFY(!reported(*faulted).contains(stopped));
    }

    // A tag reader that throws (out of memory, or anything else) costs that
    // file only: it is left out and reported as unreadable, a track it had
    // stays, the walk goes on; the next scan reads it again.
    void readerThrows_data()
    {
        QTest::addColumn<QString>("thrown");
        QTest::newRow("std::bad_alloc") << "bad_alloc";
        QTest::newRow("std::runtime_error") << "runtime_error";
        QTest::newRow("not a std::exception") << "int";
    }
    void readerThrows()
    {
        QFETCH(QString, thrown);
        QVERIFY(haveCorpus());
        const int expected = m_corpus.expected.value("tracks").toObject().size();
        MusicFolderSource source;
        QVERIFY(source.db()->createWithData(folderData(m_lib)));
        QVERIFY(scan(source));
        // A new file, and a known one read again after it was written to.
        QVERIFY(QFile::copy(abs("07 - Intro.mp3"), abs("08 - New.mp3")));
        const QStringList throwing {abs("08 - New.mp3"), abs("Why?.mp3")};
        const QMap<QString, QJsonObject> before = trackRows(dbFile(source), m_lib);
        QCOMPARE(before.size(), expected);
        QCOMPARE(OrvaneTest::run("eyeD3", {"-Q", "--no-color", "-t", "Why Not", abs("Why?.mp3")})
                     .exitCode,
                 0);

        QStringList reached;
        DirWalkerThread::setReadHookForTests([&](QString const& path) {
            if (!throwing.contains(path))
                return;
            reached << path;
            if (thrown == "bad_alloc")
                throw std::bad_alloc();
            if (thrown == "runtime_error")
                throw std::runtime_error("reader failed");
            throw 42;
        });
        auto noHook = qScopeGuard([] { DirWalkerThread::setReadHookForTests(nullptr); });
        {
            LogCapture log;
            QVERIFY(scan(source));
            QCOMPARE(log.text().count("the tag reader failed on this file, left out:"), 2);
        }
        reached.sort();
        QCOMPARE(reached, throwing);
        const QMap<QString, QJsonObject> rows = trackRows(dbFile(source), m_lib);
        QVERIFY(!rows.contains("08 - New.mp3"));
        QCOMPARE(rows.value("Why?.mp3"), before.value("Why?.mp3"));
        QCOMPARE(rows.size(), expected);
        QVERIFY(source.statusReport().toMap().value("import-complete").toBool());
        const QVariantList filtered = source.importReportData().toMap().value("filtered").toList();
        for (const QString& path : throwing)
            QVERIFY2(filtered.contains(QVariant(QVariantList {"unreadable", 0, 0, false, path})),
                     qPrintable(path));
        QVERIFY(!QFile::exists(dbFile(source) + ".reading"));

        DirWalkerThread::setReadHookForTests(nullptr);
        QVERIFY(scan(source));
        const QMap<QString, QJsonObject> after = trackRows(dbFile(source), m_lib);
        QCOMPARE(after.size(), expected + 1);
        QCOMPARE(after.value("Why?.mp3").value("title").toString(), QString("Why Not"));
        QVERIFY(after.contains("08 - New.mp3"));
        for (const QVariant& entry : source.importReportData().toMap().value("filtered").toList())
            QVERIFY(!throwing.contains(entry.toList().value(4).toString()));
    }

    // A program ended by an exception inside a file's read (the walk in a
    // helper process, std::terminate while the file is read) leaves its note
    // marked: the next start leaves that file alone and reports it as a file
    // the program stopped in, and so does every start after it, while the
    // other files are stored.
    void terminatedInReadLeftAloneAtEveryStart()
    {
        QVERIFY(haveCorpus());
        const QString dir = m_dir->filePath("terminated");
        QVERIFY(QDir().mkpath(dir));
        if (geteuid() == 0)
            QCOMPARE(OrvaneTest::run("chown", {"-R", "65534:65534", m_dir->path()}).exitCode, 0);
        QVERIFY(QFile::setPermissions(m_dir->path(), QFile::permissions(m_dir->path())
                                                         | QFile::ExeOther | QFile::ReadOther));
        const int expected = m_corpus.expected.value("tracks").toObject().size();
        const QString dying = abs("Why?.mp3");

        QProcess killer;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("FOLDER_SCANNER_READER", "terminate:Why?.mp3");
        killer.setProcessEnvironment(env);
        killer.start(OrvaneTest::buildPath("FOLDER_SCANNER"), {dir, m_lib, "full"});
        QVERIFY(killer.waitForFinished(300000));
        QCOMPARE(killer.exitStatus(), QProcess::CrashExit);
        QVERIFY2(killer.readAllStandardError().contains("terminate called"),
                 "the scan did not end in the read");
        QFile note(dir + "/musicfolder_0.sourcedb.reading");
        QVERIFY(note.open(QIODevice::ReadOnly));
        QVERIFY(note.readAll().endsWith(FatalEndNotes::FATAL_END_MARK));
        note.close();

        for (int start = 1; start <= 2; ++start) {
            const OrvaneTest::ProcessResult done = OrvaneTest::run(
                OrvaneTest::buildPath("FOLDER_SCANNER"), {dir, m_lib, "reports"}, "again\n",
                300000);
            QCOMPARE(done.exitCode, 0);
            const QList<QByteArray> lines = done.out.trimmed().split('\n');
            QCOMPARE(lines.size(), 3);
            for (int i = 0; i < 2; ++i) {
                QVERIFY(lines.at(i).startsWith("report "));
                const QJsonObject report = QJsonDocument::fromJson(lines.at(i).mid(7)).object();
                QCOMPARE(report.value("tracks").toInt(), expected - 1);
                QVERIFY2(report.value("filtered").toArray().contains(
                             QJsonArray {DirWalkerThread::STOPPED_READING, 0, 0, false, dying}),
                         lines.at(i).constData());
            }
            QCOMPARE(lines.at(2), QByteArray("done ") + QByteArray::number(expected - 1));
            QVERIFY(!note.exists());
        }
    }

    // The program dies inside a file that it reads again in a rescan (a
    // crash, an abort, an exception where none may be; the scan in a program
    // of its own): at the next starts that file is left alone and listed as
    // the file the program stopped in, and the track it had stays as it was,
    // in the library and at the master, while the other changed files are
    // read. A new file it died in has no track to keep: it is left out.
    void deathInRereadFileKeepsItsTrack_data()
    {
        QTest::addColumn<QString>("death");
        QTest::addColumn<QString>("dying");
        QTest::newRow("SIGSEGV in a file with a track") << "segv"
                                                        << "Two.mp3";
        QTest::newRow("SIGABRT in a file with a track") << "abort"
                                                        << "Two.mp3";
        QTest::newRow("std::terminate in a file with a track") << "terminate"
                                                               << "Two.mp3";
        QTest::newRow("SIGSEGV in a new file") << "segv"
                                               << "Four.mp3";
    }
    void deathInRereadFileKeepsItsTrack()
    {
        QFETCH(QString, death);
        QFETCH(QString, dying);
        QVERIFY(haveCorpus());
        const QString lib = m_dir->filePath("three");
        QVERIFY(QDir().mkpath(lib));
        const QStringList names {"One.mp3", "Two.mp3", "Three.mp3"};
        for (const QString& name : names)
            QVERIFY(QFile::copy(abs("07 - Intro.mp3"), lib + "/" + name));

        LocalPellor pellor(QStringList {"--master"});
        QVERIFY(pellor.isReady());
        const QSharedPointer<RPCNode> node = connectedMaster(pellor);
        QVERIFY(node);
        // The master has all the library holds once its stamp is the
        // library's and no resync is open.
        const auto caughtUp = [&pellor](MusicFolderSourceDb* db) {
            if (!db->inSync() || db->isSyncing())
                return false;
            const QJsonObject copy = masterCopy(pellor, db->getUuid().toString());
            return copy.value("stamp").toInt() == db->getStamp()
                && !copy.value("resyncing").toBool();
        };

        QString dbName;
        QString uuid;
        {
            MusicFolderSource source;
            MusicFolderSourceDb* db = source.db();
            QVERIFY(db->createWithData(folderData(lib)));
            db->setAlreadyAccepted();
            db->setMaster(node);
            QVERIFY(scan(source));
            QTRY_VERIFY_WITH_TIMEOUT(caughtUp(db), 60000);
            dbName = db->fileName();
            uuid = db->getUuid().toString();
            QCOMPARE(titlesById(masterCopy(pellor, uuid)).size(), 3);
        }
        // Every file written to, and a new one: each is read at the rescan.
        for (const QString& name : names)
            QCOMPARE(OrvaneTest::run("eyeD3",
                                     {"-Q", "--no-color", "-t", name.section('.', 0, 0) + " again",
                                      lib + "/" + name})
                         .exitCode,
                     0);
        QVERIFY(QFile::copy(abs("07 - Intro.mp3"), lib + "/Four.mp3"));

        // The rescan, in a program of its own that dies in that file.
        const QString dbDir = m_dir->filePath("db");
        QCOMPARE(dbName, QString("musicfolder_0.sourcedb"));
        if (geteuid() == 0)
            QCOMPARE(OrvaneTest::run("chown", {"-R", "65534:65534", m_dir->path()}).exitCode, 0);
        QVERIFY(QFile::setPermissions(
            m_dir->path(), QFile::permissions(m_dir->path()) | QFile::ExeOther | QFile::ReadOther));
        QProcess scanner;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("FOLDER_SCANNER_READER", death + ":" + dying);
        scanner.setProcessEnvironment(env);
        scanner.start(OrvaneTest::buildPath("FOLDER_SCANNER"), {dbDir, lib, "full"});
        QVERIFY(scanner.waitForFinished(300000));
        // A sanitizer reports a crash and exits; without one, the signal ends it.
        QVERIFY2(scanner.exitStatus() == QProcess::CrashExit || scanner.exitCode() != 0,
                 scanner.readAllStandardError().constData());
        QVERIFY(!scanner.readAllStandardOutput().contains("done"));
        const QString notePath = dbDir + "/" + dbName + ".reading";
        {
            QFile note(notePath);
            QVERIFY(note.open(QIODevice::ReadOnly));
            const QByteArray noted = note.readAll();
            QVERIFY(noted.endsWith(FatalEndNotes::FATAL_END_MARK));
            // The note names the file the program died in.
            QByteArray named;
            QDataStream out(&named, QIODevice::WriteOnly);
            out.setVersion(QDataStream::Qt_5_15);
            out << lib + "/" + dying;
            QVERIFY(noted.startsWith(named));
        }

        QMap<QString, QString> expected {{"One.mp3", "One again"},
                                         {"Two.mp3", "Two again"},
                                         {"Three.mp3", "Three again"},
                                         {"Four.mp3", "Four"}};
        if (dying == "Two.mp3")
            expected["Two.mp3"] = "Two";
        else
            expected.remove(dying);
        const QVariant stopped(
            QVariantList {DirWalkerThread::STOPPED_READING, 0, 0, false, lib + "/" + dying});
        for (int start = 1; start <= 2; ++start) {
            MusicFolderSource source;
            MusicFolderSourceDb* db = source.db();
            db->setMaster(node);
            QVERIFY(db->init(dbName));
            QTRY_VERIFY_WITH_TIMEOUT(db->isAvailable() && caughtUp(db), 60000);
            QVERIFY(scan(source));
            QVERIFY(!QFile::exists(notePath));
            const QMap<QString, QJsonObject> rows = trackRows(dbFile(source), lib);
            QStringList titles;
            for (auto it = rows.constBegin(); it != rows.constEnd(); ++it)
                titles << it.key() + ": " + it.value().value("title").toString();
            QStringList want;
            for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
                want << it.key() + ": " + it.value();
            QVERIFY2(titles == want,
                     qPrintable(QString("start %1: %2, not %3")
                                    .arg(start)
                                    .arg(titles.join(", "), want.join(", "))));
            const QVariantList filtered
                = source.importReportData().toMap().value("filtered").toList();
            QVERIFY2(
                filtered.contains(stopped),
                QJsonDocument::fromVariant(filtered).toJson(QJsonDocument::Compact).constData());
            QCOMPARE(filtered.size(), 1);
            QTRY_VERIFY_WITH_TIMEOUT(caughtUp(db), 60000);
            QCOMPARE(titlesById(masterCopy(pellor, uuid)), titlesById(rows));
        }
        QCOMPARE(pellor.rpcCalls("sourceDeleteTrack").size(), 0);
    }

    // A picture larger than any cover kept is left out and said once for
    // its file, with its size; the track is stored with its title. A large
    // cover within the bound is kept without a word.
    void coverPastTheBoundLogged_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("coverBytes");
        QTest::addColumn<bool>("leftOut");
        const int mb = 1024 * 1024;
        QTest::newRow("MP3, APIC of 40 MB") << "mp3-cover"
                                            << "Cover.mp3" << 40 * mb << true;
        QTest::newRow("WAV, id3 chunk with 40 MB") << "wav-id3-cover"
                                                   << "Cover.wav" << 40 * mb << true;
        QTest::newRow("M4A, covr of 40 MB") << "m4a-cover"
                                            << "Cover.m4a" << 40 * mb << true;
        QTest::newRow("MP3, APIC of 20 MB: kept") << "mp3-cover"
                                                  << "Cover.mp3" << 20 * mb << false;
    }
    void coverPastTheBoundLogged()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(int, coverBytes);
        QFETCH(bool, leftOut);
        const QString lib = m_dir->filePath("covers");
        QVERIFY(QDir().mkpath(lib));
        const QString wav = m_dir->filePath("short.wav");
        QCOMPARE(OrvaneTest::run(
                     "sox",
                     {"-n", "-r", "44100", "-b", "16", "-c", "1", wav, "synth", "1", "sine", "440"})
                     .exitCode,
                 0);
        const QString path = lib + "/" + name;
        const QString suffix = QFileInfo(name).suffix();
        const OrvaneTest::ProcessResult encoded = suffix == "wav"
            ? OrvaneTest::run("cp", {wav, path})
            : suffix == "mp3"
            ? OrvaneTest::run("lame", {"--quiet", "-b", "128", wav, path})
            : OrvaneTest::run("ffmpeg", {"-v", "error", "-y", "-i", wav, "-c:a", "aac", path});
        QVERIFY2(encoded.exitCode == 0, encoded.err.constData());
        const OrvaneTest::ProcessResult made
            = OrvaneTest::runPython("source/library/make_big_tags.py",
                                    {kind, path, QString::number(coverBytes)}, {}, 120000);
        QVERIFY2(made.exitCode == 0, made.err.constData());

        MusicFolderSource source;
        QVERIFY(source.db()->createWithData(folderData(lib)));
        const QString said = "the file's picture is larger than any kept, left out:";
        {
            LogCapture log;
            QVERIFY(scan(source));
            const QStringList lines = log.warnings().filter(said);
            if (!leftOut) {
                QVERIFY2(lines.isEmpty(), qPrintable(lines.join('\n')));
            } else {
                QCOMPARE(lines.size(), 1);
                const QRegularExpressionMatch match
                    = QRegularExpression(" left out: \"(.*)\" (\\d+) bytes$").match(lines.first());
                QVERIFY2(match.hasMatch(), qPrintable(lines.first()));
                QCOMPARE(match.captured(1), path);
                // The picture with what its frame or item holds beside it.
                const qint64 size = match.captured(2).toLongLong();
                QVERIFY2(size >= coverBytes && size <= coverBytes + 64, qPrintable(lines.first()));
            }
        }
        const QMap<QString, QJsonObject> rows = trackRows(dbFile(source), lib);
        QCOMPARE(rows.keys(), QStringList {name});
        QCOMPARE(rows.value(name).value("title").toString(), QString("Cover"));
        if (leftOut)
            QVERIFY(rows.value(name).value("coverId").toInt() <= 0);
        // Unchanged, the file is not read again, nor said again.
        {
            LogCapture log;
            QVERIFY(scan(source));
            QVERIFY(log.warnings().filter(said).isEmpty());
        }
    }

    void matchesAndReports()
    {
        MusicFolderSource source;
        const QString path = m_dir->filePath("folder");
        QVERIFY(QDir().mkpath(path));
        QVERIFY(source.db()->createWithData(folderData(path)));
        QVERIFY(source.matchesQuery({{"type", "musicfolder"}, {"path", path}}));
        QVERIFY(!source.matchesQuery({{"type", "musicfolder"}, {"path", path + "/"}}));
        QVERIFY(!source.matchesQuery({{"type", "musicfolder"}}));
        QVERIFY(!source.matchesQuery({{"type", "itunes"}, {"path", path}}));
        QCOMPARE(source.info().value("type").toString(), QString("musicfolder"));
        QCOMPARE(source.info().value("path").toString(), path);
        const QVariantMap status = source.statusReport().toMap();
        QCOMPARE(status.value("type").toString(), QString("MusicFolder"));
        QCOMPARE(status.value("path").toString(), path);
        QCOMPARE(source.db()->proposalData(),
                 QVariantMap({{"type", "musicfolder"}, {"name", "Music"}}));
        QCOMPARE(source.db()->getDbProperty("filter-hidef").toBool(), true);
        QVERIFY(source.willSyncAutomatically());

        MusicFolderSource manual;
        QVariantMap data = folderData(path, "Manual");
        data["manual-sync"] = true;
        QVERIFY(manual.db()->createWithData(data));
        QVERIFY(!manual.willSyncAutomatically());
        QVERIFY(manual.db()->fileName() != source.db()->fileName());

        MusicFolderSource refused;
        QVERIFY(!refused.db()->createWithData({{"type", "itunes"}, {"path", path}}));
        QVERIFY(!refused.db()->createWithData({{"type", "musicfolder"}, {"path", ""}}));
    }

    // What a walk passes over is said once per scan and listed in the
    // import report; what is no audio file of the folder never becomes a
    // track, whatever its name or where its link leads.
    void passedOverAndHostileFiles()
    {
        static QStringList lines;
        lines.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { lines << text; });
        const QString path = m_dir->filePath("passed");
        const QString outside = m_dir->filePath("passed-outside");
        QVERIFY(QDir().mkpath(path + "/Locked"));
        QVERIFY(QDir().mkpath(outside));
        auto write = [](const QByteArray& name, const QByteArray& bytes) {
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const bool ok = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
            if (fd >= 0)
                ::close(fd);
            return ok;
        };
        QVERIFY(write(QFile::encodeName(path) + "/bad\xff.mp3", "whatever"));
        QVERIFY(write(QFile::encodeName(outside) + "/secret.mp3", "SECRET-CONTENT"));
        QVERIFY(write(QFile::encodeName(path) + "/fake.mp3", "SECRET-CONTENT, not audio"));
        QVERIFY(QFile::link(outside + "/secret.mp3", path + "/out.mp3"));
        QVERIFY(QFile(path + "/Locked").setPermissions(QFileDevice::Permissions()));
        const bool root = ::geteuid() == 0;
        MusicFolderSource source;
        QVERIFY(source.db()->createWithData(folderData(path, "Passed")));
        const bool scanned = scan(source);
        QFile(path + "/Locked").setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                               | QFileDevice::ExeOwner);
        qInstallMessageHandler(previous);
        QVERIFY(scanned);
        QCOMPARE(source.db()->numTracks(), 0);

        const QString bad = path + "/bad" + QChar(QChar::ReplacementCharacter) + ".mp3";
        QVariantList want {QVariant(QVariantList {"unknown", 0, 0, false, bad}),
                           QVariant(QVariantList {"unknown", 0, 0, false, path + "/fake.mp3"})};
        if (!root)
            want << QVariant(QVariantList {"unreadable", 0, 0, false, path + "/Locked"});
        QCOMPARE(source.importReportData().toMap().value("filtered").toList(), want);
        auto count = [](const QString& text) {
            int n = 0;
            for (const QString& line : qAsConst(lines))
                n += line.contains(text) ? 1 : 0;
            return n;
        };
        QCOMPARE(count("file name is not valid UTF-8, passed over:"), 1);
        if (!root)
            QCOMPARE(count("can't read folder, passed over:"), 1);

        QFile db(m_dir->filePath("db/" + source.db()->fileName()));
        QVERIFY(db.open(QIODevice::ReadOnly));
        const QByteArray bytes = db.readAll();
        QVERIFY(!bytes.contains("SECRET-CONTENT"));
        QVERIFY(!bytes.contains(outside.toUtf8()));
    }

    // Tracks served from files their scans did not read: a burst of them
    // makes one rescan, shortly after (not at once); one met while a scan
    // runs makes one more scan after it, which may have passed the file.
    void changedTrackFilesRescan()
    {
        QVERIFY(haveCorpus());
        MusicFolderSource source;
        QVERIFY(source.db()->createWithData(folderData(m_lib)));
        QVERIFY(source.willSyncAutomatically());
        int scans = 0;
        bool importing = false;
        connect(source.db(), &SourceDb::syncStatusChanged, &source, [&] {
            if (source.db()->isImporting() && !importing)
                ++scans;
            importing = source.db()->isImporting();
        });
        QVERIFY(scan(source));
        QCOMPARE(scans, 1);

        for (int id : {1, 2, 1})
            source.trackFileChanged(id);
        QVERIFY(!source.isScanning());
        QTRY_COMPARE_WITH_TIMEOUT(scans, 2, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!source.isScanning(), 180000);

        source.triggerManualSync();
        QVERIFY(source.isScanning());
        QCOMPARE(scans, 3);
        for (int id : {3, 4})
            source.trackFileChanged(id);
        QTRY_COMPARE_WITH_TIMEOUT(scans, 4, 240000);
        QTRY_VERIFY_WITH_TIMEOUT(!source.isScanning(), 180000);
        QCOMPARE(scans, 4);
    }

    // A library in manual sync still gets its first scan, the initial
    // interval after its file is opened, and no periodic scans.
    void manualSyncFirstScanOnly()
    {
        QVERIFY(haveCorpus());
        const auto initial = Settings::SECTION_SOURCE + Settings::FOLDER_SCAN_INITIAL_INTERVAL;
        const auto periodic = Settings::SECTION_SOURCE + Settings::FOLDER_SCAN_INTERVAL;
        Settings::setValue(initial, 300);
        Settings::setValue(periodic, 300);
        MusicFolderSource source;
        QVariantMap data = folderData(m_lib);
        data["manual-sync"] = true;
        const bool created = source.db()->createWithData(data);
        Settings::setValue(initial, 3600000);
        Settings::setValue(periodic, 3600000);
        QVERIFY(created);
        QVERIFY(!source.willSyncAutomatically());
        QTRY_VERIFY_WITH_TIMEOUT(source.isScanning(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!source.isScanning(), 180000);
        QCOMPARE(source.db()->numTracks(), m_corpus.expected.value("tracks").toObject().size());
        QTest::qWait(1000);
        QVERIFY(!source.isScanning());
        QVERIFY(!source.willSyncAutomatically());
    }

    // A share's password never reaches the log: not through the scan's
    // failed connection, the functor's own failure or its details(), which
    // the walker logs when it cannot connect.
    void shareCredentialsMasked()
    {
        static QStringList lines;
        lines.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { lines << text; });
        const QString share = "\\\\nas\\music";
        const QString secret = "s3cret-never-logged";
        {
            UNCAuthenticationFunctor functor(share, "user", secret);
            QCOMPARE(functor.details(), share + ": user, ****");
            QVERIFY(!functor.authenticate());

            MusicFolderSource source;
            QVariantMap data = folderData(share, "Share");
            data["properties"] = QVariantMap {{"filter-hidef", true}, {"username", "user"},
                                              {"password", secret}};
            QVERIFY(source.db()->createWithData(data));
            source.setProperty("password", secret);
            source.triggerManualSync();
            QVERIFY(!source.isScanning());
            source.authenticateIfRequired((share + "\\a.mp3").toLatin1());
        }
        qInstallMessageHandler(previous);
        const QString all = lines.join('\n');
        QVERIFY2(!all.contains(secret), qPrintable(all));
        QVERIFY(all.contains("UNCAuthenticationFunctor::authenticate: failed to start net "
                             "connection:"));
        QVERIFY(all.contains("MusicFolderSource::doScan: failed to start net connection:"));
        for (const QString& line : qAsConst(lines)) {
            if (line.contains("failed to start net connection:"))
                QVERIFY2(line.contains("****"), qPrintable(line));
        }
    }

    // Paths with "#", "?" or a "." only in a folder's name.
    void urlExtensions()
    {
        MusicFolderSource source;
        const QString path = m_dir->filePath("folder");
        QVERIFY(QDir().mkpath(path));
        QVERIFY(source.db()->createWithData(folderData(path)));
        MusicFolderSourceDb* db = source.db();
        const QStringList names {"Why?.mp3", "#1.flac", "Vol. 2/Track", "a.b/c.M4A", "x%2F.ogg"};
        const QStringList extensions {"mp3", "flac", "Track", "M4A", "ogg"};
        QList<int> ids;
        QVERIFY(db->beginTrackImport());
        for (int i = 0; i < names.size(); ++i) {
            ids << db->importTrack(
                {{"path", (path + "/" + names.at(i)).toUtf8()}, {"title", "t"}}, QByteArray());
            QVERIFY(ids.last() > 0);
        }
        db->endTrackImport();
        // URLs are read on the read-only connection: after the commit.
        for (int i = 0; i < names.size(); ++i) {
            const int id = ids.at(i);
            const QString url = db->urlForTrack(id);
            QVERIFY2(url.endsWith(QString("/%1.%2").arg(id).arg(extensions.at(i))),
                     qPrintable(url));
            QVERIFY(url.startsWith("http://"));
            QVERIFY(url.contains(":50003/tracks/" + db->getUuid().toString() + "/"));
        }
    }
};

ORVANE_TEST_MAIN(TestMusicFolder)
#include "tst_musicfolder.moc"
