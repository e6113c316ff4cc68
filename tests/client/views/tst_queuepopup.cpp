/*
 * Opens queue pop-ups, clicks their buttons and checks which play slot of the current view
 * controller is reached and whether the pop-up goes away; the two list footers are checked for
 * signals, layout and painting. One DCController, whose room holds two players, is built once and
 * shared by the tests, so a test that needs a certain queue length sets it with reportQueue().
 * Recorder controllers over a three-row model write the calls they get into a string list local to
 * the test. Such a test ends with setController(nullptr), because the recorder keeps a bare
 * pointer to that list.
 */
#include "TestMain.h"

#include "../model/StandInNode.h"
#include "WidgetProbes.h"

#include "DCController.h"
#include "QueueFooterWidget.h"
#include "QueuePopUp.h"
#include "Room.h"
#include "Settings.h"
#include "services/ServiceSettings.h"
#include "TracksFooterWidget.h"
#include "TracksListProxyController.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QToolButton>

#include <memory>

namespace {

// A view controller over a model of the test's that records the play
// choices reaching it in the test's log, as "slot row" ("slot row position"
// for onPlayAll).
template <class Base>
class PopUpRecorder : public Base
{
public:
    // Both pointers are borrowed: the log has to outlive any call that can still reach the
    // recorder. The model may be null, as in the "replace" case of goneWhileOpen().
    PopUpRecorder(DCController* controller, QAbstractItemModel* model, QStringList* log)
        : Base(controller)
        , m_model(model)
        , m_log(log)
    {
    }
    QAbstractItemModel* model() const override { return m_model; }
    void onPlay(const QModelIndex& index) override { record("onPlay", index); }
    void onPlayNow(const QModelIndex& index) override { record("onPlayNow", index); }
    void onPlayNext(const QModelIndex& index) override { record("onPlayNext", index); }
    void onPlayLater(const QModelIndex& index) override { record("onPlayLater", index); }
    // Has no override because the template is also built over DCViewController, which has no such
    // method to override. There it is an ordinary member, and without Q_OBJECT in the template it
    // does not become a slot either. "Replace Queue" for row 1 is logged as "onPlayAll 1 3".
    void onPlayAll(const QModelIndex& index, int position)
    {
        *m_log << QStringLiteral("onPlayAll %1 %2").arg(index.row()).arg(position);
    }

private:
    // Reads the row at the moment of the call, so an index that follows its track through a
    // removal is logged with its new row, and an invalid index as -1.
    void record(const char* slot, const QModelIndex& index)
    {
        *m_log << QStringLiteral("%1 %2").arg(slot).arg(index.row());
    }
    QAbstractItemModel* m_model;
    QStringList* m_log;
};

using TracksRecorder = PopUpRecorder<TracksListProxyController>;
using PlainRecorder = PopUpRecorder<DCViewController>;

// The order carries meaning: dispatch_data() takes the place in this list as the position expected
// by onPlayAll, from 0 for "Play Now" to 3 for "Replace Queue", and look_data() takes it as the
// order from top to bottom.
const QStringList CHOICES {"Play Now", "Play Next", "Add to end of Queue", "Replace Queue"};

// Finds hidden buttons too, since findChildren() does not look at visibility. The text must match
// the label exactly: callers use the result without a null check.
QPushButton* button(QWidget* popUp, const QString& text)
{
    for (QPushButton* b : popUp->findChildren<QPushButton*>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// What the layout holds, in order: widgets by their text, spacings by
// their height.
QStringList layoutItems(QLayout* layout)
{
    // A stretch and a fixed spacing are both QSpacerItems; a stretch is told apart by having
    // expanding directions. A fixed one is written with its height, as "space 15", which suits a
    // vertical layout.
    QStringList items;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        // The widget is null for a spacer, and qobject_cast passes null through, so spacers fall
        // to the later branch. QPushButton and QToolButton share QAbstractButton, so one branch
        // serves the pop-up and the footers; a button without text gives "button " with the space
        // kept.
        if (auto* b = qobject_cast<QAbstractButton*>(item->widget()))
            items << QStringLiteral("button %1").arg(b->text());
        else if (auto* label = qobject_cast<QLabel*>(item->widget()))
            items << QStringLiteral("label %1").arg(label->text());
        else if (QSpacerItem* spacer = item->spacerItem())
            items << (spacer->expandingDirections() ? QStringLiteral("stretch")
                                                    : QStringLiteral("space %1").arg(spacer->sizeHint().height()));
        else
            items << QStringLiteral("other");
    }
    return items;
}

// The titles are deliberately out of alphabetical order for the sort case of goneWhileOpen(): in
// descending order "Moment's Notice" moves from row 1 to row 0. The parent is the test object,
// which lives for the whole run, so the tests delete the model themselves.
QStandardItemModel* tracks(QObject* parent)
{
    auto* model = new QStandardItemModel(parent);
    for (const char* title : {"Blue Train", "Moment's Notice", "Locomotion"})
        model->appendRow(new QStandardItem(QString::fromLatin1(title)));
    return model;
}

}

// The queue pop-up and the list footers, with the room on two player
// stand-ins on 127.0.0.1.
class TestQueuePopUp : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<LocalPellor> m_firstStandIn;
    std::unique_ptr<LocalPellor> m_secondStandIn;
    std::unique_ptr<DCController> m_controller;

