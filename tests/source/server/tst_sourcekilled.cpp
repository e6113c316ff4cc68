#include "TestMain.h"
#include "TestNetwork.h"

#include "SourceProcess.h"

#include "Settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>

#include <csignal>

using OrvaneTest::StandIn;
using OrvaneTest::rpcCalls;
using OrvaneTest::TestNetwork;

namespace {

const QString KILLED_SOURCE_IP = "10.213.1.1";
const int KILLED_FOLDER_TRACKS = 300;

QByteArray killedRpcLine(const QString& method, const QJsonArray& params)
{
    return QJsonDocument(QJsonArray {method, params}).toJson(QJsonDocument::Compact);
}

QJsonArray killedRows(const QString& file, const QString& sql)
{
    return QJsonDocument::fromJson(OrvaneTest::runSqlite3({"-json", file, sql}).out).array();
}

int trackCount(const QString& dbFile)
{
    return killedRows(dbFile, "SELECT COUNT(*) AS n FROM tracks")
        .at(0)
        .toObject()
        .value("n")
        .toInt();
}

}

// OrvaneSource on h1 stopped (kill -9, SIGTERM) while it sends a music
// folder to the master stand-in on h2, during the first sync and during a
// rescan's: started again, it leaves the master's copy equal to the
// library, every track with its fields and the same stamp.
class TestSourceKilled : public QObject
{
    Q_OBJECT
private:
    TestNetwork m_net;
    QTemporaryDir m_settings;

    // Empty when the master's copy equals the library file; otherwise why not.
    QString masterDiffers(StandIn& master, const QString& uuid, const QString& dbFile)
    {
        const int from = master.events().size();
        master.command("dump");
        const QJsonObject model = master.waitFor("dump", {}, 20000, from)
                                      .value("model")
                                      .toObject()
                                      .value(uuid)
                                      .toObject();
        if (model.isEmpty())
            return "no model";
        if (model.value("resyncing").toBool())
            return "resyncing";
        const QJsonArray stamp
            = killedRows(dbFile, "SELECT value FROM properties WHERE key='stamp'");
        const int localStamp = stamp.at(0).toObject().value("value").toVariant().toInt();
        if (model.value("stamp").toInt() != localStamp)
            return QString("stamps %1 and %2").arg(model.value("stamp").toInt()).arg(localStamp);
        const QJsonObject tracks = model.value("tracks").toObject();
        const QJsonArray rows = killedRows(dbFile, "SELECT id, title, performer, album, "
                                                   "albumArtist, genre, position, duration "
                                                   "FROM tracks");
        if (rows.size() != tracks.size())
            return QString("%1 tracks on the master, %2 in the library")
                .arg(tracks.size())
                .arg(rows.size());
        for (const QJsonValue& value : rows) {
            const QJsonObject row = value.toObject();
            const QJsonObject sent = tracks.value(QString::number(row.value("id").toInt())).toObject();
            if (sent.isEmpty())
                return QString("track %1 missing").arg(row.value("id").toInt());
            for (const QString& column : row.keys()) {
                if (column != "id" && sent.value(column) != row.value(column))
                    return QString("track %1: %2 is %3, not %4")
                        .arg(row.value("id").toInt())
                        .arg(column, sent.value(column).toVariant().toString(),
                             row.value(column).toVariant().toString());
            }
        }
        return QString();
    }

    bool waitForMasterCopy(StandIn& master, const QString& uuid, const QString& dbFile,
                           QString& why, int timeoutMs = 300000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!(why = masterDiffers(master, uuid, dbFile)).isEmpty()) {
            if (clock.hasExpired(timeoutMs))
                return false;
            QTest::qWait(1000);
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        if (!m_net.isValid())
            QSKIP("runs on the test network only (tests/network/testnet.py run)");
        Settings::initWithIni(m_settings.filePath("settings.ini"));
    }

