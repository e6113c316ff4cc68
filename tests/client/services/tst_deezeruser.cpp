#include "TestMain.h"

#include "DeezerStandIn.h"
#include "DeezerUser.h"

#include "util/NetworkUtils.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {
const QString TOKEN = QStringLiteral("tok");
// These names are also the last path segments of the list requests, and the helpers below choose
// by them.
const QStringList LISTS {"playlists", "albums", "artists", "tracks"};

// Builds a JSON array of objects with rising ids: items(2, 10) gives [{"id":10},{"id":11}], and
// items(0) would give an empty array.
QByteArray items(int count, int first = 1)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(QJsonObject {{"id", first + i}});
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

// Replies the shared manager holds now: a request sent makes one at once.
int liveReplies()
{
    // Taken before and after a call with no event loop in between, the two counts differ if the
    // call sent a request. That proves "nothing was sent" without waiting for something not to
    // happen.
    return nam()->findChildren<QNetworkReply*>().size();
}
}

// The Deezer user: the six requests of a load, their tokens and encoding,
// the first pages, the further pages and which "next" addresses are
// followed, against the web stand-in as the Deezer API.
class TestDeezerUser : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    DeezerTest::StandIn m_standIn;

    ServiceTest::WebStandIn& web() { return *m_standIn.web; }

    // A first page of one entry whose "next" is the text given.
    void setFirstPages(const QByteArray& next)
    {
        for (const QString& list : LISTS)
            web().set("/2.0/user/me/" + list,
                      "{\"data\":[{\"id\":1}],\"next\":\"" + next + "\"}");
    }

    // The first-page and further-page signals of a list, as spies.
    static QPair<const char*, const char*> signalsOf(const QString& list)
    {
        // Signatures as text give all signals one type, so they fit in a pair. They also settle
        // the overload: moreUserPlaylists() is the call that fetches, moreUserPlaylists(QVariant)
        // the signal that delivers.
        if (list == "playlists")
            return {SIGNAL(newPlaylists(bool)), SIGNAL(moreUserPlaylists(QVariant))};
        if (list == "albums")
            return {SIGNAL(newAlbums(bool)), SIGNAL(moreUserAlbums(QVariant))};
        if (list == "artists")
            return {SIGNAL(newArtists(bool)), SIGNAL(moreUserArtists(QVariant))};
        return {SIGNAL(newTracks(bool)), SIGNAL(moreUserTracks(QVariant))};
    }

    static QVariantList stored(const DeezerUser& user, const QString& list)
    {
        // The names are compared in turn and whatever is left counts as tracks, here as in the
        // other two helpers; a fifth list would need its own branch in all three.
        if (list == "playlists")
            return user.playlists();
        if (list == "albums")
            return user.favouriteAlbums();
        if (list == "artists")
            return user.favourtiteArtists();
        return user.favouriteTracks();
    }

    static void more(DeezerUser& user, const QString& list)
    {
        if (list == "playlists")
            user.moreUserPlaylists();
        else if (list == "albums")
            user.moreFavouriteAlbums();
        else if (list == "artists")
            user.moreFavouriteArtists();
        else
            user.moreFavouriteTracks();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_standIn.start(m_dir.path()));
    }

    void cleanupTestCase()
    {
        // Stopped before the application object goes; the objects waiting for deferred deletion
        // are then deleted at once.
        m_standIn.web.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void init()
    {
        web().reset();
        // tokenEncoded() changes the shared token, so it is set anew for each test.
        DeezerController::instance()->setAccessToken(TOKEN);
    }

    void loadMe()
    {
        web().set("/2.0/user/me", "{\"id\":7,\"name\":\"Ann\",\"picture\":\"http://p/7.jpg\","
                                  "\"country\":\"FR\",\"status\":2}");
        web().set("/2.0/user/me/charts", "{\"data\":" + items(3) + "}");
        // Playlists and artists name a next page, albums and tracks don't. The flags checked at
        // the end must therefore be true, false, true, false in the order playlists, albums,
        // artists, tracks.
        web().set("/2.0/user/me/playlists",
                  "{\"data\":" + items(2) + ",\"next\":\"{base}/2.0/user/me/playlists?index=2\"}");
        web().set("/2.0/user/me/albums", "{\"data\":" + items(1) + "}");
        web().set("/2.0/user/me/artists",
                  "{\"data\":" + items(1) + ",\"next\":\"{base}/2.0/user/me/artists?index=1\"}");
        web().set("/2.0/user/me/tracks", "{\"data\":" + items(4) + ",\"total\":4}");
        DeezerUser user;
        QSignalSpy loaded(&user, &DeezerUser::isLoaded);
        QSignalSpy top(&user, &DeezerUser::newTopTracks);
        QSignalSpy playlists(&user, &DeezerUser::newPlaylists);
        QSignalSpy albums(&user, &DeezerUser::newAlbums);
        QSignalSpy artists(&user, &DeezerUser::newArtists);
        QSignalSpy tracks(&user, &DeezerUser::newTracks);
        // Other receivers see a first page once the user has stored it.
        int storedFirst = 0;
        // Adds 1 if playlists() already equals the list in the signal, otherwise 0. The final
        // value of 1 thus shows both that the signal came and that storing happened before this
        // receiver ran.
        connect(&user, &DeezerUser::userPlaylistsChanged, this,
                [&](const QVariantList& list, bool) { storedFirst += user.playlists() == list; });
        user.id("me");
        QCOMPARE(user.getId(), QStringLiteral("me"));
        // The six answers may arrive in any order, so the wait is on the sum of their signals.
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count() + top.count() + playlists.count() + albums.count()
                                      + artists.count() + tracks.count(),
                                  6, 20000);
        const QString q = "?output=json&access_token=" + TOKEN;
        // The requests run side by side and their order in the log isn't fixed, so the expected
        // ones are put through sorted() as well.
        QCOMPARE(m_standIn.requests(),
                 DeezerTest::sorted({"GET /2.0/user/me" + q, "GET /2.0/user/me/charts" + q,
                                     "GET /2.0/user/me/playlists" + q,
                                     "GET /2.0/user/me/albums" + q, "GET /2.0/user/me/artists" + q,
                                     "GET /2.0/user/me/tracks" + q}));
        QCOMPARE(user.username(), QStringLiteral("Ann"));
        QCOMPARE(user.picture(), QStringLiteral("http://p/7.jpg"));
        QCOMPARE(user.country(), QStringLiteral("FR"));
        QCOMPARE(user.accountType(), 2);
        QCOMPARE(user.topTracks().size(), 3);
        QCOMPARE(user.playlists().size(), 2);
        QCOMPARE(user.favouriteAlbums().size(), 1);
        QCOMPARE(user.favourtiteArtists().size(), 1);
        QCOMPARE(user.favouriteTracks().size(), 4);
        // With ids 1 to 4 in the answer, a last id of 4 shows that the order was kept.
        QCOMPARE(user.favouriteTracks().last().toMap().value("id").toInt(), 4);
        QCOMPARE(playlists.first().first().toBool(), true);
        QCOMPARE(albums.first().first().toBool(), false);
        QCOMPARE(artists.first().first().toBool(), true);
        QCOMPARE(tracks.first().first().toBool(), false);
        QCOMPARE(storedFirst, 1);
    }

    void tokenRule_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("requests");
        const QString q = "?output=json&access_token=" + TOKEN;
        // For another user's id the profile and charts carry the token and the playlists, albums
        // and artists go without it. Tracks are asked for "me" with the token whatever the id.
        QTest::newRow("another user") << "12345"
                                      << QStringList {"GET /2.0/user/12345" + q,
                                                      "GET /2.0/user/12345/charts" + q,
                                                      "GET /2.0/user/12345/playlists?output=json",
                                                      "GET /2.0/user/12345/albums?output=json",
                                                      "GET /2.0/user/12345/artists?output=json",
                                                      "GET /2.0/user/me/tracks" + q};
        // The comparison with "me" is case-sensitive: "Me" is treated like any other id.
        QTest::newRow("Me is not me") << "Me"
                                      << QStringList {"GET /2.0/user/Me" + q,
                                                      "GET /2.0/user/Me/charts" + q,
                                                      "GET /2.0/user/Me/playlists?output=json",
                                                      "GET /2.0/user/Me/albums?output=json",
                                                      "GET /2.0/user/Me/artists?output=json",
                                                      "GET /2.0/user/me/tracks" + q};
        // The id is one path segment.
        QTest::newRow("id with delimiters")
            << "a/b?c&d#e"
            << QStringList {"GET /2.0/user/a%2Fb%3Fc%26d%23e" + q,
                            "GET /2.0/user/a%2Fb%3Fc%26d%23e/charts" + q,
                            "GET /2.0/user/a%2Fb%3Fc%26d%23e/playlists?output=json",
                            "GET /2.0/user/a%2Fb%3Fc%26d%23e/albums?output=json",
                            "GET /2.0/user/a%2Fb%3Fc%26d%23e/artists?output=json",
                            "GET /2.0/user/me/tracks" + q};
    }

    void tokenRule()
    {
        QFETCH(QString, id);
        QFETCH(QStringList, requests);
        DeezerUser user;
        user.id(id);
        // The requests alone matter here, so the wait is on the log and no answers are set up.
        QTRY_COMPARE_WITH_TIMEOUT(web().log().size(), 6, 20000);
        QCOMPARE(m_standIn.requests(), DeezerTest::sorted(requests));
    }

    void tokenEncoded_data()
    {
        QTest::addColumn<QString>("token");
        // Holds characters that would split or end a query (&, =, #), a plus sign that could be
        // read as a space, and %e and %1, which look like an escape and a place marker.
        QTest::newRow("delimiters") << "a&b=c+d %e%1#f";
        QTest::newRow("non-ASCII") << QString::fromUtf8("é€");
        // Nobody signed in: the parameter is still sent, empty.
        QTest::newRow("empty") << "";
    }

    void tokenEncoded()
    {
        QFETCH(QString, token);
        DeezerController::instance()->setAccessToken(token);
        DeezerUser user;
        user.id("me");
        QTRY_COMPARE_WITH_TIMEOUT(web().log().size(), 6, 20000);
        for (const QJsonValue& request : web().log()) {
            // The query is taken apart into decoded pairs, so equality with the raw token proves
            // the round trip. Comparing the whole list also fixes the order and rules out extra
            // parameters, such as one split off at an & in the token.
            const auto query = ServiceTest::queryItems(request.toObject().value("path").toString());
            QCOMPARE(query,
                     (QList<QPair<QString, QString>> {{"output", "json"}, {"access_token", token}}));
        }
    }

    void paging_data()
    {
        QTest::addColumn<QString>("list");
        for (const QString& list : LISTS)
            QTest::newRow(qPrintable(list)) << list;
    }

    void paging()
    {
        QFETCH(QString, list);
        const QString path = "/2.0/user/me/" + list;
        // The address already carries output and token. It must be requested exactly as named, so
        // adding them a second time would break the comparison below.
        const QString nextTarget = path + "?index=1&output=json&access_token=" + TOKEN;
        setFirstPages("{base}" + nextTarget.toUtf8());
        DeezerUser user;
        QSignalSpy first(&user, signalsOf(list).first);
        QSignalSpy further(&user, signalsOf(list).second);
        // Nothing to follow before a first page.
        const int replies = liveReplies();
        // With no page loaded there is no next address, and the call must return without sending.
        more(user, list);
        QCOMPARE(liveReplies(), replies);
        user.id("me");
        QTRY_COMPARE_WITH_TIMEOUT(first.count(), 1, 20000);
        QCOMPARE(first.first().first().toBool(), true);
        QCOMPARE(stored(user, list).size(), 1);
        // The first page of this list may come before the other requests are logged. Without this
        // wait a late one would land in the log after the reset and spoil the check for a single
        // request.
        QTRY_COMPARE_WITH_TIMEOUT(web().log().size(), 6, 20000);

        // The further page: as the answer named it; its "data" goes out as it
        // came and the stored first page stays.
        web().reset();
        // The further page has ids 10 and 11, unlike the stored id 1, so a mix-up of the two would
        // show. It names no next page.
        web().set(path, "{\"data\":" + items(2, 10) + "}");
        more(user, list);
        QTRY_COMPARE_WITH_TIMEOUT(further.count(), 1, 20000);
        QCOMPARE(m_standIn.requests(), QStringList {"GET " + nextTarget});
        const QVariantList page = further.first().first().toList();
        QCOMPARE(page.size(), 2);
        QCOMPARE(page.first().toMap().value("id").toInt(), 10);
        QCOMPARE(stored(user, list).size(), 1);
        QCOMPARE(stored(user, list).first().toMap().value("id").toInt(), 1);
        // A further page goes out through its own signal and must not fire the first-page signal
        // again.
        QCOMPARE(first.count(), 1);

        // That page named no next one: paging ends.
        const int before = liveReplies();
        more(user, list);
        QCOMPARE(liveReplies(), before);
        QCOMPARE(further.count(), 1);
    }

    void foreignNextNotFollowed_data()
    {
        QTest::addColumn<QString>("next");
        QTest::newRow("another host") << "http://localhost:%1/2.0/user/me/x?index=1";
        QTest::newRow("another port") << "http://127.0.0.1:1/2.0/user/me/x?index=1";
        QTest::newRow("no port") << "http://127.0.0.1/2.0/user/me/x?index=1";
        QTest::newRow("a file") << "file:///etc/passwd";
        QTest::newRow("ftp") << "ftp://127.0.0.1:%1/x";
        // An address without scheme and host is refused too, not completed from the request that
        // named it.
        QTest::newRow("relative") << "/2.0/user/me/x?index=1";
    }

    void foreignNextNotFollowed()
    {
        QFETCH(QString, next);
        // Rows without %1 pass through arg() unchanged; Qt merely logs a warning, and that happens
        // before the capture below begins.
        setFirstPages(next.arg(web().port()).toUtf8());
        DeezerUser user;
        QSignalSpy playlists(&user, &DeezerUser::newPlaylists);
        QSignalSpy tracks(&user, &DeezerUser::newTracks);
        QSignalSpy further(&user, SIGNAL(moreUserTracks(QVariant)));
        ServiceTest::LogCapture log;
        user.id("me");
        QTRY_COMPARE_WITH_TIMEOUT(playlists.count() + tracks.count(), 2, 20000);
        // False although the answer did name a next page: the flag tells whether one will be
        // followed, not whether one was given.
        QCOMPARE(playlists.first().first().toBool(), false);
        QCOMPARE(tracks.first().first().toBool(), false);
        QVERIFY(log.contains("not following a next page"));
        // The warning names where, never the token.
        for (const QString& line : log.all())
            QVERIFY(!line.contains("access_token"));
        const int replies = liveReplies();
        user.moreFavouriteTracks();
        // Tracks and playlists are both tried, and neither may send a request after its next
        // address was refused.
        user.moreUserPlaylists();
        QCOMPARE(liveReplies(), replies);
        QCOMPARE(further.count(), 0);
    }

    void chartsCut()
    {
        web().set("/2.0/user/me/charts", "{\"data\":" + items(40) + "}");
        DeezerUser user;
        QSignalSpy charts(&user, &DeezerUser::userTopTracksChanged);
        QSignalSpy top(&user, &DeezerUser::newTopTracks);
        user.id("me");
        QTRY_COMPARE_WITH_TIMEOUT(top.count(), 1, 20000);
        // The signal carries all 40 entries as they came, while the user keeps the first 25, ids 1
        // to 25. Receivers of the signal thus see more than topTracks() returns.
        QCOMPARE(charts.first().first().toList().size(), 40);
        QCOMPARE(user.topTracks().size(), 25);
        QCOMPARE(user.topTracks(), charts.first().first().toList().mid(0, 25));
    }

    void unreadableAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("HTML") << QByteArray("<html>busy</html>");
        // The closing bracket of the list and the brace of the object are missing, so the parser
        // rejects the whole text; the entry that can be read must not be kept.
        QTest::newRow("cut short") << QByteArray("{\"data\":[{\"id\":1}");
        QTest::newRow("a list") << QByteArray("[1,2]");
        // Valid JSON in which each field has the wrong type: an object for the list, a number for
        // the address, a list for the name, text for the status. Each must fall back to its empty
        // value.
        QTest::newRow("wrong types") << QByteArray(
            "{\"data\":{\"id\":1},\"next\":5,\"name\":[1],\"status\":\"x\"}");
    }

    void unreadableAnswers()
    {
        QFETCH(QByteArray, body);
        // The first load succeeds so that the second has something to clear; an empty user would
        // pass the later checks without any clearing.
        web().set("/2.0/user/me", "{\"name\":\"Ann\",\"status\":1,\"country\":\"FR\"}");
        web().set("/2.0/user/me/charts", "{\"data\":" + items(2) + "}");
        setFirstPages("{base}/2.0/user/me/next");
        DeezerUser user;
        QSignalSpy loaded(&user, &DeezerUser::isLoaded);
        // QSignalSpy can't be copied, so the list holds pointers.
        QList<QSignalSpy*> pages;
        for (const QString& list : LISTS)
            pages << new QSignalSpy(&user, signalsOf(list).first);
        // Deletes the spies even when a failed check returns early. The guard is declared after
        // the user and so runs before the user is destroyed.
        auto cleanup = qScopeGuard([&] { qDeleteAll(pages); });
        QSignalSpy top(&user, &DeezerUser::newTopTracks);
        user.id("me");
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(top.count(), 1, 20000);
        // All answers of the first load must be in before the bodies are changed, or one of its
        // requests could be met with the unreadable body.
        for (QSignalSpy* spy : pages)
            QTRY_COMPARE_WITH_TIMEOUT(spy->count(), 1, 20000);
        QCOMPARE(user.username(), QStringLiteral("Ann"));

        for (const char* path : {"/2.0/user/me", "/2.0/user/me/charts"})
            web().set(path, body);
        for (const QString& list : LISTS)
            web().set("/2.0/user/me/" + list, body);
        // The same id again must still start a full load.
        user.id("me");
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 2, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(top.count(), 2, 20000);
        for (QSignalSpy* spy : pages) {
            QTRY_COMPARE_WITH_TIMEOUT(spy->count(), 2, 20000);
            // The first-page signal comes for an unreadable answer too, now with false, so a
            // receiver waiting for the load isn't left hanging.
            QCOMPARE(spy->last().first().toBool(), false);
        }
        // The old values are replaced by empty ones and not kept: "Ann" from the first load must
        // be gone.
        QCOMPARE(user.username(), QString());
        QCOMPARE(user.picture(), QString());
        QCOMPARE(user.country(), QString());
        QCOMPARE(user.accountType(), 0);
        QVERIFY(user.topTracks().isEmpty());
        for (const QString& list : LISTS)
            QVERIFY(stored(user, list).isEmpty());
        // Paging ended with the empty "next".
        const int replies = liveReplies();
        for (const QString& list : LISTS)
            more(user, list);
        QCOMPARE(liveReplies(), replies);
    }

    void givingUp()
    {
        web().set("/2.0/user/me", "STATUS 500 {\"error\":1}");
        DeezerUser user;
        QSignalSpy errors(&user, &DeezerUser::error);
        QSignalSpy loaded(&user, &DeezerUser::isLoaded);
        QSignalSpy tracks(&user, &DeezerUser::newTracks);
        ServiceTest::LogCapture log;
        user.id("me");
        // A longer wait than elsewhere, because the error is reported after the repeated attempts
        // have failed.
        QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, 60000);
        // The failing profile must not stop the rest of the load: the tracks still report.
        QTRY_COMPARE_WITH_TIMEOUT(tracks.count(), 1, 20000);
        int attempts = 0;
        for (const QString& target : m_standIn.targets())
            attempts += target == "GET /2.0/user/me";
        // One request and three repeats, which together give a single error signal.
        QCOMPARE(attempts, 4);
        QVERIFY(log.contains("DeezerUser::onError:"));
        QCOMPARE(loaded.count(), 0);
        QCOMPARE(errors.count(), 1);
    }

    void escapesAsPythonReadsThem()
    {
        const QByteArray body = "{\"name\":\"caf\\u00e9 \\ud83c\\udfb5 \\u0022q\\u0022 "
                                "\\u005c \\\\u0041 \\u005cu0041\"}";
        // Python's json module serves as an independent reader. The text goes in on stdin and
        // comes back as raw UTF-8 bytes, so the console's encoding has no part in it.
        const OrvaneTest::ProcessResult python = OrvaneTest::run(
            "python3",
            {"-c", "import sys, json; sys.stdout.buffer.write("
                   "json.loads(sys.stdin.read())['name'].encode('utf-8'))"},
            body);
        QCOMPARE(python.exitCode, 0);
        web().set("/2.0/user/me", body);
        DeezerUser user;
        QSignalSpy loaded(&user, &DeezerUser::isLoaded);
        user.id("me");
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 20000);
        QCOMPARE(user.username(), QString::fromUtf8(python.out));
        // The spelled-out text guards against both readers agreeing on a wrong result, for
        // instance an empty name.
        QCOMPARE(user.username(),
                 QString::fromUtf8("café 🎵 \"q\" \\ \\u0041 \\u0041"));
    }
};

ORVANE_TEST_MAIN(TestDeezerUser)
#include "tst_deezeruser.moc"
