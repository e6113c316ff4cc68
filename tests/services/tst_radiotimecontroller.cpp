#include "TestMain.h"

#include "ServiceTestSupport.h"
#include "services/RadioTimeController.h"
#include "services/ServiceClock.h"
#include "services/ServiceSettings.h"

#include <QSignalSpy>

#include <memory>

namespace {
const QString PARTNER = QStringLiteral("k9Zx4w.Q");
const QString SERIAL = QStringLiteral("SER1");
const QByteArray OK_OPML = "<opml><head><status>200</status></head><body/></opml>";

// Builds an answer whose OPML status and fault code can be set apart from the HTTP status.
// opmlStatus(401) gives status 401 with an empty fault_code element, so a plain status row still
// contains that element.
QByteArray opmlStatus(int status, const QString& faultCode = QString())
{
    return QStringLiteral("<opml><head><status>%1</status><fault_code>%2</fault_code></head>"
                          "<body/></opml>")
        .arg(status)
        .arg(faultCode)
        .toUtf8();
}
}

// The TuneIn controller against two stand-ins: plain requests on one,
// account and preset requests on one over HTTPS with a certificate the
// test trusts.
class TestRadioTimeController : public QObject
{
    Q_OBJECT
private:
    // Holds the ini file and the generated certificates and keys; QTemporaryDir removes them when
    // the fixture is destroyed.
    QTemporaryDir m_dir;
    std::unique_ptr<ServiceTest::WebStandIn> m_plain;
    std::unique_ptr<ServiceTest::WebStandIn> m_secure;
    // The time the services see, read through the lambda installed in initTestCase. init() does
    // not set it back, so a test that needs a particular moment has to assign it itself.
    QDateTime m_now;

    // The settings are written before the controller is constructed, so it finds them whether it
    // reads them then or later. They are shared and outlast the call: a second make() changes the
    // hosts and timeout for whatever reads them afterwards. A null secure argument selects
    // m_secure.
    std::unique_ptr<RadioTimeController> make(
        ServiceTest::WebStandIn* secure = nullptr, bool logging = false, int timeoutMs = 20000)
    {
        Settings::setValue<QString>(
            Settings::SECTION_SERVICES + Settings::TUNEIN_HOST, m_plain->hostPort());
        Settings::setValue<QString>(Settings::SECTION_SERVICES + Settings::TUNEIN_SECURE_HOST,
            (secure ? secure : m_secure.get())->hostPort());
        Settings::setValue<int>(Settings::SECTION_SERVICES + Settings::TUNEIN_TIMEOUT, timeoutMs);
        auto controller = std::make_unique<RadioTimeController>(logging);
        controller->setSerial(SERIAL);
        return controller;
    }


    // Cuts the value out of the raw path. "/Account.ashx?partnerid=P&c=auth&username=bob" leaves
    // "auth&username=bob" after the marker, and the first '&' section of that is "auth". A command
    // that comes first in the query, as in "/Preset.ashx?c=add", has no leading '&' and gives an
    // empty string.
    static QString commandOf(const QJsonValue& entry)
    {
        const QString path = entry.toObject().value("path").toString();
        const int at = path.indexOf("&c=");
        return at < 0 ? QString() : path.mid(at + 3).section('&', 0, 0);
    }

