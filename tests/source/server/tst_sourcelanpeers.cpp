#include "TestMain.h"
#include "TestNetwork.h"
#include "UPnPTestSupport.h"

#include "SourceProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>

using OrvaneTest::TestNetwork;

namespace {

const QString SOURCE_IP = "10.213.1.1";
const QString EVENT_URL = "http://" + SOURCE_IP + ":50003/computerSource/event";
const QString DEV1 = "urn:orvane-net:device:ComputerSource:1";
const QString SRC1 = "urn:orvane-net:service:Source:1";

QJsonObject parseObject(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).object();
}

// The number of threads of a process, as the kernel counts them.
int threadCount(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    }
    return -1;
}

// The names of a process's threads, as the kernel keeps them (15 bytes).
QStringList threadNames(qint64 pid)
{
    QStringList names;
    QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + "/comm"));
        if (comm.open(QIODevice::ReadOnly))
            names << QString::fromUtf8(comm.readAll().trimmed());
    }
    return names;
}

// The HTTP server's connection threads (named "HTTPServerConnection").
int connectionThreads(qint64 pid)
{
    return threadNames(pid).filter(QStringLiteral("HTTPServerConne")).size();
}

}

// OrvaneSource in UPnP mode on h1, with peers of its own LAN on h2 and h3
// (all in 10.213.1.0/24) behaving as a second control point, a busy one,
// or an attacker with many addresses would.
class TestSourceLanPeers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!m_net.isValid())
            QSKIP("runs on the test network only (tests/network/testnet.py run)");
    }

    void cleanup()
    {
        if (m_source) {
            ::kill(pid_t(m_source->pid()), SIGTERM);
            QCOMPARE(m_source->waitForExit(), 0);
            m_source.reset();
        }
        // In one batch: 150 runs of ip one by one took over a minute on a
        // loaded machine.
        changeAddresses("del", m_added);
        m_added.clear();
    }

    // One address of one host takes its whole share of eventing, for a day
    // and renewably: another host of the same /24 still subscribes.
    void genaHostBesideAFullShare()
    {
        startSource();
        const QJsonArray taken = subscribe("h3", {m_net.address("h3", 0)}, 9);
        QList<int> statuses;
        for (const QJsonValue& answer : taken)
            statuses << answer.toObject().value("status").toInt();
        qInfo() << "9 SUBSCRIBEs with Second-86400 from h3:" << statuses;
        QCOMPARE(statuses, QList<int>({200, 200, 200, 200, 200, 200, 200, 200, 503}));

        const int beside = curlSubscribe("h2", m_net.address("h2", 0));
        qInfo() << "then a SUBSCRIBE from h2 (same /24), by curl:" << beside;
        QCOMPARE(beside, 200);
    }

    // The whole table taken, one subscription from each of 64 addresses of
    // one /24 or from 64 networks: a newcomer takes the place of the
    // oldest, which its owner then can no longer renew.
    void genaNewcomerAfterAFullTable_data()
    {
        QTest::addColumn<bool>("subnets");
        QTest::newRow("64 addresses") << false;
        QTest::newRow("64 subnets") << true;
    }
    void genaNewcomerAfterAFullTable()
    {
        QFETCH(bool, subnets);
        startSource();
        QStringList addresses;
        for (int i = 0; i < 64; ++i)
            addresses << (subnets ? QString("10.213.%1.2").arg(64 + i)
                                  : QString("10.213.1.%1").arg(100 + i));
        QVERIFY(addAddresses(addresses));
        if (subnets) {
            QCOMPARE(m_net.run("h1", "ip", {"route", "add", "10.213.64.0/18", "dev", "eth0"})
                         .exitCode,
                     0);
        }
        const QJsonArray made = subscribe("h2", addresses, 1);
        if (subnets)
            m_net.run("h1", "ip", {"route", "del", "10.213.64.0/18", "dev", "eth0"});
        int granted = 0;
        for (const QJsonValue& answer : made)
            granted += answer.toObject().value("status").toInt() == 200;
        QCOMPARE(granted, 64);

        const int newcomer = curlSubscribe("h3", m_net.address("h3", 0));
        qInfo() << "64 subscriptions from" << (subnets ? "64 subnets" : "64 addresses")
                << "then a SUBSCRIBE from h3:" << newcomer;
        QCOMPARE(newcomer, 200);
        if (!subnets) {
            const QString oldest = made.at(0).toObject().value("sid").toString();
            const QJsonObject renewal = parseObject(
                runPeers("h2", {"renew", EVENT_URL, "--from", addresses.first(), "--sid", oldest})
                    .out);
            qInfo() << "renewal of the oldest, from its address:" << renewal.value("status");
            QCOMPARE(renewal.value("status").toInt(), 412);
        }
    }

    // Two control points on one computer search within a second: each gets
    // the whole set (gssdp-discover, a real peer, and ours).
    void ssdpTwoControlPointsOnOneHost()
    {
        startSource();
        const QString uuid = "uuid:" + sourceId();
        const QStringList usns {uuid + "::upnp:rootdevice", uuid, uuid + "::" + DEV1,
                                uuid + "::" + SRC1};

        // Two searches at once from two sockets of h2.
        const QJsonObject both = ssdpClient("h2", {"--wait", "2.5"}, {"ssdp:all", "ssdp:all"});
        const QJsonArray searches = both.value("searches").toArray();
        QCOMPARE(searches.size(), 2);
        for (const QJsonValue& search : searches) {
            QSet<QString> heard;
            for (const QJsonValue& answer : search.toObject().value("answers").toArray())
                heard << answer.toObject().value("headers").toObject().value("USN").toString();
            qInfo() << "ssdp:all from port" << search.toObject().value("port").toInt() << ":"
                    << search.toObject().value("answers").toArray().size() << "answers,"
                    << heard.size() << "USNs";
            QCOMPARE(heard, QSet<QString>(usns.begin(), usns.end()));
        }

        if (QStandardPaths::findExecutable("gssdp-discover").isEmpty())
            QSKIP("gssdp-discover missing (gupnp-tools)");
        // Two of them started together on h3. Each search's answers come
        // after a random delay within its MX (gssdp asks 3 s): each listens
        // well past it.
        QList<QSharedPointer<QProcess>> discovers;
        for (int run = 0; run < 2; ++run)
            discovers << QSharedPointer<QProcess>(m_net.start(
                "h3", "gssdp-discover", {"-i", "eth0", "-n", "8", "-t", "ssdp:all"}));
        for (int run = 0; run < 2; ++run) {
            const QSharedPointer<QProcess> discover = discovers.at(run);
            QVERIFY(QTest::qWaitFor(
                [&] { return discover->state() == QProcess::NotRunning; }, 30000));
            const QByteArray out = discover->readAllStandardOutput();
            int found = 0;
            for (const QString& usn : usns)
                found += out.contains(("USN:      " + usn + "\n").toUtf8())
                    || out.contains(("USN: " + usn + "\n").toUtf8());
            qInfo() << "gssdp-discover" << run + 1 << "of 2 on h3:" << found << "of our 4 USNs";
            QVERIFY2(found == usns.size(), out.constData());
        }
    }

    // Twelve searches at once from a host that has not searched before:
    // the repeats of the first answers leave the later searches their own.
    void ssdpEverySearchOfAFreshHost()
    {
        startSource();
        const QString uuid = "uuid:" + sourceId();
        QStringList targets;
        for (int i = 0; i < 3; ++i)
            targets << "upnp:rootdevice" << uuid << DEV1 << SRC1;
        const QJsonObject result = ssdpClient("h3", {"--mx", "2", "--wait", "3.5"}, targets);
        const QJsonArray searches = result.value("searches").toArray();
        QCOMPARE(searches.size(), targets.size());
        int answered = 0, datagrams = 0;
        for (const QJsonValue& search : searches) {
            const int count = search.toObject().value("answers").toArray().size();
            answered += count > 0;
            datagrams += count;
        }
        qInfo() << "12 searches from a fresh host:" << answered << "answered," << datagrams
                << "datagrams";
        QCOMPARE(answered, targets.size());
    }

    // Searches that earned answer budget and spent none of it, a window of
    // quiet, then one ssdp:all: answered no more than the same search of a
    // host that never searched before.
    void ssdpNoBudgetCarriedOver()
    {
        startSource();
        QStringList earning;
        for (int i = 0; i < 25; ++i)
            earning << "urn:orvane-net:device:Nothing:1";
        const QJsonObject busy = ssdpClient("h2", {"--wait", "0.5"}, earning);
        QCOMPARE(busy.value("searches").toArray().size(), earning.size());
        // Past the end of the rate window the searches above fell in (the
        // window is a constant of the program: nothing shorter will do).
        QTest::qWait(11000);

        auto bytesOf = [](const QJsonObject& result) {
            int bytes = 0;
            const QJsonObject search = result.value("searches").toArray().at(0).toObject();
            for (const QJsonValue& answer : search.value("answers").toArray())
                bytes += answer.toObject().value("bytes").toInt();
            return QPair<int, int>(search.value("bytes").toInt(), bytes);
        };
        const auto afterQuiet = bytesOf(ssdpClient("h2", {"--wait", "2.5"}, {"ssdp:all"}));
        const auto fresh = bytesOf(ssdpClient("h3", {"--wait", "2.5"}, {"ssdp:all"}));
        qInfo() << "ssdp:all after a busy window and a quiet one:" << afterQuiet.second
                << "bytes for" << afterQuiet.first << "; from a fresh host:" << fresh.second
                << "bytes for" << fresh.first;
        QVERIFY(fresh.second > 0);
        QVERIFY2(afterQuiet.second <= fresh.second,
                 qPrintable(QString("%1 > %2").arg(afterQuiet.second).arg(fresh.second)));
    }

    // 150 addresses hold a connection each; once they are gone, the
    // program's connection threads end after a quiet spell (shortened here).
    void httpThreadsEndAfterAQuietSpell()
    {
        startSource("[http-server]\nthread-idle-timeout=500\n");
        const qint64 pid = m_source->pid();
        // The pool's starting state, waited for: just after the start its
        // threads may not have named themselves yet, and threads a first
        // peer made the pool add end only after the idle time-out.
        const int poolBefore = 2;
        QTRY_COMPARE_WITH_TIMEOUT(connectionThreads(pid), poolBefore, 30000);
        const int before = threadCount(pid);
        QStringList addresses;
        for (int i = 0; i < 150; ++i)
            addresses << QString("10.213.1.%1").arg(100 + i);
        QVERIFY(addAddresses(addresses));

        QScopedPointer<QProcess> peers(m_net.start(
            "h2", "python3",
            QStringList {OrvaneTest::testsPath("source/server/lan_peers.py"), "hold", SOURCE_IP,
                         "50003", "/computerSource/DD", "--from"}
                + addresses));
        const QByteArray held = OrvaneTest::readLine(peers.data(), 120000);
        const int peak = threadCount(pid);
        const int poolPeak = connectionThreads(pid);
        const QJsonObject heldReport = parseObject(held);
        QCOMPARE(heldReport.value("held").toInt(), 150);
        QCOMPARE(heldReport.value("statuses").toObject().value("200").toInt(), 150);
        QVERIFY2(poolPeak >= 150, qPrintable(QString::number(poolPeak)));

        peers->write("close\n");
        QVERIFY(parseObject(OrvaneTest::readLine(peers.data(), 30000)).contains("closed"));
        peers->waitForFinished(10000);
        const bool shrunk
            = QTest::qWaitFor([&] { return connectionThreads(pid) == poolBefore; }, 60000);
        const int after = threadCount(pid);
        qInfo() << "OrvaneSource threads (/proc): before" << before << "(" << poolBefore
                << "connection threads), with 150 connections" << peak << "(" << poolPeak
                << "), after they closed and a quiet spell" << after << "("
                << connectionThreads(pid) << ")";
        QVERIFY2(shrunk, qPrintable(threadNames(pid).join(", ")));
        QVERIFY2(after <= peak - (poolPeak - poolBefore),
                 qPrintable(threadNames(pid).join(", ")));
    }

