#include "TestMain.h"

#include "ControllerTestSupport.h"
#include "services/ServiceSettings.h"
#include "services/We7Controller.h"
#include "services/We7Processors.h"
#include "services/We7Request.h"
#include "util/NetworkUtils.h"

#include <QNetworkCookieJar>
#include <QSignalSpy>

#include <functional>
#include <memory>

namespace {
const QString API_KEY = QStringLiteral("tstkey");
const QString CLIENT_SECRET = QStringLiteral("Ab3Cd4Ef5Gh6");
const QString STREAMING_SECRET = QStringLiteral("0fabf4db4fc9e28984e52b5d08b5f9df");
// Issued in the answer to the token request and expected back in the authorize header of signed
// calls.
const QString TOKEN = QStringLiteral("tok-1");
// Serves as the session cookie and as the expected sessionId, because the client repeats the
// cookie's value in its stream request.
const QString COOKIE = QStringLiteral("SESS42xyz");
const QString PRIVATE_KEY = QStringLiteral("pk-9");
// What no log line may show: its characters break a query when sent
// unencoded, and its encoded form must not show either.
const QString PASSWORD = QString::fromUtf8("Pw&x=ééVorpal");
// Start of the query of each catalogue call. Queries are compared as text, so the order of these
// three matters. It is built from API_KEY and has to stay below it, as globals of one file are
// initialised from top to bottom.
const QString REQUIRED = "apiKey=" + API_KEY + "&appVersion=1&format=json";

// Wraps the value in a list because a QJsonDocument cannot hold a bare scalar: 77 becomes [77].
// Expected texts therefore have one more pair of brackets than the value itself. Map keys come out
// sorted, which makes the text fit for comparison.
QByteArray json(const QVariant& value)
{
    return QJsonDocument::fromVariant(QVariantList {value}).toJson(QJsonDocument::Compact);
}
}

