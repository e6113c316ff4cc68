/*
 * Tests GENA eventing end to end: curl or a raw socket subscribes at the fixture's HTTP server,
 * and Python processes record the NOTIFY requests that come back. A state change made through
 * impl() reaches such a process by way of the service's subscriptions and returns as a line of
 * JSON, which Callback parses when asked. Delivery is asynchronous, so a test waits for a message
 * count before it reads a message. Each test has a fresh fixture, so subscription ids can be
 * written out from sub0 on.
 */
#include "TestMain.h"

#include "ServiceTestSupport.h"

#include "source/server/UPnPSubscription.h"
#include "upnp/UPnPEventCallbackListener.h"
#include "upnp/UPnPStateVariable.h"
#include "util/Settings.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>

using namespace ServiceTest;

namespace {

// One callback server (gena_callback.py) and the requests it has recorded.
class Callback
{
public:
    // Starts the server process and learns its port from the first line it prints. With hold set,
    // the process keeps requests unanswered until release().
    explicit Callback(const QString& host = QStringLiteral("127.0.0.1"), bool hold = false)
    {
        QStringList args {QStringLiteral("--host"), host};
        if (hold)
            args << QStringLiteral("--hold");
        QByteArray line;
        m_process.reset(
            OrvaneTest::startPython(QStringLiteral("source/server/gena_callback.py"), args, &line));
        // "PORT 40123" gives 40123. Any other first line leaves m_port at 0, which is what the
        // QVERIFY on port() in the tests catches.
        if (line.startsWith("PORT "))
            m_port = quint16(line.mid(5).toUInt());
        m_host = host;
    }
    ~Callback()
    {
        // Closing its standard input is the request to end. A process that has not ended after 5 s
        // is killed, and the last wait collects it before QProcess is destroyed.
        m_process->closeWriteChannel();
        if (!m_process->waitForFinished(5000))
            m_process->kill();
        m_process->waitForFinished(5000);
    }

    quint16 port() const { return m_port; }
    QString url(const QString& path = QStringLiteral("/cb")) const
    {
        // The path is filled in last, so a percent sign in it cannot be taken for one of the
        // placeholders.
        return QStringLiteral("http://%1:%2%3").arg(m_host).arg(m_port).arg(path);
    }
    void release() { m_process->write("release\n"); }

    // What has arrived so far, without waiting.
    QList<QJsonObject> received()
    {
        // canReadLine() leaves a half-arrived line in the buffer, so a JSON object is parsed only
        // when complete. New output is noticed while the event loop runs, as it does inside the
        // QTRY macros.
        while (m_process->canReadLine())
            m_received.append(QJsonDocument::fromJson(m_process->readLine()).object());
        // The whole history is returned and not just the new part, so an index into it stays valid
        // from one call to the next.
        return m_received;
    }
    int count() { return received().size(); }

    // Headers come as an array of [name, value] pairs. Names compare without case, as HTTP has it,
    // the first match wins, and a header that is absent gives a null string.
    static QString header(const QJsonObject& request, const QString& name)
    {
        for (const QJsonValue& pair : request.value("headers").toArray()) {
            if (pair.toArray().at(0).toString().compare(name, Qt::CaseInsensitive) == 0)
                return pair.toArray().at(1).toString();
        }
        return QString();
    }
    // A message without a SEQ header reads as 0 too, so the check of the very first event compares
    // the header's text instead.
    static int seq(const QJsonObject& request) { return header(request, "SEQ").toInt(); }

private:
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    QString m_host;
    QList<QJsonObject> m_received;
};

// The property values of an event body by variable name.
QMap<QString, QString> properties(const QJsonObject& request)
{
    // Malformed XML and a foreign root element both end in an empty map, which then fails the
    // caller's comparison.
    QMap<QString, QString> values;
    QDomDocument document;
    if (!document.setContent(request.value("body").toString(), true))
        return values;
    const QDomElement root = document.documentElement();
    if (root.localName() != QLatin1String("propertyset") || root.namespaceURI() != UPNP_EVENT_NS)
        return values;
    for (QDomElement p = root.firstChildElement(); !p.isNull(); p = p.nextSiblingElement()) {
        // Name and namespace must both match. Only the first child of a property is read, and a
        // variable that occurs twice keeps its last value.
        if (p.localName() == QLatin1String("property") && p.namespaceURI() == UPNP_EVENT_NS)
            values.insert(p.firstChildElement().tagName(), p.firstChildElement().text());
    }
    return values;
}

// A port on 127.0.0.1 that nobody listens on.
quint16 closedPort()
{
    // Port 0 lets the system choose a free port. The listener ends with this function, so a later
    // connection to that port is refused.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

}

// GENA subscriptions to our service on the real HTTP server: curl as the
// control point, a Python server receiving the NOTIFYs, our own event
// listener as a second peer.
class TestGENAEvents : public QObject
{
    Q_OBJECT
private:
    // Replaced for every test, which resets both the ids and the state variables; pointers
    // obtained through impl() are not to be kept beyond a test.
    std::unique_ptr<Fixture> m_fixture;

