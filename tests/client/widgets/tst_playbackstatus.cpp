#include "TestMain.h"

#include "ArtworkStandIns.h"
#include "WidgetProbes.h"

#include "ActionManager.h"
#include "ActionSequenceStepper.h"
#include "ClientDb.h"
#include "ClientImageCache.h"
#include "DatabasePaths.h"
#include "ElidedTextLabel.h"
#include "PixmapButton.h"
#include "PlaybackInfo.h"
#include "PlaybackStatus.h"
#include "PlaybackStatusPrivate.h"
#include "RPCNode.h"
#include "Room.h"
#include "ScalingPixmapLabel.h"
#include "services/ServiceSettings.h"

#include <QAction>
#include <QActionGroup>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSlider>

using namespace WidgetProbes;

namespace {

// The library rows the panel describes, written by python3's sqlite3 into
// the replica: durations in milliseconds, the artwork ids URLs given as
// arguments (grey 43/255, grey 44/255, a dark logo on transparent, white).
const char* const PANEL_ROWS = R"py(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("INSERT INTO artist (id, name, performer) VALUES (900, 'Ada Artist', 1)")
db.execute("INSERT INTO album (id, title, performer, source, sourceMask, cover_id) VALUES (900, 'Blue Album', 900, 1, 2, NULL)")
db.execute("INSERT INTO album (id, title, performer, source, sourceMask, cover_id) VALUES (901, '', 900, 1, 2, NULL)")
rows = [(1, 'Two Hundred', 200000, None, 900), (2, 'Long One', 4000000, None, 900),
        (3, 'Short One', 3000, None, 900), (4, 'No Length', 0, None, 900),
        (5, 'Grey 43', 200000, sys.argv[2], 900), (6, 'Grey 44', 200000, sys.argv[3], 900),
        (7, 'Dark Logo', 200000, sys.argv[4], 900), (8, 'White', 200000, sys.argv[5], 900),
        (9, 'No Album', 200000, None, 901)]
for id, title, duration, image, album in rows:
    db.execute("UPDATE track SET title = ?, duration = ?, image_id = ?, album = ?, performer = 900 WHERE id = ?",
               (title, duration, image, album, id))
db.commit()
)py";

QImage argb(const QPixmap& pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

// The two pictures differ in no channel of any pixel by more than 2.
bool alike(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (qAbs(qRed(p) - qRed(q)) > 2 || qAbs(qGreen(p) - qGreen(q)) > 2
                || qAbs(qBlue(p) - qBlue(q)) > 2 || qAbs(qAlpha(p) - qAlpha(q)) > 2)
                return false;
        }
    }
    return true;
}

QImage resourceImage(const QString& name)
{
    return argb(QPixmap(":/playbackstatus/" + name));
}

// A dark disc on a transparent ground, as a station's logo may be.
QImage darkLogo()
{
    QImage logo(73, 73, QImage::Format_ARGB32);
    logo.fill(Qt::transparent);
    QPainter painter(&logo);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x20, 0x20, 0x20));
    painter.drawEllipse(QRectF(16, 16, 41, 41));
    return logo;
}

}

// The now-playing panel against a room of two player stand-ins on
// 127.0.0.1, describing rows of a replica and streams; the artwork comes
// through the artwork cache from servers on 127.0.0.1. The shuffle and
// repeat actions are registered here as the main window registers them,
// each sending its request to the room.
class TestPlaybackStatus : public QObject
{
    Q_OBJECT

    ArtworkStandIns artworkStandIns;
    QTemporaryDir dir;
    QProcess* logoServer = nullptr;
    std::unique_ptr<ClientDb> db;
    std::unique_ptr<LocalPellor> standInA, standInB;
    QSharedPointer<Node> nodeA, nodeB;
    QActionGroup* repeatGroup = nullptr;
    Room* room = nullptr;
    PlaybackStatus* panel = nullptr;
    // The players' events before the test's own.
    int fromA = 0, fromB = 0;

    template<typename T> T* child(const char* name) { return panel->findChild<T*>(name); }
    QLabel* label(const char* name) { return child<QLabel>(name); }
    ElidedTextLabel* line(const char* name) { return child<ElidedTextLabel>(name); }
    QSlider* timeline() { return child<QSlider>("timeline"); }
    PixmapButton* button(const char* name) { return child<PixmapButton>(name); }
    PlaybackStatus::PlaybackStatusPrivate* inside()
    {
        return panel->findChild<PlaybackStatus::PlaybackStatusPrivate*>();
    }
    static QAction* action(const char* name) { return ActionManager::instance()->get(name); }
    bool shown(QWidget* w) { return w->isVisibleTo(panel); }
    QImage repeatPicture() { return argb(button("repeatbutton")->icon().pixmap(QSize(20, 16))); }
    QString checkedRepeat()
    {
        QAction* checked = repeatGroup->checkedAction();
        return checked ? checked->objectName() : QString();
    }