    // Keeps the order of the log. A request without a recognised command still adds an empty
    // entry, so an unexpected request makes the comparison in accountFlows fail instead of going
    // unnoticed.
    QStringList accountCommands()
    {
        QStringList result;
        for (const QJsonValue& entry : m_secure->log())
            result << commandOf(entry);
        return result;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Has to come before the first setValue, so that the values written by the tests land in
        // the temporary ini file.
        Settings::initWithIni(m_dir.filePath("settings.ini"));
        Settings::setValue<QString>(Settings::SECTION_SERVICES + Settings::TUNEIN_PARTNER_ID, PARTNER);
        // The two bad certificates differ from the good one in one respect each: "stranger" has
        // the right address but is not trusted below, while "othername" is trusted but names
        // another host. That lets certificates() tie each failure to a single cause.
        QVERIFY(ServiceTest::makeCertificate(m_dir.path(), "ca", "IP:127.0.0.1"));
        QVERIFY(ServiceTest::makeCertificate(m_dir.path(), "stranger", "IP:127.0.0.1"));
        QVERIFY(ServiceTest::makeCertificate(m_dir.path(), "othername", "DNS:other.invalid"));
        ServiceTest::trust(m_dir.filePath("ca.crt"));
        ServiceTest::trust(m_dir.filePath("othername.crt"));
        m_plain = std::make_unique<ServiceTest::WebStandIn>();
        m_secure = std::make_unique<ServiceTest::WebStandIn>(
            QStringList { "--cert", m_dir.filePath("ca.crt"), "--key", m_dir.filePath("ca.key") });
        QVERIFY(m_plain->isRunning());
        QVERIFY(m_secure->isRunning());
        m_now = QDateTime(QDate(2026, 12, 13), QTime(12, 0), Qt::UTC);
        // The lambda reads m_now at each call, so assigning to the member moves the clock at once,
        // without real waiting.
        ServiceClock::setNow([this] { return m_now; });
    }

    void cleanupTestCase()
    {
        // Drops the lambda that captured this, so the clock no longer refers to a fixture that is
        // about to go away.
        ServiceClock::setNow({});
        m_plain.reset();
        m_secure.reset();
        // Objects handed to deleteLater() are normally destroyed by a running event loop. None
        // runs at this point, so their pending deletions are delivered by hand for every receiver.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Qt Test calls this before each test function and each data row. The log sizes compared below
    // are absolute numbers and rely on starting from zero.
    void init()
    {
        m_plain->reset();
        m_secure->reset();
    }

    void defaults()
    {
        // The public hosts are where an unconfigured client goes; the
        // tests' network has no route there.
        QCOMPARE(Settings::TUNEIN_HOST.defaultValue().toString(), QStringLiteral("opml.radiotime.com"));
        QCOMPARE(Settings::TUNEIN_SECURE_HOST.defaultValue().toString(),
            QStringLiteral("opml.radiotime.com"));
        // Checks the length alone, so the default partner id is not spelled out here.
        const QString partner = Settings::TUNEIN_PARTNER_ID.defaultValue().toString();
        QCOMPARE(partner.size(), 8);
        QCOMPARE(RadioTimeController::instance(), RadioTimeController::instance());
    }

    void urls()
    {
        auto c = make();
        QCOMPARE(c->partnerID(), PARTNER);
        const QString plain = "http://" + m_plain->hostPort();
        const QString secure = "https://" + m_secure->hostPort();
        // An empty argument stands for the stored serial, and a non-empty one replaces it for that
        // string alone: after setSerial("SER1"), "" gives serial=SER1 and "X2" gives serial=X2.
        QCOMPARE(c->credentialString(""), "&partnerId=" + PARTNER + "&serial=SER1");
        QCOMPARE(c->credentialString("X2"), "&partnerId=" + PARTNER + "&serial=X2");
        // The credentials are appended with a leading '&', so the path passed in must already
        // contain a '?' and a first query item.
        QCOMPARE(c->makeUrl("/Browse.ashx?c=music", ""),
            plain + "/Browse.ashx?c=music&partnerId=" + PARTNER + "&serial=SER1&formats=mp3,aac");
        QCOMPARE(c->makeUrl("/Browse.ashx?c=music", "X2"),
            plain + "/Browse.ashx?c=music&partnerId=" + PARTNER + "&serial=X2&formats=mp3,aac");
        QCOMPARE(c->makeSecureUrl("/Preset.ashx?c=add&id=s1"),
            secure + "/Preset.ashx?c=add&id=s1&partnerId=" + PARTNER + "&serial=SER1&formats=mp3,aac");
        c->clearSerial();
        QCOMPARE(c->serial(), QString());
        QVERIFY(!c->isSignedIn());
    }

    void requestLines_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("secure");
        QTest::addColumn<QString>("line");

        const QString cred = "&partnerId=" + PARTNER + "&serial=SER1&formats=mp3,aac";
        QTest::newRow("search") << "search" << false
                                << "/Search.ashx?query=jazz" + cred + "&render=json";
        QTest::newRow("browse, given serial")
            << "browse presets" << false
            << "/Browse.ashx?c=presets&partnerId=" + PARTNER
                + "&serial=OTHER&formats=mp3,aac&render=json";
        QTest::newRow("browse, stored serial") << "browse music" << false
                                               << "/Browse.ashx?c=music" + cred + "&render=json";
        // The URL handed to browseUrl already carries the credentials from makeUrl, so they must
        // appear once, with just the render item added.
        QTest::newRow("browseUrl") << "browseUrl" << false
                                   << "/Browse.ashx?id=c57922" + cred + "&render=json";
        QTest::newRow("describe") << "describe" << false
                                  << "/Describe.ashx?id=s24861" + cred + "&render=json";
        // Genres and tune carry no render=json, because their answers are read as OPML and as a
        // list of stream addresses, as genres() and streamUrls() show.
        QTest::newRow("genres") << "genres" << false << "/Describe.ashx?c=genres" + cred;
        QTest::newRow("tune") << "tune" << false << "/Tune.ashx?id=s24861" + cred;
        QTest::newRow("add preset") << "addPreset" << true
                                    << "/Preset.ashx?c=add&id=s1" + cred + "&render=json";
        QTest::newRow("remove preset") << "removePreset" << true
                                       << "/Preset.ashx?c=remove&id=s1" + cred + "&render=json";
        // Account requests are put together differently from the rest: partnerid is in lower case
        // and comes first, and there is no formats item. The auth step carries no serial, unlike
        // query and drop.
        QTest::newRow("auth") << "signIn" << true
                              << "/Account.ashx?partnerid=" + PARTNER
                + "&c=auth&username=bob&password=secret";
        QTest::newRow("query") << "test" << true
                               << "/Account.ashx?partnerid=" + PARTNER + "&c=query&serial=SER1";
        QTest::newRow("drop") << "signOut" << true
                              << "/Account.ashx?partnerid=" + PARTNER + "&c=drop&serial=SER1";
    }

