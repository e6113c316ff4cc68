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