    void stoppedWhileSending_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("rescan");
        QTest::newRow("first sync, kill -9") << int(SIGKILL) << false;
        QTest::newRow("first sync, SIGTERM") << int(SIGTERM) << false;
        QTest::newRow("rescan, kill -9") << int(SIGKILL) << true;
        QTest::newRow("rescan, SIGTERM") << int(SIGTERM) << true;
    }
    void stoppedWhileSending()
    {
        QFETCH(int, signal);
        QFETCH(bool, rescan);
        QTemporaryDir made;
        const OrvaneTest::ProcessResult folder = OrvaneTest::runPython(
            "source/server/make_sync_folder.py",
            {made.path(), QString::number(KILLED_FOLDER_TRACKS)}, QByteArray(), 600000);
        QVERIFY2(folder.exitCode == 0, folder.err.constData());
        const QString lib = made.filePath("lib");

        StandIn master(m_net, "h2", {"--master", "--name", "Kitchen", "--interval", "1000",
                                     "--quiet"});
        QVERIFY(master.isReady());
        // Each track's answer takes a while: the stop comes in the middle.
        master.command("delay sourceResyncTrack 20");
        master.command("delay sourceDeleteTrack 20");
        SourceProcess source;
        QDir().mkpath(QFileInfo(source.configFile()).path());
        {
            QFile config(source.configFile());
            QVERIFY(config.open(QIODevice::WriteOnly));
            config.write("[source]\nfolder-scan-interval=3600000\n");
        }
        QVERIFY2(source.start(), source.errorOutput().constData());
        QVERIFY(!master
                     .waitFor(
                         "rpc-connected",
                         [](const QJsonObject& e) { return e.value("peer") == KILLED_SOURCE_IP; },
                         30000)
                     .isEmpty());
        const QByteArray add = killedRpcLine(
            "addSource", {QJsonObject {{"type", "musicfolder"}, {"name", "Music"}, {"path", lib},
                                       {"properties", QJsonObject {{"filter-hidef", true}}}}});
        const QString uuid = addLibrary(source, add);
        QVERIFY2(!uuid.isEmpty(), source.errorOutput().constData());
        const QString dbFile = source.dataFolder() + "/musicfolder_0.sourcedb";
        QString why;

        int from = 0;
        int wanted = KILLED_FOLDER_TRACKS / 5;
        if (rescan) {
            QVERIFY2(waitForMasterCopy(master, uuid, dbFile, why), qPrintable(why));
            const OrvaneTest::ProcessResult changed = OrvaneTest::runPython(
                "source/server/make_sync_folder.py", {made.path(), "--change"}, QByteArray(),
                600000);
            QVERIFY2(changed.exitCode == 0, changed.err.constData());
            from = master.events().size();
            wanted = 20;
            source.call({killedRpcLine("sourceManualSync", {uuid})});
        }
        QElapsedTimer clock;
        clock.start();
        while (rpcCalls(master, "sourceResyncTrack", from).size()
                       + rpcCalls(master, "sourceDeleteTrack", from).size()
                   < wanted
               && !clock.hasExpired(300000))
            QTest::qWait(20);
        QVERIFY(!clock.hasExpired(300000));
        ::kill(pid_t(source.pid()), signal);
        const int exit = source.waitForExit(60000);
        if (signal == SIGTERM)
            QCOMPARE(exit, 0);
        // The stop came before the master had everything.
        QVERIFY(!masterDiffers(master, uuid, dbFile).isEmpty());

        // The rest goes at full speed: no stop comes now.
        master.command("delay sourceResyncTrack 0");
        master.command("delay sourceDeleteTrack 0");
        QVERIFY2(source.start(), source.errorOutput().constData());
        // Started again, the library goes online at once and resyncs what it
        // holds; its first scan, after that, completes an import the stop
        // cut short. The master's copy is compared once the library holds
        // the whole folder.
        const int tracks = rescan ? KILLED_FOLDER_TRACKS - 43 + 40 : KILLED_FOLDER_TRACKS;
        QElapsedTimer scanned;
        scanned.start();
        while (trackCount(dbFile) != tracks && !scanned.hasExpired(300000))
            QTest::qWait(500);
        QCOMPARE(trackCount(dbFile), tracks);
        QVERIFY2(waitForMasterCopy(master, uuid, dbFile, why), qPrintable(why));
        ::kill(pid_t(source.pid()), SIGTERM);
        QCOMPARE(source.waitForExit(60000), 0);
    }
};

ORVANE_TEST_MAIN(TestSourceKilled)
#include "tst_sourcekilled.moc"
