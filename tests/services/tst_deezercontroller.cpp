#include "TestMain.h"

#include "ServiceTestSupport.h"
#include "messaging/JSON.h"
#include "services/DeezerController.h"
#include "services/DeezerRequest.h"
#include "services/DeezerString.h"
#include "services/ServiceSettings.h"

#include <QSignalSpy>

#include <memory>

namespace {
const QString APP_ID = QStringLiteral("482913");
const QString SECRET = QStringLiteral("5f0c2a9e7d41b38c6a0e9f12d4b7c835");
}

// The Deezer session: sign-in requests and outcomes against the web
// stand-in, and the preparation of answer text.
class TestDeezerController : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    std::unique_ptr<ServiceTest::WebStandIn> m_web;
    QStringList m_events;

    std::unique_ptr<DeezerController> make()
    {
        auto c = std::make_unique<DeezerController>();
        m_events.clear();
        connect(c.get(), &DeezerController::loginRequestComplete, this,
            [this](bool b) { m_events << QStringLiteral("complete:%1").arg(b); });
        connect(c.get(), &DeezerController::loggedin, this,
            [this](bool b) { m_events << QStringLiteral("loggedin:%1").arg(b); });
        connect(c.get(), &DeezerController::error, this, [this] { m_events << "error"; });
        return c;
    }

    QString md5sum(const QByteArray& bytes)
    {
        const OrvaneTest::ProcessResult r = OrvaneTest::run("md5sum", {}, bytes);
        return QString::fromLatin1(r.out.left(32));
    }