    void requestLines()
    {
        QFETCH(QString, operation);
        QFETCH(bool, secure);
        QFETCH(QString, line);
        auto c = make();
        // Declared outside the branches so that a returned response stays referenced until the row
        // ends, instead of losing this reference as soon as its branch is left.
        QSharedPointer<RadioTimeResponse> response;
        if (operation == "search")
            response = c->search("jazz");
        else if (operation == "browse presets")
            response = c->browse("presets", "OTHER");
        else if (operation == "browse music")
            response = c->browse("music", "");
        else if (operation == "browseUrl")
            response = c->browseUrl(c->makeUrl("/Browse.ashx?id=c57922", ""));
        else if (operation == "describe")
            response = c->describe("s24861");
        else if (operation == "genres")
            c->fetchGenres();
        else if (operation == "tune")
            c->fetchStreamUrls(TrackId("TuneIn:s24861"));
        else if (operation == "addPreset")
            c->addPreset("s1");
        else if (operation == "removePreset")
            c->removePreset("s1");
        else if (operation == "signIn")
            c->signIn("bob", "secret");
        else if (operation == "test")
            c->testSignedIn();
        else if (operation == "signOut")
            c->signOut();
        ServiceTest::WebStandIn* peer = secure ? m_secure.get() : m_plain.get();
        QTRY_COMPARE_WITH_TIMEOUT(peer->log().size(), 1, 20000);
        const QJsonObject entry = peer->log().first().toObject();
        QCOMPARE(entry.value("method").toString(), QStringLiteral("GET"));
        QCOMPARE(entry.value("path").toString(), line);
        QCOMPARE(entry.value("headers").toObject().value("user-agent").toString(),
            QStringLiteral("OrvaneDTC 1.0"));
        // Gives a request sent to the wrong host time to arrive, since a check made at once could
        // pass too early. This is what shows that credentials bound for the HTTPS peer do not also
        // go out in plain HTTP.
        QTest::qWait(300);
        QCOMPARE((secure ? m_plain : m_secure)->log().size(), 0);
    }

