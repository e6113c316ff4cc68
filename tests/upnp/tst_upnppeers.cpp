#include "TestMain.h"

#include "upnp/UPnPDevice.h"
#include "upnp/UPnPEventCallbackListener.h"
#include "upnp/UPnPInvocation.h"
#include "upnp/UPnPService.h"
#include "upnp/UPnPStateVariable.h"
#include "upnp/UPnPURNs.h"

#include <QDomDocument>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

// The model against real media servers (minidlna and rygel), run inside a
// network namespace of this test's own: a veth pair whose both ends are in it,
// with no link to anything outside, so their SSDP traffic stays there.
class TestUPnPPeers : public QObject
{
    Q_OBJECT
private:
    QString m_netns;
    QTemporaryDir m_dir;
    QList<QProcess*> m_peers;
    QNetworkAccessManager* m_net = nullptr;
    const QString m_address = QStringLiteral("10.213.77.1");
    QUrl m_rygelLocation;

    bool ip(const QStringList& arguments)
    {
        const auto result = OrvaneTest::run(QStringLiteral("ip"), arguments);
        if (result.exitCode != 0)
            qWarning() << "ip" << arguments << result.err;
        return result.exitCode == 0;
    }

    QByteArray get(const QUrl& url)
    {
        QNetworkReply* reply = m_net->get(QNetworkRequest(url));
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        reply->deleteLater();
        return reply->readAll();
    }

    // Where the server's description is, once it serves it.
    QUrl location(const QString& server)
    {
        if (server == QLatin1String("rygel"))
            return m_rygelLocation;
        const QUrl url(QStringLiteral("http://%1:8200/rootDesc.xml").arg(m_address));
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 60000) {
            if (!get(url).isEmpty())
                return url;
            QTest::qWait(500);
        }
        return QUrl();
    }

    void writeFile(const QString& path, const QByteArray& data)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(data);
    }

    QProcess* startPeer(const QString& program, const QStringList& arguments, bool toFile = true)
    {
        auto* process = new QProcess(this);
        if (toFile) {
            process->setProcessChannelMode(QProcess::MergedChannels);
            process->setStandardOutputFile(m_dir.filePath(QFileInfo(program).fileName() + ".out"));
        }
        process->start(program, arguments);
        m_peers.append(process);
        return process;
    }