private:
    void startSource(const QByteArray& extra = QByteArray())
    {
        m_source.reset(new SourceProcess);
        QDir().mkpath(QFileInfo(m_source->configFile()).path());
        QFile config(m_source->configFile());
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("[network]\nuse-upnp=true\nadvert-validity=900\n" + extra);
        config.close();
        QVERIFY2(m_source->start(), m_source->errorOutput().constData());
    }

    QString sourceId() const
    {
        return m_source->readConfig().value("app-general").toMap().value("id").toString();
    }

    bool addAddresses(const QStringList& addresses)
    {
        m_added += addresses;
        return changeAddresses("add", addresses);
    }

    // Adds or deletes ("add", "del") addresses of h2's eth0 by one run of ip.
    bool changeAddresses(const QString& change, const QStringList& addresses) const
    {
        if (addresses.isEmpty())
            return true;
        QTemporaryDir dir;
        QFile batch(dir.filePath("addresses"));
        if (!batch.open(QIODevice::WriteOnly))
            return false;
        for (const QString& address : addresses)
            batch.write(("addr " + change + " " + address + "/24 dev eth0\n").toUtf8());
        batch.close();
        // -force: one address that was never added stops no other.
        return m_net.run("h2", "ip", {"-force", "-batch", batch.fileName()}).exitCode == 0;
    }

    OrvaneTest::ProcessResult runPeers(const QString& host, const QStringList& arguments) const
    {
        const OrvaneTest::ProcessResult result = m_net.run(
            host, "python3",
            QStringList {OrvaneTest::testsPath("source/server/lan_peers.py")} + arguments, 120000);
        if (result.exitCode != 0)
            qWarning() << "lan_peers.py:" << result.err;
        return result;
    }

    QJsonArray subscribe(const QString& host, const QStringList& from, int count) const
    {
        return parseObject(runPeers(host, QStringList {"subscribe", EVENT_URL, "--count",
                                                      QString::number(count), "--from"}
                                              + from)
                               .out)
            .value("answers")
            .toArray();
    }

    // curl as a control point subscribing from that address; the status.
    int curlSubscribe(const QString& host, const QString& from) const
    {
        const OrvaneTest::ProcessResult result = m_net.run(
            host, "curl",
            {"-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "20", "--interface",
             from, "-X", "SUBSCRIBE", "-H", "CALLBACK: <http://" + from + ":9/>", "-H",
             "NT: upnp:event", "-H", "TIMEOUT: Second-86400", EVENT_URL});
        return result.out.trimmed().toInt();
    }

    QJsonObject ssdpClient(const QString& host, const QStringList& options,
                           const QStringList& targets) const
    {
        const UPnPTest::ProcessOutput output = UPnPTest::runAsync(
            "ip",
            QStringList {"netns", "exec", m_net.netns(host), "python3",
                         OrvaneTest::testsPath("source/server/ssdp_client.py"), "--interface",
                         m_net.address(host, 0)}
                + options + targets,
            60000);
        if (!output.finished || output.exitCode != 0)
            qWarning() << "ssdp_client.py:" << output.err;
        return parseObject(output.out);
    }

    TestNetwork m_net;
    QScopedPointer<SourceProcess> m_source;
    QStringList m_added;
};

ORVANE_TEST_MAIN(TestSourceLanPeers)
#include "tst_sourcelanpeers.moc"
