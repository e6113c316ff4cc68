/*
 * Feeds playlist text to M3UPlaylist and checks the stream URLs it reports, the requests it sends
 * and the signal that ends the work. Table rows cover plain parsing, where no request may go out.
 * The remaining tests store playlists in a local web server, run a resolution through resolve()
 * and compare both the URLs and the request log. Server and settings are shared by the tests, so
 * init() puts both back before each one. Limits on time, size, redirects and number of fetches are
 * exercised with small values set by the test concerned.
 */
#include "TestMain.h"

#include "ServiceTestSupport.h"
#include "services/M3UPlaylist.h"
#include "services/ServiceSettings.h"

#include <QDir>
#include <QSignalSpy>

// Stream playlists: the line parsers, and whole resolutions of nested
// playlists served by the web stand-in, each ending in one parseComplete.
class TestM3UPlaylist : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    // Created in initTestCase() and deleted by hand in cleanupTestCase(), as it has no parent.
    // based() needs it, so neither that nor resolve() can run earlier.
    ServiceTest::WebStandIn* m_web = nullptr;

    struct Resolution
    {
        int count = 0;
        TrackId trackId;
        QStringList urls;
    };

    // Takes the text by value because QString::replace() edits in place, so the caller's string
    // keeps its placeholder. Text without {base} comes back unchanged.
    QString based(QString text) const { return text.replace("{base}", m_web->base()); }

    // Runs one playlist from text to signal and returns what was reported. The playlist lives on
    // the heap because its own slot ends its life with deleteLater(), as an owner in the program
    // could do. The signal can fire inside parseString(), so the connection has to exist before
    // that call.
    Resolution resolve(const QString& text, int waitMs = 30000)
    {
        Resolution result;
        auto* playlist = new M3UPlaylist;
        playlist->setTrackId(TrackId("TuneIn:s123", true));
        connect(playlist, &M3UPlaylist::parseComplete, this,
            [&result, playlist](const TrackId& id, const QStringList& urls) {
                ++result.count;
                result.trackId = id;
                result.urls = urls;
                playlist->deleteLater();
            });
        // A QPointer turns null when its object is destroyed, which lets the check below see the
        // deletion without touching freed memory.
        QPointer<M3UPlaylist> guard(playlist);
        playlist->parseString(based(text));
        // The QTest macros leave the enclosing function with a bare return, which does not compile
        // in one that returns a value. The lambda gives them a void function to leave; a failure
        // is still recorded, but resolve() itself goes on.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(result.count > 0, waitMs); }();
        // Nothing further arrives, and the owner's deletion went through.
        QTest::qWait(100);
        [&] { QVERIFY(guard.isNull()); }();
        [&] { QCOMPARE(result.count, 1); }();
        return result;
    }

    // Counts the entries of Linux's /proc/self/fd. QDir::System is needed to list the sockets and
    // pipes, whose links lead to no ordinary file. The number is useful only in comparison with
    // another count from the same process.
    static int openDescriptors()
    {
        return QDir("/proc/self/fd").entryList(QDir::Files | QDir::System).size();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The ini file lies in the temporary directory, which goes away with m_dir, so settings
        // written here do not outlast the run.
        Settings::initWithIni(m_dir.filePath("settings.ini"));
        m_web = new ServiceTest::WebStandIn;
        QVERIFY(m_web->isRunning());
    }

    void cleanupTestCase()
    {
        delete m_web;
        // No event loop runs after this point, so objects still waiting on deleteLater() are
        // deleted by sending those events directly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // QTest calls this before each test function and each data row. Without it the 1500 ms timeout
    // or the 4096 byte limit set by single tests would carry over into later ones, and so would
    // stored answers and logged requests.
    void init()
    {
        m_web->reset();
        Settings::setValue<int>(Settings::SECTION_SERVICES + Settings::PLAYLIST_TIMEOUT, 10000);
        Settings::setValue<int>(
            Settings::SECTION_SERVICES + Settings::PLAYLIST_MAX_BYTES, 1024 * 1024);
    }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("urls");

        QTest::newRow("PLS") << "[playlist]\nFile1=http://s/a.mp3\nTitle1=Radio A\nLength1=-1\n"
                                "NumberOfEntries=1\nVersion=2\n"
                             << QStringList { "http://s/a.mp3" };
        // Spaces around the header and the values are dropped, but the key is matched by case: the
        // file2 line yields nothing, so two of three entries remain.
        QTest::newRow("PLS with CR LF and spaces")
            << "  [playlist] \r\nFile1= http://s/a.mp3 \r\nfile2=http://s/lower\r\nFile3=http://s/b\r\n"
            << QStringList { "http://s/a.mp3", "http://s/b" };
        // The number in the key does not sort the result: File2 stands first in the text and is
        // reported first.
        QTest::newRow("PLS in line order") << "[playlist]\nFile2=http://s/2\nFile1=http://s/1\n"
                                           << QStringList { "http://s/2", "http://s/1" };
        QTest::newRow("M3U directives, empty line, spaces")
            << "#EXTM3U\n#EXTINF:-1,Radio\n\n   http://s/b.aac   \n"
            << QStringList { "http://s/b.aac" };
        QTest::newRow("M3U with CR LF") << "#EXTM3U\r\nhttp://s/c\r\nhttp://s/d\r\n"
                                        << QStringList { "http://s/c", "http://s/d" };
        // The suffix test is case-sensitive. These two are reported as streams and are not fetched
        // as nested playlists.
        QTest::newRow("upper-case .M3U is a stream")
            << "http://s/list.M3U\nhttp://s/list.PLS" << QStringList { "http://s/list.M3U", "http://s/list.PLS" };
        QTest::newRow("playlist suffix only in the query")
            << "http://s/a.mp3?x.m3u" << QStringList { "http://s/a.mp3?x.m3u" };
        QTest::newRow("duplicates kept, any scheme")
            << "rtsp://s/x\nmms://s/y\nrtsp://s/x"
            << QStringList { "rtsp://s/x", "mms://s/y", "rtsp://s/x" };
        // An empty result is still reported: parse() expects one signal with an empty list for
        // this row and the two after it.
        QTest::newRow("nothing valid") << "#EXTM3U\n\n \r\n" << QStringList {};
        QTest::newRow("empty text") << "" << QStringList {};
        QTest::newRow("PLS without entries") << "[playlist]\nNumberOfEntries=0\n"
                                             << QStringList {};
    }

    // There is no wait between parseString() and the count, so text without nested playlists has
    // to complete before the call returns. That also makes a playlist on the stack sufficient
    // here.
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, urls);
        M3UPlaylist playlist;
        playlist.setTrackId(TrackId("TuneIn:s9"));
        QSignalSpy complete(&playlist, &M3UPlaylist::parseComplete);
        playlist.parseString(text);
        QCOMPARE(complete.count(), 1);
        QCOMPARE(complete.first().at(0).value<TrackId>().toString(), QStringLiteral("TuneIn:s9"));
        QCOMPARE(complete.first().at(1).toStringList(), urls);
        QVERIFY(m_web->log().isEmpty());
    }

    // parsePLS() and parseM3U() merely sort lines into pending() and urls(), and a second call
    // adds to what the first one left. The "#x.m3u" line shows that a leading # wins over a
    // playlist suffix.
    void lineParsersFetchNothing()
    {
        M3UPlaylist playlist;
        QSignalSpy complete(&playlist, &M3UPlaylist::parseComplete);
        playlist.parsePLS({ "File1=" + m_web->base() + "/a.pls", "File2=http://s/1" });
        playlist.parseM3U({ m_web->base() + "/b.m3u", "#x.m3u" });
        QCOMPARE(playlist.pending(), QStringList({ m_web->base() + "/a.pls", m_web->base() + "/b.m3u" }));
        QCOMPARE(playlist.urls(), QStringList { "http://s/1" });
        // Runs the event loop for a while, since a request started by mistake would reach the
        // server only then.
        QTest::qWait(200);
        QCOMPARE(complete.count(), 0);
        QVERIFY(m_web->log().isEmpty());
    }

    // Nested playlists wait in a queue. The text gives s1 and s2 and queues a and b; a gives s3
    // and queues c; b gives s4 and queues d; then c gives s5 and d gives s6. Going depth first
    // would put s5 before s4.
    void nestedBreadthFirst()
    {
        m_web->set("/a.m3u", "#EXTM3U\n{base}/s3\n{base}/c.m3u\n");
        m_web->set("/b.pls", "[playlist]\r\nFile1={base}/s4\r\nFile2={base}/d.pls\r\n");
        m_web->set("/c.m3u", "{base}/s5\n");
        m_web->set("/d.pls", "[playlist]\nFile1={base}/s6\n");
        const Resolution r
            = resolve("http://r/s1.mp3\n{base}/a.m3u\n{base}/b.pls\nhttp://r/s2.mp3\n");
        QCOMPARE(r.trackId.toString(), QStringLiteral("TuneIn:s123"));
        QVERIFY(r.trackId.isRadio());
        QCOMPARE(r.urls,
            QStringList({ "http://r/s1.mp3", "http://r/s2.mp3", based("{base}/s3"),
                based("{base}/s4"), based("{base}/s5"), based("{base}/s6") }));
        QCOMPARE(m_web->paths(), QStringList({ "/a.m3u", "/b.pls", "/c.m3u", "/d.pls" }));
        // A nested fetch carries nothing but its URL.
        for (const QJsonValue& entry : m_web->log())
            QVERIFY(!entry.toObject().value("headers").toObject().contains("x-test"));
    }

    // Each stored entry is "path=answer", where an answer starting with REDIRECT or STATUS directs
    // the server instead of being a body. The paths column lists the requests expected, in order.
    void endings_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<QStringList>("paths");

        // The target is resolved against the address that redirected: sub/t.m3u seen from /r/x.m3u
        // becomes /r/sub/t.m3u.
        QTest::newRow("relative redirect")
            << QStringList { "/r/x.m3u=REDIRECT sub/t.m3u", "/r/sub/t.m3u={base}/s7" }
            << "{base}/r/x.m3u" << QStringList { "{base}/s7" }
            << QStringList { "/r/x.m3u", "/r/sub/t.m3u" };
        // A playlist already fetched is not requested again, so a cycle ends by itself and the
        // streams beside it are kept.
        QTest::newRow("self reference")
            << QStringList { "/self.m3u={base}/s8\n{base}/self.m3u" } << "{base}/self.m3u"
            << QStringList { "{base}/s8" } << QStringList { "/self.m3u" };
        QTest::newRow("two playlists naming each other")
            << QStringList { "/p.m3u={base}/q.m3u\n{base}/sp", "/q.m3u={base}/p.m3u\n{base}/sq" }
            << "{base}/p.m3u" << QStringList { "{base}/sp", "{base}/sq" }
            << QStringList { "/p.m3u", "/q.m3u" };
        // The visited check covers redirect targets too: l2 leads back to l1, which is not
        // requested twice. The stream in the text survives the failed fetch.
        QTest::newRow("redirect loop")
            << QStringList { "/l1.m3u=REDIRECT {base}/l2.m3u", "/l2.m3u=REDIRECT /l1.m3u" }
            << "{base}/l1.m3u\nhttp://r/after" << QStringList { "http://r/after" }
            << QStringList { "/l1.m3u", "/l2.m3u" };
        QTest::newRow("404, then the next playlist")
            << QStringList { "/gone.m3u=STATUS 404", "/ok.m3u={base}/s9" }
            << "{base}/gone.m3u\n{base}/ok.m3u" << QStringList { "{base}/s9" }
            << QStringList { "/gone.m3u", "/ok.m3u" };
        QTest::newRow("file: playlist not fetched, file: stream reported")
            << QStringList {} << "file:///etc/hostname.m3u\nfile:///music/a.mp3"
            << QStringList { "file:///music/a.mp3" } << QStringList {};
        QTest::newRow("redirect to file: refused")
            << QStringList { "/tofile.m3u=REDIRECT file:///etc/passwd.m3u" }
            << "{base}/tofile.m3u" << QStringList {} << QStringList { "/tofile.m3u" };
        // The hops are chain to 4, 4 to 3, 3 to 2, 2 to 1 and 1 to 0, which makes five. The last
        // answer's body, "redirected", is then read as a stream line.
        QTest::newRow("five redirects followed")
            << QStringList { "/chain.m3u=REDIRECT {base}/redirect/4" } << "{base}/chain.m3u"
            << QStringList { "redirected" }
            << QStringList { "/chain.m3u", "/redirect/4", "/redirect/3", "/redirect/2",
                   "/redirect/1", "/redirect/0" };
        // Starting at 5, the fifth hop reaches /redirect/1. Its redirect to 0 would be the sixth,
        // so /redirect/0 is missing from the paths.
        QTest::newRow("sixth redirect refused")
            << QStringList { "/chain.m3u=REDIRECT {base}/redirect/5" } << "{base}/chain.m3u"
            << QStringList {}
            << QStringList { "/chain.m3u", "/redirect/5", "/redirect/4", "/redirect/3",
                   "/redirect/2", "/redirect/1" };
    }

    void endings()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, text);
        QFETCH(QStringList, urls);
        QFETCH(QStringList, paths);
        for (const QString& entry : stored) {
            // Splits at the first equals sign, so the answer may contain more of them.
            const int equals = entry.indexOf('=');
            m_web->set(entry.left(equals), entry.mid(equals + 1).toLatin1());
        }
        ServiceTest::LogCapture capture;
        const Resolution r = resolve(text);
        QStringList expected;
        for (const QString& url : urls)
            expected << based(url);
        QCOMPARE(r.urls, expected);
        QCOMPARE(m_web->paths(), paths);
        // The rows named here resolve without a failed fetch or refused address that must be
        // logged. A new row that ends in the same way has to be added, or the log check below
        // fails for it.
        if (QString(QTest::currentDataTag()) != "self reference"
            && QString(QTest::currentDataTag()) != "two playlists naming each other"
            && QString(QTest::currentDataTag()) != "relative redirect"
            && QString(QTest::currentDataTag()) != "five redirects followed")
            QVERIFY(capture.contains("M3UPlaylist resolve:"));
    }

    // The lower bound shows that the first fetch really used up its time; 1400 instead of 1500 ms
    // leaves room for coarse timers. The second playlist must still be fetched afterwards.
    void stalledFetchTimesOut()
    {
        Settings::setValue<int>(Settings::SECTION_SERVICES + Settings::PLAYLIST_TIMEOUT, 1500);
        m_web->set("/slow.m3u", "STALL");
        m_web->set("/fine.m3u", "{base}/s10");
        ServiceTest::LogCapture capture;
        QElapsedTimer clock;
        clock.start();
        const Resolution r = resolve("{base}/slow.m3u\n{base}/fine.m3u");
        QVERIFY(clock.elapsed() >= 1400);
        QCOMPARE(r.urls, QStringList { based("{base}/s10") });
        QVERIFY(capture.contains("no answer in time"));
    }

    // A playlist over the limit is dropped whole: the huge one has complete lines within its first
    // 4096 bytes, yet none is reported.
    void oversizePlaylistSkipped()
    {
        Settings::setValue<int>(Settings::SECTION_SERVICES + Settings::PLAYLIST_MAX_BYTES, 4096);
        QByteArray huge;
        while (huge.size() < 400000)
            huge += "http://r/stream-from-a-huge-playlist\n";
        m_web->set("/huge.m3u", huge);
        // Just under the limit: 4000 + 1 + 14 = 4015 bytes. The run of # counts as one comment
        // line, which leaves a single stream.
        m_web->set("/small.m3u", QByteArray(4000, '#') + "\nhttp://r/small");
        ServiceTest::LogCapture capture;
        const Resolution r = resolve("{base}/huge.m3u\n{base}/small.m3u");
        QCOMPARE(r.urls, QStringList { "http://r/small" });
        QVERIFY(capture.contains("longer than"));
    }

    // Twenty playlists with one stream each make the number of URLs equal the number of fetches.
    // Numbers 0 to 15 are fetched, 16 to 19 are dropped, and the signal still comes.
    void atMostSixteenFetches()
    {
        QString text;
        for (int i = 0; i < 20; ++i) {
            m_web->set(QStringLiteral("/n%1.m3u").arg(i), QStringLiteral("http://r/%1").arg(i).toLatin1());
            text += QStringLiteral("{base}/n%1.m3u\n").arg(i);
        }
        const Resolution r = resolve(text);
        QCOMPARE(r.urls.size(), 16);
        QCOMPARE(r.urls.first(), QStringLiteral("http://r/0"));
        QCOMPARE(r.urls.last(), QStringLiteral("http://r/15"));
        QCOMPARE(m_web->log().size(), 16);
    }

    void descriptorsReturnAfterManyResolutions()
    {
        m_web->set("/one.m3u", "{base}/s11\n");
        // A first resolution before the baseline is taken, so descriptors that are opened once and
        // then kept are already counted in it.
        resolve("{base}/one.m3u");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const int before = openDescriptors();
        // Written out instead of calling resolve(), whose closing wait of 100 ms would add 20
        // seconds over 200 rounds. The slot itself returns void, so the macros can be used
        // directly.
        for (int i = 0; i < 200; ++i) {
            Resolution r;
            auto* playlist = new M3UPlaylist;
            connect(playlist, &M3UPlaylist::parseComplete, this,
                [&r, playlist](const TrackId&, const QStringList& urls) {
                    ++r.count;
                    r.urls = urls;
                    playlist->deleteLater();
                });
            playlist->parseString(based("{base}/one.m3u"));
            QTRY_COMPARE_WITH_TIMEOUT(r.count, 1, 20000);
            QCOMPARE(r.urls.size(), 1);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Sockets may close some event loop turns after their owners are gone, hence the retrying
        // check. Fewer descriptors than before is fine, since one open at the baseline may have
        // closed since.
        QTRY_VERIFY_WITH_TIMEOUT(openDescriptors() <= before, 10000);
    }
};

// The .moc include that follows is required because the Q_OBJECT class is defined in a .cpp file,
// so moc's code must be compiled where the class is visible.
ORVANE_TEST_MAIN(TestM3UPlaylist)
#include "tst_m3uplaylist.moc"
