#include "TestMain.h"

#include "DeezerAlbum.h"
#include "DeezerArtist.h"
#include "DeezerPlaylist.h"
#include "DeezerStandIn.h"

#include <QSignalSpy>
#include <QTemporaryDir>

namespace {
// Set on the client once in initTestCase(), so requests that carry a token end in
// "access_token=tok".
const QString TOKEN = QStringLiteral("tok");

// Builds the shape in which the client hands over lists: rows({1, 2}) gives two maps, {"id": 1}
// and {"id": 2}. Comparing a whole list with it also proves that the entries hold no further keys.
QVariantList rows(std::initializer_list<int> ids)
{
    QVariantList list;
    for (int id : ids)
        list << QVariantMap {{"id", id}};
    return list;
}
}

// The Deezer artist, album and playlist: what each load asks the Deezer
// client for, which answers each takes, and the reloads that follow the
// client's edits, against the web stand-in as the Deezer API.
class TestDeezerEntities : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    DeezerTest::StandIn m_standIn;

    // Dereferences the pointer unchecked, so it must not be used once cleanupTestCase() has reset
    // it.
    ServiceTest::WebStandIn& web() { return *m_standIn.web; }
    // The same instance that the objects under test listen to, which is why emitting one of its
    // signals in a test stands for an answer arriving.
    DeezerController* client() { return DeezerController::instance(); }

    // Waits until the stand-in has recorded count requests.
    bool waitForRequests(int count)
    {
        // The wait ends at count or more, then the exact number is required: with count 8, a log
        // that jumps from 7 to 9 returns false instead of timing out. A surplus request that
        // arrives after the return goes unnoticed here. Events are processed meanwhile, so answers
        // and their signals are delivered during the wait.
        return QTest::qWaitFor([&] { return web().log().size() >= count; }, 20000)
            && web().log().size() == count;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_standIn.start(m_dir.path()));
        client()->setAccessToken(TOKEN);
    }

    void cleanupTestCase()
    {
        m_standIn.web.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Runs before each test function and each data row, so request counts start from zero.
    void init() { web().reset(); }

    // One id() call makes the artist send four requests, whose answers come back as four separate
    // signals in no fixed order.
    void artistLoad()
    {
        web().set("/2.0/artist/27", "{\"id\":27,\"name\":\"Daft\",\"nb_album\":12,\"nb_fan\":900,"
                                    "\"radio\":true,\"picture\":\"http://p/27.jpg\"}");
        web().set("/2.0/artist/27/top", "{\"data\":[{\"id\":1},{\"id\":2}]}");
        web().set("/2.0/artist/27/related", "{\"data\":[{\"id\":3}]}");
        web().set("/2.0/artist/27/albums", "{\"data\":[{\"id\":4},{\"id\":5},{\"id\":6}]}");
        DeezerArtist artist;
        QCOMPARE(artist.getId(), 0);
        QSignalSpy loaded(&artist, &DeezerArtist::isLoaded);
        QSignalSpy top(&artist, &DeezerArtist::newTopTracks);
        QSignalSpy related(&artist, &DeezerArtist::newRelatedArtists);
        QSignalSpy albums(&artist, &DeezerArtist::newAlbums);
        artist.id(27);
        // The id is set at once, before an answer has arrived.
        QCOMPARE(artist.getId(), 27);
        // Waits on the sum because the order of the signals is open. A sum of 4 does not tell
        // which signals came; the three different list sizes checked below (2, 1 and 3) show that
        // each answer reached its own list.
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count() + top.count() + related.count() + albums.count(),
                                  4, 20000);
        const QString q = "?output=json&access_token=" + TOKEN;
        QCOMPARE(m_standIn.requests(),
                 DeezerTest::sorted({"GET /2.0/artist/27" + q, "GET /2.0/artist/27/top" + q,
                                     "GET /2.0/artist/27/related" + q,
                                     "GET /2.0/artist/27/albums?nb_items=500&output=json"
                                     "&access_token="
                                         + TOKEN}));
        QCOMPARE(artist.name(), QStringLiteral("Daft"));
        QCOMPARE(artist.numberAlbums(), 12);
        QCOMPARE(artist.numberFans(), 900);
        QCOMPARE(artist.hasRadio(), true);
        QCOMPARE(artist.picture(), QStringLiteral("http://p/27.jpg"));
        QCOMPARE(artist.topTracks().size(), 2);
        QCOMPARE(artist.relatedArtists().size(), 1);
        QCOMPARE(artist.albumsList().size(), 3);
        // Fans and comments are not asked for.
        QVERIFY(artist.artistFans().isEmpty());
        QVERIFY(artist.artistComments().isEmpty());
    }

    // Loading drops what the client still had under way for the artist or
    // album shown before.
    void loadCancelsThePrevious_data()
    {
        QTest::addColumn<bool>("isArtist");
        QTest::newRow("artist") << true;
        QTest::newRow("album") << false;
    }

    // Id 1 is answered late with track 91 and id 2 at once with track 92, so the number tells
    // whose answer was taken. The answers carry both "title" and "name", which lets one text serve
    // albums and artists.
    void loadCancelsThePrevious()
    {
        QFETCH(bool, isArtist);
        const QString kind = isArtist ? "artist" : "album";
        web().set("/2.0/" + kind + "/1",
                  "DELAY 1500 {\"id\":1,\"title\":\"Old\",\"name\":\"Old\",\"tracks\":{\"data\":"
                  "[{\"id\":91}]}}");
        web().set("/2.0/" + kind + "/1/top", "DELAY 1500 {\"data\":[{\"id\":91}]}");
        web().set("/2.0/" + kind + "/2",
                  "{\"id\":2,\"title\":\"New\",\"name\":\"New\",\"tracks\":{\"data\":"
                  "[{\"id\":92}]}}");
        web().set("/2.0/" + kind + "/2/top", "{\"data\":[{\"id\":92}]}");
        DeezerArtist artist;
        DeezerAlbum album;
        QSignalSpy artistLoaded(&artist, &DeezerArtist::isLoaded);
        QSignalSpy top(&artist, &DeezerArtist::newTopTracks);
        QSignalSpy albumLoaded(&album, &DeezerAlbum::isLoaded);
        QSignalSpy tracks(&album, &DeezerAlbum::newTrackList);
        if (isArtist) {
            artist.id(1);
            // The old request has to be on its way before the second id() call; otherwise there
            // would be nothing to cancel and the test would pass without proving anything.
            QTRY_VERIFY_WITH_TIMEOUT(m_standIn.targets().contains("GET /2.0/artist/1/top"), 20000);
            artist.id(2);
            QTRY_COMPARE_WITH_TIMEOUT(top.count(), 1, 20000);
        } else {
            album.id(1);
            // An album asks for the same path twice, once for its information and once for its
            // tracks, so both must have arrived before the switch.
            QTRY_COMPARE_WITH_TIMEOUT(m_standIn.targets().count("GET /2.0/album/1"), 2, 20000);
            album.id(2);
            QTRY_COMPARE_WITH_TIMEOUT(tracks.count(), 1, 20000);
        }
        // The stand-in answers the old requests about 1.5 s after they came.
        QTest::qWait(2500);
        // One signal of each kind means that the late answers for id 1 raised none; had they been
        // let through, the counts would be 2 and the name "Old".
        if (isArtist) {
            QCOMPARE(artistLoaded.count(), 1);
            QCOMPARE(top.count(), 1);
            QCOMPARE(artist.name(), QStringLiteral("New"));
            QCOMPARE(artist.topTracks(), rows({92}));
        } else {
            // The track list was awaited above, but the information travels in its own request and
            // may come later, hence another wait.
            QTRY_COMPARE_WITH_TIMEOUT(albumLoaded.count(), 1, 20000);
            QCOMPARE(tracks.count(), 1);
            QCOMPARE(album.title(), QStringLiteral("New"));
            // Compares the id alone, because an album's tracks can carry an added "artwork" key,
            // as albumSecondStep() checks, and would then not equal rows({92}).
            QCOMPARE(album.trackList().first().toMap().value("id").toInt(), 92);
        }
    }

    // An album loads in two steps. Its information answer names the artist, here 27, and only with
    // that id can it ask for the artist's albums and related artists.
    void albumSecondStep()
    {
        web().set("/2.0/album/302",
                  "{\"id\":302,\"title\":\"Discovery\",\"artist\":{\"id\":27,\"name\":\"Daft\"},"
                  "\"release_date\":\"2001-03-12\",\"label\":\"Virgin\",\"cover\":\"http://c/302\","
                  "\"tracks\":{\"data\":[{\"id\":1},{\"id\":2}]}}");
        web().set("/2.0/artist/27/albums", "{\"data\":[{\"id\":302},{\"id\":303}]}");
        web().set("/2.0/artist/27/related", "{\"data\":[{\"id\":8}]}");
        DeezerAlbum album;
        QSignalSpy loaded(&album, &DeezerAlbum::isLoaded);
        QSignalSpy tracks(&album, &DeezerAlbum::newTrackList);
        QSignalSpy albums(&album, &DeezerAlbum::newAlbums);
        QSignalSpy related(&album, &DeezerAlbum::newRelatedArtists);
        album.id(302);
        // Two signals belong to the first step and two to the second, so reaching 4 means that
        // both steps are done.
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count() + tracks.count() + albums.count() + related.count(),
                                  4, 20000);
        const QString q = "?output=json&access_token=" + TOKEN;
        // The album path stands twice, for information and for tracks. The request for the
        // artist's albums carries no token here, unlike the one an artist sends in artistLoad().
        QCOMPARE(m_standIn.requests(),
                 DeezerTest::sorted({"GET /2.0/album/302" + q, "GET /2.0/album/302" + q,
                                     "GET /2.0/artist/27/albums?nb_items=500&output=json",
                                     "GET /2.0/artist/27/related" + q}));
        QCOMPARE(album.title(), QStringLiteral("Discovery"));
        QCOMPARE(album.artist(), QStringLiteral("Daft"));
        QCOMPARE(album.releaseDate(), QStringLiteral("2001-03-12"));
        QCOMPARE(album.recordLabel(), QStringLiteral("Virgin"));
        QCOMPARE(album.artwork(), QStringLiteral("http://c/302"));
        QCOMPARE(album.trackList().size(), 2);
        // The tracks in the answer hold just an id; the album's own cover is copied into them as
        // "artwork".
        QCOMPARE(album.trackList().first().toMap().value("artwork").toString(),
                 QStringLiteral("http://c/302"));
        QCOMPARE(album.artistDiscography().size(), 2);
        QCOMPARE(album.relatedArtists(), rows({8}));
        QVERIFY(album.comments().isEmpty());
    }

    // However many information answers arrived, each later list reaches the
    // album once.
    void albumConnectsOnce()
    {
        // The answers to the load name another album: dropped.
        web().set("/2.0/album/5", "{\"id\":99}");
        DeezerAlbum album;
        QSignalSpy tracks(&album, &DeezerAlbum::newTrackList);
        album.id(5);
        // Lets the load finish first. Its information answer names 99 instead of 5 and starts no
        // second step, so the spies created next begin with nothing under way for them.
        QTRY_COMPARE_WITH_TIMEOUT(tracks.count(), 1, 20000);
        QSignalSpy albums(&album, &DeezerAlbum::newAlbums);
        QSignalSpy related(&album, &DeezerAlbum::newRelatedArtists);
        // Names the id the album has now, so it is accepted, and an artist, so that the second
        // step has something to ask for.
        const QVariantMap information {{"id", 5}, {"artist", QVariantMap {{"id", 27}}}};
        for (int i = 0; i < 3; ++i)
            emit client()->albumInformationChanged(information);
        // The three second steps, each answered once.
        QTRY_COMPARE_WITH_TIMEOUT(albums.count(), 3, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(related.count(), 3, 20000);
        // A single emission must raise each count by exactly one, 3 to 4. Had the three
        // information answers each added a connection, it would rise by three, to 6. The
        // comparison follows without a wait because the slots run inside the emit.
        emit client()->artistAlbumsChanged(rows({1, 2}));
        QCOMPARE(albums.count(), 4);
        QCOMPARE(album.artistDiscography(), rows({1, 2}));
        emit client()->artistRelatedChanged2(rows({3}));
        QCOMPARE(related.count(), 4);
        QCOMPARE(album.relatedArtists(), rows({3}));
        // The artist's albums can reach the album through either of two client signals, and both
        // end in newAlbums: 4 becomes 5.
        emit client()->artistAlbumsChanged2(rows({4}));
        QCOMPARE(albums.count(), 5);
    }

    // An information answer naming another id is a late one for the object
    // shown before: the header stays.
    void informationOfAnotherId()
    {
        // The answers to the loads name id 3 while the objects have id 2, so the headers are still
        // untouched when the emissions below begin.
        for (const char* kind : {"artist", "album", "playlist"})
            web().set(QStringLiteral("/2.0/") + kind + "/2", "{\"id\":3}");
        DeezerArtist artist;
        DeezerAlbum album;
        DeezerPlaylist playlist;
        QSignalSpy albumTracks(&album, &DeezerAlbum::newTrackList);
        QSignalSpy playlistTracks(&playlist, &DeezerPlaylist::newTrackList);
        artist.id(2);
        album.id(2);
        playlist.id(2);
        // Four requests from the artist and two each from the album and the playlist make 8.
        QTRY_COMPARE_WITH_TIMEOUT(web().log().size(), 8, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(albumTracks.count() + playlistTracks.count(), 2, 20000);
        // Created after the loads, so that these count only what the emissions below bring about.
        QSignalSpy artistLoaded(&artist, &DeezerArtist::isLoaded);
        QSignalSpy albumLoaded(&album, &DeezerAlbum::isLoaded);
        QSignalSpy playlistLoaded(&playlist, &DeezerPlaylist::isLoaded);
        // The matching id goes first and the old one last: if 1 were taken by mistake, "Old" would
        // stay behind as the name.
        for (int id : {2, 1}) {
            const QString name = id == 2 ? "New" : "Old";
            emit client()->artistInformationChanged({{"id", id}, {"name", name}});
            // For id 2 the album starts its second step although no artist is named, which adds
            // two requests to the 8 of the loads.
            emit client()->albumInformationChanged({{"id", id}, {"title", name}});
            emit client()->playlistInformationChanged({{"id", id}, {"title", name}});
        }
        QCOMPARE(artistLoaded.count(), 1);
        QCOMPARE(albumLoaded.count(), 1);
        QCOMPARE(playlistLoaded.count(), 1);
        QCOMPARE(artist.name(), QStringLiteral("New"));
        QCOMPARE(album.title(), QStringLiteral("New"));
        QCOMPARE(playlist.title(), QStringLiteral("New"));
        // An answer without an id is taken, its missing keys empty.
        emit client()->playlistInformationChanged({{"title", "Bare"}});
        // Two by now: the answer for id 2 and this one without an id; the one for id 1 did not
        // count.
        QCOMPARE(playlistLoaded.count(), 2);
        QCOMPARE(playlist.title(), QStringLiteral("Bare"));
        QCOMPARE(playlist.creatorId(), 0);
        QCOMPARE(playlist.duration(), 0);
        // The album's second step for the answer it took, before the next
        // test counts requests.
        QVERIFY(waitForRequests(10));
    }

    // Information and tracks come from the same playlist path in two requests, and just one of the
    // two carries the token.
    void playlistLoad()
    {
        web().set("/2.0/playlist/9", "{\"id\":9,\"title\":\"Mix\",\"duration\":3600,"
                                     "\"rating\":4,\"picture\":\"http://p/9\","
                                     "\"creator\":{\"id\":77},\"tracks\":{\"data\":[{\"id\":1}]}}");
        DeezerPlaylist playlist;
        QSignalSpy loaded(&playlist, &DeezerPlaylist::isLoaded);
        QSignalSpy tracks(&playlist, &DeezerPlaylist::newTrackList);
        playlist.id(9);
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count() + tracks.count(), 2, 20000);
        QCOMPARE(m_standIn.requests(),
                 DeezerTest::sorted({"GET /2.0/playlist/9?output=json",
                                     "GET /2.0/playlist/9?output=json&access_token=" + TOKEN}));
        QCOMPARE(playlist.title(), QStringLiteral("Mix"));
        QCOMPARE(playlist.duration(), 3600);
        QCOMPARE(playlist.rating(), 4);
        QCOMPARE(playlist.picture(), QStringLiteral("http://p/9"));
        QCOMPARE(playlist.creatorId(), 77);
        QCOMPARE(playlist.trackList(), rows({1}));

        // The user's playlists, and a playlist made.
        web().reset();
        web().set("/2.0/user/me/playlists", "{\"data\":[{\"id\":9},{\"id\":10}]}");
        QSignalSpy mine(&playlist, &DeezerPlaylist::newPlaylists);
        QSignalSpy made(&playlist, &DeezerPlaylist::myMusicChanged);
        playlist.loadAllPlaylists();
        QTRY_COMPARE_WITH_TIMEOUT(mine.count(), 1, 20000);
        QCOMPARE(playlist.playlists(), rows({9, 10}));
        // The name holds a space and an ampersand to test the encoding: sent as it is, the "&"
        // would end the title field in the form body and cut the name to "Road ".
        playlist.newPlaylist("Road & trip");
        QTRY_COMPARE_WITH_TIMEOUT(made.count(), 1, 20000);
        // The log is in order of arrival, so its last entry is the POST; the first is the request
        // for the user's playlists.
        const QJsonObject post = web().log().last().toObject();
        QCOMPARE(post.value("method").toString(), QStringLiteral("POST"));
        QCOMPARE(post.value("path").toString(), "/2.0/user/me/playlists?access_token=" + TOKEN);
        QCOMPARE(post.value("body").toString(), QStringLiteral("title=Road%20%26%20trip"));
        // Only myMusicChanged(): nothing more asked.
        QCOMPARE(web().log().size(), 2);
    }

    // A posted comment makes every loaded object ask for its comments
    // again; an object without an id asks nothing.
    void commentPosted()
    {
        DeezerArtist artist;
        DeezerAlbum album;
        DeezerPlaylist playlist;
        // These two keep id 0, to show that posting and reloading both depend on an id.
        DeezerArtist unloaded;
        DeezerPlaylist unloadedPlaylist;
        // No second step for the album: its answer names another.
        web().set("/2.0/album/302", "{\"id\":1}");
        artist.id(27);
        album.id(302);
        playlist.id(9);
        QVERIFY(waitForRequests(8));
        // Drops the 8 requests of the loads, 4 for the artist and 2 each for the others, so that
        // the list compared below holds just what the comment caused.
        web().reset();
        QSignalSpy artistComments(&artist, &DeezerArtist::newComments);
        QSignalSpy albumComments(&album, &DeezerAlbum::newAlbumComments);
        QSignalSpy playlistComments(&playlist, &DeezerPlaylist::newComments);
        // Nothing names object 0.
        unloaded.postComment("lost");
        unloadedPlaylist.postComment("lost");
        album.postComment("great & short");
        QTRY_COMPARE_WITH_TIMEOUT(artistComments.count() + albumComments.count()
                                      + playlistComments.count(),
                                  3, 20000);
        // One POST and three reloads. The "lost" comments and a reload for the two objects without
        // an id would show up as extra entries. The POST carries the token, the comment lists are
        // asked for without it.
        QCOMPARE(m_standIn.requests(),
                 DeezerTest::sorted({"POST /2.0/album/302/comments?access_token=" + TOKEN,
                                     "GET /2.0/artist/27/comments?output=json",
                                     "GET /2.0/album/302/comments?output=json",
                                     "GET /2.0/playlist/9/comments?output=json"}));
        // The log is searched for the POST by its method, since the reloads stand in the same log.
        for (const QJsonValue& v : web().log()) {
            if (v.toObject().value("method").toString() == "POST")
                QCOMPARE(v.toObject().value("body").toString(),
                         QStringLiteral("comment=great%20%26%20short"));
        }
    }

    void trackAddedAndRemoved()
    {
        DeezerPlaylist playlist;
        DeezerPlaylist unloaded;
        QSignalSpy tracks(&playlist, &DeezerPlaylist::newTrackList);
        playlist.id(9);
        QTRY_COMPARE_WITH_TIMEOUT(tracks.count(), 1, 20000);
        // The track list can arrive before the information request is logged. Both must be
        // recorded before the reset, or the late one would be counted with those of the next step.
        QVERIFY(waitForRequests(2));
        web().reset();
        // Called on the client and not on an object, so both playlists learn of the change in the
        // same way.
        client()->addTrackToPlaylist(100, 9);
        // The POST, then for each playlist object the user's playlists, and
        // for the loaded one the playlist again.
        QVERIFY(waitForRequests(5));
        // By now 5 requests are logged: the POST, two for the user's playlists and two for
        // playlist 9. The signal may lag behind them, so it has its own wait.
        QTRY_COMPARE_WITH_TIMEOUT(tracks.count(), 2, 20000);
        const QString q = "?output=json&access_token=" + TOKEN;
        QCOMPARE(m_standIn.requests(),
                 DeezerTest::sorted({"POST /2.0/playlist/9/tracks?access_token=" + TOKEN,
                                     "GET /2.0/user/me/playlists" + q,
                                     "GET /2.0/user/me/playlists" + q,
                                     "GET /2.0/playlist/9" + q, "GET /2.0/playlist/9?output=json"}));

        // Removing: only the loaded playlist sends, and reloads.
        web().reset();
        // Without an id this sends nothing, which the exact count of 3 below confirms: one DELETE
        // and the two requests of a reload.
        unloaded.removeTrackFromPlaylist(100);
        playlist.removeTrackFromPlaylist(100);
        QVERIFY(waitForRequests(3));
        QTRY_COMPARE_WITH_TIMEOUT(tracks.count(), 3, 20000);
        QCOMPARE(m_standIn.requests(),
                 DeezerTest::sorted({"DELETE /2.0/playlist/9/tracks?songs=100&access_token=" + TOKEN,
                                     "GET /2.0/playlist/9" + q, "GET /2.0/playlist/9?output=json"}));
    }

    // Every live object takes the lists of its kind, whoever asked.
    void listsReachEveryObject()
    {
        // Neither artist is given an id, which shows that lists are taken without matching them to
        // an artist.
        DeezerArtist first;
        DeezerArtist second;
        web().set("/2.0/album/5", "{\"id\":1}");
        DeezerAlbum album;
        album.id(5);
        QVERIFY(waitForRequests(2));
        // The load's answer named id 1 and was dropped; this one fits, and starts the album's
        // second step.
        emit client()->albumInformationChanged({{"id", 5}, {"artist", QVariantMap {{"id", 27}}}});
        QSignalSpy albumAlbums(&album, &DeezerAlbum::newAlbums);
        // No events are processed between here and the checks, so the answers of the second step
        // cannot replace the list 7 in between.
        emit client()->artistAlbumsChanged(rows({7}));
        QCOMPARE(first.albumsList(), rows({7}));
        QCOMPARE(second.albumsList(), rows({7}));
        QCOMPARE(album.artistDiscography(), rows({7}));
        QCOMPARE(albumAlbums.count(), 1);
        emit client()->artistFansChanged(rows({1}));
        QCOMPARE(first.artistFans(), rows({1}));
        emit client()->playlistFansChanged(rows({2}));
        emit client()->albumCommentsChanged(rows({3}));
        QCOMPARE(album.comments(), rows({3}));
        // Two requests from the load and two from the second step, awaited so that none is still
        // on its way when the objects are destroyed.
        QVERIFY(waitForRequests(4));
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so its moc code has
// to be included here, after the definition.
ORVANE_TEST_MAIN(TestDeezerEntities)
#include "tst_deezerentities.moc"