    // The first player reports this playback state; the room asks for it.
    bool report(const QString& json)
    {
        QSignalSpy changed(room, &Room::playbackChanged);
        if (!standInA->commandDone("playback " + json)
            || !standInA->commandDone("notify playbackStateChanged []"))
            return false;
        QElapsedTimer waited;
        waited.start();
        while (changed.isEmpty() && waited.elapsed() < 10000)
            changed.wait(100);
        return !changed.isEmpty();
    }

    // Every call this program made to the stand-in has been handled.
    static bool settled(const QSharedPointer<Node>& node)
    {
        node->synchronousCall(QStringLiteral("echo"), {});
        return static_cast<RPCNode*>(node.data())->pendingCallbacks() == 0;
    }

    // The panel's 500 ms refresh of the times has run once more.
    bool refreshed()
    {
        QSignalSpy tick(&inside()->timer, &QTimer::timeout);
        return tick.wait(5000);
    }

    // Both players have had, and shown, every call made to them so far.
    bool bothSettled() { return settledStandIn(*standInA, nodeA) && settledStandIn(*standInB, nodeB); }

    // The requests each player has had since its event `from`, as
    // "method [params]", of the given methods.
    static QStringList requests(LocalPellor* standIn, int from, const QStringList& methods)
    {
        QStringList sent;
        const QList<QJsonObject> events = standIn->events();
        for (int i = from; i < events.size(); ++i) {
            const QJsonObject& e = events.at(i);
            const QString method = e.value("method").toString();
            if (e.value("event") == "rpc" && methods.contains(method)) {
                sent << method + " "
                        + QString::fromUtf8(QJsonDocument(e.value("params").toArray()).toJson(QJsonDocument::Compact));
            }
        }
        return sent;
    }

    bool startLogoServer(const QString& folder, quint16* port)
    {
        logoServer = new QProcess;
        logoServer->setProcessChannelMode(QProcess::MergedChannels);
        logoServer->start(QStringLiteral(ORVANE_PYTHON3),
                          {"-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", folder});
        // "Serving HTTP on 127.0.0.1 port N (http://127.0.0.1:N/) ..."
        const QByteArray first = OrvaneTest::readLine(logoServer, 30000);
        const QRegularExpressionMatch match
            = QRegularExpression(" port (\\d+) ").match(QString::fromUtf8(first));
        *port = match.hasMatch() ? quint16(match.captured(1).toUInt()) : 0;
        return *port != 0;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(!useClientStyleSheet().isEmpty());
        const QByteArray failed = artworkStandIns.start();
        QVERIFY2(failed.isEmpty(), failed.constData());
        // The stream's service client asks nothing outside this machine.
        for (const Settings::Key& host : {Settings::TUNEIN_HOST, Settings::TUNEIN_SECURE_HOST})
            Settings::setValue<QString>(Settings::SECTION_SERVICES + host, "127.0.0.1:1");

        QVERIFY(dir.isValid());
        QVERIFY(QDir().mkpath(dir.filePath("art")));
        QVERIFY(darkLogo().save(dir.filePath("art/logo.png")));
        quint16 logoPort = 0;
        QVERIFY2(startLogoServer(dir.filePath("art"), &logoPort), "python3 -m http.server did not start");

        QVERIFY(QDir().mkpath(dir.filePath("db")));
        setDatabaseDir(dir.filePath("db"));
        OrvaneTest::ProcessResult made = OrvaneTest::runPython(
            "fixtures/make_library.py", {dbFilePath(), "--tracks", "20", "--albums", "3", "--artists", "3",
                                         "--genres", "1", "--sources", "1", "--users", "1", "--streamed",
                                         "0", "--playlists", "0"},
            QByteArray(), 120000);
        QVERIFY2(made.exitCode == 0, made.err.constData());
        const ImageServer& images = artworkStandIns.server;
        made = OrvaneTest::run("python3", {"-c", PANEL_ROWS, dbFilePath(),
                                           images.pngUrl(QSize(73, 73), QColor(43, 43, 43)),
                                           images.pngUrl(QSize(73, 73), QColor(44, 44, 44)),
                                           QString("http://127.0.0.1:%1/logo.png").arg(logoPort),
                                           images.pngUrl(QSize(73, 73), Qt::white)});
        QVERIFY2(made.exitCode == 0, made.err.constData());
        db = std::make_unique<ClientDb>();
        QVERIFY(db->init());

        ActionManager* actions = ActionManager::instance();
        const QList<QPair<const char*, const char*>> names {{"shuffle", "Shuffle"}, {"cancelRepeat", "No Repeat"},
                                                            {"repeat", "Repeat All"}, {"repeatOnce", "Repeat Track"}};
        repeatGroup = new QActionGroup(this);
        for (const auto& name : names) {
            QAction* created = actions->create(name.first, name.second);
            created->setObjectName(name.first);
            created->setCheckable(true);
            if (qstrcmp(name.first, "shuffle") != 0)
                repeatGroup->addAction(created);
        }

        nodeA = connectToStandIn(standInA, {"--name", "Kitchen"});
        nodeB = connectToStandIn(standInB, {"--name", "Hall"});
        QVERIFY(nodeA && nodeB);
    }

