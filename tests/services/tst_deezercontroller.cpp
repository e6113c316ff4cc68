#include "TestMain.h"

#include "ControllerTestSupport.h"
#include "messaging/JSON.h"
#include "services/DeezerController.h"
#include "services/DeezerRequest.h"
#include "services/DeezerString.h"
#include "services/ServiceSettings.h"

#include "util/NetworkUtils.h"

#include <QSignalSpy>

#include <functional>

#include <memory>

namespace {
// Both values have the shapes that defaults() demands of the built-in ones: six digits here, 32
// lower-case hexadecimal characters below. The length of the secret matters, as openssl() takes
// its 32 characters as the 32 key bytes of AES-256.
const QString APP_ID = QStringLiteral("482913");
const QString SECRET = QStringLiteral("5ff60d3abd22fecfb093632f2097a80e");
}

// The Deezer session: sign-in requests and outcomes against the web
// stand-in, and the preparation of answer text.
class TestDeezerController : public QObject
{
    Q_OBJECT
private:
    // Holds the settings file of the run, so that the values written by initTestCase() stay out of
    // the user's own settings; the directory goes with the test object.
    QTemporaryDir m_dir;
    std::unique_ptr<ServiceTest::WebStandIn> m_web;
    // Session events in the order they came, as texts such as "complete:1", "loggedin:0" or
    // "error". Controllers alive in the same test all write to this one list.
    QStringList m_events;

    // Each controller starts signed out and with an empty event list. Clearing belongs before the
    // recording starts, and a second make() in a test also discards what the first controller had
    // recorded.
    std::unique_ptr<DeezerController> make()
    {
        auto c = std::make_unique<DeezerController>();
        m_events.clear();
        ServiceTest::recordSessionEvents(c.get(), this, &m_events);
        return c;
    }

    // Hashes with the external tool, so that the expected value does not rest on the same hash
    // code as the controller.
    QString md5sum(const QByteArray& bytes)
    {
        const OrvaneTest::ProcessResult r = OrvaneTest::run("md5sum", {}, bytes);
        // The tool prints the digest, then spaces and a file name; the digest is the first 32
        // characters.
        return QString::fromLatin1(r.out.left(32));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        Settings::initWithIni(m_dir.filePath("settings.ini"));
        m_web = std::make_unique<ServiceTest::WebStandIn>();
        QVERIFY(m_web->isRunning());
        // Sign-in and data requests have separate host settings. Both get the same address, so
        // that one log shows everything the controller sends.
        Settings::setValue<QString>(Settings::SECTION_SERVICES + Settings::DEEZER_SIGNIN_HOST,
                                    m_web->hostPort());
        Settings::setValue<QString>(Settings::SECTION_SERVICES + Settings::DEEZER_HOST,
                                    m_web->hostPort());
        Settings::setValue<QString>(Settings::SECTION_SERVICES + Settings::DEEZER_APP_ID, APP_ID);
        Settings::setValue<QString>(Settings::SECTION_SERVICES + Settings::DEEZER_SECRET_KEY,
                                    SECRET);
    }

    void cleanupTestCase() { ServiceTest::stopStandIns({&m_web}); }

    // Runs before every test function and every data row, so a row can ask for exactly one logged
    // request without regard to the rows before it.
    void init() { m_web->reset(); }

    // Reads defaultValue() and not the current values, because initTestCase() has replaced all
    // four settings by then. The application id and key are checked by shape only.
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

    // The login column is the user name as it must stand in the request. In "Zoë+x=y#z" the ë
    // becomes its two UTF-8 bytes, %C3%AB, and the characters +, = and # become %2B, %3D and %23.
    void signInRequest_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("login");

