#include "TestMain.h"
#include "WidgetProbes.h"
#include "../model/StandInNode.h"

#include "ActionManager.h"
#include "PlaybackControls.h"
#include "RPCNode.h"
#include "Room.h"

#include <QAction>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>

using namespace WidgetProbes;

namespace {

QImage iconImage(const QPushButton* button)
{
    // QImage's comparison needs equal size and format as well as equal pixels, so this and
    // resourceImage both end in 19 x 18 ARGB32.
    return button->icon().pixmap(QSize(19, 18)).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage resourceImage(const QString& name)
{
    return QPixmap(":/volumeslider/loudspeaker-" + name)
        .scaled(19, 18)
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

}

// The strip bound to a room of two player stand-ins on 127.0.0.1.
class TestPlaybackControls : public QObject
{
    Q_OBJECT

    std::unique_ptr<LocalPellor> standInA, standInB;
    QSharedPointer<Node> nodeA, nodeB;
    // The room and the strip are owned by hand: init creates them and cleanup deletes them, so
    // each slot has its own pair.
    Room* room = nullptr;
    PlaybackControls* strip = nullptr;

    // The lookup goes by object name on each call, so it finds the current slot's strip. A name
    // the strip does not have gives null, which the callers do not expect.
    template<typename T> T* child(const char* name) { return strip->findChild<T*>(name); }
    QPushButton* button(const char* name) { return child<QPushButton>(name); }
    QSlider* slider() { return child<QSlider>("volumeSlider"); }

    // The first player reports this playback state; the room asks for it.
    bool report(const QString& json)
    {
        // The spy exists before the commands go out, because the signal may come while commandDone
        // is still waiting. The state is set before the notification, or the room would read the
        // old one.
        QSignalSpy changed(room, &Room::playbackChanged);
        if (!standInA->commandDone("playback " + json)
            || !standInA->commandDone("notify playbackStateChanged []"))
            return false;
        return arrived(changed);
    }

    // The signal was heard, maybe already while a command was acknowledged.
    static bool arrived(QSignalSpy& spy, int count = 1)
    {
        // QSignalSpy::wait sees only signals that come after it is called, so the count is tested
        // first and again after each slice of 100 ms. The count runs from the spy's creation: a
        // second signal on the same spy needs count 2.
        QElapsedTimer waited;
        waited.start();
        while (spy.count() < count && waited.elapsed() < 10000)
            spy.wait(100);
        return spy.count() >= count;
    }

    // Every answer the stand-in owes this program has been handled.
    static bool settled(const QSharedPointer<Node>& node)
    {
        // The echo's round trip gives earlier answers time to come in; the callbacks still pending
        // then decide. A delayed answer makes this false, so callers that expect one retry it. The
        // node must really be an RPCNode, as the cast is unchecked.
        node->synchronousCall(QStringLiteral("echo"), {});
        return static_cast<RPCNode*>(node.data())->pendingCallbacks() == 0;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(!useClientStyleSheet().isEmpty());
        ActionManager* actions = ActionManager::instance();
        for (const char* name : {"previousTrack", "play", "nextTrack", "mute"})
            actions->create(QString::fromLatin1(name), QString::fromLatin1(name));
        // Play and mute carry a checked state that their buttons mirror; the two track actions are
        // only triggered.
        actions->get("play")->setCheckable(true);
        actions->get("mute")->setCheckable(true);
        nodeA = connectToStandIn(standInA, {"--name", "Kitchen"});
        nodeB = connectToStandIn(standInB, {"--name", "Hall"});
        QVERIFY(nodeA && nodeB);
    }

    void init()
    {
        QVERIFY(standInA->commandDone("digital-out false"));
        QVERIFY(standInA->commandDone("delay isDigitalOutEnabled 0"));
        QVERIFY(standInA->commandDone("playback {}"));
        room = new Room;
        QSignalSpy changed(room, &Room::playbackChanged);
        room->setNodes({nodeA, nodeB});
        // Waits for the room's first reading of the playback state, so that a spy made later in a
        // slot does not take this signal for its own.
        QVERIFY(changed.wait(10000));
        // The strip starts without a room; each slot binds it when its own preparations are done.
        strip = new PlaybackControls(nullptr);
        strip->show();
    }

    void cleanup()
    {
        // The strip goes first, as it may still be bound to the room.
        delete strip;
        delete room;
        // An answer may be held back by a second, so this retries until neither player owes one.
        // Clearing earlier could let this slot's traffic count in the next.
        QTRY_VERIFY_WITH_TIMEOUT(settled(nodeA) && settled(nodeB), 20000);
        standInA->clear();
        standInB->clear();
    }

    void cleanupTestCase()
    {
        nodeA.reset();
        nodeB.reset();
    }

    // Before any room every control is off, and no room changes nothing.
    void withoutRoom()
    {
        // The first pass sees the strip as built, the second sees it after setRoom(nullptr); both
        // must look the same.
        for (int i = 0; i < 2; ++i) {
            for (const char* name : {"previousButton", "playButton", "nextButton", "mute"})
                QVERIFY2(!button(name)->isEnabled(), name);
            QCOMPARE(slider()->minimum(), 0);
            QCOMPARE(slider()->maximum(), 0);
            QCOMPARE(iconImage(button("mute")), resourceImage("mute"));
            strip->setRoom(nullptr);
        }
        QVERIFY(standInA->rpcCalls("isDigitalOutEnabled").isEmpty());
    }

    // The play button: 33 x 36, the play picture, the pause picture when checked.
    void playButtonLook()
    {
        QPushButton* play = button("playButton");
        // Without a room the button is disabled, and a disabled button could paint its picture
        // differently.
        play->setEnabled(true);
        QCOMPARE(play->size(), QSize(33, 36));
        const QImage playImage = QPixmap(":/icons/play-normal").toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage pauseImage = QPixmap(":/icons/pause-normal").toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(playImage.size(), QSize(33, 36));
        QCOMPARE(pauseImage.size(), QSize(24, 34));
        // The button paints the picture: its ink has the picture's extent
        // (give or take the edge pixels of the antialiasing).
        auto ink = [](QColor c) { return c.alpha() > 128 && c.lightness() < 160; };
        // Two sizes match when width and height each differ by at most 2 pixels.
        auto similar = [](QSize a, QSize b) {
            return qAbs(a.width() - b.width()) <= 2 && qAbs(a.height() - b.height()) <= 2;
        };
        const QRect playInk = boundingBox(render(play), ink);
        QVERIFY(!playInk.isNull());
        QVERIFY2(similar(playInk.size(), boundingBox(playImage, ink).size()),
                 qPrintable(QString("%1x%2").arg(playInk.width()).arg(playInk.height())));
        play->setChecked(true);
        const QRect pauseInk = boundingBox(render(play), ink);
        QVERIFY2(similar(pauseInk.size(), boundingBox(pauseImage, ink).size()),
                 qPrintable(QString("%1x%2").arg(pauseInk.width()).arg(pauseInk.height())));
        // Guards against a button that paints one picture in both states; the two pictures are 33
        // and 24 pixels wide, well beyond the tolerance.
        QVERIFY(!similar(playInk.size(), pauseInk.size()));
    }

    void volumeIcon_data()
    {
        // The rows sit on both sides of each limit: 0 is "low", 1 to 24 "one", 25 to 74 "two", and
        // 75 upwards "three". Muted wins over any volume, shown at both ends of the range.
        QTest::addColumn<QString>("playback");
        QTest::addColumn<QString>("icon");
        QTest::newRow("0") << R"({"volume": 0.0})" << "low";
        QTest::newRow("1") << R"({"volume": 0.01})" << "one";
        QTest::newRow("24") << R"({"volume": 0.24})" << "one";
        QTest::newRow("25") << R"({"volume": 0.25})" << "two";
        QTest::newRow("74") << R"({"volume": 0.74})" << "two";
        QTest::newRow("75") << R"({"volume": 0.75})" << "three";
        QTest::newRow("100") << R"({"volume": 1.0})" << "three";
        QTest::newRow("muted 0") << R"({"volume": 0.0, "muted": true})" << "mute";
        QTest::newRow("muted 100") << R"({"volume": 1.0, "muted": true})" << "mute";
    }

    void volumeIcon()
    {
        QFETCH(QString, playback);
        QFETCH(QString, icon);
        strip->setRoom(room);
        QVERIFY(report(playback));
        QCOMPARE(iconImage(button("mute")), resourceImage(icon));
        QVERIFY(button("mute")->isEnabled());
        QCOMPARE(slider()->maximum(), 100);
    }

    // Digital output: mute and slider off, range 0 to 0, the digital icon
    // over mute; the slider shows its digital pictures.
    void digitalOutput()
    {
        // The room is muted at half volume on purpose: alone that would give the "mute" icon, so
        // the digital icon has to win over it. The output is switched before setRoom, which is
        // what asks the player.
        QVERIFY(report(R"({"volume": 0.5, "muted": true})"));
        QVERIFY(standInA->commandDone("digital-out true"));
        strip->setRoom(room);
        QTRY_VERIFY_WITH_TIMEOUT(!slider()->isEnabled(), 10000);
        QVERIFY(!button("mute")->isEnabled());
        QCOMPARE(slider()->minimum(), 0);
        QCOMPARE(slider()->maximum(), 0);
        QCOMPARE(iconImage(button("mute")), resourceImage("digital"));
        // Setting the range sent no volume to the players.
        QVERIFY(settled(nodeA));
        // Checked only after the player has settled, so that a volume call still under way would
        // have been recorded.
        QVERIFY(standInA->rpcCalls("absoluteVolume").isEmpty());

        const QImage shown = render(slider());
        const QColor digitalHandle(0xe0, 0xe0, 0xe0), volumeBlue(0x3b, 0x6e, 0xa5);
        // The handle's grey must appear somewhere and the blue nowhere. The blue has the wider
        // tolerance, so that blended shades of it count too.
        QVERIFY(!boundingBox(shown, [&](QColor c) { return near(c, digitalHandle, 3); }).isNull());
        QVERIFY(boundingBox(shown, [&](QColor c) { return near(c, volumeBlue, 20); }).isNull());
    }

    // A late answer of the room's previous first player is not taken for the
    // answer of its new one.
    void lateDigitalAnswerOfPreviousPlayer()
    {
        // Gives a known start: the first player has answered that digital output is off, and the
        // slider is on.
        strip->setRoom(room);
        QTRY_VERIFY_WITH_TIMEOUT(settled(nodeA), 10000);
        QVERIFY(slider()->isEnabled());
        QVERIFY(standInA->commandDone("digital-out true"));
        QVERIFY(standInA->commandDone("delay isDigitalOutEnabled 1000"));
        // This second question to the first player will be answered with true, but a second late.
        // Meanwhile the other player becomes first and is asked by the next setRoom.
        strip->setRoom(room);
        room->setNodes({nodeB, nodeA});
        strip->setRoom(room);
        // The late answer must have been handled before the checks; otherwise they would pass just
        // because it had not come yet.
        QTRY_VERIFY_WITH_TIMEOUT(settled(nodeA) && settled(nodeB), 20000);
        QCOMPARE(standInA->rpcCalls("isDigitalOutEnabled").size(), 2);
        QCOMPARE(standInB->rpcCalls("isDigitalOutEnabled").size(), 1);
        QVERIFY(slider()->isEnabled());
        QVERIFY(button("mute")->isEnabled());
        QCOMPARE(slider()->maximum(), 100);
    }

    // Ten changes in one go: one "absoluteVolume" at each player, the last
    // value; a muted room is unmuted first.
    void sliderBurst_data()
    {
        QTest::addColumn<bool>("muted");
        QTest::newRow("playing") << false;
        QTest::newRow("muted") << true;
    }

    void sliderBurst()
    {
        QFETCH(bool, muted);
        strip->setRoom(room);
        QVERIFY(report(muted ? R"({"volume": 0.1, "muted": true})" : R"({"volume": 0.1})"));
        QElapsedTimer burst;
        burst.start();
        // The slider starts at 10 from the report, so each of the ten values is a real change. No
        // events are processed between them.
        for (int v = 31; v <= 40; ++v)
            slider()->setValue(v);
        // A burst longer than the limiter's minimum interval (a loaded
        // machine) may fire on the way as well.
        const int most = 1 + int(burst.elapsed() / 100);
        for (LocalPellor* standIn : {standInA.get(), standInB.get()}) {
            // Slider value 40 goes out as 0.4. Waiting for that value ensures that the end of the
            // burst got through, not just an earlier step.
            const QJsonObject volume = standIn->waitFor("rpc", [](const QJsonObject& e) {
                return e.value("method") == "absoluteVolume"
                    && e.value("params").toArray() == QJsonArray({0.4});
            });
            QVERIFY(!volume.isEmpty());
        }
        QVERIFY(settled(nodeA) && settled(nodeB));
        for (LocalPellor* standIn : {standInA.get(), standInB.get()}) {
            const int sent = standIn->rpcCalls("absoluteVolume").size();
            // With a burst of 45 ms the limit is 1 call; with 230 ms it is 1 + 2 = 3.
            QVERIFY2(sent >= 1 && sent <= most, qPrintable(QString::number(sent)));
            const QList<QJsonObject> mutes = standIn->rpcCalls("mute");
            QVERIFY(muted ? (mutes.size() >= 1 && mutes.size() <= most) : mutes.isEmpty());
            if (muted) {
                QCOMPARE(mutes.first().value("params").toArray(), QJsonArray({false}));
                // The ids serve as the order of sending: the first unmute must have a lower one
                // than the first volume.
                QVERIFY(mutes.first().value("id").toInt()
                        < standIn->rpcCalls("absoluteVolume").first().value("id").toInt());
            }
        }
    }

    // A reported volume moves the slider and sends nothing back; with the
    // handle held the slider stays where the user has it, the icon follows.
    void reportedVolume()
    {
        strip->setRoom(room);
        QVERIFY(report(R"({"volume": 0.1})"));
        QSignalSpy volume(room, &Room::volumePercentChanged);
        QVERIFY(standInA->commandDone("notify volumeChanged [0.42]"));
        QVERIFY(arrived(volume));
        QCOMPARE(slider()->value(), 42);
        QCOMPARE(iconImage(button("mute")), resourceImage("two"));

        slider()->setSliderDown(true);
        QVERIFY(standInA->commandDone("notify volumeChanged [0.9]"));
        // The spy still holds the first change, so the second is awaited as a count of 2.
        QVERIFY(arrived(volume, 2));
        QCOMPARE(slider()->value(), 42);
        QCOMPARE(iconImage(button("mute")), resourceImage("three"));
        // Letting go comes before the checks for sent calls, so they also cover a volume sent on
        // release.
        slider()->setSliderDown(false);

        QVERIFY(settled(nodeA) && settled(nodeB));
        QVERIFY(standInA->rpcCalls("absoluteVolume").isEmpty());
        QVERIFY(standInB->rpcCalls("absoluteVolume").isEmpty());
    }

    // Each setRoom asks the first player again; the buttons are bound once.
    void roomsSetAgain()
    {
        QVERIFY(report(R"({"volume": 0.3, "can-next": true, "can-previous": true})"));
        Room other;
        other.setNode(nodeB);
        strip->setRoom(room);
        strip->setRoom(&other);
        // The strip must end on the member room, because other is destroyed when this slot
        // returns, before cleanup deletes the strip.
        strip->setRoom(room);
        strip->setRoom(room);
        // The first player is asked by the first, third and fourth setRoom, even though the fourth
        // repeats the same room; the second player is asked once.
        QTRY_COMPARE_WITH_TIMEOUT(standInA->rpcCalls("isDigitalOutEnabled").size(), 3, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(standInB->rpcCalls("isDigitalOutEnabled").size(), 1, 10000);
        QVERIFY(button("nextButton")->isEnabled());
        QVERIFY(button("previousButton")->isEnabled());

        QSignalSpy next(ActionManager::instance()->get("nextTrack"), &QAction::triggered);
        QSignalSpy previous(ActionManager::instance()->get("previousTrack"), &QAction::triggered);
        button("nextButton")->click();
        // After four setRoom calls one click must still trigger once; a connection added on each
        // call would count higher.
        QCOMPARE(next.count(), 1);
        QCOMPARE(previous.count(), 0);
        button("previousButton")->click();
        QCOMPARE(previous.count(), 1);

        // Play and mute mirror their actions both ways.
        QAction* play = ActionManager::instance()->get("play");
        play->setChecked(true);
        QVERIFY(button("playButton")->isChecked());
        button("mute")->toggle();
        QVERIFY(ActionManager::instance()->get("mute")->isChecked());
        // The actions outlive this slot, so both are put back to unchecked.
        play->setChecked(false);
        button("mute")->toggle();
    }
};

ORVANE_GUI_TEST_MAIN(TestPlaybackControls)
#include "tst_playbackcontrols.moc"