    void init()
    {
        QVERIFY(standInA->commandDone("playback {}"));
        room = new Room;
        QSignalSpy changed(room, &Room::playbackChanged);
        room->setNodes({nodeA, nodeB});
        QVERIFY(changed.wait(10000));
        // The main window's handlers of the four actions.
        connect(action("shuffle"), &QAction::toggled, room, &Room::setShuffle);
        connect(action("cancelRepeat"), &QAction::toggled, room, qOverload<bool>(&Room::cancelRepeat));
        connect(action("repeat"), &QAction::toggled, room, qOverload<bool>(&Room::setRepeat));
        connect(action("repeatOnce"), &QAction::toggled, room, qOverload<bool>(&Room::setRepeatOnce));
        panel = new PlaybackStatus(room, nullptr);
        panel->show();
        QVERIFY(bothSettled());
        fromA = standInA->events().size();
        fromB = standInB->events().size();
    }

    void cleanup()
    {
        delete panel;
        delete room;
        QTRY_VERIFY_WITH_TIMEOUT(settled(nodeA) && settled(nodeB), 20000);
        standInA->clear();
        standInB->clear();
    }

    void cleanupTestCase()
    {
        nodeA.reset();
        nodeB.reset();
        db.reset();
        if (logoServer) {
            logoServer->kill();
            logoServer->waitForFinished(10000);
            delete logoServer;
        }
        artworkStandIns.stop();
    }

    // The time fields for a report: the elapsed text, the remaining text
    // (empty: hidden) and the time line (-1: hidden).
    void times_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("elapsed");
        QTest::addColumn<QString>("remaining");
        QTest::addColumn<int>("line");

