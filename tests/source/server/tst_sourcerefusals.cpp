#include "TestMain.h"
#include "TestNetwork.h"

#include "SourceOnTestNetwork.h"
#include "SourceProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>

using OrvaneTest::StandIn;
using OrvaneTest::TestNetwork;

namespace {

const QString REFUSALS_SOURCE_IP = QStringLiteral("10.213.1.1");

QByteArray rpcLine(const QString& method, const QJsonArray& params)
{
    return QJsonDocument(QJsonArray {method, params}).toJson(QJsonDocument::Compact);
}

bool runTool(const QString& program, const QStringList& arguments)
{
    const OrvaneTest::ProcessResult done = OrvaneTest::run(program, arguments, {}, 120000);
    if (done.exitCode != 0)
        qWarning() << program << arguments << done.err;
    return done.exitCode == 0;
}

bool writeBytes(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode)
{
    QFile file(path);
    return file.open(mode) && file.write(bytes) == bytes.size() && file.flush();
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}

// OrvaneSource on h1, following the master stand-in on h2. A file with an
// audio name that holds no audio is refused and left alone while it stays
// as it is; once a real track stands at its path (written in place, renamed
// over it, or the track put back after it was replaced), the next scan
// imports it and the master gets it, as any new track.
class TestSourceRefusals : public QObject
{
    Q_OBJECT

    TestNetwork m_net;

    static QStringList masterTitles(StandIn& master, const QString& uuid)
    {
        QStringList titles;
        for (const QJsonValue& track : masterLibraryModel(master, uuid).value("tracks").toObject())
            titles << track.toObject().value("title").toString();
        titles.sort();
        return titles;
    }

private slots:
    void initTestCase()
    {
        if (!m_net.isValid())
            QSKIP("runs on the test network only (tests/network/testnet.py run)");
    }

    void refusedPathsReadAgainOnceChanged()
    {
        QTemporaryDir dir;
        const QString lib = dir.filePath("lib");
        QVERIFY(QDir().mkpath(lib));
        const QString wav = dir.filePath("short.wav");
        QVERIFY(runTool("sox", {"-n", "-r", "44100", "-b", "16", "-c", "2", wav, "synth", "2",
                                "sine", "440"}));
        const QString mp3 = dir.filePath("short.mp3");
        QVERIFY(runTool("lame", {"--quiet", "-b", "128", wav, mp3}));
        const QByteArray audio = fileBytes(mp3);
        QVERIFY(!audio.isEmpty());
        const QByteArray zeros(1024 * 1024, '\0');
        // A download being written: zeros so far.
        QVERIFY(writeBytes(lib + "/Download.mp3", zeros, QIODevice::WriteOnly));
        // A broken file a real one will be renamed over.
        QVERIFY(writeBytes(lib + "/Renamed.mp3", zeros, QIODevice::WriteOnly));
        QVERIFY(writeBytes(lib + "/Replaced.mp3", audio, QIODevice::WriteOnly));
        QVERIFY(writeBytes(lib + "/Kept.mp3", audio, QIODevice::WriteOnly));

        StandIn master(m_net, "h2", {"--master", "--name", "Kitchen", "--interval", "1000",
                                     "--quiet"});
        SourceProcess source;
        const QString uuid = startWithMusicFolder(source, master, REFUSALS_SOURCE_IP, lib);
        QVERIFY(!uuid.isEmpty());

        QJsonObject report;
        QStringList refused;
        const auto reportIs = [&](int tracks, const QStringList& expectRefused) {
            report = callResult(source, rpcLine("sourceImportReport", {uuid})).toObject();
            refused.clear();
            for (const QJsonValue& entry : report.value("filtered").toArray())
                refused << QDir(lib).relativeFilePath(entry.toArray().at(4).toString());
            refused.sort();
            return report.value("tracks").toInt() == tracks && refused == expectRefused;
        };
        QTRY_VERIFY_WITH_TIMEOUT(reportIs(2, {"Download.mp3", "Renamed.mp3"}), 120000);
        QTRY_COMPARE_WITH_TIMEOUT(masterTitles(master, uuid), QStringList({"Kept", "Replaced"}),
                                  60000);

        // The track replaced by what is no audio: the rescan refuses it.
        QVERIFY(QFile::rename(lib + "/Replaced.mp3", dir.filePath("Replaced.mp3")));
        QVERIFY(writeBytes(lib + "/Replaced.mp3", zeros, QIODevice::WriteOnly));
        source.call({rpcLine("sourceManualSync", {uuid})});
        QTRY_VERIFY_WITH_TIMEOUT(reportIs(1, {"Download.mp3", "Renamed.mp3", "Replaced.mp3"}),
                                 120000);
        QTRY_COMPARE_WITH_TIMEOUT(masterTitles(master, uuid), QStringList({"Kept"}), 60000);

        // Real tracks at the three paths: the download completed in place,
        // a real file renamed over the broken one, the track put back.
        QVERIFY(writeBytes(lib + "/Download.mp3", audio,
                           QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(writeBytes(dir.filePath("Renamed.mp3"), audio, QIODevice::WriteOnly));
        QVERIFY(::rename(QFile::encodeName(dir.filePath("Renamed.mp3")).constData(),
                         QFile::encodeName(lib + "/Renamed.mp3").constData())
                == 0);
        QVERIFY(::rename(QFile::encodeName(dir.filePath("Replaced.mp3")).constData(),
                         QFile::encodeName(lib + "/Replaced.mp3").constData())
                == 0);
        source.call({rpcLine("sourceManualSync", {uuid})});
        // Before, none of the three ever came back.
        QTRY_VERIFY_WITH_TIMEOUT(reportIs(4, {}), 120000);
        const QStringList all {"Download", "Kept", "Renamed", "Replaced"};
        QTRY_COMPARE_WITH_TIMEOUT(masterTitles(master, uuid), all, 60000);
        const QString dbFile = source.dataFolder() + "/musicfolder_0.sourcedb";
        QCOMPARE(OrvaneTest::runSqlite3({dbFile, "SELECT COUNT(*) FROM mod_cache WHERE sid < 0"})
                     .out.trimmed(),
                 QByteArray("0"));
    }
};

ORVANE_TEST_MAIN(TestSourceRefusals)
#include "tst_sourcerefusals.moc"
