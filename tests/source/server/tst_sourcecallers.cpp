#include "TestMain.h"
#include "TestNetwork.h"

#include "SourceProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QUrl>

#include <csignal>

using OrvaneTest::StandIn;
using OrvaneTest::TestNetwork;

namespace {

// No line of the log may come near this, whatever a peer sends.
const int LONGEST_LINE_ALLOWED = 2000;
// The longest library name the program keeps (LibraryText::MAX_LENGTH).
const int LONGEST_NAME_KEPT = 1024;

QByteArray rpcLine(const QString& method, const QJsonArray& params)
{
    return QJsonDocument(QJsonArray {method, params}).toJson(QJsonDocument::Compact);
}

QByteArray addFolderCall(const QString& path, const QString& name = "Music")
{
    return rpcLine("addSource",
                   {QJsonObject {{"type", "musicfolder"},
                                 {"name", name},
                                 {"path", path},
                                 {"properties", QJsonObject {{"filter-hidef", true}}}}});
}

// The longest line of a log, and the line itself cut to its start.
QPair<int, QByteArray> longestLine(const QByteArray& log)
{
    QPair<int, QByteArray> longest {0, QByteArray()};
    for (const QByteArray& line : log.split('\n')) {
        if (line.size() > longest.first)
            longest = {line.size(), line.left(200)};
    }
    return longest;
}

}

// OrvaneSource on h1 with the master stand-in on h2, called over JSON-RPC
// and HTTP from h2 (another computer of the LAN) and from h1 itself, at its
// loopback and its LAN address: only this computer adds a library; a peer's
// oversized input is quoted in the log only in part.
class TestSourceCallers : public QObject
{
    Q_OBJECT
private:
    TestNetwork m_net;
    QScopedPointer<StandIn> m_master;
    SourceProcess m_source;
    QTemporaryDir m_made;
    QString m_sourceIp;

    // The answers to calls sent from a host to one of the program's
    // addresses, through the independent Python client.
    QList<QJsonObject> callFrom(const QString& host, const QString& address,
                                const QList<QByteArray>& calls)
    {
        QTemporaryFile file(m_made.filePath("calls-XXXXXX"));
        if (!file.open())
            return {};
        for (const QByteArray& call : calls)
            file.write(call + '\n');
        file.close();
        const OrvaneTest::ProcessResult result
            = m_net.run(host, QStringLiteral(ORVANE_PYTHON3),
                        {OrvaneTest::testsPath("source/server/source_peer.py"), "rpc", address,
                         QString::number(m_source.rpcPort()), file.fileName()},
                        300000);
        QList<QJsonObject> answers;
        for (const QByteArray& line : result.out.split('\n')) {
            if (!line.trimmed().isEmpty())
                answers << QJsonDocument::fromJson(line).object();
        }
        if (answers.size() != calls.size())
            qWarning() << "callFrom" << host << address << result.exitCode
                       << result.err.right(2000);
        return answers;
    }

    QJsonValue resultFrom(const QString& host, const QString& address, const QByteArray& call)
    {
        const QList<QJsonObject> answers = callFrom(host, address, {call});
        return answers.size() == 1 ? answers.first().value("result") : QJsonValue();
    }

    QStringList sources(const QString& host, const QString& address)
    {
        QStringList list;
        for (const QJsonValue& v : resultFrom(host, address, rpcLine("sources", {})).toArray())
            list << v.toString();
        list.sort();
        return list;
    }

    int libraryFiles() const
    {
        return QDir(m_source.dataFolder()).entryList({"*.sourcedb"}, QDir::Files).size();
    }

private slots:
    void initTestCase()
    {
        if (!m_net.isValid())
            QSKIP("runs on the test network only (tests/network/testnet.py run)");
        QVERIFY(m_made.isValid());
        m_sourceIp = m_net.address("h1", 0);
        m_master.reset(new StandIn(
            m_net, "h2", {"--master", "--name", "Kitchen", "--interval", "1000", "--quiet"}));
        QVERIFY(m_master->isReady());
        QVERIFY2(m_source.start(), m_source.errorOutput().constData());
        const QJsonObject connected = m_master->waitFor(
            "rpc-connected", [&](const QJsonObject& e) { return e.value("peer") == m_sourceIp; },
            60000);
        QVERIFY2(!connected.isEmpty(), m_source.errorOutput().right(3000).constData());
    }

    void cleanupTestCase()
    {
        if (m_source.pid() > 0) {
            ::kill(pid_t(m_source.pid()), SIGTERM);
            QCOMPARE(m_source.waitForExit(60000), 0);
        }
    }

