#include "TestMain.h"

#include "OfflineHosts.h"
#include "Settings.h"
#include "services/ServiceSettings.h"

#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

// What every test's isolated environment does for the web hosts: a
// program with fresh settings finds stand-ins on this machine, and a
// request by name to a host left as it is never leaves it.
class TestServiceHostStandIns : public QObject
{
    Q_OBJECT

private slots:
    void freshSettingsPointAtTheStandIn_data();
    void freshSettingsPointAtTheStandIn();
    void requestsByNameAreRefusedHere_data();
    void requestsByNameAreRefusedHere();
    void addressesAndLocalhostConnectAsEver();
};

void TestServiceHostStandIns::freshSettingsPointAtTheStandIn_data()
{
    QTest::addColumn<QString>("application");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    const QString host = OrvaneTest::refusingHost();
    // Settings are kept per application name, so every key is checked under both names.
    for (const char* application : {"ZeduzezIridad", "Tracer"}) {
        for (const Settings::Key& key : {Settings::TUNEIN_HOST, Settings::TUNEIN_SECURE_HOST,
                                         Settings::DEEZER_HOST, Settings::DEEZER_SIGNIN_HOST,
                                         Settings::DEEZER_IMAGE_HOST, Settings::WE7_HOST,
                                         Settings::WE7_SECURE_HOST})
            QTest::addRow("%s %s", application, qPrintable(key.name()))
                << application << key.name() << host;
        // This setting holds a whole URL, unlike the bare host and port of the others.
        QTest::addRow("%s internet check", application)
            << application << Settings::INTERNET_CHECK_URL.name()
            << QStringLiteral("http://%1/").arg(host);
    }
}

void TestServiceHostStandIns::freshSettingsPointAtTheStandIn()
{
    QFETCH(QString, application);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QVERIFY(OrvaneTest::refusingHost().startsWith(QLatin1String("127.0.0.1:")));
    QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
    QCoreApplication::setApplicationName(application);
    // Must follow the two names set above: user-scope settings are located by organization and
    // application name.
    Settings::init(QSettings::UserScope, QString());
    // The row carries the bare key name; the value is stored under the services section.
    const Settings::Key full = Settings::SECTION_SERVICES + Settings::Key(key);
    QCOMPARE(Settings::getValue<QString>(full), expected);
    // The program's own value wins over the stand-in.
    Settings::setValue<QString>(full, QStringLiteral("127.0.0.1:9"));
    QCOMPARE(Settings::getValue<QString>(full), QStringLiteral("127.0.0.1:9"));
}

// The URLs are built from the built-in defaults, the names a program would use if its settings
// gave it nothing else.
void TestServiceHostStandIns::requestsByNameAreRefusedHere_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::newRow("deezer") << QUrl(QStringLiteral("http://") + Settings::DEEZER_HOST.defaultValue().toString() + QStringLiteral("/2.0/search"));
    QTest::newRow("we7 over tls") << QUrl(QStringLiteral("https://") + Settings::WE7_SECURE_HOST.defaultValue().toString() + QStringLiteral("/"));
    QTest::newRow("internet check") << QUrl(Settings::INTERNET_CHECK_URL.defaultValue().toString());
}

void TestServiceHostStandIns::requestsByNameAreRefusedHere()
{
    QFETCH(QUrl, url);
    // Sent to the stand-in as a proxy, which never looks the name up...
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    // One entry means no fallback: a second one, such as a direct connection, could be tried after
    // the refusal.
    QCOMPARE(proxies.size(), 1);
    QCOMPARE(QStringLiteral("%1:%2").arg(proxies.first().hostName()).arg(proxies.first().port()),
             OrvaneTest::refusingHost());

    // ...and refused there: the request fails without a lookup.
    QNetworkAccessManager manager;
    // Declared after the manager, so it is destroyed first. The reply is the manager's child, and
    // the other order would delete it twice.
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(url)));
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 30000);
    // HostNotFoundError would mean that the name had been looked up after all.
    QVERIFY2(reply->error() != QNetworkReply::NoError && reply->error() != QNetworkReply::HostNotFoundError,
             qPrintable(reply->errorString()));

    // A bare socket obeys the application's proxy as well, so connections made without the access
    // manager are refused in the same way.
    QTcpSocket socket;
    socket.connectToHost(url.host(), 80);
    QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, 30000);
    QCOMPARE(socket.error(), QAbstractSocket::ProxyConnectionRefusedError);
}

void TestServiceHostStandIns::addressesAndLocalhostConnectAsEver()
{
    QTcpServer server;
    // Port 0 lets the system choose a free port.
    QVERIFY(server.listen(QHostAddress(QHostAddress::LocalHost), 0));
    for (const QString& host : {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")}) {
        QTcpSocket socket;
        socket.connectToHost(host, server.serverPort());
        QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), 30000);
        // Takes the connection off the queue; left there, it would satisfy the wait for the next
        // host.
        delete server.nextPendingConnection();
        // QAbstractSocket reports this value as long as no error has occurred.
        QCOMPARE(socket.error(), QAbstractSocket::UnknownSocketError);
    }
}

ORVANE_TEST_MAIN(TestServiceHostStandIns)
#include "tst_servicehoststandins.moc"