// The we7 client against two stand-ins (fake_we7.py): the token request
// over HTTPS with a certificate the test trusts, the API over plain HTTP.
// The stand-ins recompute every signature and hash and refuse a request
// that is wrong.
class TestWe7Controller : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    std::unique_ptr<ServiceTest::WebStandIn> m_api;
    std::unique_ptr<ServiceTest::WebStandIn> m_secure;
    // Session signals in the order they came, as text such as "complete:1", "loggedin:1" or
    // "error". Tests clear it just before the step they want to observe.
    QStringList m_events;

    void configure(const QVariantMap& overrides = {})
    {
        QVariantMap config {{"apiKey", API_KEY},       {"clientSecret", CLIENT_SECRET},
                            {"cookie", COOKIE},        {"accessToken", TOKEN},
                            {"macKey", "mac-key-1"},   {"streamingSecret", STREAMING_SECRET},
                            {"sessionId", COOKIE},     {"privateKey", PRIVATE_KEY},
                            {"clockOffsetMs", 3600000}};
        for (auto it = overrides.begin(); it != overrides.end(); ++it) {
            if (it.value().isValid())
                config.insert(it.key(), it.value());
            else
                config.remove(it.key());
        }
        const QByteArray text = QJsonDocument::fromVariant(config).toJson();
        m_api->set("/_we7", text);
        m_secure->set("/_we7", text);
    }

    // Makes a controller that the caller owns and starts an empty event list for it. Pass false to
    // sign in without the streaming handshake. Hosts are taken from the settings no later than
    // here, which untrustedCertificate() relies on.
    std::unique_ptr<We7Controller> make(bool handshake = true)
    {
        auto c = std::make_unique<We7Controller>();
        c->setHandshakeRequired(handshake);
        m_events.clear();
        ServiceTest::recordSessionEvents(c.get(), this, &m_events);
        return c;
    }

    // Signs in and reports whether exactly the two success events came, in that order, and the
    // controller agrees. It shares its name with a test function, but Qt Test runs only private
    // slots and this overload stands before that section.
    bool signIn(We7Controller* c, const QString& user = QStringLiteral("bob"))
    {
        // Cleared before the call and not after it, since login() can emit inside the call when
        // the user is already signed in.
        m_events.clear();
        c->login(user, PASSWORD);
        if (!QTest::qWaitFor([this] { return m_events.size() >= 2; }, 20000))
            return false;
        return m_events == QStringList({"complete:1", "loggedin:1"}) && c->loggedIn();
    }

    // The recorded requests of a path, and the reasons the stand-in gave
    // for any it refused.
    QJsonArray requestsOf(ServiceTest::WebStandIn* web, const QString& path)
    {
        QJsonArray result;
        for (const QJsonValue& v : web->log()) {
            // The query is cut off before comparing, so requests for the same path count together
            // whatever their parameters.
            if (v.toObject().value("path").toString().section('?', 0, 0) == path)
                result.append(v);
        }
        return result;
    }
    QStringList verdicts(ServiceTest::WebStandIn* web)
    {
        QStringList result;
        for (const QJsonValue& v : web->log()) {
            if (v.toObject().contains("verdict"))
                result << v.toObject().value("path").toString() + ": "
                        + v.toObject().value("verdict").toString();
        }
        return result;
    }

    // Fails if a captured line contains the password, plain or percent-encoded, the session cookie
    // or the MAC key. QVERIFY2 leaves just this helper on failure, yet the running test is still
    // marked as failed.
    static void noSecretsIn(const ServiceTest::LogCapture& capture)
    {
        // "Vorpal" is the plain ASCII tail of the password. It survives any percent-encoding, so
        // it also catches a form in which only the other characters were changed.
        const QStringList forbidden {PASSWORD,
                                     QString::fromLatin1(PASSWORD.toUtf8().toPercentEncoding()),
                                     QStringLiteral("Vorpal"), COOKIE, QStringLiteral("mac-key-1")};
        for (const QString& line : capture.all()) {
            for (const QString& secret : forbidden)
                QVERIFY2(!line.contains(secret), qPrintable(line));
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        Settings::initWithIni(m_dir.filePath("settings.ini"));
        QVERIFY(ServiceTest::makeCertificate(m_dir.path(), "ca", "IP:127.0.0.1"));
        QVERIFY(ServiceTest::makeCertificate(m_dir.path(), "stranger", "IP:127.0.0.1"));
        ServiceTest::trust(m_dir.filePath("ca.crt"));
        m_api = std::make_unique<ServiceTest::WebStandIn>(QStringList {},
                                                          QStringLiteral("services/fake_we7.py"));
        m_secure = std::make_unique<ServiceTest::WebStandIn>(
            QStringList {"--cert", m_dir.filePath("ca.crt"), "--key", m_dir.filePath("ca.key")},
            QStringLiteral("services/fake_we7.py"));
        QVERIFY(m_api->isRunning());
        QVERIFY(m_secure->isRunning());
        using namespace Settings;
        setValue<QString>(SECTION_SERVICES + WE7_HOST, m_api->hostPort());
        setValue<QString>(SECTION_SERVICES + WE7_SECURE_HOST, m_secure->hostPort());
        setValue<QString>(SECTION_SERVICES + WE7_API_KEY, API_KEY);
        setValue<QString>(SECTION_SERVICES + WE7_OAUTH_CLIENT_SECRET, CLIENT_SECRET);
        setValue<QString>(SECTION_SERVICES + WE7_STREAMING_SECRET, STREAMING_SECRET);
    }

    void cleanupTestCase() { ServiceTest::stopStandIns({&m_api, &m_secure}); }

    // Runs before every data row. configure() follows the resets, so that what it sets is still in
    // place when the test begins. nam() hands out a manager that outlives the single test, hence
    // the new cookie jar, which the manager takes over and deletes.
    void init()
    {
        m_api->reset();
        m_secure->reset();
        configure();
        // Each test starts without the session cookie of an earlier one.
        nam()->setCookieJar(new QNetworkCookieJar);
    }

    // The built-in keys are checked by shape, without repeating them here. Both patterns' ends are
    // anchored, so length counts too: six lower-case letters, 32 hexadecimal digits, twelve
    // letters or digits.
    void defaults()
    {
        // The .invalid domain is reserved and never resolves, so an unconfigured program reaches
        // no real server.
        QCOMPARE(Settings::WE7_HOST.defaultValue().toString(), QStringLiteral("api.we7.invalid"));
        QCOMPARE(Settings::WE7_SECURE_HOST.defaultValue().toString(),
                 QStringLiteral("api.we7.invalid"));
        const auto matches = [](const char* pattern, const Settings::Key& key) {
            return QRegularExpression(pattern).match(key.defaultValue().toString()).hasMatch();
        };
        QVERIFY(matches("^[a-z]{6}$", Settings::WE7_API_KEY));
        QVERIFY(matches("^[0-9a-f]{32}$", Settings::WE7_STREAMING_SECRET));
        QVERIFY(matches("^[A-Za-z0-9]{12}$", Settings::WE7_OAUTH_CLIENT_SECRET));
        // The shared controller is the same object on each call and has no error before its first
        // request.
        QCOMPARE(We7Controller::instance(), We7Controller::instance());
        QVERIFY(We7Controller::instance()->lastError().isEmpty());
    }

    // The text that gets signed: token, timestamp, nonce, an empty line, method, host, port and
    // path, then one name=value line per parameter, every line ended by a newline. A change of a
    // single character changes the signature, so the layout is compared literally.
    void normalizedRequest()
    {
        const QList<We7::Parameter> required {
            {"apiKey", "k"}, {"appVersion", "1"}, {"format", "json"}};
        // join() keeps the order it is given; sorting belongs to normalizedRequest() alone. There
        // "detail" moves between "appVersion" and "format".
        QCOMPARE(We7::join(required), QStringLiteral("apiKey=k&appVersion=1&format=json"));
        QCOMPARE(We7::join({}), QString());
        // The parameters of the user information request, sorted.
        QCOMPARE(We7::normalizedRequest("tok", "1000", "n0", "GET", "h", "80",
                                        "/api/0.1/user/userInfo",
                                        required + QList<We7::Parameter> {{"detail", "medium"}}),
                 QStringLiteral("tok\n1000\nn0\n\nGET\nh\n80\n/api/0.1/user/userInfo\n"
                                "apiKey=k\nappVersion=1\ndetail=medium\nformat=json\n"));
        // Capitals sort first; a repeated name keeps its order; values
        // are not compared.
        QCOMPARE(
            We7::normalizedRequest("", "", "", "GET", "h", "80", "/p",
                                   {{"b", "2"}, {"a", "z"}, {"b", "1"}, {"B", "x"}, {"a", "a"}}),
            QStringLiteral("\n\n\n\nGET\nh\n80\n/p\nB=x\na=z\na=a\nb=2\nb=1\n"));
        // The time is in milliseconds but has whole seconds, so it ends in three zeros, as in
        // 1700000000000. The timestamp pattern in authorizationHeader() expects the same 13
        // digits.
        const quint64 now = We7::msecsSinceEpoch();
        QCOMPARE(now % 1000, quint64(0));
        QCOMPARE(QString::number(now).size(), 13);
    }

    // Keys are chosen around the 64-byte block of the HMAC: a longer key is hashed first, so 65
    // bytes is the shortest that takes that path. The other rows cover repeated names, text
    // outside ASCII and a header made while signed out.
    void authorizationHeader_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QList<QStringList>>("parameters");

        const QList<QStringList> plain {{"apiKey", "k"}, {"format", "json"}, {"detail", "medium"}};
        QTest::newRow("plain") << "mac-key"
                               << "tok" << plain;
        // The signature must follow the sorting rule: B before a, and the two b entries in the
        // order given, 2 before 1.
        QTest::newRow("repeated name")
            << "mac-key"
            << "tok" << QList<QStringList> {{"b", "2"}, {"a", "1"}, {"b", "1"}, {"B", "0"}};
        QTest::newRow("key of 65 bytes") << QString(65, 'k') << "tok" << plain;
        // The character 0xe9 takes two bytes in UTF-8, so 100 of them make a key of 200 bytes. It
        // would be 100 bytes if the key were encoded as Latin-1, and the signature would differ.
        QTest::newRow("key of 200 bytes, non-ASCII values")
            << QString(100, QChar(0xe9)) << "tok"
            << QList<QStringList> {{"q", QString::fromUtf8("é€")}, {"Q", "x"}};
        // Signing still works with nothing to sign with: the header keeps its form with an empty
        // token.
        QTest::newRow("signed out: no token, no key") << ""
                                                      << "" << plain;
    }

    void authorizationHeader()
    {
        QFETCH(QString, key);
        QFETCH(QString, token);
        QFETCH(QList<QStringList>, parameters);
        QList<We7::Parameter> list;
        // The same pairs go to the C++ side as a list and to Python as a JSON array of pairs. A
        // JSON object could not carry repeated names or their order.
        QJsonArray pairs;
        for (const QStringList& p : parameters) {
            list.append({p.at(0), p.at(1)});
            pairs.append(QJsonArray {p.at(0), p.at(1)});
        }
        const QString header = We7::createAuthorizationHeader(
            "GET", "api.host", "8080", "/api/0.1/radio/userStations", list, token, key);
        // The pattern fixes the header's form: a 13-digit timestamp ending in 000, a nonce of 32
        // hexadecimal digits, and a signature of 27 base64 characters plus one "=", which is 20
        // bytes. The token may be empty.
        const QRegularExpressionMatch m
            = QRegularExpression("^MAC token=([^,]*),timestamp=([0-9]{10}000),nonce=([0-9a-f]{32}),"
                                 "signature=([A-Za-z0-9+/]{27}=)$")
                  .match(header);
        QVERIFY2(m.hasMatch(), qPrintable(header));
        QCOMPARE(m.captured(1), token);
        // Python's hmac and hashlib recompute the signature.
        const OrvaneTest::ProcessResult r = OrvaneTest::runPython(
            "services/fake_we7.py",
            {"check", header, "GET", "api.host", "8080", "/api/0.1/radio/userStations",
             QString::fromUtf8(QJsonDocument(pairs).toJson(QJsonDocument::Compact)), key});
        // The header is passed to the script whole, because timestamp and nonce differ on every
        // run and are needed to compute the signature again.
        QCOMPARE(QString::fromUtf8(r.out).trimmed(), QStringLiteral("ok"));
        // A new nonce each time.
        const QString again = We7::createAuthorizationHeader(
            "GET", "api.host", "8080", "/api/0.1/radio/userStations", list, token, key);
        // Split at commas, the header has the token at 0, the timestamp at 1 and the nonce at 2.
        // Both headers may fall in the same second, so the nonce is what must differ.
        QVERIFY(again.section(',', 2, 2) != header.section(',', 2, 2));
    }

    void signIn_data()
    {
        QTest::addColumn<QString>("tokenAnswer");
        QTest::addColumn<bool>("cookie");
        QTest::addColumn<bool>("handshake");
        QTest::addColumn<QString>("handshakeAnswer");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("tokenRequests");
        QTest::addColumn<int>("handshakes");

        const QString full = "{\"access_token\":\"" + TOKEN
            + "\",\"refresh_token\":\"r1\",\"secret\":\"mac-key-1\"}";
        // Has a token and a key but no refresh token, which is enough to make the sign-in fail.
        const QString noRefresh = "{\"access_token\":\"" + TOKEN + "\",\"secret\":\"mac-key-1\"}";
        const QStringList yes {"complete:1", "loggedin:1"};
        const QStringList no {"complete:0", "loggedin:0"};
        QTest::newRow("signed in") << full << true << false << "" << yes << true << 1 << 0;
        QTest::newRow("signed in, handshake")
            << full << true << true << "" << yes << true << 1 << 1;
        QTest::newRow("no refresh token")
            << noRefresh << true << false << "" << no << false << 1 << 0;
        // The handshake is still sent here, although the sign-in ends as failed; without the
        // session cookie, in the next row, it is not sent.
        QTest::newRow("no refresh token, handshake")
            << noRefresh << true << true << "" << no << false << 1 << 1;
        // Every failed sign-in is told as one, so that the sign-in dialog
        // can say so.
        QTest::newRow("no cookie") << full << false << true << "" << no << false << 1 << 0;
        // A complete answer with status 203 does not count, as the sign-in accepts 200 alone. It
        // is an answer all the same, so the request is not repeated.
        QTest::newRow("not 200") << "STATUS 203 " + full << true << true << "" << no << false << 1 << 0;
        // The 500s are repeated up to the limit of four requests. The error is told first, then
        // the failed sign-in.
        QTest::newRow("four 500s") << "STATUS 500" << true << true << ""
                                   << QStringList {"error", "complete:0", "loggedin:0"} << false << 4 << 0;
        // The token request has succeeded by the time the handshake fails, so loggedIn() is true
        // while the error is the one event heard.
        QTest::newRow("handshake 500s")
            << full << true << true << "STATUS 500" << QStringList {"error"} << true << 1 << 4;
    }

    void signIn()
    {
        QFETCH(QString, tokenAnswer);
        QFETCH(bool, cookie);
        QFETCH(bool, handshake);
        QFETCH(QString, handshakeAnswer);
        QFETCH(QStringList, events);
        QFETCH(bool, signedIn);
        QFETCH(int, tokenRequests);
        QFETCH(int, handshakes);
        auto c = make(handshake);
        // Signed in as someone else first: a failed sign-in signs out.
        QVERIFY(signIn(c.get(), "alice"));
        // Drops the first user's requests, so that the counts below cover the second sign-in
        // alone. The credentials are then sent again, with or without the cookie.
        m_secure->reset();
        m_api->reset();
        configure(cookie ? QVariantMap() : QVariantMap {{"cookie", QVariant()}});
        // The first sign-in left its cookie in the jar, and it would stand in for the one the
        // server now leaves out.
        if (!cookie)
            nam()->setCookieJar(new QNetworkCookieJar);
        m_secure->set("/oauth/2/token", tokenAnswer.toUtf8());
        if (!handshakeAnswer.isEmpty())
            m_api->set("/api/0.1/streaming/handshake", handshakeAnswer.toUtf8());

        ServiceTest::LogCapture capture;
        m_events.clear();
        // The space, the accented letter, "&" and "=" would each damage the query if they were
        // sent unencoded.
        c->login(QString::fromUtf8("bob é&x=1"), PASSWORD);
        if (events.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(
                capture.contains("We7Controller::onLoginRequestComplete: failed to login"), 20000);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(m_events.size(), events.size(), 60000);
        }
        QCOMPARE(m_events, events);
        QCOMPARE(c->loggedIn(), signedIn);
        const QJsonArray tokens = requestsOf(m_secure.get(), "/oauth/2/token");
        QCOMPARE(tokens.size(), tokenRequests);
        QCOMPARE(requestsOf(m_api.get(), "/api/0.1/streaming/handshake").size(), handshakes);
        QCOMPARE(verdicts(m_secure.get()) + verdicts(m_api.get()), QStringList());
        // The user name and password arrive whole, in the form's order.
        const auto items
            = ServiceTest::queryItems(tokens.first().toObject().value("path").toString());
        // Compared as an ordered list, so a parameter that is moved, added or dropped fails the
        // test as surely as a wrong value.
        const QList<QPair<QString, QString>> expected {
            {"grant_type", "password"},       {"client_id", API_KEY},
            {"client_secret", CLIENT_SECRET}, {"username", QString::fromUtf8("bob é&x=1")},
            {"password", PASSWORD},           {"detail", "medium"}};
        QCOMPARE(items, expected);
        // The token request is what obtains the key, so it goes out without a signature.
        QVERIFY(!tokens.first().toObject().value("headers").toObject().contains("authorize"));
        noSecretsIn(capture);
    }

    void session()
    {
        auto c = make(true);
        QCOMPARE(c->getCookies(), QVariantMap());
        QVERIFY(signIn(c.get()));
        // The server's session cookie becomes readable through getCookies() after the sign-in;
        // before it the map is empty.
        QCOMPARE(c->getCookies().value("JSESSIONID").toByteArray(), COOKIE.toLatin1());
        // The same user again: told at once, nothing sent, whatever the password.
        const int sent = m_secure->log().size() + m_api->log().size();
        m_events.clear();
        c->login("bob", "wrong");
        // Compared without waiting: for the same user the events must come from inside login().
        // The deliberately wrong password shows that it plays no part then.
        QCOMPARE(m_events, QStringList({"complete:1", "loggedin:1"}));
        QCOMPARE(m_secure->log().size() + m_api->log().size(), sent);
        // Signing out tells nothing; a second time changes nothing.
        m_events.clear();
        c->logout();
        QVERIFY(!c->loggedIn());
        c->logout();
        QVERIFY(!c->loggedIn());
        QVERIFY(m_events.isEmpty());
        QVERIFY(c->lastError().isEmpty());
    }

    // The signed calls, with a short key and with a key over 64 bytes;
    // the stand-in refuses a wrong signature or stream hash.
    void signedCalls_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("short key") << "mac-key-1";
        QTest::newRow("key of 100 bytes") << QString(100, 'm');
    }

    void signedCalls()
    {
        QFETCH(QString, key);
        // The key must be set before the sign-in, since the client learns it from the answer to
        // its token request.
        configure({{"macKey", key}});
        auto c = make(true);
        QVERIFY(signIn(c.get()));
        QSignalSpy playlists(c.get(), &We7Controller::userPlaylists);
        QSignalSpy stations(c.get(), &We7Controller::userRadioStations);
        QSignalSpy urls(c.get(), &We7Controller::urlForTrack);
        m_api->set("/api/0.1/userPlaylistsInfo", "{\"playlists\":[1]}");
        m_api->set("/api/0.1/radio/userStations", "[2]");
        // Four calls are made without waiting in between, so several signed requests are under way
        // together and may finish in any order. The user information has no spy here and is looked
        // for in the log instead.
        c->refreshUserInfo();
        c->getUserPlaylists();
        c->getUserRadioStations();
        c->getUrlForTrack("123");
        QTRY_COMPARE_WITH_TIMEOUT(urls.count(), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(playlists.count(), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(stations.count(), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(requestsOf(m_api.get(), "/api/0.1/user/userInfo").size(), 1,
                                  20000);
        QCOMPARE(verdicts(m_api.get()), QStringList());
        QVERIFY(!m_events.contains("error"));
        QCOMPARE(urls.first(), QVariantList({"123", "http://stream.invalid/123.mp3"}));
        // The whole answer is passed on: the outer brackets come from json(), the inner object is
        // the scripted body. For the stations, the body [2] likewise becomes [[2]].
        QCOMPARE(json(playlists.first().at(0)), QByteArray("[{\"playlists\":[1]}]"));
        QCOMPARE(json(stations.first().at(0)), QByteArray("[[2]]"));
        const QString stream = requestsOf(m_api.get(), "/api/0.1/streaming/streamInfo")
                                   .first()
                                   .toObject()
                                   .value("path")
                                   .toString();
        const auto items = ServiceTest::queryItems(stream);
        // The stream request has a fixed layout of ten items. The first three are the parameters
        // common to all calls, the track id follows at index 3, and the session id at index 7 must
        // equal the cookie.
        QCOMPARE(items.size(), 10);
        QCOMPARE(items.value(3), qMakePair(QStringLiteral("trackId"), QStringLiteral("123")));
        QCOMPARE(items.value(7), qMakePair(QStringLiteral("sessionId"), COOKIE));
        QCOMPARE(items.value(8), qMakePair(QStringLiteral("playSource"), QStringLiteral("TRACK")));
        QCOMPARE(items.value(9), qMakePair(QStringLiteral("detail"), QStringLiteral("medium")));
        // A wrong key is refused (the stand-in does check).
        configure({{"macKey", key + "x"}});
        c->getUserPlaylists();
        QTRY_VERIFY_WITH_TIMEOUT(m_events.contains("error"), 60000);
        // value(0) gives an empty string when the list is empty, so a missing verdict fails the
        // check where first() would be invalid.
        QVERIFY(verdicts(m_api.get()).value(0).endsWith(": signature"));
    }

    void streamBeforeHandshake()
    {
        // Nobody signed in: no token, an empty key, no handshake values.
        configure({{"accessToken", QVariant()}, {"macKey", ""}});
        auto c = make(true);
        QSignalSpy urls(c.get(), &We7Controller::urlForTrack);
        // The two readings enclose the call, and the time the client puts into the request must
        // fall between them, give or take the rounding described below.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        c->getUrlForTrack("55");
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        QTRY_COMPARE_WITH_TIMEOUT(urls.count(), 1, 20000);
        QCOMPARE(verdicts(m_api.get()), QStringList());
        const auto items = ServiceTest::queryItems(m_api->paths().value(0));
        // Without a handshake there is no server time to send, so the item is present with the
        // value 0.
        QCOMPARE(items.value(4),
                 qMakePair(QStringLiteral("serverHandshakeTime"), QStringLiteral("0")));
        QCOMPARE(items.value(5).first, QStringLiteral("expectedServerTime"));
        // The client clock: this machine's, in whole seconds.
        const qint64 expected = items.value(5).second.toLongLong();
        // Whole seconds can lie up to 999 ms before the real time, hence the 1000 ms of slack
        // below. With a call at 5678 ms the client sends 5000, which is less than before but more
        // than before - 1000 = 4678.
        QVERIFY(expected >= before - 1000 && expected <= after);
        QVERIFY(m_api->log()
                    .first()
                    .toObject()
                    .value("headers")
                    .toObject()
                    .value("authorize")
                    .toString()
                    .startsWith("MAC token=,timestamp="));
    }

    // Covers what happens to the signature when a request goes out more than once: a re-send
    // repeats it unchanged, a redirect drops it.
    void resendAndRedirect()
    {
        auto c = make(false);
        QVERIFY(signIn(c.get()));
        // The first attempt stalls; the re-send carries the same header.
        m_api->set("/api/0.1/userPlaylistsInfo", "STALL 1 [1]");
        QSignalSpy playlists(c.get(), &We7Controller::userPlaylists);
        c->getUserPlaylists();
        QTRY_COMPARE_WITH_TIMEOUT(playlists.count(), 1, 30000);
        const QJsonArray sent = requestsOf(m_api.get(), "/api/0.1/userPlaylistsInfo");
        // One request that was left without an answer and one that got it. The identical header
        // means that the re-send is not signed afresh: it keeps its timestamp and nonce.
        QCOMPARE(sent.size(), 2);
        const QString first
            = sent.at(0).toObject().value("headers").toObject().value("authorize").toString();
        QVERIFY(first.startsWith("MAC token=" + TOKEN + ","));
        QCOMPARE(sent.at(1).toObject().value("headers").toObject().value("authorize").toString(),
                 first);
        // A redirect target gets no signature.
        m_api->set("/api/0.1/radio/userStations", "REDIRECT {base}/moved");
        QSignalSpy stations(c.get(), &We7Controller::userRadioStations);
        c->getUserRadioStations();
        QTRY_COMPARE_WITH_TIMEOUT(stations.count(), 1, 20000);
        const QJsonArray moved = requestsOf(m_api.get(), "/moved");
        QCOMPARE(moved.size(), 1);
        // The signature covers host and path, so it would not fit the new address, and it would
        // also carry the token there.
        QVERIFY(!moved.first().toObject().value("headers").toObject().contains("authorize"));
        QCOMPARE(verdicts(m_api.get()), QStringList());
    }

    // Each row holds the complete path and query. They are compared as text, so the order of the
    // parameters is part of what is checked, and it differs between calls: the chart call has
    // imageSizes before chartName, the decade radio has it after.
    void catalogueQueries_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("query");

        const QString r = REQUIRED;
        QTest::newRow("getPlaylist")
            << "getPlaylist"
            << "/api/0.1/playlistsInfo?" + r + "&imageSizes=64&ids=p1&detail=medium";
        // An empty id is not filtered out: the call is still made, with "ids=" left blank.
        QTest::newRow("getPlaylist, empty id")
            << "getPlaylist-empty"
            << "/api/0.1/playlistsInfo?" + r + "&imageSizes=64&ids=&detail=medium";
        QTest::newRow("getChartInformation") << "getChartInformation"
                                             << "/api/0.1/chartInfo?" + r
                + "&imageSizes=64&chartName=top-streaming-tracks&detail=medium";
        QTest::newRow("getDecadeRadio")
            << "getDecadeRadio"
            << "/api/0.1/chartInfo?" + r + "&chartName=int-decades&imageSizes=64&detail=medium";
        QTest::newRow("getFeaturedRadio")
            << "getFeaturedRadio"
            << "/api/0.1/chartInfo?" + r + "&chartName=int-featured&imageSizes=64&detail=medium";
        QTest::newRow("getTopArtists") << "getTopArtists"
                                       << "/api/0.1/chartInfo?" + r
                + "&chartName=top-streaming-artists&imageSizes=64&detail=medium";
        // Recent releases and top albums ask for low detail, while the other chart calls ask for
        // medium.
        QTest::newRow("getRecentReleases") << "getRecentReleases"
                                           << "/api/0.1/chartInfo?" + r
                + "&chartName=new-content-top-albums&imageSizes=64&detail=low";
        QTest::newRow("getTopAlbums") << "getTopAlbums"
                                      << "/api/0.1/chartInfo?" + r
                + "&chartName=top-streaming-albums&imageSizes=64&detail=low";
        QTest::newRow("getTopTracks") << "getTopTracks"
                                      << "/api/0.1/chartInfo?" + r
                + "&chartName=top-streaming-tracks&detail=medium&imageSizes=64";
        QTest::newRow("getStation")
            << "getStation"
            << "/api/0.1/radio/getStation?" + r + "&imageSizes=64&detail=medium&stationIdent=st1";
        // The call takes no argument; its list of genre ids is fixed, order included.
        QTest::newRow("getGenres") << "getGenres"
                                   << "/api/0.1/genresInfo?" + r
                + "&imageSizes=64&detail=medium&ids=71,16,23,20,18,17,12,9,6,30,7,2,4,15,19,11,3";
        QTest::newRow("getUserPlaylists")
            << "getUserPlaylists"
            << "/api/0.1/userPlaylistsInfo?" + r + "&imageSizes=64&detail=medium";
        QTest::newRow("getUserRadioStations")
            << "getUserRadioStations"
            << "/api/0.1/radio/userStations?" + r + "&imageSizes=64&detail=medium";
        QTest::newRow("getFeaturedRadioStations")
            << "getFeaturedRadioStations"
            << "/api/0.1/radio/featuredStations?" + r + "&imageSizes=64&detail=medium";
        QTest::newRow("getArtistAlbumList")
            << "getArtistAlbumList"
            << "/api/0.1/artistsInfo?" + r + "&imageSizes=64&detail=full&ids=42";
        QTest::newRow("getAlbumList")
            << "getAlbumList"
            << "/api/0.1/albumsInfo?" + r + "&imageSizes=64&detail=medium&ids=a7";
        QTest::newRow("getTrackInformation")
            << "getTrackInformation"
            << "/api/0.1/tracksInfo?" + r + "&imageSizes=64&detail=medium&ids=t1";
        QTest::newRow("appendToPlaylist")
            << "appendToPlaylist"
            << "/api/0.1/addToPlaylist?" + r + "&playlistId=pl&detail=medium&trackIds=1,2";
        // Adding no tracks still sends an empty trackIds. Creating a playlist is different: the
        // bare row further down shows that an empty description and an empty track list are left
        // out altogether.
        QTest::newRow("appendToPlaylist, no tracks")
            << "appendToPlaylist-empty"
            << "/api/0.1/addToPlaylist?" + r + "&playlistId=pl&detail=medium&trackIds=";
        QTest::newRow("createPlaylist") << "createPlaylist"
                                        << "/api/0.1/createPlaylist?" + r
                + "&playlistName=n&detail=medium&playlistDescription=d&trackIds=1,2";
        QTest::newRow("createPlaylist, bare")
            << "createPlaylist-bare"
            << "/api/0.1/createPlaylist?" + r + "&playlistName=n&detail=medium";
        QTest::newRow("refreshUserInfo") << "refreshUserInfo"
                                         << "/api/0.1/user/userInfo?" + r + "&detail=medium";
        // The term "a&b=é c" is encoded as a%26b%3D%C3%A9%20c, two bytes for the accented letter
        // and %20 for the space, while the comma in the limit stays as it is. The first page is
        // always asked for as 0,25.
        QTest::newRow("getSearch") << "getSearch"
                                   << "/api/0.1/search?" + r
                + "&imageSizes=64&type=albums&limit=0,25&query=a%26b%3D%C3%A9%20c&detail=medium";
    }

    void catalogueQueries()
    {
        QFETCH(QString, call);
        QFETCH(QString, query);
        // Signed calls of nobody: no token, an empty key.
        configure({{"accessToken", QVariant()}, {"macKey", ""}});
        auto c = make();
        // Maps the row's text to a call, because the table holds strings and the calls take
        // different arguments. Suffixes such as "-empty" pick a second set of arguments for the
        // same method.
        const QMap<QString, std::function<void(We7Controller*)>> calls {
            {"getPlaylist", [](We7Controller* w) { w->getPlaylist("p1"); }},
            {"getPlaylist-empty", [](We7Controller* w) { w->getPlaylist(""); }},
            {"getChartInformation",
             [](We7Controller* w) { w->getChartInformation("top-streaming-tracks"); }},
            {"getDecadeRadio", [](We7Controller* w) { w->getDecadeRadio("int-decades"); }},
            {"getFeaturedRadio", [](We7Controller* w) { w->getFeaturedRadio("int-featured"); }},
            {"getTopArtists", [](We7Controller* w) { w->getTopArtists("top-streaming-artists"); }},
            {"getRecentReleases",
             [](We7Controller* w) { w->getRecentReleases("new-content-top-albums"); }},
            {"getTopAlbums", [](We7Controller* w) { w->getTopAlbums("top-streaming-albums"); }},
            {"getTopTracks", [](We7Controller* w) { w->getTopTracks("top-streaming-tracks"); }},
            {"getStation", [](We7Controller* w) { w->getStation("st1"); }},
            {"getGenres", [](We7Controller* w) { w->getGenres(); }},
            {"getUserPlaylists", [](We7Controller* w) { w->getUserPlaylists(); }},
            {"getUserRadioStations", [](We7Controller* w) { w->getUserRadioStations(); }},
            {"getFeaturedRadioStations", [](We7Controller* w) { w->getFeaturedRadioStations(); }},
            {"getArtistAlbumList", [](We7Controller* w) { w->getArtistAlbumList(42); }},
            {"getAlbumList", [](We7Controller* w) { w->getAlbumList(QStringLiteral("a7")); }},
            {"getTrackInformation", [](We7Controller* w) { w->getTrackInformation("t1"); }},
            {"appendToPlaylist",
             [](We7Controller* w) {
                 w->appendToPlaylist("pl", {"1", "2"});
             }},
            {"appendToPlaylist-empty", [](We7Controller* w) { w->appendToPlaylist("pl", {}); }},
            {"createPlaylist",
             [](We7Controller* w) {
                 w->createPlaylist("n", "d", {"1", "2"});
             }},
            {"createPlaylist-bare", [](We7Controller* w) { w->createPlaylist("n", "", {}); }},
            {"refreshUserInfo", [](We7Controller* w) { w->refreshUserInfo(); }},
            {"getSearch",
             [](We7Controller* w) { w->getSearch(QString::fromUtf8("a&b=é c"), "albums"); }},
        };
        // For an unknown name value() would return an empty std::function, and calling that
        // throws; this check turns a misspelt row into an ordinary failure.
        QVERIFY(calls.contains(call));
        calls.value(call)(c.get());
        QTRY_COMPARE_WITH_TIMEOUT(m_api->log().size(), 1, 20000);
        // Comparing the whole list also proves that the call sent one request and no other by
        // then.
        QCOMPARE(m_api->paths(), QStringList {query});
        QCOMPARE(verdicts(m_api.get()), QStringList());
        QVERIFY(m_secure->log().isEmpty());
    }

    // Each call's answer through its processor and completion slot to the
    // controller's signal.
    void answers_data()
    {
        // "signal" is the text made by SIGNAL(), from which a spy can be built at run time.
        // "arguments" is the JSON of all the signal's arguments as one list: two arguments appear
        // as ["p1",{...}], while one list argument appears as [[...]].
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("signal");
        QTest::addColumn<QByteArray>("arguments");

        // The server answers with a list even for one id. The first element is used, and the
        // second must not show up.
        QTest::newRow("playlist") << "getPlaylist"
                                  << "/api/0.1/playlistsInfo"
                                  << QByteArray("[{\"name\":\"x\"},{\"name\":\"y\"}]")
                                  << QByteArray(SIGNAL(playlist(QString, QVariantMap)))
                                  << QByteArray("[\"p1\",{\"name\":\"x\"}]");
        QTest::newRow("chart") << "getChartInformation"
                               << "/api/0.1/chartInfo" << QByteArray("{\"playlists\":[1,2]}")
                               << QByteArray(SIGNAL(chartInformation(QString, QVariantList)))
                               << QByteArray("[\"top-streaming-tracks\",[1,2]]");
        QTest::newRow("decade radio")
            << "getDecadeRadio"
            << "/api/0.1/chartInfo" << QByteArray("{\"radioStations\":[{\"a\":1}]}")
            << QByteArray(SIGNAL(decadeRadioChanged(QVariantList))) << QByteArray("[[{\"a\":1}]]");
        // Both spellings of the key are present: radioStations is the one read, and the 4 under
        // radioStation must be ignored.
        QTest::newRow("featured radio")
            << "getFeaturedRadio"
            << "/api/0.1/chartInfo" << QByteArray("{\"radioStations\":[3],\"radioStation\":[4]}")
            << QByteArray(SIGNAL(featuredRadioChanged(QVariantList))) << QByteArray("[[3]]");
        QTest::newRow("top artists")
            << "getTopArtists"
            << "/api/0.1/chartInfo" << QByteArray("{\"artists\":[5]}")
            << QByteArray(SIGNAL(myTopArtistsChanged(QVariantList))) << QByteArray("[[5]]");
        QTest::newRow("recent releases")
            << "getRecentReleases"
            << "/api/0.1/chartInfo" << QByteArray("{\"albums\":[6]}")
            << QByteArray(SIGNAL(recentReleasesChanged(QVariantList))) << QByteArray("[[6]]");
        QTest::newRow("top albums")
            << "getTopAlbums"
            << "/api/0.1/chartInfo" << QByteArray("{\"albums\":[7]}")
            << QByteArray(SIGNAL(myTopAlbumsChanged(QVariantList))) << QByteArray("[[7]]");
        QTest::newRow("top tracks")
            << "getTopTracks"
            << "/api/0.1/chartInfo" << QByteArray("{\"tracks\":[8]}")
            << QByteArray(SIGNAL(myTopTracksChanged(QVariantList))) << QByteArray("[[8]]");
        QTest::newRow("station") << "getStation"
                                 << "/api/0.1/radio/getStation" << QByteArray("{\"k\":1}")
                                 << QByteArray(SIGNAL(station(QString, QVariantMap)))
                                 << QByteArray("[\"st1\",{\"k\":1}]");
        // This signal carries a plain variant, so the answer passes through with its mixed types
        // intact; the number and the string must not be converted.
        QTest::newRow("genres") << "getGenres"
                                << "/api/0.1/genresInfo" << QByteArray("[1,\"2\"]")
                                << QByteArray(SIGNAL(genres(QVariant)))
                                << QByteArray("[[1,\"2\"]]");
        QTest::newRow("featured stations")
            << "getFeaturedRadioStations"
            << "/api/0.1/radio/featuredStations" << QByteArray("{\"a\":true}")
            << QByteArray(SIGNAL(featuredRadioStations(QVariant))) << QByteArray("[{\"a\":true}]");
        // The albums are dug out of the first artist in the list. The album row below does the
        // same for the tracks of the first album and leaves out those of the second.
        QTest::newRow("artist albums")
            << "getArtistAlbumList"
            << "/api/0.1/artistsInfo" << QByteArray("[{\"albums\":[{\"id\":1}]}]")
            << QByteArray(SIGNAL(artistChanged(QVariantList))) << QByteArray("[[{\"id\":1}]]");
        QTest::newRow("album") << "getAlbumList"
                               << "/api/0.1/albumsInfo"
                               << QByteArray("[{\"tracks\":[5,6]},{\"tracks\":[7]}]")
                               << QByteArray(SIGNAL(albumChanged(QVariantList)))
                               << QByteArray("[[5,6]]");
        QTest::newRow("track information")
            << "getTrackInformation"
            << "/api/0.1/tracksInfo" << QByteArray("[{\"title\":\"x\"}]")
            << QByteArray(SIGNAL(trackInformation(QString, QVariantMap)))
            << QByteArray("[\"t1\",{\"title\":\"x\"}]");
        // An empty list still produces the signal, with the requested id and an empty map, so that
        // whoever waits for the id gets an answer.
        QTest::newRow("track information, empty list")
            << "getTrackInformation"
            << "/api/0.1/tracksInfo" << QByteArray("[]")
            << QByteArray(SIGNAL(trackInformation(QString, QVariantMap)))
            << QByteArray("[\"t1\",{}]");
        // A body that cannot be parsed is treated as an empty result: the signal comes with an
        // empty list.
        QTest::newRow("not JSON") << "getAlbumList"
                                  << "/api/0.1/albumsInfo" << QByteArray("<html>")
                                  << QByteArray(SIGNAL(albumChanged(QVariantList)))
                                  << QByteArray("[[]]");
        // Without a stream address the signal still names the track, with an empty URL for the
        // listener to recognise.
        QTest::newRow("stream URL missing")
            << "getUrlForTrack"
            << "/api/0.1/streaming/streamInfo" << QByteArray("{\"other\":1}")
            << QByteArray(SIGNAL(urlForTrack(QString, QString))) << QByteArray("[\"9\",\"\"]");
    }

    void answers()
    {
        QFETCH(QString, call);
        QFETCH(QString, path);
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, signal);
        QFETCH(QByteArray, arguments);
        configure({{"accessToken", QVariant()}, {"macKey", ""}});
        m_api->set(path, answer);
        auto c = make();
        QSignalSpy spy(c.get(), signal.constData());
        // A signature that does not match a signal of the controller makes the spy invalid;
        // without this check the wait below would run its full time and hide the cause.
        QVERIFY(spy.isValid());
        const QMap<QString, std::function<void(We7Controller*)>> calls {
            {"getPlaylist", [](We7Controller* w) { w->getPlaylist("p1"); }},
            {"getChartInformation",
             [](We7Controller* w) { w->getChartInformation("top-streaming-tracks"); }},
            {"getDecadeRadio", [](We7Controller* w) { w->getDecadeRadio("x"); }},
            {"getFeaturedRadio", [](We7Controller* w) { w->getFeaturedRadio("x"); }},
            {"getTopArtists", [](We7Controller* w) { w->getTopArtists("x"); }},
            {"getRecentReleases", [](We7Controller* w) { w->getRecentReleases("x"); }},
            {"getTopAlbums", [](We7Controller* w) { w->getTopAlbums("x"); }},
            {"getTopTracks", [](We7Controller* w) { w->getTopTracks("x"); }},
            {"getStation", [](We7Controller* w) { w->getStation("st1"); }},
            {"getGenres", [](We7Controller* w) { w->getGenres(); }},
            {"getFeaturedRadioStations", [](We7Controller* w) { w->getFeaturedRadioStations(); }},
            {"getArtistAlbumList", [](We7Controller* w) { w->getArtistAlbumList(1); }},
            {"getAlbumList", [](We7Controller* w) { w->getAlbumList(1); }},
            {"getTrackInformation", [](We7Controller* w) { w->getTrackInformation("t1"); }},
            {"getUrlForTrack", [](We7Controller* w) { w->getUrlForTrack("9"); }},
        };
        QVERIFY(calls.contains(call));
        calls.value(call)(c.get());
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 20000);
        // A spy entry is itself a list of arguments, and json() puts another list around it, hence
        // the added brackets.
        QCOMPARE(json(QVariant(spy.first())), "[" + arguments + "]");
        if (call != "getTrackInformation")
            return;
        // Answered once, the id is served from the cache, inside the call.
        m_api->reset();
        c->getTrackInformation("t1");
        // Counted without waiting: the second signal must be emitted before getTrackInformation()
        // returns, with the same arguments as the first, and the reset log must stay empty.
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1), spy.at(0));
        QVERIFY(m_api->log().isEmpty());
    }

    // Follows one search through its pages and checks the range each request asks for. A call to
    // searchMore() goes on from the current term and type, and neither it nor an empty term may
    // disturb that state.
    void search()
    {
        m_api->set("/api/0.1/search", "{\"page\":1}");
        auto c = make();
        QSignalSpy results(c.get(), &We7Controller::search);
        QSignalSpy more(c.get(), &We7Controller::moreSearch);
        QSignalSpy categories(c.get(), &We7Controller::searchCategoryChanged);
        // Nothing to continue yet; an empty term sends nothing.
        c->searchMore();
        c->getSearch("", "albums");
        QCOMPARE(categories.count(), 0);
        c->getSearch("abba", "albums");
        QCOMPARE(categories.count(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(results.count(), 1, 20000);
        QCOMPARE(results.first(), QVariantList({QVariantMap {{"page", 1}}, "albums"}));
        // The second call comes before the first page has arrived, so the range must advance when
        // the request is made and not when it is answered.
        c->searchMore();
        c->searchMore();
        QTRY_COMPARE_WITH_TIMEOUT(more.count(), 2, 20000);
        QCOMPARE(json(more.first().at(0)), QByteArray("[{\"page\":1}]"));
        // An empty term leaves the search able to go on.
        c->getSearch("", "tracks");
        c->searchMore();
        QTRY_COMPARE_WITH_TIMEOUT(more.count(), 3, 20000);
        // One for the search itself and one for each of the three further pages. The empty terms
        // add none, and "tracks" never becomes the category.
        QCOMPARE(categories.count(), 4);
        for (const QList<QVariant>& args : categories)
            QCOMPARE(args.value(0).toString(), QStringLiteral("albums"));
        // Collects the ranges as start and end: 0,25 then 25,50 and 50,75, then 75,100. The middle
        // two are sorted before comparing; the last was asked for after both had been answered, so
        // its place is certain.
        QStringList limits;
        for (const QString& path : m_api->paths()) {
            for (const auto& item : ServiceTest::queryItems(path)) {
                if (item.first == "limit")
                    limits << item.second;
            }
        }
        // Pages in flight together may arrive in any order.
        QCOMPARE(limits.mid(0, 1), QStringList {"0,25"});
        QStringList later = limits.mid(1, 2);
        later.sort();
        QCOMPARE(later, QStringList({"25,50", "50,75"}));
        QCOMPARE(limits.value(3), QStringLiteral("75,100"));
        // Further pages are told through moreSearch, so the first signal must not have come again.
        QCOMPARE(results.count(), 1);
    }

    // An answer that belongs to an earlier term must not replace the results of the current one,
    // however late it arrives.
    void staleSearchDropped()
    {
        // The first search's first attempt stalls; the client sends it
        // again after its time-out, by when the second term is current.
        m_api->set("/api/0.1/search", "STALL 1 {\"page\":1}");
        auto c = make();
        QSignalSpy results(c.get(), &We7Controller::search);
        c->getSearch("old", "albums");
        // The old request has to reach the server before the new one is sent; otherwise the single
        // scripted stall could hit the new term.
        QTRY_COMPARE_WITH_TIMEOUT(m_api->log().size(), 1, 20000);
        c->getSearch("new", "tracks");
        QTRY_COMPARE_WITH_TIMEOUT(results.count(), 1, 20000);
        QCOMPARE(results.first().at(1).toString(), QStringLiteral("tracks"));
        // The old term's answer arrives after its re-send, and is dropped.
        QTRY_COMPARE_WITH_TIMEOUT(m_api->log().size(), 3, 30000);
        // The third log entry shows that the old request was sent again, not that its answer is
        // back. The pause leaves time for the answer to arrive and, if it were not dropped, to
        // raise the count.
        QTest::qWait(1000);
        QCOMPARE(results.count(), 1);
    }

    // A call that gets nothing but 500s is tried four times and then reported as a single error,
    // with one line in the log and without the signal that would carry its data.
    void errors()
    {
        m_api->set("/api/0.1/chartInfo", "STATUS 500");
        auto c = make();
        QSignalSpy tracks(c.get(), &We7Controller::myTopTracksChanged);
        ServiceTest::LogCapture capture;
        c->getTopTracks("x");
        QTRY_COMPARE_WITH_TIMEOUT(m_events, QStringList {"error"}, 60000);
        QCOMPARE(m_api->log().size(), 4);
        QVERIFY(capture.contains("We7Controller::onError:"));
        QCOMPARE(tracks.count(), 0);
    }

    void playlistEditsLeaveNothing()
    {
        m_api->set("/api/0.1/addToPlaylist", "{}");
        m_api->set("/api/0.1/createPlaylist", "[{\"playlistId\":1}]");
        auto c = make();
        // Makes 50 requests at once, 25 of each kind. Nobody waits for their results, so they have
        // to clean up after themselves.
        for (int i = 0; i < 25; ++i) {
            c->appendToPlaylist(QString::number(i), {"1"});
            c->createPlaylist(QString::number(i), "", {});
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_api->log().size(), 50, 60000);
        // Every reply finished and went: the requests are disposed of with
        // them (LeakSanitizer reports any left at exit).
        QTRY_COMPARE_WITH_TIMEOUT(nam()->findChildren<QNetworkReply*>().size(), 0, 60000);
        QVERIFY(m_events.isEmpty());
    }

    void untrustedCertificate()
    {
        ServiceTest::WebStandIn stranger(
            {"--cert", m_dir.filePath("stranger.crt"), "--key", m_dir.filePath("stranger.key")},
            QStringLiteral("services/fake_we7.py"));
        QVERIFY(stranger.isRunning());
        // Points the setting at the stranger just while the controller is made. The controller
        // keeps that address, so the setting can be put back before the login and later tests are
        // not affected.
        Settings::setValue<QString>(Settings::SECTION_SERVICES + Settings::WE7_SECURE_HOST,
                                    stranger.hostPort());
        auto c = make();
        Settings::setValue<QString>(Settings::SECTION_SERVICES + Settings::WE7_SECURE_HOST,
                                    m_secure->hostPort());
        ServiceTest::LogCapture capture;
        c->login("bob", PASSWORD);
        // Refused like any sign-in that gives up, and told as one.
        QTRY_COMPARE_WITH_TIMEOUT(m_events, (QStringList {"error", "complete:0", "loggedin:0"}), 60000);
        QVERIFY(!c->loggedIn());
        // The connection ends during the TLS handshake, so the password was never sent: an empty
        // log is the proof.
        QCOMPARE(stranger.log().size(), 0);
        // The refusal must name the host in the log, while the check after it makes sure that no
        // credentials are written there.
        QVERIFY(capture.contains("We7Controller::onSslErrors: \"127.0.0.1\""));
        noSecretsIn(capture);
    }

    // Feeds bodies straight into the processors, without a network. Results are written without
    // the brackets json() adds, with keys in alphabetical order, so "data" comes before "id".
    void processors_data()
    {
        QTest::addColumn<QString>("processor");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QByteArray>("result");

        QTest::newRow("station") << "Station"
                                 << "{\"a\":1}" << QByteArray("{\"data\":{\"a\":1},\"id\":\"i\"}");
        QTest::newRow("track URL")
            << "TrackUrl"
            << "{\"streamLocation\":\"u\"}" << QByteArray("{\"id\":\"i\",\"url\":\"u\"}");
        // The address is converted to text whatever its JSON type, so the number 5 becomes "5".
        QTest::newRow("track URL, number")
            << "TrackUrl"
            << "{\"streamLocation\":5}" << QByteArray("{\"id\":\"i\",\"url\":\"5\"}");
        QTest::newRow("track info")
            << "TrackInfo"
            << "[{\"t\":1},2]" << QByteArray("{\"data\":{\"t\":1},\"id\":\"i\"}");
        // With no first element the data is null here; the answers() row for the same body shows
        // the listener receiving an empty map.
        QTest::newRow("track info, []") << "TrackInfo"
                                        << "[]" << QByteArray("{\"data\":null,\"id\":\"i\"}");
        QTest::newRow("chart info")
            << "ChartInfo"
            << "{\"playlists\":[1]}" << QByteArray("{\"data\":[1],\"id\":\"i\"}");
        QTest::newRow("tracks info")
            << "TracksInfo"
            << "{\"tracks\":[1]}" << QByteArray("{\"data\":[1],\"id\":\"i\"}");
        QTest::newRow("playlist") << "Playlist"
                                  << "[[1]]" << QByteArray("{\"data\":[1],\"id\":\"i\"}");
        // The body plays no part in this result, so even text that is not JSON gives the id.
        QTest::newRow("add to playlist") << "AddToPlaylist"
                                         << "not read" << QByteArray("{\"id\":\"i\"}");
        QTest::newRow("search") << "Search"
                                << "{\"s\":1}" << QByteArray("{\"s\":1}");
        // A search result is an object by contract: a list is turned into an empty map and not
        // passed on.
        QTest::newRow("search, a list") << "Search"
                                        << "[1]" << QByteArray("{}");
        QTest::newRow("JSON") << "JSON"
                              << "[1,{\"x\":null}]" << QByteArray("[1,{\"x\":null}]");
        QTest::newRow("album info") << "AlbumInfo"
                                    << "{\"albums\":[1]}" << QByteArray("{\"albums\":[1]}");
        QTest::newRow("artist") << "Artist"
                                << "{\"artists\":[1]}" << QByteArray("{\"artists\":[1]}");
        // Reads the plural key and stores the list under the singular one, the name by which the
        // result must then be looked up.
        QTest::newRow("radio stations read as radioStation")
            << "RadioInfo"
            << "{\"radioStations\":[1]}" << QByteArray("{\"radioStation\":[1]}");
        // The result is the id alone, taken from the first element and not wrapped in a map. An
        // empty list gives null.
        QTest::newRow("create playlist: the bare id")
            << "CreatePlaylist"
            << "[{\"playlistId\":77}]" << QByteArray("77");
        QTest::newRow("create playlist, empty") << "CreatePlaylist"
                                                << "[]" << QByteArray("null");
        QTest::newRow("album") << "Album"
                               << "[{\"tracks\":[]}]" << QByteArray("{\"data\":{\"tracks\":[]}}");
        // The three shortest bodies are tested one by one: nothing, a lone bracket and an empty
        // list all have to give an empty data list, not a null value. The row after them is the
        // first with an element to read.
        QTest::newRow("artists info, 0 characters") << "ArtistsInfo"
                                                    << "" << QByteArray("{\"data\":[]}");
        QTest::newRow("artists info, 1 character") << "ArtistsInfo"
                                                   << "[" << QByteArray("{\"data\":[]}");
        QTest::newRow("artists info, 2 characters") << "ArtistsInfo"
                                                    << "[]" << QByteArray("{\"data\":[]}");
        QTest::newRow("artists info, one-element array")
            << "ArtistsInfo"
            << "[{\"albums\":[{\"id\":3}]}]" << QByteArray("{\"data\":[{\"id\":3}]}");
    }

    void processors()
    {
        QFETCH(QString, processor);
        QFETCH(QString, body);
        QFETCH(QByteArray, result);
        std::unique_ptr<RPCRequest::Processor> p;
        // Processors made with an id put it into their result unchanged; those made without one
        // have no "id" in the expected text, as with Search and Album.
        const QString id = QStringLiteral("i");
        if (processor == "Station")
            p.reset(new We7::StationProcessor(id));
        else if (processor == "TrackUrl")
            p.reset(new We7::TrackUrlProcessor(id));
        else if (processor == "TrackInfo")
            p.reset(new We7::TrackInfoProcessor(id));
        else if (processor == "ChartInfo")
            p.reset(new We7::ChartInfoProcessor(id));
        else if (processor == "TracksInfo")
            p.reset(new We7::TracksInfoProcessor(id));
        else if (processor == "Playlist")
            p.reset(new We7::PlaylistProcessor(id));
        else if (processor == "AddToPlaylist")
            p.reset(new We7::AddToPlaylistProcessor(id));
        else if (processor == "Search")
            p.reset(new We7::SearchProcessor);
        else if (processor == "JSON")
            p.reset(new We7::JSONProcessor);
        else if (processor == "AlbumInfo")
            p.reset(new We7::AlbumInfoProcessor);
        else if (processor == "Artist")
            p.reset(new We7::ArtistProcessor);
        else if (processor == "RadioInfo")
            p.reset(new We7::RadioInfoProcessor);
        else if (processor == "CreatePlaylist")
            p.reset(new We7::CreatePlaylistProcessor);
        else if (processor == "Album")
            p.reset(new We7::AlbumProcessor);
        else if (processor == "ArtistsInfo")
            p.reset(new We7::ArtistsInfoProcessor);
        // A name that matches none of the branches leaves the pointer null; the test stops here
        // and does not go on to call through it.
        QVERIFY(p);
        QCOMPARE(json(p->process(body)), "[" + result + "]");
    }
};

ORVANE_TEST_MAIN(TestWe7Controller)
#include "tst_we7controller.moc"