    // "addSource" is answered for callers on this computer only, at its
    // loopback as at its LAN address; from another computer it answers an
    // empty text and makes nothing, even for a folder already shared. The
    // libraries' other methods are answered for everyone.
    void onlyThisComputerAddsLibraries()
    {
        for (const char* folder : {"lan", "loopback", "remote"})
            QVERIFY(QDir().mkpath(m_made.filePath(folder)));

        // Taken once the program follows the master (before that, every
        // caller is refused): proof that a refusal below is the caller's.
        QString lan;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(lan = resultFrom("h1", m_sourceIp, addFolderCall(m_made.filePath("lan"))).toString())
                 .isEmpty(),
            60000);

        const int warnedBefore
            = m_source.errorOutput().count("refused for a caller on another computer");
        for (const char* folder : {"remote", "lan"}) {
            const QJsonValue answer
                = resultFrom("h2", m_sourceIp, addFolderCall(m_made.filePath(folder)));
            QCOMPARE(answer, QJsonValue(QString()));
        }
        QTRY_COMPARE(m_source.errorOutput().count("refused for a caller on another computer"),
                     warnedBefore + 2);
        QVERIFY(m_source.errorOutput().contains("addSource: refused for a caller on another "
                                                "computer: \""
                                                + m_net.address("h2", 0).toUtf8()));
        QCOMPARE(sources("h1", "127.0.0.1"), QStringList {lan});
        QCOMPARE(libraryFiles(), 1);

        const QString loopback
            = resultFrom("h1", "127.0.0.1", addFolderCall(m_made.filePath("loopback"))).toString();
        QVERIFY(!loopback.isEmpty() && loopback != lan);
        QStringList both {lan, loopback};
        both.sort();
        QCOMPARE(libraryFiles(), 2);