        QTest::newRow("ASCII") << "a b&c"
                               << "secret"
                               << "a%20b%26c";
        QTest::newRow("non-ASCII") << "Zoë+x=y#z"
                                   << "pässwörd €"
                                   << "Zo%C3%AB%2Bx%3Dy%23z";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }

    // Builds the whole expected request independently and compares it as one text, so the order of
    // the query items is part of the check.
    void signInRequest()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, login);
        m_web->set("/oauth/user_auth.php", "{\"access_token\":\"tok\"}");
        auto c = make();
        c->login(user, password);
        // A finished sign-in gives two events, complete and loggedin; with both there the answer
        // has been handled and the log can be read.
        QTRY_COMPARE_WITH_TIMEOUT(m_events.size(), 2, 20000);
        const QJsonArray log = m_web->log();
        QCOMPARE(log.size(), 1);
        const QString path = log.first().toObject().value("path").toString();
        // The password goes out only as the MD5 of its UTF-8 bytes, in hexadecimal. The empty
        // password is hashed like any other.
        const QString passwordHash = md5sum(password.toUtf8());
        // The signature is the MD5 of application id, user name, password hash and secret, joined
        // without separators. The user name enters it as plain UTF-8, not in the percent-encoded
        // form of the login item.
        const QString hash
            = md5sum(APP_ID.toUtf8() + user.toUtf8() + passwordHash.toLatin1() + SECRET.toUtf8());
        QCOMPARE(path,
                 "/oauth/user_auth.php?app_id=" + APP_ID + "&password=" + passwordHash
                     + "&hash=" + hash + "&perms=basic_access,manage_library&login=" + login);
        // Splitting the query again must give five items with the user name whole. An unencoded &
        // in "a b&c" would make a sixth item and cut the name to "a b".
        const auto items = ServiceTest::queryItems(path);
        QCOMPARE(items.size(), 5);
        QCOMPARE(items.last(), qMakePair(QStringLiteral("login"), user));
        // The password itself must not show in the request. The empty row needs the exception,
        // since every text contains the empty one.
        QVERIFY(!path.contains(QUrl::toPercentEncoding(password)) || password.isEmpty());
    }

    void signInOutcomes_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("signedInBefore");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<int>("requests");

        QTest::newRow("200 with token") << "{\"access_token\":\"tok1\",\"expires\":0}" << false
                                        << QStringList {"complete:1", "loggedin:1"} << 1;
        // An answer that was received but holds no token is a failed sign-in: complete:0 and
        // loggedin:0, with no error event and no second try.
        QTest::newRow("200 without token")
            << "{\"error\":\"nope\"}" << false << QStringList {"complete:0", "loggedin:0"} << 1;
        // Only status 200 counts, so the token in a 202 answer is not taken. The first loggedin:0
        // comes from login() dropping the old session, the other two events from the answer.
        QTest::newRow("202 with token, signed in before")
            << "STATUS 202 {\"access_token\":\"tok2\"}" << true
            << QStringList {"loggedin:0", "complete:0", "loggedin:0"} << 1;
        QTest::newRow("not JSON") << "<html/>" << false << QStringList {"complete:0", "loggedin:0"}
                                  << 1;
        // A server error is tried again until four requests have gone out. The give-up then shows
        // as error in place of a complete event; the loggedin:0 before it is again the old session
        // ending.
        QTest::newRow("four 500s, signed in before")
            << "STATUS 500" << true << QStringList {"loggedin:0", "error"} << 4;
    }

    void signInOutcomes()
    {
        QFETCH(QString, answer);
        QFETCH(bool, signedInBefore);
        QFETCH(QStringList, events);
        QFETCH(int, requests);
        m_web->set("/oauth/user_auth.php", answer.toUtf8());
        auto c = make();
        // A token set from outside signs the controller in without any event, which the next check
        // relies on: the events compared later stem from login() alone.
        if (signedInBefore)
            c->setAccessToken("old");
        QVERIFY(m_events.isEmpty());
        c->login("bob", "pw");
        // The long limit leaves room for the row with four tries, whose last event comes only
        // after the final one has failed.
        QTRY_COMPARE_WITH_TIMEOUT(m_events.size(), events.size(), 60000);
        // The wait above ends as soon as enough events are there. This pause lets a surplus event
        // or request turn up, which the comparisons below would then catch.
        QTest::qWait(300);
        QCOMPARE(m_events, events);
        QCOMPARE(m_web->log().size(), requests);
        // The expected end state follows from the event list: signed in with a token after
        // complete:1, otherwise signed out with an empty token, even if an old token was there
        // before.
        const bool success = events.contains("complete:1");
        QCOMPARE(c->loggedIn(), success);
        QCOMPARE(c->accessToken().isEmpty(), !success);
    }

    // Covers the calls that must work without the network. The log is therefore checked for
    // staying at the one request of the first sign-in.
    void sessionShortcuts()
    {
        m_web->set("/oauth/user_auth.php", "{\"access_token\":\"tok\"}");
        auto c = make();
        c->login("bob", "pw");
        QTRY_COMPARE_WITH_TIMEOUT(m_events.size(), 2, 20000);
        QCOMPARE(c->accessToken(), QStringLiteral("tok"));
        // The same user again: nothing sent.
        m_events.clear();
        // The user name alone decides here: the different password is not looked at, and the
        // events come before login() returns, as the comparison below does not wait.
        c->login("bob", "other");
        QCOMPARE(m_events, QStringList({"complete:1", "loggedin:1"}));
        QCOMPARE(m_web->log().size(), 1);
        // Signing out once tells once.
        m_events.clear();
        c->logout();
        c->logout();
        QCOMPARE(m_events, QStringList {"loggedin:0"});
        QVERIFY(!c->loggedIn());

        // The new controller has a token but was never given a user name.
        auto fresh = make();
        fresh->setAccessToken("given");
        QVERIFY(fresh->loggedIn());
        QVERIFY(m_events.isEmpty());
        // The empty name matches the one this controller holds, so the call succeeds at once. In
        // signInOutcomes() the name "bob" after a given token does lead to a request.
        fresh->login("", "x");
        QCOMPARE(m_events, QStringList({"complete:1", "loggedin:1"}));
        // cancel() concerns requests under way and must leave the session as it is.
        fresh->cancel();
        QCOMPARE(fresh->accessToken(), QStringLiteral("given"));
        QCOMPARE(m_web->log().size(), 1);
    }

    // Cipher text of the bytes by openssl (AES-256-ECB, no padding, the
    // secret key's bytes as the key), or its decipherment with -d.
    QByteArray openssl(const QByteArray& bytes, bool decrypt)
    {
        // The -K option wants the key in hexadecimal, so the 32 characters of the secret become 64
        // digits. Without -nopad openssl would add a block of padding, and 48 bytes in would give
        // 64 out.
        QStringList arguments {"enc", "-aes-256-ecb", "-nopad", "-K",
                               QString::fromLatin1(SECRET.toUtf8().toHex())};
        if (decrypt)
            arguments << "-d";
        const OrvaneTest::ProcessResult r = OrvaneTest::run("openssl", arguments, bytes);
        // A failed run gives a text of its own and not empty bytes, because an empty address is a
        // valid expectation in some rows.
        return r.exitCode == 0 ? r.out : QByteArray("openssl failed");
    }

    // The answer carries the stream address enciphered and written in hexadecimal. The id and url
    // columns are what the signal must report.
    void streamUrls_data()
    {
        QTest::addColumn<QString>("trackId");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("url");

        // The address has 37 characters. Without padding the cipher takes only whole blocks of 16
        // bytes, so 11 zero bytes fill it up to 48; the reader must cut the text at the first of
        // them.
        QByteArray plain("http://cdn.example/stream/123.mp3?e=1");
        plain.append(QByteArray(48 - plain.size(), '\0'));
        const QByteArray cipher = openssl(plain, false);
        const QString address = QStringLiteral("http://cdn.example/stream/123.mp3?e=1");
        QTest::newRow("lower-case hex")
            << "123" << QString("{\"url\":\"" + cipher.toHex() + "\"}") << "123" << address;
        // The digits of the cipher text must be read without regard to case.
        QTest::newRow("upper-case hex")
            << "123" << QString("{\"url\":\"" + cipher.toHex().toUpper() + "\"}") << "123"
            << address;
        // Twenty bytes are one whole block and four bytes over. The expected text comes from
        // filling up with 12 zero bytes to 32 and deciphering that.
        const QByteArray short20 = cipher.left(20);
        QByteArray filled = short20 + QByteArray(12, '\0');
        const QByteArray deciphered = openssl(filled, true);
        const int nul = deciphered.indexOf('\0');
        // The text ends at the first zero byte if there is one, else it runs over all 32 bytes.
        // The conversion from UTF-8 is the same for stray bytes on both sides.
        QTest::newRow("20 cipher bytes")
            << "7" << QString("{\"url\":\"" + short20.toHex() + "\"}") << "7"
            << QString::fromUtf8(nul < 0 ? deciphered : deciphered.left(nul));
        // The request still carries "x9", as streamUrls() compares the path with the original id,
        // but the signal reports 0 for an id that does not read as a number.
        QTest::newRow("id that is no number")
            << "x9" << QString("{\"url\":\"" + cipher.toHex() + "\"}") << "0" << address;
        // An answer without an address still gives the signal, with an empty url, so that whoever
        // asked is not left waiting.
        QTest::newRow("no url member") << "5"
                                       << "{\"other\":1}"
                                       << "5"
                                       << "";
        QTest::newRow("not JSON") << "5"
                                  << "oops"
                                  << "5"
                                  << "";
    }

    // With a token getUrlForTrack() asks for the full stream; without one it takes the way checked
    // in previewWhenSignedOut().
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
        // The signal must come exactly once, with both arguments set, also for the answers that
        // hold no address.
        QTRY_COMPARE_WITH_TIMEOUT(urls.count(), 1, 20000);
        QCOMPARE(urls.first().at(0).toString(), id);
        QCOMPARE(urls.first().at(1).toString(), url);
        const QJsonArray log = m_web->log();
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.first().toObject().value("path").toString(),
                 "/streaming_url.php?output=json&track_id=" + QUrl::toPercentEncoding(trackId)
                     + "&access_token=tok");
    }

    // Without a token getUrlForTrack() asks for the public track data and reports its "preview"
    // member. That address comes in plain text, so no deciphering takes place.
    void previewWhenSignedOut()
    {
        // The sequence \/ is a legal JSON escape for a slash, so the reported address must come
        // out with plain slashes.
        m_web->set("/2.0/track/123", "{\"id\":123,\"preview\":\"http:\\/\\/p\\/123.mp3\"}");
        auto c = make();
        QSignalSpy urls(c.get(), &DeezerController::urlForTrack);
        c->getUrlForTrack("123");
        QTRY_COMPARE_WITH_TIMEOUT(urls.count(), 1, 20000);
        QCOMPARE(urls.first().at(0).toString(), QStringLiteral("123"));
        QCOMPARE(urls.first().at(1).toString(), QStringLiteral("http://p/123.mp3"));
        QCOMPARE(m_web->paths(), QStringList {"/2.0/track/123?output=json"});
        // An id cannot add items to the query.
        m_web->reset();
        c->getUrlForPreviewTrack("1&x=2#y");
        QTRY_COMPARE_WITH_TIMEOUT(urls.count(), 2, 20000);
        // The characters &, = and # of the id become %26, %3D and %23. A bare # would end the
        // address there and drop the output item.
        QCOMPARE(m_web->paths(), QStringList {"/2.0/track/1%26x%3D2%23y?output=json"});
        // A give-up is an error.
        m_web->set("/2.0/track/9", "STATUS 500");
        QSignalSpy errors(c.get(), &DeezerController::error);
        c->getUrlForPreviewTrack("9");
        QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, 60000);
        // The failed request gave no urlForTrack signal: the count is still that of the two
        // earlier calls.
        QCOMPARE(urls.count(), 2);
    }

    // Two requests of different kinds run side by side here, and neither may displace the other.
    // Signed out they carry no token; the third call shows it added after sign-in.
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
        // The first two were under way together and may reach the
        // stand-in in either order.
        QStringList paths = m_web->paths();
        // Only the first two paths are sorted, since the third request was sent after both answers
        // had come. The slash sorts before the question mark, which puts "27/top?" ahead of "27?".
        // The minimum keeps the sort inside a list that is too short.
        std::sort(paths.begin(), paths.begin() + qMin(2, paths.size()));
        QCOMPARE(paths,
                 QStringList({"/2.0/artist/27/top?output=json", "/2.0/artist/27?output=json",
                              "/2.0/artist/27/top?output=json&access_token=tok"}));
    }

    // Delays in milliseconds for the first and the second request. Both orders are needed: one has
    // the outdated answer arrive first, the other has it arrive last, after the valid one.
    void latestAnswerOnly_data()
    {
        QTest::addColumn<int>("firstDelay");
        QTest::addColumn<int>("secondDelay");
        QTest::newRow("first lands first") << 0 << 800;
        QTest::newRow("second lands first") << 800 << 0;
    }

    // Checks which answers may still give a signal once a newer call of the same kind or a
    // cancel() has followed. The ids 1 and 2 in the answers tell the requests apart.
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
        // Comes after four requests and before the last two. It must silence the four, without
        // affecting calls made later.
        c->cancel();
        c->getRelatedArtists2(1);
        c->getRelatedArtists2(2);
        QTRY_COMPARE_WITH_TIMEOUT(related2.count(), 2, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(m_web->log().size(), 6, 20000);
        // Longer than the largest delay of 800 ms, so an answer that was wrongly let through would
        // have given its signal by now.
        QTest::qWait(1500);
        // Both answers of the call without a latest request arrive; of the
        // others only the last request sent, and none after cancel().
        QCOMPARE(top.count(), 0);
        QCOMPARE(related.count(), 0);
        // The same pair again without cancel(): a new call works after a cancelled one, and one
        // signal comes for the two requests.
        c->getArtistTopTracks(1);
        c->getArtistTopTracks(2);
        QTRY_COMPARE_WITH_TIMEOUT(top.count(), 1, 20000);
        QTest::qWait(1500);
        QCOMPARE(top.count(), 1);
        // The one signal must hold the answer with id 2, from the second request, whichever answer
        // landed first.
        QCOMPARE(top.first().at(0).toList().value(0).toMap().value("id").toInt(), 2);
    }

    // join() only puts the items together and encodes nothing: the space in "a b" stays. Encoding
    // is up to the caller, and no items give an empty text.
    void join()
    {
        QCOMPARE(Deezer::join({}), QString());
        QCOMPARE(Deezer::join({{"output", "json"}}), QStringLiteral("output=json"));
        QCOMPARE(Deezer::join({{"output", "json"}, {"q", "a b"}}),
                 QStringLiteral("output=json&q=a b"));
        // A "%1" in a value is not filled again.
        QCOMPARE(Deezer::join({{"q", "%1%2"}, {"r", "x"}}), QStringLiteral("q=%1%2&r=x"));
    }

    void deezerString_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("prepared");

        // The plain case: the escape of six characters shrinks to the one letter it stands for.
        QTest::newRow("letter") << "caf\\u00e9"
                                << "café";
        QTest::newRow("upper-case digits") << "\\u00C9t\\u00E9"
                                           << "Été";
        QTest::newRow("escaped backslash stays for the reader") << "\\u005cu0041"
                                                                << "\\u005cu0041";
        // Code 0022 is the quotation mark; put in plainly it would end the JSON string in the
        // middle.
        QTest::newRow("quote stays") << "a\\u0022b"
                                     << "a\\u0022b";
        // JSON forbids bare control characters inside strings, so 001f and 0000 are left as
        // escapes too.
        QTest::newRow("control stays") << "a\\u001fb\\u0000"
                                       << "a\\u001fb\\u0000";
        // Two backslashes are an escaped backslash, and the u0041 behind them is ordinary text.
        // The scan must step over the pair as a whole, or it would see an escape starting at the
        // second one.
        QTest::newRow("backslash pair passed over") << "\\\\u0041"
                                                    << "\\\\u0041";
        QTest::newRow("not hexadecimal") << "\\uzzzz!"
                                         << "\\uzzzz!";
        // Only three digits follow before the text ends. The scan must notice this without reading
        // past the end, and keep the text unchanged.
        QTest::newRow("cut short") << "x\\u00e"
                                   << "x\\u00e";
        QTest::newRow("trailing backslash") << "x\\"
                                            << "x\\";
        // Each half is resolved to one UTF-16 unit, d83c and dfb5, and the two side by side form
        // the single character U+1F3B5.
        QTest::newRow("surrogate pair") << "\\ud83c\\udfb5" << QString::fromUtf8("🎵");
        QTest::newRow("other escapes kept") << "a\\nb\\\"c"
                                            << "a\\nb\\\"c";
        QTest::newRow("upper-case U is no escape") << "\\U00e9"
                                                   << "\\U00e9";
    }

    void deezerString()
    {
        QFETCH(QString, text);
        QFETCH(QString, prepared);
        QCOMPARE(QDeezerString(text), prepared);
    }

    // These answers mix escapes that the preparation resolves with ones it leaves alone, inside
    // strings, lists and nested objects.
    void processorAgreesWithPython_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("escapes") << QByteArray(
            "{\"title\":\"caf\\u00e9 \\u0022q\\u0022 \\\\u0041 \\u005cu0041 a\\\\b\\u0009t\"}");
        QTest::newRow("list") << QByteArray(
            "[\"\\u00e9\\n\", 1, 2.5, true, null, {\"k\":\"\\u005c\"}]");
        QTest::newRow("nested") << QByteArray(
            "{\"data\":[{\"name\":\"Bj\\u00f6rk\",\"link\":\"http:\\/\\/x\\/y\"}],\"total\":1}");
    }

    // Reads the same answer with the controller's processor and with Python's json module and
    // compares the values. A slip between the preparation and the JSON reader, such as an escape
    // resolved twice, shows as a difference.
    void processorAgreesWithPython()
    {
        QFETCH(QByteArray, answer);
        Deezer::JSONProcessor processor;
        const QVariant ours = processor.process(QString::fromUtf8(answer));
        const OrvaneTest::ProcessResult r = OrvaneTest::run(
            "python3", {"-c", "import sys, json; print(json.dumps(json.loads(sys.stdin.read())))"},
            answer);
        QCOMPARE(r.exitCode, 0);
        // Brackets around the output make it a one-element array, which a JSON document can hold
        // whatever the value is; value(0) takes it out again.
        const QVariant python
            = QJsonDocument::fromJson("[" + r.out + "]").toVariant().toList().value(0);
        // Both values are written out by the same function, so the order of members and the form
        // of numbers cannot make them differ.
        QCOMPARE(QJsonDocument::fromVariant(QVariantList {ours}).toJson(),
                 QJsonDocument::fromVariant(QVariantList {python}).toJson());
    }

    // The calls, each by a name the tables use.
    static const QMap<QString, std::function<void(DeezerController*)>>& calls()
    {
        // Built once, at the first use. The ids fixed here return in the expected paths of
        // requests_data() and answers_data(): 27 for the artist, 7 for the album, 9 for the
        // playlist, 3 for the radio. Changing an argument means changing those rows as well.
        static const QMap<QString, std::function<void(DeezerController*)>> table {
            {"getTopRadioStations", [](DeezerController* c) { c->getTopRadioStations(); }},
            {"getCategories", [](DeezerController* c) { c->getCategories(); }},
            {"getRecommends", [](DeezerController* c) { c->getRecommends(5); }},
            {"getWhatsHot", [](DeezerController* c) { c->getWhatsHot(0); }},
            {"getMyMusicPlaylists", [](DeezerController* c) { c->getMyMusicPlaylists(); }},
            {"getMyMusicTopTracks", [](DeezerController* c) { c->getMyMusicTopTracks("u 1&x"); }},
            {"getMyMusicArtists", [](DeezerController* c) { c->getMyMusicArtists(); }},
            {"getMyMusicAlbums", [](DeezerController* c) { c->getMyMusicAlbums(); }},
            {"getMyFavouriteTracks", [](DeezerController* c) { c->getMyFavouriteTracks(); }},
            {"getArtistFans", [](DeezerController* c) { c->getArtistFans(27); }},
            {"getArtistFans negative", [](DeezerController* c) { c->getArtistFans(-3); }},
            {"getArtistComments", [](DeezerController* c) { c->getArtistComments(27); }},
            {"getArtistAlbumList", [](DeezerController* c) { c->getArtistAlbumList(27); }},
            {"getArtistAlbumList2", [](DeezerController* c) { c->getArtistAlbumList2(27); }},
            {"getArtistAlbumList3", [](DeezerController* c) { c->getArtistAlbumList3(27); }},
            {"getArtistTracksToPlay", [](DeezerController* c) { c->getArtistTracksToPlay(27); }},
            {"getAlbumInformation", [](DeezerController* c) { c->getAlbumInformation(7); }},
            {"getAlbumList", [](DeezerController* c) { c->getAlbumList(7); }},
            {"getAlbumComments", [](DeezerController* c) { c->getAlbumComments(7); }},
            {"getAlbumTracksToPlay", [](DeezerController* c) { c->getAlbumTracksToPlay(7); }},
            {"getPlaylist", [](DeezerController* c) { c->getPlaylist(9); }},
            {"getPlaylistInformation", [](DeezerController* c) { c->getPlaylistInformation(9); }},
            {"getPlaylistFans", [](DeezerController* c) { c->getPlaylistFans(9); }},
            {"getPlaylistComments", [](DeezerController* c) { c->getPlaylistComments(9); }},
            {"getPlaylistTracksToPlay", [](DeezerController* c) { c->getPlaylistTracksToPlay(9); }},
            {"getRadioTracksToPlay", [](DeezerController* c) { c->getRadioTracksToPlay(3); }},
            {"getTrackInformation", [](DeezerController* c) { c->getTrackInformation("123"); }},
            {"search albums", [](DeezerController* c) { c->getSearch("abc", "albums"); }},
            {"search artists", [](DeezerController* c) { c->getSearch("abc", "artists"); }},
            {"search tracks", [](DeezerController* c) { c->getSearch("abc", "tracks"); }},
            {"addTrackToFavourites", [](DeezerController* c) { c->addTrackToFavourites(5); }},
            {"setFavouriteArtist", [](DeezerController* c) { c->setFavouriteArtist(4); }},
            {"setFavouriteAlbum", [](DeezerController* c) { c->setFavouriteAlbum(7); }},
            {"createNewPlaylist", [](DeezerController* c) { c->createNewPlaylist("a b"); }},
            {"postComment", [](DeezerController* c) { c->postComment(7, "album", "a b"); }},
            {"addTrackToPlaylist", [](DeezerController* c) { c->addTrackToPlaylist(5, 9); }},
            {"removeTrackFromPlaylist",
             [](DeezerController* c) { c->removeTrackFromPlaylist(5, 9); }},
            {"unsetFavouriteAlbum", [](DeezerController* c) { c->unsetFavouriteAlbum(7); }},
            {"unsetFavouriteArtist", [](DeezerController* c) { c->unsetFavouriteArtist(4); }},
            {"deletePlaylist", [](DeezerController* c) { c->deletePlaylist(9); }},
        };
        return table;
    }

    // Three habits with the token are told apart: some calls add it only when signed in, some
    // always send the item and leave it empty when signed out, and some leave it out even when
    // signed in.
    void requests_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");

        const QString t = "&access_token=tok";
        // The session state goes into the row name, so the same call can have a row for each state
        // and still be told apart in the output.
        const auto row = [](const QString& call, bool in, const QString& method,
                            const QString& path, const QString& body = QString()) {
            QTest::newRow(qPrintable(call + (in ? ", signed in" : ", signed out")))
                << call << in << method << path << body;
        };
        row("getTopRadioStations", true, "GET", "/2.0/radio?output=json" + t);
        // Signed out, the token item is missing altogether, where getMyMusicAlbums below sends it
        // empty.
        row("getTopRadioStations", false, "GET", "/2.0/radio?output=json");
        row("getCategories", true, "GET", "/2.0/editorial?output=json" + t);
        row("getRecommends", true, "GET",
            "/2.0/editorial/5/selection?nb_items=100&output=json" + t);
        row("getWhatsHot", false, "GET", "/2.0/editorial/0/charts?nb_items=100&output=json");
        row("getMyMusicPlaylists", true, "GET", "/2.0/user/me/playlists?output=json" + t);
        // The user id "u 1&x" stands in the path as u%201%26x; unencoded, the space would not be
        // allowed there.
        row("getMyMusicTopTracks", true, "GET", "/2.0/user/u%201%26x/charts?output=json" + t);
        row("getMyMusicArtists", true, "GET", "/2.0/user/me/artists?output=json" + t);
        row("getMyMusicAlbums", true, "GET", "/2.0/user/me/albums?output=json" + t);
        // The item stays with an empty value, so this request has the same form with and without a
        // session.
        row("getMyMusicAlbums", false, "GET", "/2.0/user/me/albums?output=json&access_token=");
        row("getMyFavouriteTracks", true, "GET", "/2.0/user/me/tracks?output=json" + t);
        // A signed-in row without the token shows that this call leaves it out on purpose; a
        // signed-out row could not tell.
        row("getArtistFans", true, "GET", "/2.0/artist/27/fans?output=json");
        // The number is written as it is, sign included; the controller does not hold back a
        // negative id.
        row("getArtistFans negative", false, "GET", "/2.0/artist/-3/fans?output=json");
        row("getArtistComments", true, "GET", "/2.0/artist/27/comments?output=json");
        row("getArtistAlbumList", true, "GET", "/2.0/artist/27/albums?output=json" + t);
        row("getArtistAlbumList2", true, "GET",
            "/2.0/artist/27/albums?nb_items=500&output=json" + t);
        row("getArtistAlbumList3", true, "GET", "/2.0/artist/27/albums?nb_items=500&output=json");
        row("getArtistTracksToPlay", true, "GET", "/2.0/artist/27/radio?output=json");
        row("getAlbumInformation", true, "GET", "/2.0/album/7?output=json" + t);
        row("getAlbumList", true, "GET", "/2.0/album/7?output=json" + t);
        row("getAlbumComments", true, "GET", "/2.0/album/7/comments?output=json");
        row("getAlbumTracksToPlay", true, "GET", "/2.0/album/7/tracks?output=json");
        row("getPlaylist", true, "GET", "/2.0/playlist/9?output=json" + t);
        row("getPlaylistInformation", true, "GET", "/2.0/playlist/9?output=json");
        row("getPlaylistFans", true, "GET", "/2.0/playlist/9/fans?output=json");
        row("getPlaylistComments", true, "GET", "/2.0/playlist/9/comments?output=json");
        row("getPlaylistTracksToPlay", true, "GET", "/2.0/playlist/9/tracks?output=json" + t);
        row("getPlaylistTracksToPlay", false, "GET",
            "/2.0/playlist/9/tracks?output=json&access_token=");
        row("getRadioTracksToPlay", true, "GET", "/2.0/radio/3/tracks?output=json");
        // The track id goes out twice, in the path and as a query item of its own, with no token.
        row("getTrackInformation", true, "GET", "/2.0/track/123?output=json&track_id=123");
        row("search albums", true, "GET", "/2.0/search/album?output=json&q=abc" + t);
        row("search artists", false, "GET", "/2.0/search/artist?output=json&q=abc");
        // A search for tracks has no path part of its own, unlike albums and artists, whose
        // category name also loses its plural s.
        row("search tracks", true, "GET", "/2.0/search?output=json&q=abc" + t);
        // For a POST the token stays in the query, while the data goes into the body.
        row("addTrackToFavourites", true, "POST", "/2.0/user/me/tracks?access_token=tok",
            "track_id=5");
        row("addTrackToFavourites", false, "POST",
            "/2.0/user/me/tracks?access_token=", "track_id=5");
        row("setFavouriteArtist", true, "POST", "/2.0/user/me/artists?access_token=tok",
            "artist_id=4");
        row("setFavouriteAlbum", true, "POST", "/2.0/user/me/albums?access_token=tok",
            "album_id=7");
        row("createNewPlaylist", true, "POST", "/2.0/user/me/playlists?access_token=tok",
            "title=a%20b");
        row("postComment", true, "POST", "/2.0/album/7/comments?access_token=tok", "comment=a%20b");
        row("addTrackToPlaylist", true, "POST", "/2.0/playlist/9/tracks?access_token=tok",
            "songs=5");
        // A DELETE has no body, so the ids travel in the query, ahead of the token.
        row("removeTrackFromPlaylist", true, "DELETE",
            "/2.0/playlist/9/tracks?songs=5&access_token=tok");
        row("removeTrackFromPlaylist", false, "DELETE",
            "/2.0/playlist/9/tracks?songs=5&access_token=");
        row("unsetFavouriteAlbum", true, "DELETE",
            "/2.0/user/me/albums?album_id=7&access_token=tok");
        row("unsetFavouriteArtist", true, "DELETE",
            "/2.0/user/me/artists?artist_id=4&access_token=tok");
        row("deletePlaylist", true, "DELETE", "/2.0/playlist/9?access_token=tok");
    }

    // Makes one call and compares method, path, body and content type of the request. No answer is
    // set, as the signals are the matter of answers().
    void requests()
    {
        QFETCH(QString, call);
        QFETCH(bool, signedIn);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, body);
        auto c = make();
        if (signedIn)
            c->setAccessToken("tok");
        // A name missing from the table would give an empty function, and calling that throws; the
        // check turns a mistyped row into a plain failure.
        QVERIFY(calls().contains(call));
        calls().value(call)(c.get());
        QTRY_COMPARE_WITH_TIMEOUT(m_web->log().size(), 1, 20000);
        const QJsonObject entry = m_web->log().first().toObject();
        QCOMPARE(entry.value("method").toString(), method);
        QCOMPARE(entry.value("path").toString(), path);
        QCOMPARE(entry.value("body").toString(), body);
        const QString type = entry.value("headers").toObject().value("content-type").toString();
        // Only a POST has a body and thus a content type. For the others the header is absent,
        // which reads as an empty text.
        QCOMPARE(type,
                 method == "POST" ? QStringLiteral("application/x-www-form-urlencoded")
                                  : QString());
        // Every request ends in its slot and goes.
        QTRY_VERIFY_WITH_TIMEOUT(nam()->findChildren<QNetworkReply*>().isEmpty(), 20000);
    }

    // Sends one awkward text through five calls, decodes it the way a server would and expects it
    // back unchanged, whether it travelled in a form body, a query item or a path segment.
    void textsComeBackWhole()
    {
        // Each part has a way to go wrong: & and = split items, + reads as a space in forms, #
        // ends the address, %1 is a place marker of QString::arg and no complete percent escape,
        // and é takes two bytes in UTF-8.
        const QString text = QString::fromUtf8("&=+#%1 é");
        auto c = make();
        // The token holds separators as well, so it too must be encoded in every request.
        c->setAccessToken("t&k=1");
        c->createNewPlaylist(text);
        c->postComment(3, "playlist", text);
        c->getSearch(text, "tracks");
        c->getMyMusicTopTracks(text);
        c->getTrackInformation(text);
        QTRY_COMPARE_WITH_TIMEOUT(m_web->log().size(), 5, 20000);
        // The parser of the Python library stands for the server here. It reads + as a space, so a
        // plus sign sent bare in the body would not come back.
        const QString decode
            = "import sys, json, urllib.parse\n"
              "print(json.dumps(urllib.parse.parse_qs(sys.stdin.read(), keep_blank_values=True)))";
        QStringList found;
        for (const QJsonValue& v : m_web->log()) {
            const QJsonObject entry = v.toObject();
            const QString path = entry.value("path").toString();
            for (const auto& item : ServiceTest::queryItems(path)) {
                // Demands the whole token wherever an access_token item occurs. For other items
                // the expected text is compared with itself and so passes.
                QCOMPARE(item.first == "access_token" ? item.second : QString("t&k=1"),
                         QString("t&k=1"));
                if (item.first == "q" || item.first == "track_id")
                    found << item.first + ":" + item.second;
            }
            if (entry.value("method").toString() == "POST") {
                const OrvaneTest::ProcessResult r = OrvaneTest::run(
                    "python3", {"-c", decode}, entry.value("body").toString().toUtf8());
                const QJsonObject form = QJsonDocument::fromJson(r.out).object();
                // The two POST requests are told apart by their field: title comes from
                // createNewPlaylist(), comment from postComment().
                const QString name = form.contains("title") ? "title" : "comment";
                found << name + ":" + form.value(name).toArray().first().toString();
            } else if (path.contains("/charts")) {
                // In "/2.0/user/X/charts" the text before the first slash is the empty part 0, so
                // the user id X is part 3. An encoded slash would not add a part.
                const QString segment = path.section('/', 3, 3);
                found << "user:" + QUrl::fromPercentEncoding(segment.toLatin1());
            }
        }
        // The five requests run side by side and may be logged in any order; sorting makes the
        // comparison independent of it.
        found.sort();
        QCOMPARE(found,
                 QStringList({"comment:" + text, "q:" + text, "title:" + text, "track_id:" + text,
                              "user:" + text}));
    }

    // The arguments column holds all arguments of the signal as one compact JSON array. A signal
    // with a single list therefore has two pairs of brackets, and one without arguments has "[]".
    void answers_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("signal");
        QTest::addColumn<QByteArray>("arguments");

        const auto row
            = [](const char* name, const QString& call, const QString& path,
                 const QByteArray& answer, const QByteArray& signal, const QByteArray& arguments) {
                  QTest::newRow(name) << call << path << answer << signal << arguments;
              };
        // The usual answer: the list is wrapped in "data" next to a total. The signal must carry
        // the bare list, as the next line has it.
        const QByteArray list("{\"data\":[{\"id\":1}],\"total\":1}");
        const QByteArray items("[[{\"id\":1}]]");
        row("radio", "getTopRadioStations", "/2.0/radio", list,
            SIGNAL(topRadioStationsChanged(QVariantList)), items);
        row("recommends", "getRecommends", "/2.0/editorial/5/selection", list,
            SIGNAL(recommendsChanged(QVariantList)), items);
        // The signal always has three lists. The answer names only albums, so the second holds [2]
        // and the others are empty, not missing.
        row("what's hot, albums only", "getWhatsHot", "/2.0/editorial/0/charts",
            "{\"albums\":{\"data\":[2]}}",
            SIGNAL(whatsHotChanged(QVariantList, QVariantList, QVariantList)), "[[],[2],[]]");
        row("my playlists", "getMyMusicPlaylists", "/2.0/user/me/playlists", list,
            SIGNAL(myMusicPlaylistsChanged(QVariantList)), items);
        row("my top tracks", "getMyMusicTopTracks", "/2.0/user/u%201%26x/charts", list,
            SIGNAL(myMusicTopTracksChanged(QVariantList)), items);
        row("my artists", "getMyMusicArtists", "/2.0/user/me/artists", list,
            SIGNAL(myMusicArtistsChanged(QVariantList)), items);
        row("my albums", "getMyMusicAlbums", "/2.0/user/me/albums", list,
            SIGNAL(myMusicAlbumsChanged(QVariantList)), items);
        row("my tracks", "getMyFavouriteTracks", "/2.0/user/me/tracks", list,
            SIGNAL(myMusicTracksChanged(QVariantList)), items);
        row("artist fans", "getArtistFans", "/2.0/artist/27/fans", list,
            SIGNAL(artistFansChanged(QVariantList)), items);
        row("artist comments", "getArtistComments", "/2.0/artist/27/comments", list,
            SIGNAL(artistCommentsChanged(QVariantList)), items);
        row("artist albums", "getArtistAlbumList", "/2.0/artist/27/albums", list,
            SIGNAL(artistChanged(QVariantList)), items);
        row("artist albums 2", "getArtistAlbumList2", "/2.0/artist/27/albums", list,
            SIGNAL(artistAlbumsChanged(QVariantList)), items);
        row("artist albums 3", "getArtistAlbumList3", "/2.0/artist/27/albums", list,
            SIGNAL(artistAlbumsChanged2(QVariantList)), items);
        // Ids come out as texts whether the answer has a number or a string, and "readable" false
        // does not keep a track out of a radio.
        row("artist radio: every id", "getArtistTracksToPlay", "/2.0/artist/27/radio",
            "{\"data\":[{\"id\":1},{\"id\":\"2\",\"readable\":false}]}",
            SIGNAL(radioTracksToPlay(QStringList)), "[[\"1\",\"2\"]]");
        row("radio tracks", "getRadioTracksToPlay", "/2.0/radio/3/tracks", list,
            SIGNAL(radioTracksToPlay(QStringList)), "[[\"1\"]]");
        // Here only tracks marked readable pass: id 2 is marked false and id 3 has no mark at all,
        // so just "1" remains.
        row("album tracks: the readable ones", "getAlbumTracksToPlay", "/2.0/album/7/tracks",
            "{\"data\":[{\"id\":1,\"readable\":true},{\"id\":2,\"readable\":false},{\"id\":3}]}",
            SIGNAL(tracksToPlay(QStringList)), "[[\"1\"]]");
        row("playlist tracks", "getPlaylistTracksToPlay", "/2.0/playlist/9/tracks",
            "{\"data\":[{\"id\":8,\"readable\":true}]}", SIGNAL(tracksToPlay(QStringList)),
            "[[\"8\"]]");
        row("album information, escapes", "getAlbumInformation", "/2.0/album/7",
            "{\"title\":\"caf\\u00e9 \\u0022x\\u0022\"}",
            SIGNAL(albumInformationChanged(QVariantMap)),
            "[{\"title\":\"caf\xc3\xa9 \\\"x\\\"\"}]");
        // The album's cover is put into each track as its artwork, and it replaces the "old" one
        // that the first track brought along.
        row("album: cover as artwork", "getAlbumList", "/2.0/album/7",
            "{\"cover\":\"c.jpg\",\"tracks\":{\"data\":[{\"id\":1,\"artwork\":\"old\"},{\"id\":2}]}"
            "}",
            SIGNAL(albumChanged(QVariantList)),
            "[[{\"artwork\":\"c.jpg\",\"id\":1},{\"artwork\":\"c.jpg\",\"id\":2}]]");
        // Without a cover the artwork member is still there, as null, so the tracks have the same
        // members in either case.
        row("album without cover", "getAlbumList", "/2.0/album/7",
            "{\"tracks\":{\"data\":[{\"id\":1}]}}", SIGNAL(albumChanged(QVariantList)),
            "[[{\"artwork\":null,\"id\":1}]]");
        row("album comments", "getAlbumComments", "/2.0/album/7/comments", list,
            SIGNAL(albumCommentsChanged(QVariantList)), items);
        row("playlist", "getPlaylist", "/2.0/playlist/9", "{\"tracks\":{\"data\":[1]}}",
            SIGNAL(playlistChanged(QVariantList)), "[[1]]");
        row("playlist information", "getPlaylistInformation", "/2.0/playlist/9", "{\"id\":9}",
            SIGNAL(playlistInformationChanged(QVariantMap)), "[{\"id\":9}]");
        row("playlist fans", "getPlaylistFans", "/2.0/playlist/9/fans", list,
            SIGNAL(playlistFansChanged(QVariantList)), items);
        row("playlist comments", "getPlaylistComments", "/2.0/playlist/9/comments", list,
            SIGNAL(playlistCommentsChanged(QVariantList)), items);
        // The answer contains no id; the "123" in the signal is the one the call was made with.
        row("track information", "getTrackInformation", "/2.0/track/123", "{\"title\":\"x\"}",
            SIGNAL(trackInformation(QString, QVariantMap)), "[\"123\",{\"title\":\"x\"}]");
        // This and the next rows fix how an answer becomes a bool: true and the text "1" count as
        // success, while false, 0, {} and [] do not.
        row("favourite true", "addTrackToFavourites", "/2.0/user/me/tracks", "true",
            SIGNAL(favouriteTrackSet(bool)), "[true]");
        row("favourite false", "addTrackToFavourites", "/2.0/user/me/tracks", "false",
            SIGNAL(favouriteTrackSet(bool)), "[false]");
        row("favourite 0", "addTrackToFavourites", "/2.0/user/me/tracks", "0",
            SIGNAL(favouriteTrackSet(bool)), "[false]");
        row("favourite \"1\"", "addTrackToFavourites", "/2.0/user/me/tracks", "\"1\"",
            SIGNAL(favouriteTrackSet(bool)), "[true]");
        row("favourite {}", "addTrackToFavourites", "/2.0/user/me/tracks", "{}",
            SIGNAL(favouriteTrackSet(bool)), "[false]");
        row("favourite []", "addTrackToFavourites", "/2.0/user/me/tracks", "[]",
            SIGNAL(favouriteTrackSet(bool)), "[false]");
        row("favourite artist", "setFavouriteArtist", "/2.0/user/me/artists", "true",
            SIGNAL(favouriteArtistSet(bool)), "[true]");
        row("favourite album", "setFavouriteAlbum", "/2.0/user/me/albums", "true",
            SIGNAL(favouriteAlbumSet(bool)), "[true]");
        // From here on the signals carry no arguments. They only tell that the action went
        // through, so an id in the answer is not passed on.
        row("new playlist", "createNewPlaylist", "/2.0/user/me/playlists", "{\"id\":5}",
            SIGNAL(newPlaylistId()), "[]");
        row("comment", "postComment", "/2.0/album/7/comments", "{\"id\":5}",
            SIGNAL(commentPosted()), "[]");
        row("track added", "addTrackToPlaylist", "/2.0/playlist/9/tracks", "true",
            SIGNAL(trackAddedToPlaylist()), "[]");
        row("track removed", "removeTrackFromPlaylist", "/2.0/playlist/9/tracks", "true",
            SIGNAL(trackRemovedFromPlaylist()), "[]");
        row("album unset", "unsetFavouriteAlbum", "/2.0/user/me/albums", "true",
            SIGNAL(favouriteAlbumDeleted()), "[]");
        row("artist unset", "unsetFavouriteArtist", "/2.0/user/me/artists", "true",
            SIGNAL(favouriteArtistDeleted()), "[]");
        row("playlist deleted", "deletePlaylist", "/2.0/playlist/9", "true",
            SIGNAL(playlistDeleted()), "[]");
        // The signal only announces the list; it is then read with getCategoriesList(), as in
        // categories().
        row("categories", "getCategories", "/2.0/editorial", list, SIGNAL(categoriesChanged()),
            "[]");
    }

    // Each row sets one answer, makes one call and expects exactly one signal with the given
    // arguments.
    void answers()
    {
        QFETCH(QString, call);
        QFETCH(QString, path);
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, signal);
        QFETCH(QByteArray, arguments);
        // The answer is set for the path alone; the query that the controller adds does not affect
        // the match.
        m_web->set(path, answer);
        auto c = make();
        c->setAccessToken("tok");
        // The signal is named by its signature text, which lets one table cover signals with
        // different arguments.
        QSignalSpy spy(c.get(), signal.constData());
        // A signature that does not exist makes the spy invalid; without this check the row would
        // only run into the time limit below.
        QVERIFY(spy.isValid());
        calls().value(call)(c.get());
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 20000);
        QCOMPARE(
            QJsonDocument::fromVariant(QVariantList(spy.first())).toJson(QJsonDocument::Compact),
            arguments);
        // A successful data request must leave the session alone and report no error.
        QVERIFY(m_events.isEmpty());
    }

    // An empty list of playable tracks must not be announced. The album has two tracks, but one is
    // marked unreadable and the other has no mark; the radio has none to begin with.
    void tracksToPlayNeedsOne()
    {
        m_web->set("/2.0/album/7/tracks", "{\"data\":[{\"id\":1,\"readable\":false},{\"id\":2}]}");
        m_web->set("/2.0/radio/3/tracks", "{\"data\":[]}");
        auto c = make();
        QSignalSpy tracks(c.get(), &DeezerController::tracksToPlay);
        QSignalSpy radio(c.get(), &DeezerController::radioTracksToPlay);
        c->getAlbumTracksToPlay(7);
        c->getRadioTracksToPlay(3);
        QTRY_COMPARE_WITH_TIMEOUT(m_web->log().size(), 2, 20000);
        // Both answers were taken (their replies went) without a signal.
        QTRY_VERIFY_WITH_TIMEOUT(nam()->findChildren<QNetworkReply*>().isEmpty(), 20000);
        QCOMPARE(tracks.count() + radio.count(), 0);
    }

    // The charts list always starts with a general entry, even before any categories were loaded;
    // the plain category list has only what the answer brought.
    void categories()
    {
        auto c = make();
        // The id of this entry is the text "0", while ids from an answer stay numbers, such as the
        // 3 below.
        const QVariantMap general {{"id", "0"}, {"name", "General"}, {"type", "editorial"}};
        QCOMPARE(c->getCategoriesList(), QVariantList());
        QCOMPARE(c->getChartsCategoryList(), QVariantList {general});
        m_web->set("/2.0/editorial", "{\"data\":[{\"id\":3,\"name\":\"Pop\"}]}");
        QSignalSpy changed(c.get(), &DeezerController::categoriesChanged);
        c->getCategories();
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, 20000);
        const QVariantMap pop {{"id", 3}, {"name", "Pop"}};
        QCOMPARE(c->getCategoriesList(), QVariantList {pop});
        QCOMPARE(c->getChartsCategoryList(), QVariantList({general, pop}));
    }

    // Follows a search over two pages. The search signal carries the results, the category and
    // whether a next page can be fetched.
    void paging()
    {
        m_web->set("/2.0/search/album",
                   "{\"data\":[1],\"next\":\"{base}/2.0/search/album?q=abc&index=25\"}");
        auto c = make();
        QSignalSpy results(c.get(), &DeezerController::search);
        QSignalSpy more(c.get(), &DeezerController::moreSearch);
        QSignalSpy categories(c.get(), &DeezerController::searchCategoryChanged);
        // Nothing to go on with yet; an empty term sends nothing.
        c->searchMore();
        c->getSearch("", "albums");
        // Neither call before this counts as a search: no category is announced, and the path list
        // below shows that no request went out.
        QCOMPARE(categories.count(), 0);
        c->getSearch("abc", "albums");
        QCOMPARE(categories.count(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(results.count(), 1, 20000);
        QCOMPARE(results.first(), QVariantList({QVariantList {1}, "albums", true}));
        // The second page has no "next" member, which makes it the last one.
        m_web->set("/2.0/search/album", "{\"data\":[2]}");
        c->searchMore();
        QTRY_COMPARE_WITH_TIMEOUT(more.count(), 1, 20000);
        QCOMPARE(more.first().value(0), QVariant(QVariantList {2}));
        // The address of the next page is requested exactly as the answer gave it, without another
        // output item.
        QCOMPARE(m_web->paths(),
                 QStringList(
                     {"/2.0/search/album?output=json&q=abc", "/2.0/search/album?q=abc&index=25"}));
        // The last page named no next one: nothing more is asked.
        QTRY_VERIFY_WITH_TIMEOUT(nam()->findChildren<QNetworkReply*>().isEmpty(), 20000);
        c->searchMore();
        // A request would exist as a reply under nam() as soon as searchMore() returned, so no
        // waiting is needed to see that there is none.
        QVERIFY(nam()->findChildren<QNetworkReply*>().isEmpty());
        // The fetched second page announced the category once more; the calls that had nothing to
        // send did not add to the count.
        QCOMPARE(categories.count(), 2);
    }

    void foreignNextNotFollowed_data()
    {
        QTest::addColumn<QString>("next");
        QTest::newRow("another port") << "http://127.0.0.1:1/2.0/search?index=25";
        QTest::newRow("another host") << "http://localhost:%1/2.0/search?index=25";
        QTest::newRow("a file") << "file:///etc/passwd";
        QTest::newRow("another scheme") << "ftp://127.0.0.1:%1/2.0/search";
    }

    // The search itself must still succeed with its results; only the next page is refused, with a
    // note in the log.
    void foreignNextNotFollowed()
    {
        QFETCH(QString, next);
        // The inner arg() puts the port into the address, the outer one puts the address into the
        // answer.
        m_web->set(
            "/2.0/search",
            QStringLiteral("{\"data\":[1],\"next\":\"%1\"}").arg(next.arg(m_web->port())).toUtf8());
        auto c = make();
        // The capture must exist before the search starts, since the message is written while the
        // answer is being handled.
        ServiceTest::LogCapture capture;
        QSignalSpy results(c.get(), &DeezerController::search);
        c->getSearch("abc", "tracks");
        QTRY_COMPARE_WITH_TIMEOUT(results.count(), 1, 20000);
        // The third argument is false although the answer named a next page, so no further page is
        // offered to the user.
        QCOMPARE(results.first().value(2).toBool(), false);
        QVERIFY(capture.contains("not following a next page"));
        QTRY_VERIFY_WITH_TIMEOUT(nam()->findChildren<QNetworkReply*>().isEmpty(), 20000);
        c->searchMore();
        // The refused address was not kept either: asking for more starts no request, and the log
        // stays at one entry.
        QVERIFY(nam()->findChildren<QNetworkReply*>().isEmpty());
        QCOMPARE(m_web->log().size(), 1);
    }

    // A newer search must win over an older one in both respects, the results shown and the page
    // that searchMore() continues with.
    void staleSearchDropped()
    {
        // Held back for 1.5 seconds, so that the answer to the older search lands after the newer
        // one.
        m_web->set("/2.0/search/album",
                   "DELAY 1500 {\"data\":[1],\"next\":\"{base}/2.0/search/album?page=old\"}");
        m_web->set("/2.0/search", "{\"data\":[2],\"next\":\"{base}/2.0/search?page=new\"}");
        auto c = make();
        QSignalSpy results(c.get(), &DeezerController::search);
        c->getSearch("old", "albums");
        c->getSearch("new", "tracks");
        QTRY_COMPARE_WITH_TIMEOUT(m_web->log().size(), 2, 20000);
        // With no reply left the late answer has been handled as well; counting the results before
        // that would prove nothing.
        QTRY_VERIFY_WITH_TIMEOUT(nam()->findChildren<QNetworkReply*>().isEmpty(), 20000);
        QCOMPARE(results.count(), 1);
        QCOMPARE(results.first(), QVariantList({QVariantList {2}, "tracks", true}));
        // The next page is still the new search's.
        m_web->reset();
        c->searchMore();
        QTRY_COMPARE_WITH_TIMEOUT(m_web->log().size(), 1, 20000);
        // The path shows which address was kept: had the late answer been stored, this would read
        // page=old.
        QCOMPARE(m_web->paths(), QStringList {"/2.0/search?page=new"});
    }

    // Separates two cases: a cancelled request stays silent, while one that was merely replaced by
    // a newer call may still report a failure.
    void cancelAndGiveUps()
    {
        m_web->set("/2.0/album/7", "DELAY 500 {\"tracks\":{\"data\":[{\"id\":1}]}}");
        m_web->set("/2.0/album/1", "STATUS 500");
        auto c = make();
        QSignalSpy albums(c.get(), &DeezerController::albumChanged);
        c->getAlbumList(7);
        c->cancel();
        QTRY_COMPARE_WITH_TIMEOUT(m_web->log().size(), 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(nam()->findChildren<QNetworkReply*>().isEmpty(), 20000);
        QCOMPARE(albums.count(), 0);
        // A superseded request that gives up still tells of it.
        c->getAlbumList(1);
        c->getAlbumList(7);
        QTRY_COMPARE_WITH_TIMEOUT(albums.count(), 1, 20000);
        // Compares the whole list, so the failure of album 1 is reported once and nothing else
        // with it. The long limit allows for repeated tries after a server error.
        QTRY_COMPARE_WITH_TIMEOUT(m_events, QStringList {"error"}, 60000);
        // The one album signal belongs to album 7; the failed request added none.
        QCOMPARE(albums.count(), 1);
    }

    // Feeds answer texts straight into the processors, with no controller or network between. The
    // rows fix the form of each result, which must hold even when parts of the answer are missing.
    void processors_data()
    {
        QTest::addColumn<QString>("processor");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QByteArray>("result");

        // The result keeps its tracks member, as null, when the answer has none, and the unknown x
        // is not passed on.
        QTest::newRow("playlist without tracks") << "Playlist"
                                                 << "{\"x\":1}" << QByteArray("{\"tracks\":null}");
        QTest::newRow("playlist") << "Playlist"
                                  << "{\"tracks\":{\"data\":[\"\\u00e9\"]}}"
                                  << QByteArray("{\"tracks\":[\"\xc3\xa9\"]}");
        // Only cover and tracks are kept, with the list taken out of its "data" wrapper; the title
        // is dropped.
        QTest::newRow("album") << "Album"
                               << "{\"cover\":\"c\",\"title\":\"t\",\"tracks\":{\"data\":[1]}}"
                               << QByteArray("{\"cover\":\"c\",\"tracks\":[1]}");
        QTest::newRow("charts, albums only")
            << "Charts"
            << "{\"albums\":{\"data\":[1]}}"
            << QByteArray("{\"albums\":[1],\"artists\":null,\"tracks\":null}");
        // Text that cannot be read gives the same three members as a readable answer without any
        // of them, so a reader of the result needs no separate case.
        QTest::newRow("charts, not JSON")
            << "Charts"
            << "<" << QByteArray("{\"albums\":null,\"artists\":null,\"tracks\":null}");
        // The outer id is the one given to the constructor, not the 999 of the answer, which stays
        // untouched inside data.
        QTest::newRow("track information keeps its id")
            << "TrackInfo"
            << "{\"id\":999}" << QByteArray("{\"data\":{\"id\":999},\"id\":\"12345\"}");
        QTest::newRow("JSON true") << "JSON"
                                   << "true" << QByteArray("true");
        // Empty text gives an invalid value, which is written as null.
        QTest::newRow("JSON empty") << "JSON"
                                    << "" << QByteArray("null");
    }

    // The last branch takes any name not listed before it, so a mistyped name in the table would
    // run the JSON processor and not fail by itself.
    void processors()
    {
        QFETCH(QString, processor);
        QFETCH(QString, body);
        QFETCH(QByteArray, result);
        std::unique_ptr<RPCRequest::Processor> p;
        if (processor == "Playlist")
            p.reset(new Deezer::PlaylistProcessor);
        else if (processor == "Album")
            p.reset(new Deezer::AlbumProcessor);
        else if (processor == "Charts")
            p.reset(new Deezer::ChartsProcessor);
        else if (processor == "TrackInfo")
            p.reset(new Deezer::TrackInfoProcessor("12345"));
        else
            p.reset(new Deezer::JSONProcessor);
        // A result may be a bare true or null, which cannot be the top level of a document made
        // from a variant. The list around it allows for that, and the brackets in the comparison
        // below match it.
        const QByteArray text = QJsonDocument::fromVariant(QVariantList {p->process(body)})
                                    .toJson(QJsonDocument::Compact);
        QCOMPARE(text, "[" + result + "]");
    }
};

// The Q_OBJECT class is defined in a source file and not in a header, so its generated code has to
// be included after it; without that the program would not link.
ORVANE_TEST_MAIN(TestDeezerController)
#include "tst_deezercontroller.moc"