    void searchTextArrivesWhole()
    {
        auto c = make();
        // Each of these characters has a meaning of its own in a URL. Unescaped, '&' would end the
        // value after "a", '#' would start a fragment, and '+' could be read back as a space; é
        // checks the text encoding.
        const QString query = QStringLiteral("a&b=c #d+é");
        const auto response = c->search(query);
        QTRY_COMPARE_WITH_TIMEOUT(m_plain->log().size(), 1, 20000);
        const auto items = ServiceTest::queryItems(m_plain->log().first().toObject().value("path").toString());
        // The five items are query, partnerId, serial, formats and render. A query text split at
        // its '&' would change the count or shift the items after it.
        QCOMPARE(items.size(), 5);
        QCOMPARE(items[0], qMakePair(QStringLiteral("query"), query));
        QCOMPARE(items[1], qMakePair(QStringLiteral("partnerId"), PARTNER));
        QCOMPARE(items[2], qMakePair(QStringLiteral("serial"), SERIAL));
        QCOMPARE(items[4], qMakePair(QStringLiteral("render"), QStringLiteral("json")));
    }

    // A flow is written "signIn:name:password", "test" or "signOut", and an answer "command=kind",
    // where kind is an OPML status number or one of the words accountFlows() translates.
    // "commands" lists the requests expected, in order.
    void accountFlows_data()
    {
        QTest::addColumn<QString>("flow");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QStringList>("answers"); // command=answer
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("commands");

        // The rows with an empty command list are refused before any request is made, yet
        // signInCompleted(false) must still be emitted, so a caller waiting for the signal is not
        // left hanging.
        QTest::newRow("sign-in, empty name") << "signIn::pw" << SERIAL << QStringList {} << false
                                             << QStringList {};
        QTest::newRow("sign-in, empty password") << "signIn:bob:" << SERIAL << QStringList {}
                                                 << false << QStringList {};
        QTest::newRow("test without serial") << "test" << "" << QStringList {} << false
                                             << QStringList {};
        QTest::newRow("auth 200, join 200")
            << "signIn:bob:pw" << SERIAL << QStringList { "auth=200", "join=200" } << true
            << QStringList { "auth", "join" };
        QTest::newRow("auth 200, join 200, no serial")
            << "signIn:bob:pw" << "" << QStringList { "auth=200", "join=200" } << true
            << QStringList { "auth", "join" };
        // A good join answer is supplied even though auth fails. If the controller went on
        // regardless, join would succeed, so the row shows that the chain stops after auth.
        QTest::newRow("auth status 401") << "signIn:bob:pw" << SERIAL
                                         << QStringList { "auth=401", "join=200" } << false
                                         << QStringList { "auth" };
        QTest::newRow("auth broken OPML") << "signIn:bob:pw" << SERIAL
                                          << QStringList { "auth=broken", "join=200" } << false
                                          << QStringList { "auth" };
        QTest::newRow("auth HTTP 500") << "signIn:bob:pw" << SERIAL
                                       << QStringList { "auth=http500", "join=200" } << false
                                       << QStringList { "auth" };
        // Signing in takes both steps: auth has succeeded here, but a failed join still makes the
        // result false and leaves the controller signed out.
        QTest::newRow("join status 400") << "signIn:bob:pw" << SERIAL
                                         << QStringList { "auth=200", "join=400" } << false
                                         << QStringList { "auth", "join" };
        QTest::newRow("join HTTP 500") << "signIn:bob:pw" << SERIAL
                                       << QStringList { "auth=200", "join=http500" } << false
                                       << QStringList { "auth", "join" };
        QTest::newRow("query 200") << "test" << SERIAL << QStringList { "query=200" } << true
                                   << QStringList { "query" };
        // The status is 200 here, so the status alone cannot decide the result; the fault code has
        // to turn it into a failure.
        QTest::newRow("query 200, device not associated")
            << "test" << SERIAL << QStringList { "query=notassociated" } << false
            << QStringList { "query" };
        QTest::newRow("query 403") << "test" << SERIAL << QStringList { "query=403" } << false
                                   << QStringList { "query" };
        QTest::newRow("query broken") << "test" << SERIAL << QStringList { "query=broken" }
                                      << false << QStringList { "query" };
        QTest::newRow("drop 200") << "signOut" << SERIAL << QStringList { "drop=200" } << true
                                  << QStringList { "drop" };
        QTest::newRow("drop 500 status") << "signOut" << SERIAL << QStringList { "drop=500" }
                                         << false << QStringList { "drop" };
        QTest::newRow("drop HTTP 500") << "signOut" << SERIAL << QStringList { "drop=http500" }
                                       << false << QStringList { "drop" };
    }