        // Everything else, from the other computer.
        QCOMPARE(sources("h2", m_sourceIp), both);
        QCOMPARE(resultFrom("h2", m_sourceIp, rpcLine("renameSource", {lan, "Den"})), QJsonValue());
        QCOMPARE(
            resultFrom("h2", m_sourceIp, rpcLine("sourceInfo", {lan})).toObject().value("name"),
            QJsonValue("Den"));
        QCOMPARE(
            resultFrom("h2", m_sourceIp, rpcLine("sourceSyncStatus", {loopback})).toArray().size(),
            3);
        QCOMPARE(
            resultFrom("h2", m_sourceIp, rpcLine("findSource", {QJsonObject {{"type", "none"}}})),
            QJsonValue(QString()));
        QCOMPARE(resultFrom("h2", m_sourceIp, rpcLine("deleteSource", {loopback})), QJsonValue());
        QCOMPARE(sources("h1", m_sourceIp), QStringList {lan});
        QCOMPARE(libraryFiles(), 1);
    }

    // An 8 KiB request target or Range value and 1 MB call parameters give
    // log lines of a few hundred characters, each saying how long the whole
    // was.
    void peerInputQuotedInPart()
    {
        const QString longTarget = "/" + QString(8000, 'a');
        const QString base = QString("http://%1:50003").arg(m_sourceIp);
        // Headers are read whatever the track: no library is needed.
        const QString track = QString("%1/tracks/%2/1.mp3")
                                  .arg(base,
                                       QString::fromLatin1(QUrl::toPercentEncoding(
                                           "{00000000-0000-0000-0000-000000000001}")));
        const QList<QStringList> fetches {
            {base + longTarget},
            {base + "/tracks" + longTarget},
            {"-H", "Range: bytes=" + QString(8000, '7'), track},
            {"-H", "Range: items=" + QString(8000, '7'), track},
        };
        for (const QStringList& fetch : fetches) {
            const OrvaneTest::ProcessResult result
                = m_net.run("h2", "curl",
                            QStringList {"-s", "-g", "--max-time", "60", "-o", "/dev/null", "-w",
                                         "%{http_code}"}
                                + fetch,
                            90000);
            QVERIFY2(result.out.trimmed().toInt() >= 200, result.out + result.err);
        }

        const QString mega(1000000, 'm');
        const QList<QByteArray> calls {
            rpcLine("findSource", {QJsonObject {{"type", mega}}}),
            rpcLine("sourceManualSync", {mega}),
            rpcLine("sourceSetManualSync", {mega, true}),
            rpcLine("renameSource", {mega}),
            rpcLine("heartbeatFrom", {mega}),
            rpcLine("addSource",
                    {QJsonObject {{"type", "musicfolder"},
                                  {"name", mega},
                                  {"path", m_made.filePath("remote")}}}),
            rpcLine(QString(8000, 'x'), {}),
        };
        QCOMPARE(callFrom("h2", m_sourceIp, calls).size(), calls.size());
        // From this computer the data is read, and refused for its type.
        QCOMPARE(resultFrom("h1", "127.0.0.1",
                            rpcLine("addSource", {QJsonObject {{"type", mega}, {"name", mega}}})),
                 QJsonValue(QString()));
        QTRY_VERIFY_WITH_TIMEOUT(m_source.errorOutput().contains(
                                     "SourceManager::addSource: failed to create source for type:"),
                                 60000);

        const QByteArray log = m_source.errorOutput();
        const QPair<int, QByteArray> longest = longestLine(log);
        qInfo().noquote() << "longest log line:" << longest.first << "characters, beginning"
                          << QString::fromUtf8(longest.second);
        QVERIFY2(longest.first <= LONGEST_LINE_ALLOWED, longest.second.constData());
        // The lines were written, with the length of what they cut.
        for (const char* mark :
             {"(1000000 characters)", "(8001 characters)", "(8006 bytes)", "(8000 characters)"})
            QVERIFY2(log.contains(mark), mark);
    }
    // A 1,000,000-character library name given from another computer is
    // kept and sent to the master cut; the lines that begin with the
    // library's name (a property it doesn't know, the master reporting it
    // offline) quote only part of it.
    void hugeLibraryNameQuotedInPart()
    {
        QVERIFY(QDir().mkpath(m_made.filePath("named")));
        const int from = m_master->events().size();
        QString uuid;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(uuid = resultFrom("h1", "127.0.0.1",
                                addFolderCall(m_made.filePath("named"), "Named library"))
                         .toString())
                 .isEmpty(),
            60000);
        // Online with the master: a rename reaches it.
        const auto renamedOnMaster = [&](int after, const QString& name) {
            return !m_master
                        ->waitFor(
                            "rpc",
                            [&](const QJsonObject& e) {
                                return e.value("method") == "renameSourceOnMaster"
                                    && e.value("params").toArray().at(1).toString() == name;
                            },
                            60000, after)
                        .isEmpty();
        };
        QVERIFY(renamedOnMaster(from, "Named library"));

        const int renamed = m_master->events().size();
        const QString mega(1000000, 'N');
        QCOMPARE(resultFrom("h2", m_sourceIp, rpcLine("renameSource", {uuid, mega})), QJsonValue());
        QVERIFY2(renamedOnMaster(renamed, QString(LONGEST_NAME_KEPT, 'N')),
                 m_source.errorOutput().right(3000).constData());
        QCOMPARE(resultFrom("h2", m_sourceIp, rpcLine("sourceInfo", {uuid}))
                     .toObject()
                     .value("name")
                     .toString(),
                 QString(LONGEST_NAME_KEPT, 'N'));

        QCOMPARE(resultFrom("h2", m_sourceIp,
                            rpcLine("sourceSetProperties", {uuid, QJsonObject {{"x", 1}}})),
                 QJsonValue());
        // The lines that begin with this library's name and say this.
        const auto linesOfName = [&](const char* text) {
            QList<QByteArray> lines;
            for (const QByteArray& line : m_source.errorOutput().split('\n')) {
                if (line.contains("NNNNNNNNNN") && line.contains(text))
                    lines << line;
            }
            return lines;
        };
        m_master->command("answer sourceConfirmOnline2 false");
        QTRY_VERIFY_WITH_TIMEOUT(!linesOfName("gotOnlineCheck: master reports us offline").isEmpty(),
                                 60000);
        m_master->command("answer sourceConfirmOnline2");
        QTRY_COMPARE_WITH_TIMEOUT(linesOfName("AbstractSource::setProperty: un-handled key").size(),
                                  1, 60000);

        const QByteArray log = m_source.errorOutput();
        const QPair<int, QByteArray> longest = longestLine(log);
        qInfo().noquote() << "longest log line:" << longest.first << "characters, beginning"
                          << QString::fromUtf8(longest.second);
        QVERIFY2(longest.first <= LONGEST_LINE_ALLOWED, longest.second.constData());
        // Each quotes the start of the name and how long the kept name is.
        const QByteArray quoted = QString("(%1 characters)").arg(LONGEST_NAME_KEPT).toUtf8();
        for (const char* text : {"gotOnlineCheck", "un-handled key"}) {
            for (const QByteArray& line : linesOfName(text))
                QVERIFY2(line.contains(quoted), line.left(200).constData());
        }
    }
};

ORVANE_TEST_MAIN(TestSourceCallers)
#include "tst_sourcecallers.moc"
