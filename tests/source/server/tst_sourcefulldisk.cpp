#include "TestMain.h"
#include "TestNetwork.h"

#include "SourceOnTestNetwork.h"
#include "SourceProcess.h"

#include "Settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

using OrvaneTest::StandIn;
using OrvaneTest::TestNetwork;

namespace {

const QString FULL_SOURCE_IP = "10.213.1.1";
const int FULL_TRACKS = 900;
const int FULL_NEW_TRACKS = 200;
// What is left free when the disk is "full": the small writes around a scan
// (the accepted mark, the stamp) still fit, an import or a rescan does not.
const qint64 FULL_LEFT = 192 * 1024;

QByteArray fullRpcLine(const QString& method, const QJsonArray& params)
{
    return QJsonDocument(QJsonArray {method, params}).toJson(QJsonDocument::Compact);
}

QJsonArray fullRows(const QString& file, const QString& sql)
{
    return QJsonDocument::fromJson(OrvaneTest::runSqlite3({"-json", file, sql}).out).array();
}

// The titles the library holds, by the track number of their files' names
// ("Track 0042.mp3").
QMap<int, QString> libraryTitles(const QString& dbFile)
{
    QMap<int, QString> titles;
    for (const QJsonValue& value : fullRows(dbFile, "SELECT hex(path) AS p, title FROM tracks")) {
        const QString path = QString::fromUtf8(
            QByteArray::fromHex(value.toObject().value("p").toString().toLatin1()));
        titles.insert(QFileInfo(path).fileName().mid(6, 4).toInt(),
                      value.toObject().value("title").toString());
    }
    return titles;
}

// What the folder holds: "Song <n>" for the tracks made, "Retitled <n>" for
// the first `retitled` of them once they were re-tagged.
QMap<int, QString> folderTitles(int made, int retitled)
{
    QMap<int, QString> titles;
    for (int n = 0; n < made; ++n)
        titles.insert(n, QString(n < retitled ? "Retitled %1" : "Song %1").arg(n));
    return titles;
}

int countOf(const QByteArray& log, const QByteArray& text)
{
    return log.count(text);
}

}

// OrvaneSource on h1 keeps its data folder on a small file system of its
// own (a tmpfs in this test's mount namespace) that fills while a music
// folder is imported or rescanned, the master stand-in on h2: the scan's
// batch ends as a failure at once, nothing of it is written, the master's
// copy stays the library's, the failure is logged once with a count and
// the import report says the disk is full (it lists none of the files, which
// are readable) and how many files the library lacks. Once space is freed, the next scan (also after a restart)
// brings library, folder and master together.
class TestSourceFullDisk : public QObject
{
    Q_OBJECT
private:
    TestNetwork m_net;
    QTemporaryDir m_settings;