    UPnPServiceImplementation* impl() const { return m_fixture->implementation; }

    // Sends one request with the given headers to the service's event URL. `from` becomes curl's
    // local address and so the peer address the server sees, which decides whose subscription it
    // is.
    CurlAnswer gena(const QString& method, const QStringList& headers,
                    const QString& from = QStringLiteral("127.0.0.1"))
    {
        QStringList args {QStringLiteral("-X"), method, QStringLiteral("--interface"), from};
        for (const QString& h : headers)
            args << QStringLiteral("-H") << h;
        args << m_fixture->url(QStringLiteral("/svc/event"));
        return curl(args);
    }

    // The callback is sent as given, so the caller supplies the angle brackets. A null string
    // leaves the CALLBACK header out altogether, which is a case of its own in refusedCallbacks().
    CurlAnswer subscribe(const QString& callback, const QStringList& more = {},
                         const QString& from = QStringLiteral("127.0.0.1"))
    {
        QStringList headers {QStringLiteral("NT: upnp:event")};
        if (!callback.isNull())
            headers << QStringLiteral("CALLBACK: ") + callback;
        return gena(QStringLiteral("SUBSCRIBE"), headers + more, from);
    }

    // SUBSCRIBE over a socket bound to `from`; the answer's status.
    int rawSubscribe(const QString& from, const QString& callback)
    {
        // Unlike subscribe(), this adds the angle brackets itself. It returns -1 if the address
        // cannot be bound and 0 if no status could be read.
        QTcpSocket socket;
        // Binding has to come before connecting, since it fixes the source address of the
        // connection.
        if (!socket.bind(QHostAddress(from)))
            return -1;
        const QByteArray request = "SUBSCRIBE /svc/event HTTP/1.1\r\nHost: x\r\nNT: upnp:event\r\n"
                                   "CALLBACK: <"
            + callback.toLatin1() + ">\r\nConnection: close\r\n\r\n";
        socket.connectToHost(QHostAddress::LocalHost, m_fixture->server.port());
        QByteArray answer;
        // The server under test is an object of this same process, so the wait keeps events
        // running instead of blocking.
        HttpTest::spinUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; },
                            10000);
        socket.write(request);
        // The request asks for "Connection: close", so the server's disconnect marks the end of
        // the answer.
        HttpTest::spinUntil(
            [&] {
                answer += socket.readAll();
                return socket.state() == QAbstractSocket::UnconnectedState;
            },
            10000);
        answer += socket.readAll();
        // The second word of the status line: "HTTP/1.1 200 OK" gives 200, and an empty answer
        // gives 0.
        return answer.split(' ').value(1).toInt();
    }