    void accountFlows()
    {
        QFETCH(QString, flow);
        QFETCH(QString, serial);
        QFETCH(QStringList, answers);
        QFETCH(bool, result);
        QFETCH(QStringList, commands);
        auto c = make();
        c->setSerial(serial);
        // Sign-out starts from a signed-in controller.
        if (flow == "signOut") {
            // Signs in through query because that takes one request instead of two. It needs a
            // serial, which the signOut rows supply; the "test without serial" row shows that an
            // empty one is refused.
            m_secure->set("/Account.ashx?c=query", OK_OPML);
            QSignalSpy signedIn(c.get(), &RadioTimeController::signInCompleted);
            c->testSignedIn();
            QTRY_COMPARE_WITH_TIMEOUT(signedIn.count(), 1, 20000);
            QVERIFY(c->isSignedIn());
            // Clears the query request from the log so that the commands compared later contain
            // nothing but the drop.
            m_secure->reset();
        }
        for (const QString& answer : answers) {
            const QString command = answer.section('=', 0, 0);
            const QString kind = answer.section('=', 1);
            QByteArray body;
            // Says status 200 but lacks the closing opml tag, so a reader that stopped at the
            // status would wrongly report success.
            if (kind == "broken")
                body = "<opml><head><status>200</status></head>";
            else if (kind == "http500")
                body = "STATUS 500";
            else if (kind == "notassociated")
                body = opmlStatus(200, "validation.deviceNotAssociated");
            else
                body = opmlStatus(kind.toInt());
            m_secure->set("/Account.ashx?c=" + command, body);
        }
        // Both spies are created after the preliminary sign-in, so its signal is not counted.
        // Watching both also shows when an operation emits the signal that belongs to the other.
        QSignalSpy inSpy(c.get(), &RadioTimeController::signInCompleted);
        QSignalSpy outSpy(c.get(), &RadioTimeController::signOutCompleted);
        QSignalSpy& spy = flow == "signOut" ? outSpy : inSpy;
        if (flow.startsWith("signIn"))
            c->signIn(flow.section(':', 1, 1), flow.section(':', 2, 2));
        else if (flow == "test")
            c->testSignedIn();
        else
            c->signOut();
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 20000);
        QCOMPARE(spy.first().at(0).toBool(), result);
        // Leaves time for a second signal, such as one from each step of a sign-in, before
        // checking that exactly one was emitted in total.
        QTest::qWait(300);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(inSpy.count() + outSpy.count(), 1);
        QCOMPARE(accountCommands(), commands);
        // The result has the opposite sense for signing out: success must leave isSignedIn()
        // false, while a failed drop must leave the controller signed in.
        if (flow == "signOut")
            QCOMPARE(c->isSignedIn(), !result);
        else
            QCOMPARE(c->isSignedIn(), result);