    // Fills the file system at `where` up to `left` bytes with a file of
    // real blocks.
    static bool fill(const QString& where, qint64 left)
    {
        struct statvfs fs;
        if (::statvfs(QFile::encodeName(where).constData(), &fs) != 0)
            return false;
        const qint64 avail = qint64(fs.f_bavail) * qint64(fs.f_frsize);
        if (avail <= left)
            return true;
        const int fd = ::open(QFile::encodeName(where + "/filler").constData(),
                              O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            return false;
        const bool done = ::posix_fallocate(fd, 0, off_t(avail - left)) == 0;
        ::close(fd);
        return done;
    }

    static QJsonArray statusOf(const SourceProcess& source, const QString& uuid)
    {
        return callResult(source, fullRpcLine("sourceSyncStatus", {uuid})).toArray();
    }

    // One manual scan to its end: the source idle again, the scan's log.
    static QByteArray scanOnce(SourceProcess& source, const QString& uuid, const QString& dbFile,
                               bool expectFailure)
    {
        const int from = source.errorOutput().size();
        const QByteArray failed = "SourceDb: batch update rolled back";
        const QByteArray stamp = fullRows(dbFile, "SELECT value FROM properties WHERE key='stamp'")
                                     .at(0).toObject().value("value").toVariant().toByteArray();
        source.call({fullRpcLine("sourceManualSync", {uuid})});
        QElapsedTimer clock;
        clock.start();
        // Over when the batch failed, or when its stamp was stored (a scan
        // that changes something), and the source is idle.
        while (!clock.hasExpired(600000)) {
            const QByteArray log = source.errorOutput().mid(from);
            const bool ended = expectFailure
                ? log.contains(failed) || log.contains("aborting batch update")
                    || log.contains("commit failed")
                : fullRows(dbFile, "SELECT value FROM properties WHERE key='stamp'")
                          .at(0).toObject().value("value").toVariant().toByteArray()
                      != stamp;
            if (ended && statusOf(source, uuid) == QJsonArray {0, -1, -1})
                break;
            QTest::qWait(500);
        }
        return source.errorOutput().mid(from);
    }

private slots:
    void initTestCase()
    {
        if (!m_net.isValid())
            QSKIP("runs on the test network only (tests/network/testnet.py run)");
        if (::geteuid() != 0)
            QSKIP("mounts a file system: runs as root only");
        Settings::initWithIni(m_settings.filePath("settings.ini"));
    }

    void fullDisk_data()
    {
        QTest::addColumn<bool>("rescan");
        // Paths are stored six times per track: with long folder names the
        // import outgrows SQLite's page cache and writes to the file in its
        // middle; with shorter ones only at its commit.
        QTest::addColumn<int>("nameLength");
        QTest::newRow("import fills the disk at its commit") << false << 100;
        QTest::newRow("import fills the disk in its middle") << false << 200;
        QTest::newRow("rescan fills the disk, restart") << true << 100;
    }
    void fullDisk()
    {
        QFETCH(bool, rescan);
        QFETCH(int, nameLength);
        QTemporaryDir made;
        const QString dir
            = made.filePath(QString(nameLength, 'd') + "/" + QString(nameLength, 'e'));
        QVERIFY(QDir().mkpath(dir));
        const OrvaneTest::ProcessResult folder = OrvaneTest::runPython(
            "source/server/make_sync_folder.py", {dir, QString::number(FULL_TRACKS)}, QByteArray(),
            600000);
        QVERIFY2(folder.exitCode == 0, folder.err.constData());
        const QString lib = dir + "/lib";

        StandIn master(m_net, "h2", {"--master", "--name", "Kitchen", "--interval", "1000",
                                     "--quiet"});
        QVERIFY(master.isReady());
        SourceProcess source;
        QDir().mkpath(QFileInfo(source.configFile()).path());
        {
            QFile config(source.configFile());
            QVERIFY(config.open(QIODevice::WriteOnly));
            config.write("[source]\nfolder-scan-interval=3600000\n"
                         "folder-scan-initial-interval=3600000\n");
        }
        // The data folder on a file system of its own, 24 MB.
        const QString data = source.dataFolder();
        QVERIFY(QDir().mkpath(data));
        const QByteArray mountPoint = QFile::encodeName(data);
        QVERIFY2(::mount("tmpfs", mountPoint.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                         "size=24m")
                     == 0,
                 qPrintable(qt_error_string(errno)));
        auto unmount = qScopeGuard([&] {
            if (source.process() && source.process()->state() != QProcess::NotRunning) {
                source.process()->kill();
                source.process()->waitForFinished(10000);
            }
            ::umount2(mountPoint.constData(), MNT_DETACH);
        });
        QVERIFY2(source.start(), source.errorOutput().constData());
        QVERIFY(!master
                     .waitFor(
                         "rpc-connected",
                         [](const QJsonObject& e) { return e.value("peer") == FULL_SOURCE_IP; },
                         30000)
                     .isEmpty());
        const QString uuid = addLibrary(
            source, fullRpcLine("addSource", {QJsonObject {{"type", "musicfolder"},
                                                            {"name", "Music"},
                                                            {"path", lib},
                                                            {"properties", QJsonObject {{"filter-hidef", true}}}}}));
        QVERIFY2(!uuid.isEmpty(), source.errorOutput().constData());
        const QString dbFile = data + "/musicfolder_0.sourcedb";
        QString why;

        QMap<int, QString> before;
        int tracks = FULL_TRACKS;
        if (rescan) {
            // Imported whole first, then every file re-tagged and new ones
            // added.
            scanOnce(source, uuid, dbFile, false);
            QCOMPARE(libraryTitles(dbFile), folderTitles(FULL_TRACKS, 0));
            QVERIFY2(waitForMasterCopy(master, uuid, dbFile, why), qPrintable(why));
            before = libraryTitles(dbFile);
            const OrvaneTest::ProcessResult changed = OrvaneTest::runPython(
                "source/server/make_sync_folder.py",
                {dir, "--retitle", QString::number(FULL_NEW_TRACKS)}, QByteArray(), 600000);
            QVERIFY2(changed.exitCode == 0, changed.err.constData());
            tracks += FULL_NEW_TRACKS;
        }

        // The disk fills during the scan.
        QVERIFY(fill(data, FULL_LEFT));
        const QByteArray log = scanOnce(source, uuid, dbFile, true);
        const auto figures = [&](const char* phase, const QByteArray& scanLog) {
            QString differs;
            QElapsedTimer settle;
            settle.start();
            // The master's copy as it settles (what it gets, it gets soon).
            while (!(differs = masterDiffers(master, uuid, dbFile)).isEmpty()
                   && !settle.hasExpired(30000))
                QTest::qWait(1000);
            const QMap<int, QString> titles = libraryTitles(dbFile);
            const QMap<int, QString> want = folderTitles(tracks, rescan ? FULL_TRACKS : 0);
            int unlike = 0;
            for (auto it = want.constBegin(); it != want.constEnd(); ++it)
                unlike += titles.value(it.key()) != it.value() ? 1 : 0;
            qInfo().noquote() << phase << ": library" << titles.size() << "tracks,"
                              << unlike << "unlike the folder; master:"
                              << (differs.isEmpty() ? QString("equal") : differs)
                              << "; log: \"query failed\"" << countOf(scanLog, "query failed:")
                              << "\"rolled back\"" << countOf(scanLog, "rolled back")
                              << "\"disk is full\"" << countOf(scanLog, "disk is full");
        };
        figures("full disk", log);
        for (const QByteArray& line : log.split('\n')) {
            if (line.contains("disk is full") || line.contains("rolled back")
                || line.contains("commit failed") || line.contains("aborting batch"))
                qInfo().noquote() << "  " << line.left(300);
        }
        QVERIFY2(log.contains("SourceDb: batch update rolled back"),
                 log.right(3000).constData());
        // Once per scan, with the count; no line per statement.
        QCOMPARE(countOf(log, "SourceDb: batch update rolled back"), 1);
        const QRegularExpression counted("batch update rolled back, (\\d+) statement");
        QVERIFY(counted.match(QString::fromUtf8(log)).captured(1).toInt() >= 1);
        QVERIFY2(countOf(log, "query failed:") <= 1, log.right(3000).constData());
        QVERIFY(log.contains("database or disk is full"));
        // Nothing of the scan is in the library, and the master has the
        // library as it is.
        QCOMPARE(libraryTitles(dbFile), before);
        QVERIFY2(waitForMasterCopy(master, uuid, dbFile, why, 60000), qPrintable(why));
        // The import report lists no file of the folder (each is readable)
        // and says why the import did not complete: the disk is full.
        const QJsonObject report
            = callResult(source, fullRpcLine("sourceImportReport", {uuid})).toObject();
        const QJsonArray filtered = report.value("filtered").toArray();
        int readableListed = 0;
        for (const QJsonValue& entry : filtered)
            readableListed += QFileInfo(entry.toArray().at(4).toString()).isReadable() ? 1 : 0;
        const QJsonObject incomplete = report.value("import-incomplete").toObject();
        qInfo().noquote() << "import report:" << report.value("tracks").toInt() << "tracks,"
                          << filtered.size() << "entries," << readableListed
                          << "of them readable files; import-incomplete:"
                          << QJsonDocument(incomplete).toJson(QJsonDocument::Compact);
        QCOMPARE(readableListed, 0);
        QCOMPARE(filtered.size(), 0);
        QCOMPARE(report.value("tracks").toInt(), before.size());
        QCOMPARE(incomplete.value("disk-full").toBool(), true);
        QCOMPARE(incomplete.value("error").toString(), QString("database or disk is full"));
        // How many of the folder's files the library lacks because of the
        // failure: every file of an import, every re-tagged and new file of
        // a rescan, wherever the walk was when the disk filled.
        QCOMPARE(incomplete.value("not-stored").toInt(), tracks);

        // Space freed: the next scan stores the whole folder, which reaches
        // the master; after a restart too.
        QVERIFY(QFile::remove(data + "/filler"));
        if (rescan) {
            ::kill(pid_t(source.pid()), SIGTERM);
            QCOMPARE(source.waitForExit(60000), 0);
            QVERIFY2(source.start(), source.errorOutput().constData());
        }
        const QByteArray recovered = scanOnce(source, uuid, dbFile, false);
        figures("space freed", recovered);
        QCOMPARE(countOf(recovered, "SourceDb: batch update rolled back"), 0);
        QCOMPARE(libraryTitles(dbFile),
                 folderTitles(tracks, rescan ? FULL_TRACKS : 0));
        QVERIFY2(waitForMasterCopy(master, uuid, dbFile, why), qPrintable(why));
        const QJsonObject after
            = callResult(source, fullRpcLine("sourceImportReport", {uuid})).toObject();
        QCOMPARE(after.value("tracks").toInt(), tracks);
        QCOMPARE(after.value("filtered").toArray().size(), 0);
        QVERIFY(!after.contains("import-incomplete"));

        ::kill(pid_t(source.pid()), SIGTERM);
        QCOMPARE(source.waitForExit(60000), 0);
        const QByteArray all = source.errorOutput();
        QVERIFY2(!all.contains("AddressSanitizer") && !all.contains("runtime error:"),
                 all.right(4000).constData());
    }
};

ORVANE_TEST_MAIN(TestSourceFullDisk)
#include "tst_sourcefulldisk.moc"
