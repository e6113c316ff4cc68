#include "TestMain.h"

#include "Application.h"
#include "DCController.h"
#include "DCMainWindow.h"
#include "DCMainWindowPrivate.h"
#include "DatabasePaths.h"
#include "JSONRPCServer.h"
#include "NamedNode.h"
#include "Node.h"
#include "NodeFactory.h"
#include "Room.h"
#include "ScreenProvider.h"
#include "Settings.h"
#include "ShellPieces.h"

#include <QElapsedTimer>
#include <QSignalSpy>

namespace {

class FixedScreen : public ScreenProvider
{
public:
    QRect screenGeometry() const override { return QRect(0, 0, 1440, 900); }
    // The top 22 rows are reserved (22 + 878 = 900), so a size derived from the available area
    // differs from one derived from the whole screen.
    QRect availableGeometry() const override { return QRect(0, 22, 1440, 878); }
};

// Records what the window asks; answers as told.
class RecordingPieces : public ShellPieces
{
public:
    // Kept in call order, since tests check the sequence as well as the presence of calls.
    QStringList calls;
    QMessageBox::StandardButton answer = QMessageBox::No;
    bool sourceRunning = false;

    bool isLocalSourceRunning() override
    {
        calls << QStringLiteral("running?");
        return sourceRunning;
    }
    bool startLocalSource() override
    {
        calls << QStringLiteral("start");
        return true;
    }
    bool stopLocalSource() override
    {
        calls << QStringLiteral("stop");
        return true;
    }
    // Returns at once instead of opening a modal box, which would block the test until someone
    // clicked.
    QMessageBox::StandardButton question(QWidget*, const QString&, const QString& text,
        QMessageBox::StandardButtons, QMessageBox::StandardButton defaultButton) override
    {
        calls << QStringLiteral("question");
        lastQuestion = text;
        lastDefault = defaultButton;
        return answer;
    }
    QString lastQuestion;
    // NoButton until a question is asked, so a default of No can only have come from the window.
    QMessageBox::StandardButton lastDefault = QMessageBox::NoButton;
};

using namespace Settings;

const Key geometryKey = SECTION_DESKTOP + WINDOW_GEOMETRY;
const Key maximisedKey = SECTION_DESKTOP + WINDOW_MAXIMISED;
const Key posKey = SECTION_DESKTOP + WINDOW_POSITION;
const Key roomKey = SECTION_GENERAL + ROOM_NAME;
const Key lastRoomKey = SECTION_DESKTOP + LAST_SELECTED_ROOM;

}

class TestDCMainWindow : public QObject
{
    Q_OBJECT

    FixedScreen screen;
    // Owned by the fixture: made in init(), freed in cleanup() once the window that calls it is
    // gone.
    RecordingPieces* pieces = nullptr;
    QTemporaryDir dbDir;
    // A node the node factory knows: this program's own.
    JSONRPCServer server;
    NamedNode named;
    QSharedPointer<Node> node;

