#include "TestMain.h"
#include "TestNetwork.h"

#include "SourceProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>

using OrvaneTest::StandIn;
using OrvaneTest::TestNetwork;

namespace {

const QString HUGE_SOURCE_IP = QStringLiteral("10.213.1.1");
const qint64 HUGE_SIZE = 10LL * 1024 * 1024 * 1024;

QByteArray hugeRpcLine(const QString& method, const QJsonArray& params)
{
    return QJsonDocument(QJsonArray {method, params}).toJson(QJsonDocument::Compact);
}

// A file of zeros of HUGE_SIZE: holes only, it takes no disk.
bool makeHuge(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(HUGE_SIZE);
}

bool runTool(const QString& program, const QStringList& arguments)
{
    const OrvaneTest::ProcessResult done = OrvaneTest::run(program, arguments, {}, 120000);
    if (done.exitCode != 0)
        qWarning() << program << arguments << done.err;
    return done.exitCode == 0;
}

// Whether the process holds one of the files open.
bool holdsOpen(qint64 pid, const QStringList& paths)
{
    const QDir fds(QString("/proc/%1/fd").arg(pid));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (paths.contains(fd.symLinkTarget()))
            return true;
    }
    return false;
}

}

// OrvaneSource on h1, following the master stand-in on h2, with a music
// folder that holds files of 10 GB named as MPEG audio, that are zeros. The
// walk refuses each within seconds, reports it and imports the real tracks
// beside it, a long one too; a stop while the walk reads one ends the
// program at once, with no thread left.
class TestSourceHugeFile : public QObject
{
    Q_OBJECT

    TestNetwork m_net;

    // The program, following the master, with a library of the folder.
    bool startWithLibrary(SourceProcess& source, StandIn& master, const QString& lib,
                          QString& uuid)
    {
        if (!master.isReady() || !source.start())
            return false;
        if (master
                .waitFor(
                    "rpc-connected",
                    [](const QJsonObject& e) { return e.value("peer") == HUGE_SOURCE_IP; }, 30000)
                .isEmpty())
            return false;
        uuid = addLibrary(source, hugeRpcLine("addSource", {QJsonObject {
            {"type", "musicfolder"}, {"name", "Music"}, {"path", lib}}}));
        return !uuid.isEmpty();
    }

private slots:
    void initTestCase()
    {
        if (!m_net.isValid())
            QSKIP("runs on the test network only (tests/network/testnet.py run)");
    }

    void hugeFileRefusedWalkGoesOn()
    {
        QTemporaryDir dir;
        const QString lib = dir.filePath("lib");
        QVERIFY(QDir().mkpath(lib + "/Artist/Album"));
        const QString wav = dir.filePath("long.wav");
        QVERIFY(runTool("sox", {"-n", "-r", "22050", "-b", "16", "-c", "1", wav, "synth", "180",
                                "sine", "440"}));
        // Real tracks before and after the huge file in the walk, and a long one.
        QVERIFY(runTool("flac", {"-s", "-f", "-o", lib + "/Artist/Album/Long.flac", wav}));
        QVERIFY(runTool("sox", {wav, lib + "/Artist/Album/Short.wav", "trim", "0", "2"}));
        QVERIFY(runTool("lame", {"--quiet", "-b", "32", lib + "/Artist/Album/Short.wav",
                                 lib + "/First.mp3"}));
        QVERIFY(QFile::copy(lib + "/First.mp3", lib + "/Artist/Album/Last.mp3"));
        const QString huge = lib + "/Artist/Huge.mp3";
        QVERIFY(makeHuge(huge));

        StandIn master(m_net, "h2", {"--master", "--name", "Kitchen", "--interval", "1000",
                                     "--quiet"});
        SourceProcess source;
        QString uuid;
        QVERIFY2(startWithLibrary(source, master, lib, uuid), source.errorOutput().constData());

        // The walk starts the initial interval after the library was added.
        QElapsedTimer clock;
        clock.start();
        QJsonObject report;
        const auto refused = [&] {
            report = callResult(source, hugeRpcLine("sourceImportReport", {uuid})).toObject();
            return report.value("filtered").toArray().contains(
                QJsonArray {"unknown", 0, 0, false, huge});
        };
        // Before, the walk read the file for hours.
        QTRY_VERIFY_WITH_TIMEOUT(refused(), 240000);
        const qint64 refusedMs = clock.elapsed();
        std::fprintf(stderr, "FIGURE huge file refused %lld ms after the library was added\n",
                     refusedMs);
        QCOMPARE(report.value("tracks").toInt(), 4);
        QCOMPARE(report.value("filtered").toArray().size(), 1);
        // The long track's length was read.
        const QString dbFile = source.dataFolder() + "/musicfolder_0.sourcedb";
        const QString duration = QString::fromUtf8(
            OrvaneTest::runSqlite3({dbFile, "SELECT duration FROM tracks WHERE title='Long'"})
                .out).trimmed();
        QCOMPARE(duration, QString("180000"));

        // The whole log, once the program has ended.
        ::kill(pid_t(source.pid()), SIGTERM);
        QCOMPARE(source.waitForExit(), 0);
        const QByteArray log = source.errorOutput();
        QVERIFY2(log.contains("DirWalker: file is not what its name says, reading it given up:"),
                 log.right(12000).constData());
    }

    void stopInsideHugeFile()
    {
        QTemporaryDir dir;
        const QString lib = dir.filePath("lib");
        QVERIFY(QDir().mkpath(lib));
        // Enough of them that the walk is seen reading one.
        QStringList huge;
        for (int i = 0; i < 8; ++i) {
            huge << lib + QString("/Huge %1.mp3").arg(i);
            QVERIFY(makeHuge(huge.last()));
        }

        StandIn master(m_net, "h2", {"--master", "--name", "Kitchen", "--interval", "1000",
                                     "--quiet"});
        SourceProcess source;
        QString uuid;
        QVERIFY2(startWithLibrary(source, master, lib, uuid), source.errorOutput().constData());
        QTRY_VERIFY_WITH_TIMEOUT(holdsOpen(source.pid(), huge), 60000);

        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(source.pid()), SIGTERM);
        const int exitCode = source.waitForExit(30000);
        const qint64 stopMs = clock.elapsed();
        std::fprintf(stderr, "FIGURE stopped %lld ms after SIGTERM inside a huge file\n", stopMs);
        const QByteArray log = source.errorOutput();
        QVERIFY2(exitCode == 0, log.right(3000).constData());
        QVERIFY2(!log.contains("walker did not stop"), log.right(3000).constData());
        QVERIFY2(log.contains("OrvaneSource: threads running at exit: 1\n"),
                 log.right(3000).constData());
        // Before, the stop waited 20 s for the walker and left it running;
        // now a fraction of a second (the margin is for loaded machines).
        QVERIFY2(stopMs < 10000, qPrintable(QString::number(stopMs)));
    }
};

ORVANE_TEST_MAIN(TestSourceHugeFile)
#include "tst_sourcehugefile.moc"