    // The first player reports the queue length; the room has heard it.
    bool reportQueue(int length)
    {
        Room* room = m_controller->room();
        // The spy has to exist before the commands are sent, or a quick notification could be
        // missed.
        QSignalSpy changed(room, &Room::playbackChanged);
        // The count is set before the notification goes out, so that whatever is read in answer to
        // it finds the new length.
        if (!m_firstStandIn->commandDone(QStringLiteral("playback {\"queue-count\":%1}").arg(length))
            || !m_firstStandIn->commandDone("notify playbackStateChanged []"))
            return false;
        QElapsedTimer waited;
        waited.start();
        // The count alone would not do: when the length asked for equals the old one, as with 5
        // after 5, it matches before anything has arrived. Waiting for the signal as well shows
        // that this notification was heard. The wait runs in slices of 200 ms and gives up after
        // ten seconds.
        while ((changed.isEmpty() || room->queueCount() != length) && waited.elapsed() < 10000)
            changed.wait(200);
        return room->queueCount() == length;
    }

    // A pop-up as the shell opens one: titled, shown and raised.
    QueuePopUp* openPopUp(const QModelIndex& index, bool playAll)
    {
        // Without a parent, nothing else deletes a pop-up that stays open, so the test must.
        // Callers keep the result in a QPointer, which turns null once the pop-up has deleted
        // itself.
        auto* popUp = new QueuePopUp(index, m_controller.get(), playAll, nullptr);
        popUp->setTitle("Blue Train");
        popUp->show();
        popUp->raise();
        return popUp;
    }

private slots:
    void initTestCase()
    {
        // Done before the first widget is made; the colours that footerLook() looks for depend on
        // the style sheet.
        QVERIFY(!WidgetProbes::useClientStyleSheet().isEmpty());
        // The settings live in the temporary directory, so a run neither reads nor changes those
        // of the user. This has to come before the first setValue() and before the controller is
        // built.
        Settings::initWithIni(m_dir.filePath("settings.ini"));
        // Nothing here talks to TuneIn: its hosts lead nowhere.
        Settings::setValue<QString>(Settings::SECTION_SERVICES + Settings::TUNEIN_HOST, "127.0.0.1:1");
        Settings::setValue<QString>(Settings::SECTION_SERVICES + Settings::TUNEIN_SECURE_HOST, "127.0.0.1:1");
        m_controller = std::make_unique<DCController>();
        const QSharedPointer<Node> first = connectToStandIn(m_firstStandIn, {"--name", "Kitchen"});
        const QSharedPointer<Node> second = connectToStandIn(m_secondStandIn, {"--name", "Hall"});
        QVERIFY(first && second);
        m_controller->room()->setNodes({first, second});
        QVERIFY(reportQueue(5));
    }
    void cleanupTestCase()
    {
        // The controller goes first, while the players it is connected to are still running.
        m_controller.reset();
        m_firstStandIn.reset();
        m_secondStandIn.reset();
    }
    void cleanup()
    {
        // Runs deletions left over from deleteLater() now, so that no object of one test lives on
        // into the next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The buttons offered follow the room's queue length; the rest of the
    // look does not.
    void look_data()
    {
        // The steps are at 0, 1 and 2 queued tracks: one track adds "Play Next", two add the
        // remaining choices. The row with five shows that nothing more changes after that.
        QTest::addColumn<int>("queued");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("empty") << 0 << QStringList {"Play Now", "Cancel"};
        QTest::newRow("one") << 1 << QStringList {"Play Now", "Play Next", "Cancel"};
        QTest::newRow("two") << 2 << (CHOICES + QStringList {"Cancel"});
        QTest::newRow("five") << 5 << (CHOICES + QStringList {"Cancel"});
    }
    void look()
    {
        QFETCH(int, queued);
        QFETCH(QStringList, shown);
        QVERIFY(reportQueue(queued));
        // An invalid index will do, as no choice is clicked here.
        QPointer<QueuePopUp> popUp = openPopUp(QModelIndex(), false);
        QStringList visible;
        // Walks the layout instead of using findChildren(), so that the comparison covers the
        // order on screen as well as the set of buttons.
        for (int i = 0; i < popUp->layout()->count(); ++i) {
            if (auto* b = qobject_cast<QPushButton*>(popUp->layout()->itemAt(i)->widget())) {
                if (b->isVisible())
                    visible << b->text();
            }
        }
        QCOMPARE(visible, shown);

        QVERIFY(popUp->isWindow());
        QVERIFY(popUp->windowFlags() & Qt::FramelessWindowHint);
        // Clearing the window type bits leaves the hints, and the frameless one must be the only
        // one among them.
        QCOMPARE(int(popUp->windowFlags() & ~(Qt::Window | Qt::Dialog)), int(Qt::FramelessWindowHint));
        QCOMPARE(popUp->minimumWidth(), 250);
        QCOMPARE(popUp->maximumWidth(), 250);
        QCOMPARE(popUp->width(), 250);
        QCOMPARE(popUp->windowModality(), Qt::ApplicationModal);
        QVERIFY(popUp->isModal());
        auto* layout = qobject_cast<QVBoxLayout*>(popUp->layout());
        QVERIFY(layout);
        QCOMPARE(layout->contentsMargins(), QMargins(20, 20, 20, 20));
        QCOMPARE(layout->spacing(), 6);
        // Hidden buttons keep their place in the layout, so this list is the same for each queue
        // length, unlike the list of visible ones above.
        QCOMPARE(layoutItems(layout),
                 QStringList({"label Blue Train", "space 15", "button Play Now", "button Play Next",
                              "button Add to end of Queue", "button Replace Queue", "space 15",
                              "button Cancel"}));
        auto* title = popUp->findChild<QLabel*>("queueObjectName");
        QVERIFY(title);
        QCOMPARE(title->alignment(), Qt::Alignment(Qt::AlignCenter));
        QVERIFY(title->wordWrap());
        QCOMPARE(title->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(title->sizePolicy().verticalPolicy(), QSizePolicy::Maximum);
        QCOMPARE(button(popUp, "Cancel")->property("color").toString(), QStringLiteral("dark"));
        // An invalid QVariant means that the property was never set, which is stricter than
        // finding it empty.
        for (const QString& choice : CHOICES)
            QVERIFY(!button(popUp, choice)->property("color").isValid());
        // The whole pop-up fits its buttons: none is squeezed or cut off.
        for (QPushButton* b : popUp->findChildren<QPushButton*>()) {
            // geometry() is in the coordinates of the button's parent, here the pop-up, so it can
            // be held against the pop-up's own rect(). Hidden buttons are skipped, since the
            // layout gives them no space.
            if (b->isVisible())
                QVERIFY(popUp->rect().contains(b->geometry()));
        }
        // Nothing was clicked, so the pop-up is still open and has to be deleted by hand.
        delete popUp;

        // Untitled until the shell titles it.
        QueuePopUp untitled(QModelIndex(), m_controller.get(), true);
        QCOMPARE(untitled.findChild<QLabel*>("queueObjectName")->text(), QString());
    }

    // Each choice reaches the view controller that was active when the
    // pop-up opened, with the row it was opened for, even when the shell
    // has since reused its own index; play-all goes to onPlayAll, which a
    // plain view controller lacks.
    void dispatch_data()
    {
        QTest::addColumn<bool>("trackList");
        QTest::addColumn<bool>("playAll");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("closes");
        // In the order of CHOICES, so "Replace Queue" is expected at plain onPlay. The row is 1
        // because dispatch() opens the pop-up for the second track.
        const QStringList single {"onPlayNow 1", "onPlayNext 1", "onPlayLater 1", "onPlay 1"};
        // Each choice gives four rows. "Add to end of Queue" has code 2: a single track expects
        // "onPlayLater 1", play-all expects "onPlayAll 1 2", and play-all on a plain controller
        // expects no call and a pop-up that stays open.
        for (int code = 0; code < CHOICES.size(); ++code) {
            const QString& choice = CHOICES.at(code);
            QTest::addRow("tracks, %s", qPrintable(choice))
                << true << false << choice << QStringList {single.at(code)} << true;
            QTest::addRow("tracks, play-all, %s", qPrintable(choice))
                << true << true << choice << QStringList {QStringLiteral("onPlayAll 1 %1").arg(code)} << true;
            QTest::addRow("plain, %s", qPrintable(choice))
                << false << false << choice << QStringList {single.at(code)} << true;
            QTest::addRow("plain, play-all, %s", qPrintable(choice))
                << false << true << choice << QStringList() << false;
        }
        QTest::newRow("tracks, cancel") << true << false << "Cancel" << QStringList() << true;
        QTest::newRow("tracks, play-all, cancel") << true << true << "Cancel" << QStringList() << true;
        // Cancel closes even in the combination where the four choices leave the pop-up open.
        QTest::newRow("plain, play-all, cancel") << false << true << "Cancel" << QStringList() << true;
    }
    void dispatch()
    {
        QFETCH(bool, trackList);
        QFETCH(bool, playAll);
        QFETCH(QString, choice);
        QFETCH(QStringList, calls);
        QFETCH(bool, closes);
        // With five tracks queued all four choices are on offer, whatever length look() left
        // behind.
        QVERIFY(reportQueue(5));
        QStandardItemModel* model = tracks(this);
        QStringList recorded;
        if (trackList)
            m_controller->setController(new TracksRecorder(m_controller.get(), model, &recorded));
        else
            m_controller->setController(new PlainRecorder(m_controller.get(), model, &recorded));
        // The shell's own index, which it reuses for the next pop-up.
        QModelIndex shellIndex = model->index(1, 0);
        QPointer<QueuePopUp> popUp = openPopUp(shellIndex, playAll);
        // A pop-up that held on to the caller's variable would now play row 2, while the expected
        // calls name row 1.
        shellIndex = model->index(2, 0);

        button(popUp, choice)->click();
        // Compared without running the event loop, so the slot has to be called within the click
        // itself.
        QCOMPARE(recorded, calls);
        if (closes) {
            // The pop-up must hide at once but be deleted later: it is still used here, right
            // after the click, and QTRY_VERIFY then runs the event loop until the deletion has
            // happened.
            QVERIFY(!popUp->isVisible());
            QTRY_VERIFY(popUp.isNull());
        } else {
            QVERIFY(popUp->isVisible());
            delete popUp;
        }
        // Detaches the recorder before the model is deleted and the log goes out of scope.
        m_controller->setController(nullptr);
        delete model;
    }

    // The "Play all tracks" footer's pop-up: the invalid index stands for
    // the whole list and goes through, even across a reset of the list.
    void playAllTracks()
    {
        QStandardItemModel* model = tracks(this);
        QStringList recorded;
        m_controller->setController(new TracksRecorder(m_controller.get(), model, &recorded));
        QPointer<QueuePopUp> popUp = openPopUp(QModelIndex(), true);
        // The same reset closes a pop-up opened for row 1, as the "list reset, play-all" row of
        // goneWhileOpen() shows; with an invalid index there is no row to lose.
        model->clear();
        QVERIFY(popUp->isVisible());
        button(popUp, "Replace Queue")->click();
        // An invalid index has row -1, and "Replace Queue" is choice 3.
        QCOMPARE(recorded, QStringList {"onPlayAll -1 3"});
        QTRY_VERIFY(popUp.isNull());
        m_controller->setController(nullptr);
        delete model;
    }

    // What the pop-up was opened for goes away while it is open: it closes
    // and deletes itself, and nothing is played. A row removed before its
    // own moves it, and the choice follows.
    void goneWhileOpen_data()
    {
        // An empty "calls" has a second meaning: the pop-up must have closed by itself, so
        // goneWhileOpen() does not click anything.
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("playAll");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("list reset") << "reset" << false << QStringList();
        QTest::newRow("list reset, play-all") << "reset" << true << QStringList();
        QTest::newRow("row removed") << "remove 1" << false << QStringList();
        QTest::newRow("list deleted") << "delete list" << false << QStringList();
        QTest::newRow("page replaced") << "replace" << false << QStringList();
        QTest::newRow("page replaced, play-all") << "replace" << true << QStringList();
        QTest::newRow("controller deleted") << "delete controller" << true << QStringList();
        // With row 0 removed, the track opened at row 1 is now at row 0. Sorting moves it there
        // too, and "Play Now" as choice 0 then gives "onPlayAll 0 0".
        QTest::newRow("row before removed") << "remove 0" << false << QStringList {"onPlayNow 0"};
        QTest::newRow("rows sorted") << "sort" << true << QStringList {"onPlayAll 0 0"};
    }
    void goneWhileOpen()
    {
        QFETCH(QString, change);
        QFETCH(bool, playAll);
        QFETCH(QStringList, calls);
        // A QPointer, because the "delete list" case destroys the model early; the delete at the
        // end then gets null and does nothing.
        QPointer<QStandardItemModel> model = tracks(this);
        QStringList recorded;
        auto* recorder = new TracksRecorder(m_controller.get(), model, &recorded);
        m_controller->setController(recorder);
        QPointer<QueuePopUp> popUp = openPopUp(model->index(1, 0), playAll);

        if (change == "reset")
            model->clear();
        else if (change == "remove 1")
            model->removeRow(1);
        else if (change == "remove 0")
            model->removeRow(0);
        else if (change == "sort")
            model->sort(0, Qt::DescendingOrder);
        else if (change == "delete list")
            delete model;
        else if (change == "replace")
            m_controller->setController(new PlainRecorder(m_controller.get(), nullptr, &recorded));
        else if (change == "delete controller")
            delete recorder;

        if (calls.isEmpty()) {
            // Checked before any event is processed, so the pop-up has to hide in direct answer to
            // the change.
            QVERIFY(!popUp->isVisible());
            QTRY_VERIFY(popUp.isNull());
        } else {
            QVERIFY(popUp->isVisible());
            // "Play Now" is offered at each length in look_data(), so this test need not set the
            // queue.
            button(popUp, "Play Now")->click();
            QTRY_VERIFY(popUp.isNull());
        }
        QCOMPARE(recorded, calls);
        m_controller->setController(nullptr);
        delete model;
    }

    // Without a view controller at all, a choice only closes the pop-up.
    void noViewController()
    {
        m_controller->setController(nullptr);
        QPointer<QueuePopUp> popUp = openPopUp(QModelIndex(), true);
        // With a plain view controller the same play-all choice would leave the pop-up open, as
        // dispatch_data() expects; with none it closes.
        button(popUp, "Play Now")->click();
        QTRY_VERIFY(popUp.isNull());
    }

    // The pop-up opens centred over the window that was active.
    void centredOverActiveWindow()
    {
        QWidget window;
        window.setGeometry(130, 90, 700, 500);
        window.show();
        QApplication::setActiveWindow(&window);
        // The pop-up takes its place from the active window, so the test has to wait until this
        // one really is active.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QPointer<QueuePopUp> popUp = openPopUp(QModelIndex(), false);
        const QPoint offset = popUp->frameGeometry().center() - window.frameGeometry().center();
        // Allows for rounding when the centres are halved: the distance is the sum of both
        // offsets, so one pixel off in each direction still passes.
        QVERIFY2(offset.manhattanLength() <= 2, qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
        delete popUp;
    }

    void tracksFooter()
    {
        TracksFooterWidget footer(m_controller.get(), nullptr);
        QCOMPARE(footer.objectName(), QStringLiteral("tracksFooterWidget"));
        QSignalSpy playAll(&footer, &TracksFooterWidget::playAll);
        footer.findChild<QToolButton*>("playAllButton")->click();
        QCOMPARE(playAll.count(), 1);
        // The signal carries an invalid index, the one that playAllTracks() follows through to
        // onPlayAll as row -1.
        QVERIFY(!playAll.first().first().toModelIndex().isValid());
    }

    // "Clear Queue" asks for the queue to be cleared only while the room
    // has a player.
    void queueFooter()
    {
        QueueFooterWidget footer(m_controller.get(), nullptr);
        QSignalSpy cleared(&footer, &QueueFooterWidget::clearQueue);
        footer.findChild<QToolButton*>("clearQueueButn")->click();
        QCOMPARE(cleared.count(), 1);

        // A fresh controller whose room has been given no nodes.
        DCController roomless;
        QueueFooterWidget without(&roomless, nullptr);
        QSignalSpy notCleared(&without, &QueueFooterWidget::clearQueue);
        // Has to be set up before the click. It is also a check: QtTest fails the test if the
        // message does not come.
        QTest::ignoreMessage(QtDebugMsg, "QueueFooterWidget: unable to find node for id");
        without.findChild<QToolButton*>("clearQueueButn")->click();
        QCOMPARE(notCleared.count(), 0);
    }

    // Both footers lay out a button and a text; under the application
    // style sheet each draws its top border across its whole width, and
    // nothing like it below, and its button shows its image.
    void footerLook_data()
    {
        QTest::addColumn<bool>("queue");
        QTest::addColumn<QString>("buttonName");
        QTest::addColumn<QString>("text");
        QTest::newRow("tracks") << false << "playAllButton" << "Play all tracks";
        QTest::newRow("queue") << true << "clearQueueButn" << "Clear Queue";
    }
    void footerLook()
    {
        QFETCH(bool, queue);
        QFETCH(QString, buttonName);
        QFETCH(QString, text);
        std::unique_ptr<QWidget> footer;
        if (queue)
            footer.reset(new QueueFooterWidget(m_controller.get(), nullptr));
        else
            footer.reset(new TracksFooterWidget(m_controller.get(), nullptr));
        auto* layout = qobject_cast<QHBoxLayout*>(footer->layout());
        QVERIFY(layout);
        QCOMPARE(layout->spacing(), 6);
        // The button has no text of its own, hence "button " with nothing after the space; the
        // words stand in a label beside it.
        QCOMPARE(layoutItems(layout), QStringList({"button ", "label " + text, "stretch"}));
        QCOMPARE(layout->itemAt(0)->widget()->objectName(), buttonName);
        auto* b = qobject_cast<QToolButton*>(layout->itemAt(0)->widget());
        QVERIFY(b);

        footer->resize(320, 40);
        footer->show();
        QVERIFY(QTest::qWaitForWindowExposed(footer.get()));
        const QImage image = WidgetProbes::render(footer.get());
        // Also shows that one image pixel stands for one unit of width, which the coordinates
        // below rely on.
        QCOMPARE(image.width(), 320);
        for (int x = 0; x < image.width(); ++x)
            QCOMPARE(image.pixelColor(x, 0).name(), QStringLiteral("#bab9ba"));
        // Probed at the right end, away from the button, to show that the border is one pixel
        // high.
        QVERIFY(image.pixelColor(image.width() - 1, 1).name() != QStringLiteral("#bab9ba"));
        QVERIFY(b->width() >= 18 && b->height() >= 18);
        // Encloses the pixels close to the image's grey, which leaves out the button's background.
        const QRect drawn = WidgetProbes::boundingBox(WidgetProbes::render(b), [](QColor c) {
            return WidgetProbes::near(c, QColor("#7a7a7a"), 10);
        });
        // A range instead of an exact width, so small differences in drawing pass while an image
        // cut to a sliver or blown up fails.
        QVERIFY(drawn.width() >= 12 && drawn.width() <= 18);
    }
};

// The class with Q_OBJECT is defined in a source file, so the output of moc has to be included
// after it.
ORVANE_GUI_TEST_MAIN(TestQueuePopUp)
#include "tst_queuepopup.moc"