        QTest::newRow("59.5 rounds up") << R"({"track":"1","time":59.5})" << "1:00" << "-2:21" << 297;
        QTest::newRow("3599.4 rounds down") << R"({"track":"2","time":3599.4})" << "59:59" << "-6:41" << 899;
        QTest::newRow("an hour") << R"({"track":"2","time":3600})" << "1:00:00" << "-6:40" << 900;
        QTest::newRow("d 200, e 50") << R"({"track":"1","time":50})" << "0:50" << "-2:30" << 250;
        QTest::newRow("d 4000, e 0") << R"({"track":"2","time":0})" << "0:00" << "-1:06:40" << 0;
        QTest::newRow("d 3, e 1 cut") << R"({"track":"3","time":1})" << "0:01" << "-0:02" << 333;
        QTest::newRow("stream buffering") << R"({"track":"TuneIn:s99","time":0.4})" << "Buffering..." << ""
                                          << -1;
        QTest::newRow("stream playing") << R"({"track":"TuneIn:s99","time":75})" << "1:15" << "" << -1;
        QTest::newRow("track at 0.4, no buffering") << R"({"track":"1","time":0.4})" << "0:00" << "-3:20" << 2;
        QTest::newRow("d 0: elapsed only") << R"({"track":"4","time":42})" << "0:42" << "" << -1;
        QTest::newRow("past the end") << R"({"track":"1","time":250})" << "4:10" << "-0:00" << 1000;
        QTest::newRow("before the start") << R"({"track":"1","time":-3})" << "0:00" << "-3:20" << 0;
        QTest::newRow("far before the start") << R"({"track":"1","time":-90000})" << "0:00" << "-3:20" << 0;
    }

    void times()
    {
        QFETCH(QString, report);
        QFETCH(QString, elapsed);
        QFETCH(QString, remaining);
        QFETCH(int, line);
        QVERIFY(this->report(report));
        QVERIFY(shown(label("elapsed")));
        QCOMPARE(label("elapsed")->text(), elapsed);
        QCOMPARE(shown(label("remaining")), !remaining.isEmpty());
        QCOMPARE(shown(timeline()), line >= 0);
        if (!remaining.isEmpty())
            QCOMPARE(label("remaining")->text(), remaining);
        if (line >= 0)
            QCOMPARE(timeline()->value(), line);
        // The refresh every 500 ms shows the same from the same report.
        QVERIFY(refreshed());
        QCOMPARE(label("elapsed")->text(), elapsed);
        if (line >= 0)
            QCOMPARE(timeline()->value(), line);
    }

    // The texts of a track, of a track without album and of a stream;
    // nothing playing shows no times and its own texts.
    void texts_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<QStringList>("lines"); // title, subtitle (empty: hidden), supertitle
        QTest::addColumn<bool>("elapsedShown");
        QTest::newRow("track") << R"({"track":"1"})" << QStringList {"Two Hundred", "Blue Album", "Ada Artist"}
                               << true;
        QTest::newRow("no album") << R"({"track":"9"})" << QStringList {"No Album", "", "Ada Artist"} << true;
        QTest::newRow("stream") << R"({"track":"TuneIn:s99"})" << QStringList {"TuneIn Radio", "", ""} << true;
        QTest::newRow("nothing") << "{}" << QStringList {"Nothing playing", "", "Orvane"} << false;
    }

    void texts()
    {
        QFETCH(QString, report);
        QFETCH(QStringList, lines);
        QFETCH(bool, elapsedShown);
        QVERIFY(this->report(report));
        QCOMPARE(line("mediatypelabel")->text(), lines.at(0));
        QCOMPARE(shown(line("playbackBottomText")), !lines.at(1).isEmpty());
        if (!lines.at(1).isEmpty())
            QCOMPARE(line("playbackBottomText")->text(), lines.at(1));
        QCOMPARE(line("playbackArtist")->text(), lines.at(2));
        QCOMPARE(shown(label("elapsed")), elapsedShown);
        QVERIFY(shown(button("shufflebutton")) && shown(button("repeatbutton")));
    }

    // While the user holds the handle the refresh leaves the line where it is.
    void heldHandleStays()
    {
        QVERIFY(report(R"({"track":"1","time":50,"can-seek":true})"));
        QCOMPARE(timeline()->value(), 250);
        timeline()->setSliderDown(true);
        QVERIFY(report(R"({"track":"1","time":100,"can-seek":true})"));
        QCOMPARE(label("elapsed")->text(), QString("1:40"));
        QCOMPARE(timeline()->value(), 250);
        QVERIFY(refreshed());
        QCOMPARE(timeline()->value(), 250);
        timeline()->setSliderDown(false);
        QVERIFY(report(R"({"track":"1","time":100,"can-seek":true})"));
        QCOMPARE(timeline()->value(), 500);
    }

    // d 200 s, the line at 500: "seekTo" 100000 ms at each player, once; a
    // refresh between the step and the seek does not move the line back.
    void seekToLine()
    {
        QVERIFY(report(R"({"track":"1","time":20,"can-seek":true})"));
        QVERIFY(timeline()->isEnabled());
        timeline()->setSliderPosition(500);
        QMetaObject::invokeMethod(inside(), "updateTime", Qt::DirectConnection);
        QCOMPARE(timeline()->value(), 500);
        QSignalSpy fired(&inside()->seekLimiter, qOverload<int>(&SignalRateLimiter::firedN));
        QVERIFY(fired.wait(5000));
        QVERIFY(bothSettled());
        QCOMPARE(requests(standInA.get(), fromA, {"seekTo"}), QStringList {"seekTo [100000]"});
        QCOMPARE(requests(standInB.get(), fromB, {"seekTo"}), QStringList {"seekTo [100000]"});
    }

    // Ten steps within 50 ms: one seek, to the last step, 100 ms after it.
    void seekBurst()
    {
        QVERIFY(report(R"({"track":"1","time":20,"can-seek":true})"));
        QSignalSpy fired(&inside()->seekLimiter, qOverload<int>(&SignalRateLimiter::firedN));
        QElapsedTimer sinceLast;
        QElapsedTimer burst;
        qint64 firedAfter = -1;
        connect(&inside()->seekLimiter, qOverload<>(&SignalRateLimiter::fired), this,
                [&] { firedAfter = sinceLast.elapsed(); });
        burst.start();
        for (int i = 0; i < 10; ++i) {
            timeline()->setSliderPosition(401 + i);
            sinceLast.start();
        }
        const qint64 burstMs = burst.elapsed();
        QVERIFY(fired.wait(5000));
        if (burstMs < 250) {
            QCOMPARE(fired.count(), 1);
            QCOMPARE(fired.first().first().toInt(), 10);
            // A coarse timer may fire up to 5% early, and this clock started
            // just after the limiter's.
            QVERIFY2(firedAfter >= 90 && firedAfter < 5000, qPrintable(QString::number(firedAfter)));
        }
        QVERIFY(bothSettled());
        for (const QStringList& seeks : {requests(standInA.get(), fromA, {"seekTo"}),
                                         requests(standInB.get(), fromB, {"seekTo"})}) {
            QVERIFY(!seeks.isEmpty());
            QCOMPARE(seeks.last(), QString("seekTo [82000]"));
            if (burstMs < 250)
                QCOMPARE(seeks.size(), 1);
        }
    }

    // A drag of one second seeks at least every 250 ms on the way: a seek
    // comes at the first step 250 ms after the first step since the last
    // seek, so between two seeks lie at most 250 ms and two steps.
    void seekDrag()
    {
        QVERIFY(report(R"({"track":"1","time":20,"can-seek":true})"));
        QSignalSpy fired(&inside()->seekLimiter, qOverload<int>(&SignalRateLimiter::firedN));
        QElapsedTimer drag;
        drag.start();
        QList<qint64> seeksOnTheWay;
        bool dragging = true;
        QObject listening; // ends the connection with this function
        connect(&inside()->seekLimiter, qOverload<>(&SignalRateLimiter::fired), &listening, [&] {
            if (dragging)
                seeksOnTheWay << drag.elapsed();
        });
        timeline()->setSliderDown(true);
        int position = 100;
        qint64 lastStep = 0;
        qint64 longestStep = 0;
        while (drag.elapsed() < 1000) {
            longestStep = qMax(longestStep, drag.elapsed() - lastStep);
            lastStep = drag.elapsed();
            timeline()->setSliderPosition(++position);
            QTest::qWait(20);
        }
        dragging = false;
        timeline()->setSliderDown(false);
        const QString last = QString("seekTo [%1]").arg(position * 200);
        auto lastSeek = [&] {
            const QStringList seeks = requests(standInA.get(), fromA, {"seekTo"});
            return seeks.isEmpty() ? QString() : seeks.last();
        };
        QTRY_COMPARE_WITH_TIMEOUT(lastSeek(), last, 10000);
        QVERIFY(!seeksOnTheWay.isEmpty());
        const QList<qint64> marks = QList<qint64> {0} + seeksOnTheWay + QList<qint64> {lastStep};
        QStringList times;
        for (qint64 at : seeksOnTheWay)
            times << QString::number(at);
        const qint64 bound = 250 + 2 * longestStep + 10;
        for (int i = 1; i < marks.size(); ++i) {
            QVERIFY2(marks.at(i) - marks.at(i - 1) <= bound,
                     qPrintable(QString("seeks at %1 ms of %2, steps up to %3 ms apart")
                                    .arg(times.join(", "))
                                    .arg(lastStep)
                                    .arg(longestStep)));
        }
        QVERIFY(bothSettled());
        QCOMPARE(requests(standInA.get(), fromA, {"seekTo"}).size(), fired.count());
        QCOMPARE(requests(standInB.get(), fromB, {"seekTo"}).size(), fired.count());
    }

    // A drag that ends on the step forcing a seek on the way seeks to that
    // step's position, not to the one before it.
    void seekDragEndingOnForcedSeek()
    {
        QVERIFY(report(R"({"track":"1","time":20,"can-seek":true})"));
        // Only the drag's own length forces the seeks here.
        inside()->seekLimiter.setQuietTime(60000);
        QSignalSpy fired(&inside()->seekLimiter, qOverload<int>(&SignalRateLimiter::firedN));
        timeline()->setSliderDown(true);
        int position = 300;
        bool forced = false;
        QElapsedTimer drag;
        drag.start();
        while (!forced && drag.elapsed() < 10000) {
            const int before = fired.count();
            timeline()->setSliderPosition(++position);
            forced = fired.count() > before;
            if (!forced)
                QTest::qWait(20);
        }
        QVERIFY(forced);
        timeline()->setSliderDown(false);
        QVERIFY(bothSettled());
        QCOMPARE(requests(standInA.get(), fromA, {"seekTo"}),
                 QStringList {QString("seekTo [%1]").arg(position * 200)});
    }

    // A room that cannot seek gets no "seekTo"; its line is disabled.
    void noSeekWhenRoomCannot()
    {
        QVERIFY(report(R"({"track":"1","time":20,"can-seek":false})"));
        QVERIFY(!timeline()->isEnabled());
        QSignalSpy fired(&inside()->seekLimiter, qOverload<int>(&SignalRateLimiter::firedN));
        timeline()->setSliderPosition(600);
        QVERIFY(fired.wait(5000));
        QVERIFY(bothSettled());
        QVERIFY(standInA->rpcCalls("seekTo").isEmpty());
        QVERIFY(standInB->rpcCalls("seekTo").isEmpty());
    }

    // The button cycles no repeat, repeat all, repeat track; each click
    // checks the mode's action, whose request reaches every player.
    void repeatCycle()
    {
        QVERIFY(report(R"({"track":"1"})"));
        QCOMPARE(checkedRepeat(), QString("cancelRepeat"));
        QCOMPARE(repeatPicture(), resourceImage("repeat-enabled"));
        QVERIFY(button("repeatbutton")->isEnabled());
        QVERIFY(bothSettled());
        const int fromA = standInA->events().size();
        const int fromB = standInB->events().size();

        const QStringList modes {"repeat", "repeatOnce", "cancelRepeat"};
        const QStringList pictures {"repeat-checked", "repeat-once-checked", "repeat-enabled"};
        for (int i = 0; i < 3; ++i) {
            button("repeatbutton")->click();
            QCOMPARE(checkedRepeat(), modes.at(i));
            QCOMPARE(repeatPicture(), resourceImage(pictures.at(i)));
        }
        QVERIFY(bothSettled());
        const QStringList expected {"setRepeat []", "setRepeatOnce []", "cancelRepeat []"};
        const QStringList methods {"setRepeat", "setRepeatOnce", "cancelRepeat", "setShuffle"};
        QCOMPARE(requests(standInA.get(), fromA, methods), expected);
        QCOMPARE(requests(standInB.get(), fromB, methods), expected);
    }

    // "Repeat Track" chosen from the menu: the button shows it, and its next
    // click goes on to no repeat.
    void repeatFromMenu()
    {
        QVERIFY(report(R"({"track":"1"})"));
        action("repeatOnce")->trigger();
        QCOMPARE(repeatPicture(), resourceImage("repeat-once-checked"));
        QCOMPARE(checkedRepeat(), QString("repeatOnce"));
        button("repeatbutton")->click();
        QCOMPARE(checkedRepeat(), QString("cancelRepeat"));
        QCOMPARE(repeatPicture(), resourceImage("repeat-enabled"));
    }

    // The shuffle button and the action follow each other.
    void shuffle()
    {
        QVERIFY(report(R"({"track":"1"})"));
        action("shuffle")->setChecked(false);
        QVERIFY(bothSettled());
        const int from = standInA->events().size();
        button("shufflebutton")->click();
        QVERIFY(action("shuffle")->isChecked());
        QVERIFY(button("shufflebutton")->isChecked());
        action("shuffle")->setChecked(false);
        QVERIFY(!button("shufflebutton")->isChecked());
        QVERIFY(bothSettled());
        QCOMPARE(requests(standInA.get(), from, {"setShuffle"}),
                 QStringList({"setShuffle [true]", "setShuffle [false]"}));
    }

    // A stream that can neither shuffle nor repeat shows shuffle off and no
    // repeat in the panel only: the actions keep the user's choice, the
    // players hear nothing, and the next track shows that choice again.
    void cannotShuffleOrRepeat()
    {
        QVERIFY(report(R"({"track":"1"})"));
        action("shuffle")->setChecked(true);
        action("repeat")->setChecked(true);
        QVERIFY(button("shufflebutton")->isChecked());
        QCOMPARE(repeatPicture(), resourceImage("repeat-checked"));
        QVERIFY(bothSettled());
        const int fromA = standInA->events().size();
        const int fromB = standInB->events().size();

        QVERIFY(report(R"({"track":"TuneIn:s99","shuffle":true,"repeat":1})"));
        QVERIFY(!button("shufflebutton")->isEnabled());
        QVERIFY(!button("repeatbutton")->isEnabled());
        QVERIFY(!button("shufflebutton")->isChecked());
        QCOMPARE(repeatPicture(), resourceImage("repeat-enabled"));
        QVERIFY(action("shuffle")->isChecked());
        QCOMPARE(checkedRepeat(), QString("repeat"));

        QVERIFY(report(R"({"track":"1","shuffle":true,"repeat":1})"));
        QVERIFY(button("shufflebutton")->isChecked());
        QCOMPARE(repeatPicture(), resourceImage("repeat-checked"));
        // The button goes on from the mode it shows.
        button("repeatbutton")->click();
        QCOMPARE(checkedRepeat(), QString("repeatOnce"));

        QVERIFY(bothSettled());
        const QStringList methods {"setShuffle", "setRepeat", "setRepeatOnce", "cancelRepeat"};
        QCOMPARE(requests(standInA.get(), fromA, methods), QStringList {"setRepeatOnce []"});
        QCOMPARE(requests(standInB.get(), fromB, methods), QStringList {"setRepeatOnce []"});
        action("shuffle")->setChecked(false);
        action("cancelRepeat")->setChecked(true);
    }

    // Dark artwork (brightness 0.17 or less, transparent pixels black) is
    // drawn over a translucent white backdrop; brighter artwork is shown as
    // it is; no artwork shows the default picture.
    void artwork_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("shown"); // "backdrop", "unchanged" or "default"
        QTest::newRow("grey 43/255") << R"({"track":"5"})" << "backdrop";
        QTest::newRow("grey 44/255") << R"({"track":"6"})" << "unchanged";
        QTest::newRow("dark logo on transparent") << R"({"track":"7"})" << "backdrop";
        QTest::newRow("white") << R"({"track":"8"})" << "unchanged";
        QTest::newRow("none") << R"({"track":"1"})" << "default";
    }

    void artwork()
    {
        QFETCH(QString, report);
        QFETCH(QString, shown);
        QVERIFY(this->report(report));
        auto* cover = child<ScalingPixmapLabel>("coverart");
        if (shown == "default") {
            const QImage wanted = argb(ClientImageCache::instance()->recieveImage(":/icons/default-artwork-wpn",
                                                                                  QSize(70, 70)));
            QVERIFY(!wanted.isNull());
            QCOMPARE(argb(cover->pixmap()), wanted);
            return;
        }
        const PlaybackInfo* info = room->currentPlayback();
        QTRY_VERIFY_WITH_TIMEOUT(!info->artwork().isNull(), 20000);
        const QPixmap artwork = info->artwork();
        QCOMPARE(artwork.size(), QSize(73, 73));
        if (shown == "unchanged") {
            QTRY_COMPARE_WITH_TIMEOUT(cover->pixmap().cacheKey(), artwork.cacheKey(), 5000);
            return;
        }
        QImage backdrop(artwork.size(), QImage::Format_ARGB32);
        backdrop.fill(QColor(255, 255, 255, 100));
        {
            QPainter painter(&backdrop);
            painter.drawPixmap(0, 0, artwork);
        }
        QTRY_VERIFY_WITH_TIMEOUT(alike(argb(cover->pixmap()), backdrop), 5000);
        QVERIFY(cover->pixmap().cacheKey() != artwork.cacheKey());
        if (report.contains("\"7\"")) {
            QCOMPARE(argb(cover->pixmap()).pixelColor(2, 2), QColor(255, 255, 255, 100));
            QCOMPARE(argb(cover->pixmap()).pixelColor(36, 36), QColor(0x20, 0x20, 0x20));
        }
    }

    // Artwork without pixels is none; the brightness of a few pictures.
    void artworkWithoutPixels()
    {
        using Private = PlaybackStatus::PlaybackStatusPrivate;
        const QPixmap fallback(":/icons/default-artwork-wpn");
        QCOMPARE(Private::artworkToShow(QPixmap(QSize(0, 73)), fallback).cacheKey(), fallback.cacheKey());
        QCOMPARE(Private::artworkToShow(QPixmap(), fallback).cacheKey(), fallback.cacheKey());
        QCOMPARE(Private::brightness(QImage()), 0.0);
        QImage white(4, 4, QImage::Format_RGB32);
        white.fill(Qt::white);
        QCOMPARE(Private::brightness(white), 1.0);
        QImage clear(4, 4, QImage::Format_ARGB32);
        clear.fill(QColor(255, 255, 255, 0));
        QCOMPARE(Private::brightness(clear), 0.0);
    }

    // A double click on the artwork is the panel's artworkClicked().
    void artworkDoubleClick()
    {
        QSignalSpy clicked(panel, &PlaybackStatus::artworkClicked);
        QTest::mouseDClick(child<ScalingPixmapLabel>("coverart"), Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
    }

    // Once the room is gone: the default artwork, no buttons and no times.
    void withoutRoom()
    {
        QVERIFY(report(R"({"track":"1","time":20})"));
        delete room;
        room = nullptr;
        for (QWidget* w : {static_cast<QWidget*>(button("shufflebutton")),
                           static_cast<QWidget*>(button("repeatbutton")), static_cast<QWidget*>(label("elapsed")),
                           static_cast<QWidget*>(timeline()), static_cast<QWidget*>(label("remaining"))})
            QVERIFY2(!shown(w), qPrintable(w->objectName()));
        QCOMPARE(argb(child<ScalingPixmapLabel>("coverart")->pixmap()),
                 argb(ClientImageCache::instance()->recieveImage(":/icons/default-artwork-wpn", QSize(70, 70))));
        // The refresh of the times does nothing.
        QMetaObject::invokeMethod(inside(), "updateTime", Qt::DirectConnection);
    }

    // Under the client's style sheet, in a bar as the main window holds it:
    // 369 x 91 with all three lines of text; the time line asks for its 260
    // pixels but gives way to the times, which show whole. (On its own as a
    // window, the panel would be stretched to its lines' natural heights.)
    void withTheSheet()
    {
        QWidget bar;
        auto* barLayout = new QHBoxLayout(&bar);
        barLayout->setContentsMargins(0, 0, 0, 0);
        barLayout->addWidget(panel);
        const auto giveBack = qScopeGuard([this] { panel->setParent(nullptr); });
        bar.show();
        QVERIFY(report(R"({"track":"2","time":3599})"));
        for (const char* line : {"mediatypelabel", "playbackBottomText", "playbackArtist"})
            QTRY_VERIFY2(!child<ElidedTextLabel>(line)->text().isEmpty(), line);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCOMPARE(panel->size(), QSize(369, 91));
        QCOMPARE(panel->minimumSizeHint(), QSize(369, 91));
        QCOMPARE(timeline()->sizeHint().width(), 260);
        QLabel* from = label("elapsed");
        QLabel* to = label("remaining");
        QCOMPARE(from->text(), QString("59:59"));
        QCOMPARE(to->text(), QString("-6:41"));
        QTRY_VERIFY(from->width() >= from->sizeHint().width() && to->width() >= to->sizeHint().width());
        QCOMPARE(from->width() + 3 + timeline()->width() + 3 + to->width(), 369 - 2 - 70 - 6 - 2);
        QVERIFY2(timeline()->width() >= 200, qPrintable(QString::number(timeline()->width())));
        // Every widget shown lies inside the panel.
        for (QWidget* w : panel->findChildren<QWidget*>()) {
            if (shown(w))
                QVERIFY2(panel->rect().contains(QRect(w->mapTo(panel, QPoint(0, 0)), w->size())),
                         qPrintable(w->objectName()));
        }
    }

    // A click on the time line while seeking is not allowed does nothing.
    void pressSwallowedWhenSeekingIsOff()
    {
        QVERIFY(report(R"({"track":"1","time":20,"can-seek":true})"));
        QSignalSpy actions(timeline(), &QSlider::actionTriggered);
        inside()->onSeekPrefChanged(false);
        const QPoint groove(timeline()->width() * 3 / 4, timeline()->height() / 2);
        QTest::mouseClick(timeline(), Qt::LeftButton, Qt::NoModifier, groove);
        QCOMPARE(actions.count(), 0);
        inside()->onSeekPrefChanged(true);
        QTest::mousePress(timeline(), Qt::LeftButton, Qt::NoModifier, groove);
        QVERIFY(actions.count() > 0);
        QTest::mouseRelease(timeline(), Qt::LeftButton, Qt::NoModifier, groove);
    }

    // The stepper family: next and nth go round the sequence.
    void steppers()
    {
        ActionSequenceStepper<QString> words({"a", "b", "c"}, nullptr);
        QSignalSpy said(&words, qOverload<QString>(&ActionSequenceStepperBase::triggered));
        words.init();
        words.triggerNext();
        words.triggerNext();
        words.triggerNext();
        words.triggerNth(5);
        QStringList heard;
        for (const QList<QVariant>& args : said)
            heard << args.first().toString();
        QCOMPARE(heard, QStringList({"a", "b", "c", "a", "c"}));
    }
};

ORVANE_GUI_TEST_MAIN(TestPlaybackStatus)
#include "tst_playbackstatus.moc"