    // Builds the window if none exists, so settings written after the first call come too late for
    // its construction.
    DCMainWindow* window() { return DCMainWindow::instance(); }

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
        QCoreApplication::setApplicationName(QStringLiteral("ZeduzezIridad"));
        Settings::init(QSettings::UserScope, QString());
        setDatabaseDir(dbDir.path());
        ScreenProvider::setInstance(&screen);
        // Nothing here restarts a source on its own before a test asks.
        setValue<bool>(SECTION_DESKTOP + ENABLE_DLNA, true);
        server.addCallable(&named);
        node = NodeFactory::instance()->addLoopback(QStringLiteral("computerSource"), &server);
        QVERIFY(node);
    }

    void init()
    {
        // A window saves into these keys, so without the reset one test's geometry or room would
        // leak into the next.
        for (const Key& key : {geometryKey, maximisedKey, posKey, roomKey, lastRoomKey})
            setValueForKey(key, key.defaultValue());
        pieces = new RecordingPieces;
        ShellPieces::setInstance(pieces);
    }

    void cleanup()
    {
        // The window goes first, while the pieces it may call still exist. existingInstance() is
        // used because window() would build a new one just to delete it; deleting null does
        // nothing.
        delete DCMainWindow::existingInstance();
        QVERIFY(!DCMainWindow::existingInstance());
        // Unset before the delete, so the global pointer never refers to a freed object.
        ShellPieces::setInstance(nullptr);
        delete pieces;
        pieces = nullptr;
    }

    void cleanupTestCase()
    {
        node.reset();
        // The screen is a member of this fixture, so the global pointer must be cleared before the
        // fixture is destroyed.
        ScreenProvider::setInstance(nullptr);
    }

    void restoresGeometry_data()
    {
        // QVariant columns let a row say "not stored": an invalid value is not written, and the
        // key keeps the default set by init().
        QTest::addColumn<QVariant>("storedRect");
        QTest::addColumn<QVariant>("storedPos");
        QTest::addColumn<bool>("storedMaximised");
        QTest::addColumn<QRect>("expected");
        // 80 % of 1440 x 878, truncated: insets 143 and 87; placed at (0, 0).
        QTest::newRow("nothing stored") << QVariant() << QVariant() << false << QRect(0, 0, 1154, 704);
        // Wider than the layout's minimum width of 1015.
        QTest::newRow("stored") << QVariant(QRect(50, 60, 1100, 600)) << QVariant(QPoint(70, 80)) << false
                                << QRect(70, 80, 1100, 600);
        // The width of 900 may be below the layout's minimum, and the expected rectangle empty,
        // because neither size nor position is compared for a maximised window.
        QTest::newRow("maximised") << QVariant(QRect(50, 60, 900, 600)) << QVariant(QPoint(70, 80)) << true
                                   << QRect();
    }

    void restoresGeometry()
    {
        QFETCH(QVariant, storedRect);
        QFETCH(QVariant, storedPos);
        QFETCH(bool, storedMaximised);
        QFETCH(QRect, expected);
        if (storedRect.isValid())
            setValueForKey(geometryKey, storedRect);
        if (storedPos.isValid())
            setValueForKey(posKey, storedPos);
        setValue<bool>(maximisedKey, storedMaximised);

        DCMainWindow* w = window();
        QVERIFY(w->isVisible());
        QCOMPARE(w->isMaximized(), storedMaximised);
        if (!storedMaximised) {
            QCOMPARE(w->size(), expected.size());
            QCOMPARE(w->pos(), expected.topLeft());
        }
        QVERIFY(!(w->windowFlags() & Qt::WindowCloseButtonHint));
        QCOMPARE(w->privatePart()->parentWidget(), static_cast<QWidget*>(w));
        QCOMPARE(w->privatePart()->objectName(), QStringLiteral("central-widget"));
    }

    // Saved before asking; No keeps the window, Yes stops a running source and quits.
    void quitting_data()
    {
        QTest::addColumn<bool>("byClose");
        QTest::addColumn<bool>("maximised");
        QTest::newRow("maybeQuit") << false << false;
        QTest::newRow("close") << true << false;
        QTest::newRow("maximised") << false << true;
    }

    void quitting()
    {
        QFETCH(bool, byClose);
        QFETCH(bool, maximised);
        // Deliberately unlike the geometry set below, so the test can tell a kept value from an
        // overwritten one.
        const QRect storedRect(40, 40, 800, 500);
        setValue<QRect>(geometryKey, storedRect);
        setValue<QPoint>(posKey, QPoint(40, 40));

        DCMainWindow* w = window();
        w->privatePart()->selectRoom(node->id());
        if (maximised) {
            w->showMaximized();
            // The window system may confirm the state later, so this runs the event loop until it
            // does.
            QTRY_VERIFY(w->isMaximized());
        } else {
            w->setGeometry(QRect(100, 120, 640, 480));
        }
        // Read back instead of assuming 640 x 480, as the layout's minimum width of 1015 can widen
        // the window. Position is taken separately because pos() includes a window frame and
        // geometry() does not.
        const QRect geometry = w->geometry();
        const QPoint pos = w->pos();
        pieces->answer = QMessageBox::No;
        if (byClose)
            QVERIFY(!w->close());
        else
            w->maybeQuit();

        // Equality of the whole list also shows that after No the source is neither queried nor
        // stopped.
        QCOMPARE(pieces->calls, QStringList{QStringLiteral("question")});
        QVERIFY(pieces->lastQuestion.startsWith(QLatin1String("Are you sure you want to quit?\n \n")));
        QCOMPARE(pieces->lastDefault, QMessageBox::No);
        QVERIFY(w->isVisible());
        QCOMPARE(getValue<bool>(maximisedKey), maximised);
        // A maximised window must leave the stored normal rectangle alone: (40, 40, 800, 500)
        // survives, whereas the normal rows store the new geometry.
        QCOMPARE(getValue<QRect>(geometryKey), maximised ? storedRect : geometry);
        QCOMPARE(getValue<QPoint>(posKey), maximised ? QPoint(40, 40) : pos);
        QCOMPARE(getValue<QString>(roomKey), node->id().toString());
    }

    void quittingYesStopsTheSourceAndQuits()
    {
        DCMainWindow* w = window();
        pieces->answer = QMessageBox::Yes;
        pieces->sourceRunning = true;
        pieces->calls.clear();
        bool timedOut = false;
        // Queued so that maybeQuit() runs inside exec(); a quit requested before the loop starts
        // would have no effect.
        QTimer::singleShot(0, w, [w] { w->maybeQuit(); });
        QTimer::singleShot(60000, [&timedOut] {
            timedOut = true;
            QCoreApplication::quit();
        });
        QCoreApplication::exec();
        QVERIFY(!timedOut);
        // Only the first three calls are fixed; later ones may follow.
        QCOMPARE(pieces->calls.mid(0, 3),
            (QStringList{QStringLiteral("question"), QStringLiteral("running?"), QStringLiteral("stop")}));
        QVERIFY(!getValue<bool>(maximisedKey));
        // No room: nothing stored for it.
        QCOMPARE(getValue<QString>(roomKey), QString());
    }

    void restartsTheLocalSourceAfterThreeSeconds()
    {
        pieces->sourceRunning = true;
        QElapsedTimer clock;
        // Started before the window is built, so the measured time can only be longer than the
        // window's own delay, and the lower bound below stays valid.
        clock.start();
        window();
        // The restart must not happen during construction.
        QVERIFY(!pieces->calls.contains(QStringLiteral("start")));
        QTRY_VERIFY_WITH_TIMEOUT(pieces->calls.contains(QStringLiteral("start")), 60000);
        // Coarse timers may fire up to 5 % early.
        QVERIFY(clock.elapsed() >= 2850);
        QCOMPARE(pieces->calls.mid(0, 3),
            (QStringList{QStringLiteral("running?"), QStringLiteral("stop"), QStringLiteral("start")}));
    }

    void selectRoom()
    {
        DCMainWindow* w = window();
        DCMainWindow::DCMainWindowPrivate* d = w->privatePart();
        QSignalSpy changed(d, qOverload<const QUuid&>(&DCMainWindow::DCMainWindowPrivate::roomChanged));

        d->selectRoom(node->id());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).value<QUuid>(), node->id());
        QCOMPARE(w->controller()->room()->node(), node);
        QCOMPARE(w->windowTitle(), QStringLiteral("Orvane - ") + node->name());
        QCOMPARE(getValue<QString>(lastRoomKey), node->id().toString());

        const QUuid unknown = QUuid::createUuid();
        // Must precede the call that warns; the test also fails if this exact message never comes.
        QTest::ignoreMessage(QtWarningMsg, qPrintable("unable to find node for id: \"" + unknown.toString() + "\""));
        d->selectRoom(unknown);
        // Still 1: an unknown id emits nothing and leaves room, title and stored id as they were.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(w->controller()->room()->node(), node);
        QCOMPARE(w->windowTitle(), QStringLiteral("Orvane - ") + node->name());
        QCOMPARE(getValue<QString>(lastRoomKey), node->id().toString());
    }

    void selectRoomsOfUnknownIds()
    {
        DCMainWindow* w = window();
        DCMainWindow::DCMainWindowPrivate* d = w->privatePart();
        d->selectRoom(node->id());
        // Created after the first selection, so the count covers selectRooms() alone.
        QSignalSpy changed(d, qOverload<const QUuid&>(&DCMainWindow::DCMainWindowPrivate::roomChanged));
        d->selectRooms({QUuid::createUuid(), QUuid::createUuid()});
        // Unlike selectRoom(), which keeps the current room on an unknown id, a list without any
        // known id clears it.
        QVERIFY(!w->controller()->room()->node());
        QCOMPARE(w->windowTitle(), QStringLiteral("Orvane - "));
        QCOMPARE(changed.count(), 0);

        // The unknown id comes first, which shows that it is skipped and does not end the search.
        d->selectRooms({QUuid::createUuid(), node->id()});
        QCOMPARE(w->controller()->room()->node(), node);
    }

    // Deleting the window clears the singleton: the next instance() builds a
    // new window instead of handing out the freed one.
    void instanceAfterDelete()
    {
        DCMainWindow* first = window();
        QCOMPARE(DCMainWindow::existingInstance(), first);
        delete first;
        QVERIFY(!DCMainWindow::existingInstance());
        DCMainWindow* second = window();
        QVERIFY(second);
        QVERIFY(second->isVisible());
        // Compared with the current instance and not with first, whose freed address the new
        // window may reuse.
        QCOMPARE(DCMainWindow::existingInstance(), second);
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in a source file,
// not a header.
ORVANE_GUI_TEST_MAIN(TestDCMainWindow)
#include "tst_dcmainwindow_netns.moc"