private slots:
    void initTestCase()
    {
        // Runs once before the tests. If a check in here fails, QTest runs none of the test
        // functions.
        Settings::initWithIni(QDir::home().filePath(QStringLiteral("settings.ini")));
        QVERIFY(OrvaneTest::havePrograms({QStringLiteral("curl")}));
    }

    void init() { m_fixture = std::make_unique<Fixture>(); }
    void cleanup() { m_fixture.reset(); }

    void subscribeRenewUnsubscribe()
    {
        Callback callback;
        QVERIFY(callback.port());
        const CurlAnswer granted = subscribe(QLatin1Char('<') + callback.url() + QLatin1Char('>'));
        QCOMPARE(granted.status, 200);
        // No TIMEOUT header was sent, so this is the default grant.
        QCOMPARE(granted.header("TIMEOUT"), QByteArray("Second-60000"));
        // On the wire the id carries the prefix "uuid:", while findSubscriptionForSID() takes it
        // without, as "sub0".
        QCOMPARE(granted.header("SID"), QByteArray("uuid:sub0"));

        // The first message follows from the subscription alone, with no state change behind it.
        QTRY_COMPARE_WITH_TIMEOUT(callback.count(), 1, 10000);
        const QJsonObject initial = callback.received().at(0);
        QCOMPARE(initial.value("method").toString(), QStringLiteral("NOTIFY"));
        QCOMPARE(initial.value("path").toString(), QStringLiteral("/cb"));
        QCOMPARE(Callback::header(initial, "HOST"),
                 QStringLiteral("127.0.0.1:%1").arg(callback.port()));
        QCOMPARE(Callback::header(initial, "NT"), QStringLiteral("upnp:event"));
        QCOMPARE(Callback::header(initial, "NTS"), QStringLiteral("upnp:propchange"));
        QCOMPARE(Callback::header(initial, "SID"), QStringLiteral("uuid:sub0"));
        QCOMPARE(Callback::header(initial, "SEQ"), QStringLiteral("0"));
        QCOMPARE(Callback::header(initial, "Content-type"), QStringLiteral("text/xml"));
        // Content-length counts bytes, so the body is measured in UTF-8 and not in characters.
        QCOMPARE(Callback::header(initial, "Content-length").toInt(),
                 initial.value("body").toString().toUtf8().size());
        // The maps are compared whole: the first event has to carry all evented variables and no
        // other, so Name must not turn up here.
        const QMap<QString, QString> expected {{"Volume", "20"}, {"Mute", "false"}};
        QCOMPARE(properties(initial), expected);

        // A burst of sets: one event, with the last value.
        for (uint volume = 30; volume < 35; ++volume)
            impl()->setStateValue(QStringLiteral("Volume"), volume);
        // No event loop runs between the five sets, 30 to 34, which lets them fall into one
        // message. A wait inside that loop, as in slowAndDeadCallbacks(), yields one message per
        // value.
        QTRY_COMPARE_WITH_TIMEOUT(callback.count(), 2, 10000);
        QCOMPARE(Callback::seq(callback.received().at(1)), 1);
        QCOMPARE(properties(callback.received().at(1)).value("Volume"), QStringLiteral("34"));
        // Not evented: no message; the next evented change is SEQ 2.
        impl()->setStateValue(QStringLiteral("Name"), QStringLiteral("Hall"));
        impl()->setStateValue(QStringLiteral("Mute"), true);
        QTRY_COMPARE_WITH_TIMEOUT(callback.count(), 3, 10000);
        QCOMPARE(Callback::seq(callback.received().at(2)), 2);
        QCOMPARE(properties(callback.received().at(2)).value("Mute"), QStringLiteral("true"));

        // A renewal names the SID and carries neither NT nor CALLBACK. It keeps the id and takes
        // over the new timeout.
        const CurlAnswer renewed = gena("SUBSCRIBE", {"SID: uuid:sub0", "TIMEOUT: Second-300"});
        QCOMPARE(renewed.status, 200);
        QCOMPARE(renewed.header("TIMEOUT"), QByteArray("Second-300"));
        QCOMPARE(renewed.header("SID"), QByteArray("uuid:sub0"));
        // 412 answers an id never given out, one without its "uuid:" prefix and, further down, one
        // already cancelled.
        QCOMPARE(gena("SUBSCRIBE", {"SID: uuid:sub7"}).status, 412);
        QCOMPARE(gena("SUBSCRIBE", {"SID: sub0"}).status, 412);
        QCOMPARE(gena("UNSUBSCRIBE", {"SID: uuid:sub7"}).status, 412);
        QCOMPARE(gena("UNSUBSCRIBE", {"SID: uuid:sub0"}).status, 200);
        QCOMPARE(gena("SUBSCRIBE", {"SID: uuid:sub0"}).status, 412);
        QCOMPARE(gena("UNSUBSCRIBE", {"SID: uuid:sub0"}).status, 412);
        impl()->setStateValue(QStringLiteral("Volume"), 1u);
        // Shows that something does not happen, so it has to wait a fixed time: a polling
        // comparison would succeed at once on the three messages already there.
        QTest::qWait(300);
        QCOMPARE(callback.count(), 3);
    }

    void otherMethods()
    {
        const CurlAnswer get = curl({m_fixture->url(QStringLiteral("/svc/event"))});
        QCOMPARE(get.status, 405);
        QCOMPARE(get.header("Allow"), QByteArray("SUBSCRIBE, UNSUBSCRIBE"));
        QCOMPARE(gena("NOTIFY", {}).status, 405);
    }

    void timeouts_data()
    {
        // Grants are held between 1 and 86400 seconds. Both spellings of infinite, and an empty
        // value, get the default of 60000.
        QTest::addColumn<QString>("timeout");
        QTest::addColumn<QByteArray>("granted");
        QTest::newRow("1800") << "Second-1800" << QByteArray("Second-1800");
        QTest::newRow("Second-infinite") << "Second-infinite" << QByteArray("Second-60000");
        QTest::newRow("infinite alone") << "infinite" << QByteArray("Second-60000");
        // 86400 is 24 * 3600. This number still fits 64 bits and the next one does not, yet both
        // must end at the upper limit and not at the default.
        QTest::newRow("beyond a day") << "Second-99999999999" << QByteArray("Second-86400");
        QTest::newRow("beyond 64 bits")
            << "Second-99999999999999999999999" << QByteArray("Second-86400");
        QTest::newRow("zero") << "Second-0" << QByteArray("Second-1");
        QTest::newRow("negative") << "Second--5" << QByteArray("Second-1");
        QTest::newRow("empty") << "" << QByteArray("Second-60000");
    }

    void timeouts()
    {
        QFETCH(QString, timeout);
        QFETCH(QByteArray, granted);
        // Only the grant matters here, so the initial event may fail to be delivered.
        const quint16 port = closedPort();
        const CurlAnswer answer = subscribe(QStringLiteral("<http://127.0.0.1:%1/>").arg(port),
                                            {"TIMEOUT: " + timeout});
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.header("TIMEOUT"), granted);
        UPnPSubscription* subscription = impl()->findSubscriptionForSID(QStringLiteral("sub0"));
        QVERIFY(subscription);
        // The header and the timer must agree: mid(7) drops "Second-", so "Second-1800" becomes
        // 1800 and the timer must stand at 1800000 ms.
        QCOMPARE(subscription->expiryTimer().interval(), granted.mid(7).toInt() * 1000);
    }

    void idsAfterExpiry()
    {
        const QString callback = QStringLiteral("<http://127.0.0.1:%1/>").arg(closedPort());
        // The long-lived one first: the short one may expire as soon as it
        // is granted on a slow machine, and must not free its id before the
        // other has taken one.
        QCOMPARE(subscribe(callback).header("SID"), QByteArray("uuid:sub0"));
        QCOMPARE(subscribe(callback, {"TIMEOUT: Second-1"}).header("SID"), QByteArray("uuid:sub1"));
        // One subscription left means that the 1 s one has expired. Its id is then refused for
        // renewal and is free for the next subscriber, while sub0 is still held.
        QTRY_COMPARE_WITH_TIMEOUT(impl()->subscriptions().size(), 1, 15000);
        QCOMPARE(gena("SUBSCRIBE", {"SID: uuid:sub1"}).status, 412);
        QCOMPARE(subscribe(callback).header("SID"), QByteArray("uuid:sub1"));
        QCOMPARE(gena("UNSUBSCRIBE", {"SID: uuid:sub0"}).status, 200);
        QCOMPARE(gena("UNSUBSCRIBE", {"SID: uuid:sub1"}).status, 200);
        // With both gone, numbering begins at sub0 again.
        QTRY_VERIFY_WITH_TIMEOUT(impl()->subscriptions().isEmpty(), 10000);
        QCOMPARE(subscribe(callback).header("SID"), QByteArray("uuid:sub0"));
    }

    void twoCallbacksTheSecondWins()
    {
        Callback first;
        Callback second;
        const CurlAnswer answer = subscribe(
            QStringLiteral("<%1><%2>")
                .arg(first.url(QStringLiteral("/a")), second.url(QStringLiteral("/b?x=1"))));
        QCOMPARE(answer.status, 200);
        QTRY_COMPARE_WITH_TIMEOUT(second.count(), 1, 10000);
        // The query is not sent.
        QCOMPARE(second.received().at(0).value("path").toString(), QStringLiteral("/b"));
        impl()->setStateValue(QStringLiteral("Volume"), 3u);
        QTRY_COMPARE_WITH_TIMEOUT(second.count(), 2, 10000);
        // Checked last, after two messages have reached the second callback, so that a stray one
        // to the first has had time to show.
        QCOMPARE(first.count(), 0);
    }

    void emptyCallbackPath()
    {
        Callback callback;
        QCOMPARE(subscribe(QStringLiteral("<http://127.0.0.1:%1>").arg(callback.port())).status,
                 200);
        QTRY_COMPARE_WITH_TIMEOUT(callback.count(), 1, 10000);
        // An HTTP request line cannot have an empty path, so a callback URL without one is asked
        // for "/".
        QCOMPARE(callback.received().at(0).value("path").toString(), QStringLiteral("/"));
    }

    // Callbacks we never send to: another address, a host name, other
    // schemes, none at all. None creates a subscription.
    void refusedCallbacks()
    {
        // A real listener on another address than the one curl subscribes from, so a message
        // wrongly sent there would be recorded and not just lost.
        Callback elsewhere(QStringLiteral("127.0.0.2"));
        QVERIFY(elsewhere.port());
        Callback own;
        // Most of these name the port of a live callback, so it is the form of the URL that gets
        // them refused. The null string at the end stands for a request with no CALLBACK header.
        const QStringList refused {QLatin1Char('<') + elsewhere.url() + QLatin1Char('>'),
                                   QStringLiteral("<http://localhost:%1/cb>").arg(own.port()),
                                   QStringLiteral("<https://127.0.0.1:%1/cb>").arg(own.port()),
                                   QStringLiteral("<file:///tmp/cb>"),
                                   QStringLiteral("<http://user@127.0.0.1:%1/cb>").arg(own.port()),
                                   QStringLiteral("<http://[::1]:%1/cb>").arg(own.port()),
                                   QStringLiteral("<>"),
                                   QStringLiteral("garbage"),
                                   QString()};
        for (const QString& callback : refused) {
            const CurlAnswer answer = subscribe(callback);
            QVERIFY2(answer.status == 412, qPrintable(callback));
        }
        QVERIFY(impl()->subscriptions().isEmpty());

        // A refused URL beside a good one: only the good one is used.
        QCOMPARE(subscribe(QLatin1Char('<') + own.url() + "><" + elsewhere.url() + ">").status,
                 200);
        // The good URL comes first and the refused one last, so the rule that the last callback
        // wins holds among the accepted ones only.
        QTRY_COMPARE_WITH_TIMEOUT(own.count(), 1, 10000);
        impl()->setStateValue(QStringLiteral("Volume"), 9u);
        QTRY_COMPARE_WITH_TIMEOUT(own.count(), 2, 10000);
        QCOMPARE(elsewhere.count(), 0);
        QCOMPARE(own.count(), 2);
    }

    void onlyTheSubscriberRenewsAndCancels()
    {
        Callback callback;
        QCOMPARE(subscribe(QLatin1Char('<') + callback.url() + QLatin1Char('>')).status, 200);
        const QString other = QStringLiteral("127.0.0.2");
        // The subscription was made from 127.0.0.1. The same two requests succeed below from that
        // address, so the peer address alone makes the difference.
        QCOMPARE(gena("SUBSCRIBE", {"SID: uuid:sub0"}, other).status, 412);
        QCOMPARE(gena("UNSUBSCRIBE", {"SID: uuid:sub0"}, other).status, 412);
        QVERIFY(impl()->findSubscriptionForSID(QStringLiteral("sub0")));
        QCOMPARE(gena("SUBSCRIBE", {"SID: uuid:sub0"}).status, 200);
        QCOMPARE(gena("UNSUBSCRIBE", {"SID: uuid:sub0"}).status, 200);
    }

    // Shares are counted per address: the hosts of one network (one /24)
    // are apart. Whatever filled the table, a newcomer of that same network
    // takes the place of the oldest subscription of the largest share.
    void newcomerOfAFullNetwork_data()
    {
        // Each row must fill the table exactly: `addresses` times `each` equals MaxSubscriptions.
        // In the /24 rows the addresses must also stay below 250, as the newcomer is 127.0.1.250.
        QTest::addColumn<int>("addresses");
        QTest::addColumn<int>("each");
        QTest::addColumn<bool>("subnets");
        const int total = UPnPServiceImplementation::MaxSubscriptions;
        const int perHost = UPnPServiceImplementation::MaxSubscriptionsPerSubscriber;
        QTest::newRow("one /24, full shares") << total / perHost << perHost << false;
        QTest::newRow("one /24, an address each") << total << 1 << false;
        QTest::newRow("a subnet each") << total << 1 << true;
    }
    void newcomerOfAFullNetwork()
    {
        QFETCH(int, addresses);
        QFETCH(int, each);
        QFETCH(bool, subnets);
        const quint16 port = closedPort();
        // The callback has to be on the subscriber's own address, or the answer is 412.
        auto callback = [port](const QString& from) {
            return QStringLiteral("http://%1:%2/").arg(from).arg(port);
        };
        for (int address = 1; address <= addresses; ++address) {
            const QString from = subnets ? QStringLiteral("127.0.%1.1").arg(address)
                                         : QStringLiteral("127.0.1.%1").arg(address);
            for (int i = 0; i < each; ++i)
                QCOMPARE(rawSubscribe(from, callback(from)), 200);
        }
        QCOMPARE(impl()->subscriptions().size(), UPnPServiceImplementation::MaxSubscriptions);
        const QString newcomer = QStringLiteral("127.0.1.250");
        QCOMPARE(rawSubscribe(newcomer, callback(newcomer)), 200);
        QCOMPARE(impl()->subscriptions().size(), UPnPServiceImplementation::MaxSubscriptions);
        // sub0 was made first, so it is the one to go. The lookup also shows that the newcomer was
        // not given the freed id.
        QVERIFY(!impl()->findSubscriptionForSID(QStringLiteral("sub0")));
        QVERIFY(impl()->findSubscriptionForSID(QStringLiteral("sub1")));
        // One each: a second of the newcomer's would only take another's place.
        if (each == 1)
            QCOMPARE(rawSubscribe(newcomer, callback(newcomer)), 503);
    }

    // A full table: every host holds its part; a new host still finds room,
    // taken from the largest share, and the table stays at its size.
    void caps()
    {
        const int perHost = UPnPServiceImplementation::MaxSubscriptionsPerSubscriber;
        const int total = UPnPServiceImplementation::MaxSubscriptions;
        const quint16 port = closedPort();
        int made = 0;
        for (int host = 1; made < total; ++host) {
            const QString from = QStringLiteral("127.0.%1.1").arg(host);
            const QString callback = QStringLiteral("http://%1:%2/").arg(from).arg(port);
            for (int i = 0; i < perHost && made < total; ++i, ++made)
                QCOMPARE(rawSubscribe(from, callback), 200);
            // The table still has room here, so this 503 comes from the limit per host. After the
            // last host it is full, and the check would no longer tell the two limits apart.
            if (made < total)
                QCOMPARE(rawSubscribe(from, callback), 503);
        }
        QCOMPARE(impl()->subscriptions().size(), total);
        // Has to lie beyond the hosts used by the loop, so that it holds nothing yet.
        const QString from = QStringLiteral("127.0.200.1");
        const QString callback = QStringLiteral("http://%1:%2/").arg(from).arg(port);
        QCOMPARE(rawSubscribe(from, callback), 200);
        QCOMPARE(impl()->subscriptions().size(), total);
        // A full share finds no room taken for it.
        const QString full = QStringLiteral("127.0.3.1");
        QCOMPARE(rawSubscribe(full, QStringLiteral("http://%1:%2/").arg(full).arg(port)), 503);
    }

    // A callback that never answers and one on a closed port hold up
    // nobody else; a silent one's backlog keeps its newest messages.
    void slowAndDeadCallbacks()
    {
        // Subscribes first and is therefore sub0, the id looked up below.
        Callback silent(QStringLiteral("127.0.0.1"), true);
        Callback good;
        QCOMPARE(subscribe(QLatin1Char('<') + silent.url() + QLatin1Char('>')).status, 200);
        QCOMPARE(subscribe(QStringLiteral("<http://127.0.0.1:%1/>").arg(closedPort())).status, 200);
        QCOMPARE(subscribe(QLatin1Char('<') + good.url() + QLatin1Char('>')).status, 200);
        QTRY_COMPARE_WITH_TIMEOUT(silent.count(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(good.count(), 1, 10000);

        UPnPSubscription* held = impl()->findSubscriptionForSID(QStringLiteral("sub0"));
        QVERIFY(held);
        for (uint volume = 1; volume <= 6; ++volume) {
            impl()->setStateValue(QStringLiteral("Volume"), volume);
            // Waiting after each set keeps the values in separate messages. The initial event used
            // number 0, so after volume 1 the next number is 2, and after volume 6 it is 7.
            QTRY_COMPARE_WITH_TIMEOUT(held->sequence(), int(volume) + 1, 10000);
        }
        // Well before the silent callback's NOTIFY times out.
        QTRY_COMPARE_WITH_TIMEOUT(good.count(), 7, UPnPSubscription::NotifyTimeoutMs / 2);
        // The silent callback has only the initial event: the next message is not sent while one
        // is unanswered.
        QCOMPARE(silent.count(), 1);

        silent.release();
        const int waiting = UPnPSubscription::MaxWaitingNotifies;
        QTRY_COMPARE_WITH_TIMEOUT(silent.count(), 1 + waiting, 10000);
        QList<int> sequences;
        for (const QJsonObject& request : silent.received())
            sequences << Callback::seq(request);
        QList<int> expected {0};
        // The initial event was already under way, so it arrives in any case; of the six that
        // waited, the oldest are dropped. With a sample limit of 4 the list would be 0, 3, 4, 5,
        // 6.
        for (int s = 7 - waiting; s < 7; ++s)
            expected << s;
        QCOMPARE(sequences, expected);
        QCOMPARE(properties(silent.received().last()).value("Volume"), QStringLiteral("6"));
    }

    void notifyTimesOut()
    {
        Callback silent(QStringLiteral("127.0.0.1"), true);
        // Made directly and not by SUBSCRIBE, so that the short timeout and the URL are in place
        // before event() sends the first message.
        UPnPSubscription* subscription = impl()->createSubscription();
        subscription->setNotifyTimeout(300);
        subscription->addCallbackUrl(QUrl(silent.url()));
        subscription->event();
        QTRY_COMPARE_WITH_TIMEOUT(silent.count(), 1, 10000);
        impl()->setStateValue(QStringLiteral("Volume"), 5u);
        // Sent once the first has been given up, though nothing answered.
        QTRY_COMPARE_WITH_TIMEOUT(silent.count(), 2, 10000);
        // The number moves on even though message 0 was never answered.
        QCOMPARE(Callback::seq(silent.received().at(1)), 1);
        silent.release();
    }

    // Our own event listener as the control point.
    void ourListener()
    {
        QNetworkAccessManager net;
        // The device classes keep this pointer beyond the call while `net` is local, so it is set
        // back to null before the function ends.
        UPnPDevice::setNetworkAccessManager(&net);
        QNetworkReply* reply
            = net.get(QNetworkRequest(QUrl(m_fixture->url(QStringLiteral("/svc/desc.xml")))));
        QSignalSpy fetched(reply, &QNetworkReply::finished);
        QVERIFY(fetched.wait(10000));
        QDomDocument document;
        QVERIFY(document.setContent(reply->readAll(), true));
        delete reply;
        std::unique_ptr<UPnPDevice> device(UPnPDevice::parseDeviceDescription(
            document, QUrl(m_fixture->url(QStringLiteral("/svc/desc.xml"))), true));
        UPnPService* service = device->services().value(0);
        // The service's own description arrives later than the device's, and its state variables
        // can be looked up only once it is there.
        QTRY_VERIFY_WITH_TIMEOUT(service->hasDescription(), 10000);
        UPnPStateVariable* volume = service->stateVariable(QStringLiteral("Volume"));
        QVERIFY(volume);

        // Set before anyone subscribes, so the listener can learn 12 only from the initial event.
        impl()->setStateValue(QStringLiteral("Volume"), 12u);
        QObject receiver;
        // Connecting to changed() is what makes the listener subscribe, and the disconnect below
        // is what makes it cancel. No explicit call does either.
        connect(volume, &UPnPStateVariable::changed, &receiver, [] {});
        QTRY_COMPARE_WITH_TIMEOUT(impl()->subscriptions().size(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(volume->value(), QVariant(12u), 10000);
        impl()->setStateValue(QStringLiteral("Volume"), 44u);
        QTRY_COMPARE_WITH_TIMEOUT(volume->value(), QVariant(44u), 10000);

        UPnPSubscription* subscription = impl()->subscriptions().at(0);
        QCOMPARE(subscription->timeoutSeconds(), UPnPEventCallbackListener::RequestedSeconds);
        const int full = UPnPEventCallbackListener::RequestedSeconds * 1000;
        // 400 ms must pass visibly: the time left drops below full - 300, and only a renewal that
        // restarts the timer lifts it above that again.
        QTest::qWait(400);
        QVERIFY(subscription->expiryTimer().remainingTime() < full - 300);
        UPnPEventCallbackListener::instance()->renew(service);
        QTRY_VERIFY_WITH_TIMEOUT(subscription->expiryTimer().remainingTime() > full - 300, 10000);

        disconnect(volume, &UPnPStateVariable::changed, &receiver, nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(impl()->subscriptions().isEmpty(), 10000);
        // The device goes first, while the network manager it was given still exists.
        device.reset();
        UPnPDevice::setNetworkAccessManager(nullptr);
    }

    void cleanupTestCase()
    {
        // With its last subscription cancelled the listener has to disappear by itself.
        QTRY_VERIFY_WITH_TIMEOUT(!UPnPEventCallbackListener::existingInstance(), 10000);
        // Objects handed to deleteLater() are destroyed by an event; this delivers those still
        // pending before the program ends.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

ORVANE_TEST_MAIN(TestGENAEvents)
#include "tst_genaevents.moc"