        const QJsonArray log = m_secure->log();
        for (const QJsonValue& entry : log) {
            if (commandOf(entry) != "join") {
                QVERIFY(entry.toObject().value("headers").toObject().contains("user-agent"));
                continue;
            }
            // Qt's HTTP layer sends its own default when none is set.
            QVERIFY(entry.toObject().value("headers").toObject().value("user-agent").toString()
                != QStringLiteral("OrvaneDTC 1.0"));
            const QString path = entry.toObject().value("path").toString();
            // The serial item is left out of join altogether when the serial is empty, instead of
            // being sent as "&serial=" with no value.
            const QString expected = "/Account.ashx?partnerid=" + PARTNER
                + "&c=join&username=bob&password=pw"
                + (serial.isEmpty() ? QString() : "&serial=" + serial);
            QCOMPARE(path, expected);
        }
    }

    void certificates_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error");
        QTest::newRow("untrusted") << "stranger" << "self-signed";
        QTest::newRow("another name") << "othername" << "host name did not match";
    }

    void certificates()
    {
        QFETCH(QString, name);
        QFETCH(QString, error);
        // Declared before the controller and therefore destroyed after it, so the peer outlives
        // the client that connects to it.
        ServiceTest::WebStandIn peer(
            { "--cert", m_dir.filePath(name + ".crt"), "--key", m_dir.filePath(name + ".key") });
        QVERIFY(peer.isRunning());
        auto c = make(&peer);
        ServiceTest::LogCapture capture;
        QSignalSpy spy(c.get(), &RadioTimeController::signInCompleted);
        c->signIn("bob", "pw");
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 20000);
        QCOMPARE(spy.first().at(0).toBool(), false);
        // No signal is watched for a preset request, hence the fixed wait. The empty log then
        // shows that the connection was dropped during the TLS handshake, before the password or
        // the serial could be sent.
        c->addPreset("s1");
        QTest::qWait(500);
        QCOMPARE(peer.log().size(), 0);
        QVERIFY(capture.contains("got SSL errors for:"));
        bool named = false;
        // Compares without regard to case, so the check depends on the wording of the SSL error
        // and not on its capitals.
        for (const QString& line : capture.all())
            named = named || line.contains(error, Qt::CaseInsensitive);
        QVERIFY2(named, qPrintable(capture.all().join("\n")));
    }

    // A peer that accepts requests but does not answer must not leave a caller waiting: the
    // account calls have to report false and the responses have to emit failed() once the timeout
    // has run out.
    void silentPeer()
    {
        for (const char* path :
            { "/Account.ashx", "/Search.ashx", "/Describe.ashx", "/Tune.ashx", "/Browse.ashx" }) {
            m_plain->set(path, "STALL");
            m_secure->set(path, "STALL");
        }
        auto c = make(nullptr, false, 1500);
        QSignalSpy in(c.get(), &RadioTimeController::signInCompleted);
        QSignalSpy out(c.get(), &RadioTimeController::signOutCompleted);
        QSignalSpy tuned(c.get(), &RadioTimeController::parseM3UPlaylistComplete);
        QElapsedTimer clock;
        clock.start();
        c->signIn("bob", "pw");
        c->testSignedIn();
        c->signOut();
        auto search = c->search("x");
        auto describe = c->describe("s1");
        auto browse = c->browse("music", "");
        // Connecting after the requests were started is early enough, because the event loop does
        // not run in between and the failures arrive through it later.
        QSignalSpy searchFailed(search.data(), &RadioTimeResponse::failed);
        QSignalSpy describeFailed(describe.data(), &RadioTimeResponse::failed);
        QSignalSpy browseFailed(browse.data(), &RadioTimeResponse::failed);
        c->fetchStreamUrls(TrackId("TuneIn:s1"));
        // Two signals are expected because signIn and testSignedIn both report through
        // signInCompleted.
        QTRY_COMPARE_WITH_TIMEOUT(in.count(), 2, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(out.count(), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(searchFailed.count(), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(describeFailed.count(), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(browseFailed.count(), 1, 20000);
        // Shows that the failures came from the 1500 ms timeout and not from an immediate refusal.
        // The 100 ms of slack allows for timers that fire a little early.
        QVERIFY(clock.elapsed() >= 1400);
        QCOMPARE(in.at(0).at(0).toBool(), false);
        QCOMPARE(in.at(1).at(0).toBool(), false);
        QCOMPARE(out.first().at(0).toBool(), false);
        // A stalled tune request must not be reported as a finished playlist, not even as an empty
        // one.
        QCOMPARE(tuned.count(), 0);
    }

    void describeCache()
    {
        m_plain->set("/Describe.ashx",
            "{\"head\":{},\"body\":[{\"name\":\"Jazz\",\"slogan\":\"s\"}]}");
        auto c = make();
        auto first = c->describe("s1");
        // Shared while pending.
        QCOMPARE(c->describe("s1"), first);
        QSignalSpy finished(first.data(), &RadioTimeResponse::finished);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        QCOMPARE(first->bodyValue(0, "name").toString(), QStringLiteral("Jazz"));
        // The lifetime includes its last second. Starting at 12:00:00, a call at 12:04:00 still
        // gets the first response, and one at 12:04:01 starts a new request.
        m_now = m_now.addSecs(240);
        QCOMPARE(c->describe("s1"), first);
        // One request in total shows that neither the call made while pending nor the one at 240
        // seconds went to the network.
        QCOMPARE(m_plain->log().size(), 1);
        m_now = m_now.addSecs(1);
        auto second = c->describe("s1");
        QVERIFY(second != first);
        QTRY_COMPARE_WITH_TIMEOUT(m_plain->log().size(), 2, 20000);
        QCOMPARE(c->describe("s1"), second);

        // A failure leaves the cache.
        m_plain->set("/Describe.ashx", "STATUS 500");
        // Uses a new id because "s1" is still cached and would be answered without a request. The
        // clock stays still from here on, so only the failure can explain why the next call sends
        // a request again.
        auto failing = c->describe("s2");
        QSignalSpy failed(failing.data(), &RadioTimeResponse::failed);
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 20000);
        const int before = m_plain->log().size();
        auto again = c->describe("s2");
        QVERIFY(again != failing);
        QTRY_COMPARE_WITH_TIMEOUT(m_plain->log().size(), before + 1, 20000);
    }

    void genres()
    {
        // Logging is switched on because this test recognises the end of a failed fetch by a log
        // line.
        auto c = make(nullptr, true);
        QVERIFY(c->genreFromId("g1").isEmpty());
        m_plain->set("/Describe.ashx?c=genres", "STATUS 500");
        ServiceTest::LogCapture capture;
        c->fetchGenres();
        QTRY_COMPARE_WITH_TIMEOUT(m_plain->log().size(), 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(capture.contains("onGetGenresFinished"), 20000);
        QVERIFY(c->genreFromId("g1").isEmpty());

        // g1 appears twice on purpose: the later outline wins, so it must end up as "Jazz &
        // Blues", with the XML entity decoded.
        m_plain->set("/Describe.ashx?c=genres",
            "<opml><head><status>200</status></head><body>"
            "<outline text=\"Jazz\" guide_id=\"g1\"/><outline text=\"Rock\" guide_id=\"g2\"/>"
            "<outline text=\"Jazz &amp; Blues\" guide_id=\"g1\"/></body></opml>");
        c->fetchGenres();
        QTRY_COMPARE_WITH_TIMEOUT(c->genreFromId("g2"), QStringLiteral("Rock"), 20000);
        QCOMPARE(c->genreFromId("g1"), QStringLiteral("Jazz & Blues"));
        QCOMPARE(c->genreFromId(""), QString());
        QCOMPARE(c->genreFromId("g404"), QString());
        QVERIFY(capture.contains("unknown radiotime genre:"));
        // Once a list has been loaded, fetching again sends nothing. The two logged requests are
        // the failed fetch and the successful one, which also shows that a failure does not block
        // a retry.
        c->fetchGenres();
        QTest::qWait(500);
        QCOMPARE(m_plain->log().size(), 2);
    }

    void streamUrls()
    {
        // Mixes a direct stream with a nested playlist. The nested file has to be fetched and
        // replaced by its File1 entry in the same position, giving s1.mp3 and then s2.aac in a
        // single signal.
        m_plain->set("/Tune.ashx", "{base}/s1.mp3\r\n{base}/n.pls\r\n");
        m_plain->set("/n.pls", "[playlist]\nFile1={base}/s2.aac\nTitle1=x\n");
        auto c = make();
        QSignalSpy tuned(c.get(), &RadioTimeController::parseM3UPlaylistComplete);
        c->fetchStreamUrls(TrackId("TuneIn:s24861"));
        QTRY_COMPARE_WITH_TIMEOUT(tuned.count(), 1, 20000);
        QCOMPARE(tuned.first().at(0).value<TrackId>().toString(), QStringLiteral("TuneIn:s24861"));
        QCOMPARE(tuned.first().at(1).toStringList(),
            QStringList({ m_plain->base() + "/s1.mp3", m_plain->base() + "/s2.aac" }));
        QTest::qWait(300);
        QCOMPARE(tuned.count(), 1);

        ServiceTest::LogCapture capture;
        // An id of another service is refused before any network use: the log stays at the tune
        // and n.pls requests, no signal follows, and a log line is the one trace.
        c->fetchStreamUrls(TrackId("we7:123"));
        QTest::qWait(300);
        QCOMPARE(tuned.count(), 1);
        QCOMPARE(m_plain->log().size(), 2);
        QVERIFY(capture.contains("passed bad TrackId to TuneIn:"));
    }

    void passwordNeverLogged()
    {
        // The punctuation and the accent change under percent-encoding, but the letters "Vorpal"
        // do not. Searching for that part finds the password in raw and in encoded form alike.
        const QString password = QStringLiteral("Zq+7&é#Vorpal");
        ServiceTest::LogCapture capture;
        auto signIn = [&](RadioTimeController* c) {
            QSignalSpy spy(c, &RadioTimeController::signInCompleted);
            c->signIn("bob", password);
            // On failure the QTRY macro leaves with a plain return, which does not fit a lambda
            // that returns bool, so it is wrapped in an inner one that returns nothing.
            [&] { QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 20000); }();
            return spy.first().at(0).toBool();
        };
        // Success, and the password arrives whole.
        m_secure->set("/Account.ashx?c=auth", OK_OPML);
        m_secure->set("/Account.ashx?c=join", OK_OPML);
        auto c = make(nullptr, true);
        QVERIFY(signIn(c.get()));
        const QJsonArray log = m_secure->log();
        QCOMPARE(log.size(), 2);
        for (const QJsonValue& entry : log) {
            const auto items = ServiceTest::queryItems(entry.toObject().value("path").toString());
            QVERIFY(items.contains(qMakePair(QStringLiteral("password"), password)));
        }
        // HTTP errors on both steps.
        m_secure->set("/Account.ashx?c=join", "STATUS 500");
        QVERIFY(!signIn(c.get()));
        m_secure->set("/Account.ashx?c=auth", "STATUS 500");
        QVERIFY(!signIn(c.get()));
        // A certificate that fails, and a peer that never answers.
        ServiceTest::WebStandIn stranger({ "--cert", m_dir.filePath("stranger.crt"), "--key",
            m_dir.filePath("stranger.key") });
        auto tls = make(&stranger, true);
        QVERIFY(!signIn(tls.get()));
        m_secure->set("/Account.ashx?c=auth", "STALL");
        auto slow = make(nullptr, true, 1500);
        QVERIFY(!signIn(slow.get()));

        const QStringList lines = capture.all();
        // These three checks keep the scan below from passing merely because little or nothing was
        // captured: the lines about the sign-in and its requests must be present.
        QVERIFY(lines.size() > 10);
        QVERIFY(capture.contains(" pw: "));
        QVERIFY(capture.contains("TuneIn request number "));
        for (const QString& line : lines)
            QVERIFY2(!line.contains("Vorpal"), qPrintable(line));
    }
};

ORVANE_TEST_MAIN(TestRadioTimeController)
#include "tst_radiotimecontroller.moc"