private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        Settings::initWithIni(m_dir.filePath("settings.ini"));
        m_web = std::make_unique<ServiceTest::WebStandIn>();
        QVERIFY(m_web->isRunning());
        Settings::setValue<QString>(Settings::SECTION_SERVICES + Settings::DEEZER_SIGNIN_HOST,
            m_web->hostPort());
        Settings::setValue<QString>(
            Settings::SECTION_SERVICES + Settings::DEEZER_HOST, m_web->hostPort());
        Settings::setValue<QString>(Settings::SECTION_SERVICES + Settings::DEEZER_APP_ID, APP_ID);
        Settings::setValue<QString>(
            Settings::SECTION_SERVICES + Settings::DEEZER_SECRET_KEY, SECRET);
    }

    void cleanupTestCase()
    {
        m_web.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void init() { m_web->reset(); }

    void defaults()
    {
        QCOMPARE(Settings::DEEZER_HOST.defaultValue().toString(), QStringLiteral("api.deezer.com"));
        QCOMPARE(Settings::DEEZER_SIGNIN_HOST.defaultValue().toString(),
            QStringLiteral("connect.deezer.com"));
        QVERIFY(QRegularExpression("^[0-9]{6}$")
                    .match(Settings::DEEZER_APP_ID.defaultValue().toString())
                    .hasMatch());
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$")
                    .match(Settings::DEEZER_SECRET_KEY.defaultValue().toString())
                    .hasMatch());
        QCOMPARE(DeezerController::instance(), DeezerController::instance());
        QVERIFY(DeezerController::instance()->lastError().isEmpty());
    }

    void signInRequest_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("login");

        QTest::newRow("ASCII") << "a b&c" << "secret" << "a%20b%26c";
        QTest::newRow("non-ASCII") << "Zoë+x=y#z" << "pässwörd €" << "Zo%C3%AB%2Bx%3Dy%23z";
        QTest::newRow("empty") << "" << "" << "";
    }

    void signInRequest()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, login);
        m_web->set("/oauth/user_auth.php", "{\"access_token\":\"tok\"}");
        auto c = make();
        c->login(user, password);
        QTRY_COMPARE_WITH_TIMEOUT(m_events.size(), 2, 20000);
        const QJsonArray log = m_web->log();
        QCOMPARE(log.size(), 1);
        const QString path = log.first().toObject().value("path").toString();
        const QString passwordHash = md5sum(password.toUtf8());
        const QString hash
            = md5sum(APP_ID.toUtf8() + user.toUtf8() + passwordHash.toLatin1() + SECRET.toUtf8());
        QCOMPARE(path,
            "/oauth/user_auth.php?app_id=" + APP_ID + "&password=" + passwordHash + "&hash="
                + hash + "&perms=basic_access,manage_library&login=" + login);
        const auto items = ServiceTest::queryItems(path);
        QCOMPARE(items.size(), 5);
        QCOMPARE(items.last(), qMakePair(QStringLiteral("login"), user));
        QVERIFY(!path.contains(QUrl::toPercentEncoding(password)) || password.isEmpty());
    }

    void signInOutcomes_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("signedInBefore");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<int>("requests");

        QTest::newRow("200 with token") << "{\"access_token\":\"tok1\",\"expires\":0}" << false
                                        << QStringList { "complete:1", "loggedin:1" } << 1;
        QTest::newRow("200 without token") << "{\"error\":\"nope\"}" << false
                                           << QStringList { "complete:0", "loggedin:0" } << 1;
        QTest::newRow("202 with token, signed in before")
            << "STATUS 202 {\"access_token\":\"tok2\"}" << true
            << QStringList { "loggedin:0", "complete:0", "loggedin:0" } << 1;
        QTest::newRow("not JSON") << "<html/>" << false
                                  << QStringList { "complete:0", "loggedin:0" } << 1;
        QTest::newRow("four 500s, signed in before") << "STATUS 500" << true
                                                     << QStringList { "loggedin:0", "error" } << 4;
    }

    void signInOutcomes()
    {
        QFETCH(QString, answer);
        QFETCH(bool, signedInBefore);
        QFETCH(QStringList, events);
        QFETCH(int, requests);
        m_web->set("/oauth/user_auth.php", answer.toUtf8());
        auto c = make();
        if (signedInBefore)
            c->setAccessToken("old");
        QVERIFY(m_events.isEmpty());
        c->login("bob", "pw");
        QTRY_COMPARE_WITH_TIMEOUT(m_events.size(), events.size(), 60000);
        QTest::qWait(300);
        QCOMPARE(m_events, events);
        QCOMPARE(m_web->log().size(), requests);
        const bool success = events.contains("complete:1");
        QCOMPARE(c->loggedIn(), success);
        QCOMPARE(c->accessToken().isEmpty(), !success);
    }

    void sessionShortcuts()
    {
        m_web->set("/oauth/user_auth.php", "{\"access_token\":\"tok\"}");
        auto c = make();
        c->login("bob", "pw");
        QTRY_COMPARE_WITH_TIMEOUT(m_events.size(), 2, 20000);
        QCOMPARE(c->accessToken(), QStringLiteral("tok"));
        // The same user again: nothing sent.
        m_events.clear();
        c->login("bob", "other");
        QCOMPARE(m_events, QStringList({ "complete:1", "loggedin:1" }));
        QCOMPARE(m_web->log().size(), 1);
        // Signing out once tells once.
        m_events.clear();
        c->logout();
        c->logout();
        QCOMPARE(m_events, QStringList { "loggedin:0" });
        QVERIFY(!c->loggedIn());

        auto fresh = make();
        fresh->setAccessToken("given");
        QVERIFY(fresh->loggedIn());
        QVERIFY(m_events.isEmpty());
        fresh->login("", "x");
        QCOMPARE(m_events, QStringList({ "complete:1", "loggedin:1" }));
        fresh->cancel();
        QCOMPARE(fresh->accessToken(), QStringLiteral("given"));
        QCOMPARE(m_web->log().size(), 1);
    }

    // Cipher text of the bytes by openssl (AES-256-ECB, no padding, the
    // secret key's bytes as the key), or its decipherment with -d.
    QByteArray openssl(const QByteArray& bytes, bool decrypt)
    {
        QStringList arguments { "enc", "-aes-256-ecb", "-nopad", "-K",
            QString::fromLatin1(SECRET.toUtf8().toHex()) };
        if (decrypt)
            arguments << "-d";
        const OrvaneTest::ProcessResult r = OrvaneTest::run("openssl", arguments, bytes);
        return r.exitCode == 0 ? r.out : QByteArray("openssl failed");
    }

    void streamUrls_data()
    {
        QTest::addColumn<QString>("trackId");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("url");

        QByteArray plain("http://cdn.example/stream/123.mp3?e=1");
        plain.append(QByteArray(48 - plain.size(), '\0'));
        const QByteArray cipher = openssl(plain, false);
        const QString address = QStringLiteral("http://cdn.example/stream/123.mp3?e=1");
        QTest::newRow("lower-case hex") << "123"
                                        << QString("{\"url\":\"" + cipher.toHex() + "\"}") << "123"
                                        << address;
        QTest::newRow("upper-case hex") << "123"
                                        << QString("{\"url\":\"" + cipher.toHex().toUpper() + "\"}")
                                        << "123" << address;
        const QByteArray short20 = cipher.left(20);
        QByteArray filled = short20 + QByteArray(12, '\0');
        const QByteArray deciphered = openssl(filled, true);
        const int nul = deciphered.indexOf('\0');
        QTest::newRow("20 cipher bytes") << "7" << QString("{\"url\":\"" + short20.toHex() + "\"}")
                                         << "7"
                                         << QString::fromUtf8(nul < 0 ? deciphered : deciphered.left(nul));
        QTest::newRow("id that is no number") << "x9" << QString("{\"url\":\"" + cipher.toHex() + "\"}")
                                              << "0" << address;
        QTest::newRow("no url member") << "5" << "{\"other\":1}" << "5" << "";
        QTest::newRow("not JSON") << "5" << "oops" << "5" << "";
    }

    void streamUrls()
    {
        QFETCH(QString, trackId);
        QFETCH(QString, answer);
        QFETCH(QString, id);
        QFETCH(QString, url);
        m_web->set("/streaming_url.php", answer.toUtf8());
        auto c = make();
        c->setAccessToken("tok");
        QSignalSpy urls(c.get(), &DeezerController::urlForTrack);
        c->getUrlForTrack(trackId);
        QTRY_COMPARE_WITH_TIMEOUT(urls.count(), 1, 20000);
        QCOMPARE(urls.first().at(0).toString(), id);
        QCOMPARE(urls.first().at(1).toString(), url);
        const QJsonArray log = m_web->log();
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.first().toObject().value("path").toString(),
            "/streaming_url.php?output=json&track_id=" + QUrl::toPercentEncoding(trackId)
                + "&access_token=tok");
    }

    void previewWhenSignedOut()
    {
        m_web->set("/2.0/track/123", "{\"id\":123,\"preview\":\"http:\\/\\/p\\/123.mp3\"}");
        auto c = make();
        QSignalSpy urls(c.get(), &DeezerController::urlForTrack);
        c->getUrlForTrack("123");
        QTRY_COMPARE_WITH_TIMEOUT(urls.count(), 1, 20000);
        QCOMPARE(urls.first().at(0).toString(), QStringLiteral("123"));
        QCOMPARE(urls.first().at(1).toString(), QStringLiteral("http://p/123.mp3"));
        QCOMPARE(m_web->paths(), QStringList { "/2.0/track/123?output=json" });
        // An id cannot add items to the query.
        m_web->reset();
        c->getUrlForPreviewTrack("1&x=2#y");
        QTRY_COMPARE_WITH_TIMEOUT(urls.count(), 2, 20000);
        QCOMPARE(m_web->paths(), QStringList { "/2.0/track/1%26x%3D2%23y?output=json" });
        // A give-up is an error.
        m_web->set("/2.0/track/9", "STATUS 500");
        QSignalSpy errors(c.get(), &DeezerController::error);
        c->getUrlForPreviewTrack("9");
        QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, 60000);
        QCOMPARE(urls.count(), 2);
    }

    void artistRequests()
    {
        auto c = make();
        m_web->set("/2.0/artist/27/top", "{\"data\":[{\"id\":1}]}");
        m_web->set("/2.0/artist/27", "{\"id\":27,\"name\":\"A\"}");
        QSignalSpy top(c.get(), &DeezerController::artistTopTracksChanged);
        QSignalSpy info(c.get(), &DeezerController::artistInformationChanged);
        c->getArtistTopTracks(27);
        c->getArtistInformation(27);
        QTRY_COMPARE_WITH_TIMEOUT(top.count(), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(info.count(), 1, 20000);
        QCOMPARE(top.first().at(0).toList().size(), 1);
        QCOMPARE(info.first().at(0).toMap().value("name").toString(), QStringLiteral("A"));
        c->setAccessToken("tok");
        c->getArtistTopTracks(27);
        QTRY_COMPARE_WITH_TIMEOUT(top.count(), 2, 20000);
        QCOMPARE(m_web->paths(),
            QStringList({ "/2.0/artist/27/top?output=json", "/2.0/artist/27?output=json",
                "/2.0/artist/27/top?output=json&access_token=tok" }));
    }

    void latestAnswerOnly_data()
    {
        QTest::addColumn<int>("firstDelay");
        QTest::addColumn<int>("secondDelay");
        QTest::newRow("first lands first") << 0 << 800;
        QTest::newRow("second lands first") << 800 << 0;
    }

    void latestAnswerOnly()
    {
        QFETCH(int, firstDelay);
        QFETCH(int, secondDelay);
        m_web->set("/2.0/artist/1/top",
            QStringLiteral("DELAY %1 {\"data\":[{\"id\":1}]}").arg(firstDelay).toUtf8());
        m_web->set("/2.0/artist/2/top",
            QStringLiteral("DELAY %1 {\"data\":[{\"id\":2}]}").arg(secondDelay).toUtf8());
        m_web->set("/2.0/artist/1/related",
            QStringLiteral("DELAY %1 {\"data\":[{\"id\":1}]}").arg(firstDelay).toUtf8());
        m_web->set("/2.0/artist/2/related",
            QStringLiteral("DELAY %1 {\"data\":[{\"id\":2}]}").arg(secondDelay).toUtf8());
        auto c = make();
        QSignalSpy top(c.get(), &DeezerController::artistTopTracksChanged);
        QSignalSpy related(c.get(), &DeezerController::artistRelatedChanged);
        QSignalSpy related2(c.get(), &DeezerController::artistRelatedChanged2);
        c->getArtistTopTracks(1);
        c->getArtistTopTracks(2);
        c->getRelatedArtists(1);
        c->getRelatedArtists(2);
        c->cancel();
        c->getRelatedArtists2(1);
        c->getRelatedArtists2(2);
        QTRY_COMPARE_WITH_TIMEOUT(related2.count(), 2, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(m_web->log().size(), 6, 20000);
        QTest::qWait(1500);
        // Both answers of the call without a latest request arrive; of the
        // others only the last request sent, and none after cancel().
        QCOMPARE(top.count(), 0);
        QCOMPARE(related.count(), 0);
        c->getArtistTopTracks(1);
        c->getArtistTopTracks(2);
        QTRY_COMPARE_WITH_TIMEOUT(top.count(), 1, 20000);
        QTest::qWait(1500);
        QCOMPARE(top.count(), 1);
        QCOMPARE(top.first().at(0).toList().value(0).toMap().value("id").toInt(), 2);
    }

    void join()
    {
        QCOMPARE(Deezer::join({}), QString());
        QCOMPARE(Deezer::join({ { "output", "json" } }), QStringLiteral("output=json"));
        QCOMPARE(Deezer::join({ { "output", "json" }, { "q", "a b" } }),
            QStringLiteral("output=json&q=a b"));
        // A "%1" in a value is not filled again.
        QCOMPARE(Deezer::join({ { "q", "%1%2" }, { "r", "x" } }), QStringLiteral("q=%1%2&r=x"));
    }

    void deezerString_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("prepared");

        QTest::newRow("letter") << "caf\\u00e9" << "café";
        QTest::newRow("upper-case digits") << "\\u00C9t\\u00E9" << "Été";
        QTest::newRow("escaped backslash stays for the reader")
            << "\\u005cu0041" << "\\u005cu0041";
        QTest::newRow("quote stays") << "a\\u0022b" << "a\\u0022b";
        QTest::newRow("control stays") << "a\\u001fb\\u0000" << "a\\u001fb\\u0000";
        QTest::newRow("backslash pair passed over") << "\\\\u0041" << "\\\\u0041";
        QTest::newRow("not hexadecimal") << "\\uzzzz!" << "\\uzzzz!";
        QTest::newRow("cut short") << "x\\u00e" << "x\\u00e";
        QTest::newRow("trailing backslash") << "x\\" << "x\\";
        QTest::newRow("surrogate pair") << "\\ud83c\\udfb5" << QString::fromUtf8("🎵");
        QTest::newRow("other escapes kept") << "a\\nb\\\"c" << "a\\nb\\\"c";
        QTest::newRow("upper-case U is no escape") << "\\U00e9" << "\\U00e9";
    }

    void deezerString()
    {
        QFETCH(QString, text);
        QFETCH(QString, prepared);
        QCOMPARE(QDeezerString(text), prepared);
    }

    void processorAgreesWithPython_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("escapes") << QByteArray(
            "{\"title\":\"caf\\u00e9 \\u0022q\\u0022 \\\\u0041 \\u005cu0041 a\\\\b\\u0009t\"}");
        QTest::newRow("list") << QByteArray("[\"\\u00e9\\n\", 1, 2.5, true, null, {\"k\":\"\\u005c\"}]");
        QTest::newRow("nested") << QByteArray(
            "{\"data\":[{\"name\":\"Bj\\u00f6rk\",\"link\":\"http:\\/\\/x\\/y\"}],\"total\":1}");
    }

    void processorAgreesWithPython()
    {
        QFETCH(QByteArray, answer);
        Deezer::JSONProcessor processor;
        const QVariant ours = processor.process(QString::fromUtf8(answer));
        const OrvaneTest::ProcessResult r = OrvaneTest::run("python3",
            { "-c", "import sys, json; print(json.dumps(json.loads(sys.stdin.read())))" },
            answer);
        QCOMPARE(r.exitCode, 0);
        const QVariant python = QJsonDocument::fromJson("[" + r.out + "]").toVariant().toList().value(0);
        QCOMPARE(QJsonDocument::fromVariant(QVariantList { ours }).toJson(),
            QJsonDocument::fromVariant(QVariantList { python }).toJson());
    }
};

ORVANE_TEST_MAIN(TestDeezerController)
#include "tst_deezercontroller.moc"