private slots:
    void initTestCase()
    {
        if (geteuid() != 0)
            QSKIP("needs root for a network namespace");
        const QString minidlna = QStandardPaths::findExecutable(QStringLiteral("minidlnad"),
                                                                {"/usr/sbin", "/usr/bin"});
        if (minidlna.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("rygel")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty())
            QSKIP("minidlna, rygel or dbus-run-session is not installed");
        QVERIFY(m_dir.isValid());

        m_netns = QStringLiteral("ovupnp%1").arg(QCoreApplication::applicationPid());
        QVERIFY(ip({"netns", "add", m_netns}));
        // Removes the namespace even when this test dies before cleanup.
        QProcess::startDetached(QStringLiteral("sh"),
                                {"-c",
                                 QStringLiteral("while kill -0 %1 2>/dev/null; do sleep 1; done; "
                                                "ip netns delete %2 2>/dev/null")
                                     .arg(QCoreApplication::applicationPid())
                                     .arg(m_netns)});
        QVERIFY(ip({"-n", m_netns, "link", "set", "lo", "up"}));
        // Both ends of the pair stay inside the namespace.
        QVERIFY(ip({"-n", m_netns, "link", "add", "d0", "type", "veth", "peer", "name", "d1"}));
        QVERIFY(ip({"-n", m_netns, "link", "set", "d1", "up"}));
        QVERIFY(ip({"-n", m_netns, "addr", "add", m_address + "/24", "dev", "d0"}));
        QVERIFY(ip({"-n", m_netns, "link", "set", "d0", "multicast", "on", "up"}));
        QVERIFY(ip({"-n", m_netns, "route", "add", "default", "dev", "d0"}));

        // This thread, and every thread and process started from it from now
        // on, lives in the namespace.
        const QByteArray path = "/var/run/netns/" + m_netns.toLatin1();
        const int fd = open(path.constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        QCOMPARE(setns(fd, CLONE_NEWNET), 0);
        close(fd);
        m_net = new QNetworkAccessManager(this);
        UPnPDevice::setNetworkAccessManager(m_net);

        // A small folder of generated audio.
        QDir(m_dir.path()).mkpath(QStringLiteral("music/Album"));
        const auto made
            = OrvaneTest::run(QStringLiteral("python3"),
                              {"-c",
                               "import wave,sys,struct\n"
                               "for i in range(3):\n"
                               "  "
                               "w=wave.open(sys.argv[1]+'/"
                               "track%d.wav'%i,'wb');w.setnchannels(1);w.setsampwidth(2);"
                               "w.setframerate(8000);w.writeframes(b'\\0\\0'*8000);w.close()\n",
                               m_dir.filePath("music/Album")});
        QCOMPARE(made.exitCode, 0);

        QDir(m_dir.path()).mkpath(QStringLiteral("minidlna"));
        writeFile(m_dir.filePath("minidlna.conf"),
                  QStringLiteral("port=8200\nnetwork_interface=d0\nmedia_dir=A,%1\n"
                                 "db_dir=%2\nlog_dir=%2\nfriendly_name=Orvane test minidlna\n"
                                 "inotify=no\nnotify_interval=30\nenable_tivo=no\n")
                      .arg(m_dir.filePath("music"), m_dir.filePath("minidlna"))
                      .toUtf8());
        startPeer(
            minidlna,
            {"-S", "-f", m_dir.filePath("minidlna.conf"), "-P", m_dir.filePath("minidlna/pid")});

        // rygel as tests/upnp/media_servers.py runs it for every test: in a
        // D-Bus session of its own, its configuration under its work folder.
        QProcess* rygel
            = startPeer(QStringLiteral("python3"),
                        {OrvaneTest::testsPath("upnp/media_servers.py"), "rygel", "--media",
                         m_dir.filePath("music"), "--work", m_dir.filePath("rygel"), "--address",
                         m_address, "--port", "8201", "--title", "Orvane test rygel"},
                        false);
        QElapsedTimer clock;
        clock.start();
        while (!rygel->canReadLine() && clock.elapsed() < 90000
               && rygel->state() != QProcess::NotRunning)
            rygel->waitForReadyRead(200);
        const QByteArray ready = rygel->readLine().trimmed();
        if (ready.startsWith("READY "))
            m_rygelLocation = QUrl(QString::fromUtf8(ready.mid(6)));
    }

    void cleanupTestCase()
    {
        for (UPnPDevice* root : UPnPDevice::rootDevices())
            delete root;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_VERIFY_WITH_TIMEOUT(!UPnPEventCallbackListener::existingInstance(), 10000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QProcess* peer : qAsConst(m_peers)) {
            peer->terminate();
            if (!peer->waitForFinished(5000))
                peer->kill();
            peer->waitForFinished(5000);
        }
        // media_servers.py takes rygel and its bus daemon down with it.
        if (!m_netns.isEmpty())
            ip({"netns", "delete", m_netns});
    }

    void servers_data()
    {
        QTest::addColumn<QString>("server");
        QTest::newRow("minidlna") << "minidlna";
        QTest::newRow("rygel") << "rygel";
    }

    void servers()
    {
        QFETCH(QString, server);
        const QUrl location = this->location(server);
        if (location.isEmpty()) {
            QFile log(m_dir.filePath(server == "rygel" ? "rygel/rygel.log" : "minidlnad.out"));
            log.open(QIODevice::ReadOnly);
            QFAIL(qPrintable("no answer from " + server + ": "
                             + QString::fromUtf8(log.readAll().right(2000))));
        }

        // Description and SCPDs
        QDomDocument document;
        QVERIFY(document.setContent(get(location), true));
        UPnPDevice* device = UPnPDevice::parseDeviceDescription(document, location, true);
        QVERIFY(device);
        QCOMPARE(device->urn().type(), QStringLiteral("MediaServer"));
        UPnPService* cd = device->getService(UPNP_CONTENT_DIRECTORY_URN);
        QVERIFY(cd);
        QTRY_VERIFY_WITH_TIMEOUT(cd->hasDescription(), 15000);
        for (UPnPService* service : device->services())
            QTRY_VERIFY_WITH_TIMEOUT(service->hasDescription(), 15000);
        QVERIFY(cd->action(QStringLiteral("Browse")));

        // GetSearchCapabilities and Browse
        UPnPInvocation* caps = cd->invoke(QStringLiteral("GetSearchCapabilities"), QVariantList());
        QVERIFY(caps);
        QSignalSpy capsDone(caps, &UPnPInvocation::done);
        QVERIFY(capsDone.wait(15000));
        QVERIFY(caps->outValue(QStringLiteral("SearchCaps")).isValid());
        delete caps;

        UPnPInvocation* browse = cd->invoke(QStringLiteral("Browse"),
                                            QVariantMap {{"ObjectID", "0"},
                                                         {"BrowseFlag", "BrowseDirectChildren"},
                                                         {"Filter", "*"},
                                                         {"RequestedCount", 10u}});
        QVERIFY(browse);
        QSignalSpy browseDone(browse, &UPnPInvocation::done);
        QVERIFY(browseDone.wait(15000));
        QVERIFY(browse->outValue(QStringLiteral("Result")).toString().contains("DIDL-Lite"));
        QVERIFY(browse->outValue(QStringLiteral("NumberReturned")).toUInt() > 0);
        delete browse;

        // Events: subscribing brings the initial event.
        UPnPStateVariable* updateId = cd->stateVariable(QStringLiteral("SystemUpdateID"));
        QVERIFY(updateId);
        QSignalSpy evented(cd, &UPnPService::evented);
        QObject receiver;
        connect(updateId, &UPnPStateVariable::changed, &receiver, []() {});
        // minidlna 1.3.0 grants the subscription and connects to the
        // callback, but writes no NOTIFY on it (an independent listener in
        // Python sees the same), so its initial event never comes.
        QEXPECT_FAIL("minidlna", "minidlna connects to the callback but sends no NOTIFY", Continue);
        QVERIFY(evented.wait(15000));
        QVERIFY(!cd->subscriptionId().isEmpty());
        QVERIFY(updateId->value().isValid());
        updateId->disconnect(&receiver);
        QCOMPARE(cd->subscriptionCount(), 0);
    }
};

ORVANE_TEST_MAIN(TestUPnPPeers)
#include "tst_upnppeers.moc"
