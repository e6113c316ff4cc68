#include "BuildPaths.h"
#include "TestMain.h"

#include "DemoPlayerLog.h"

#include "ClientResources.h"
#include "DCController.h"
#include "DCMainWindow.h"
#include "DCMainWindowPrivate.h"
#include "DCViewController.h"
#include "DatabasePaths.h"
#include "GridView.h"
#include "Discovery.h"
#include "ElidedTextLabel.h"
#include "LibraryNetnsSupport.h"
#include "ListView.h"
#include "MusicLibrary.h"
#include "MusicLibraryWidget.h"
#include "PendingMusicLibrary.h"
#include "MainWindowTestSupport.h"
#include "Node.h"
#include "NodeFactory.h"
#include "Room.h"
#include "RoomSelectionManager.h"
#include "ShareMusicDialog.h"
#include "SourceProcess.h"
#include "Style.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>

// The client's real main window, offscreen, on the demo's test network
// (scripts/demo.sh --client): OrvaneSource shares a generated folder, the
// master stand-in writes what it syncs into its database, and two player
// stand-ins are the rooms "Living Room" (the master) and "Kitchen". The
// window is built here, inside the client's host, with real discovery.
//
// Run by CTest on a test network of its own, the program starts the demo
// with itself as the client and ends with the demo's status.

namespace {

// The counts of the folder as mutagen reads it: audio files, and distinct
// albums among them.
const char* const mainWindowFolderCounts = R"(import mutagen, os, sys
tracks, albums = 0, set()
for d, _, fs in os.walk(sys.argv[1]):
    for f in fs:
        m = mutagen.File(os.path.join(d, f), easy=True)
        if m is not None and m.info.length > 0:
            tracks += 1
            albums.add((m.get('album') or [''])[0])
print(tracks, len(albums))
)";

// The album of the file whose title is argv[2].
const char* const mainWindowAlbumOfTitle = R"(import mutagen, os, sys
for d, _, fs in os.walk(sys.argv[1]):
    for f in fs:
        m = mutagen.File(os.path.join(d, f), easy=True)
        if m is not None and m.get('title') == [sys.argv[2]]:
            print(m['album'][0])
)";

// Chooses "Play Now" from every context menu the controller opens; the
// folder chooser answers as scripted, boxes are recorded and answered Yes.
class PlayNowPieces : public MainWindowTest::RecordingPieces
{
public:
    QStringList offered;
    QStringList folders;
    QStringList boxes;
    QString existingDirectory(QWidget*, const QString&, const QString&) override
    {
        return folders.isEmpty() ? QString() : folders.takeFirst();
    }
    QMessageBox::StandardButton plainTextBox(QMessageBox::Icon, QWidget*, const QString& title,
        const QString& text, QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        boxes << title + QLatin1Char('|') + text;
        return QMessageBox::Yes;
    }
    QAction* runMenu(QMenu* menu, const QPoint&) override
    {
        for (QAction* action : menu->actions()) {
            offered << action->text();
            if (action->text() == QLatin1String("Play Now"))
                return action;
        }
        return nullptr;
    }
};

}

class TestMainWindowOnDemo : public QObject
{
    Q_OBJECT

    const QString m_home = qEnvironmentVariable("ORVANE_DEMO_HOME");
    const QString m_folder = qEnvironmentVariable("ORVANE_DEMO_FOLDER");
    QTemporaryDir m_dir;
    PlayNowPieces m_pieces;
    int m_tracks = 0; // the folder's, by mutagen
    int m_albums = 0;

    DCMainWindow* window() { return DCMainWindow::instance(); }
    DCController* controller() { return window()->controller(); }

    // The events of one player stand-in's log of that kind.
    QList<QJsonObject> events(const QString& player, const QString& kind) const
    {
        return DemoTest::playerEvents(m_home + QLatin1Char('/') + player + QStringLiteral(".log"), kind);
    }

    // The view showing the current page, and its rows fetched to the end.
    QAbstractItemModel* shownModel()
    {
        const int mode = controller()->viewMode();
        QAbstractItemModel* model = nullptr;
        if (mode == DCController::GridMode) {
            model = controller()->gridView()->model();
        } else if (mode >= 0 && mode < DCController::GridMode) {
            ListView* const views[] = {controller()->listView(), controller()->imageColumnView(),
                                       controller()->imageListView()};
            model = views[mode]->model();
        }
        for (int rows = -1; model && rows != model->rowCount() && model->canFetchMore(QModelIndex());) {
            rows = model->rowCount();
            model->fetchMore(QModelIndex());
        }
        return model;
    }

    int shownRows()
    {
        QAbstractItemModel* model = shownModel();
        return model ? model->rowCount() : -1;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!m_home.isEmpty() && !m_folder.isEmpty(), "not run by the demo");
        QVERIFY(m_dir.isValid());
        const QList<QByteArray> counts = DemoTest::output(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QString::fromLatin1(mainWindowFolderCounts), m_folder}).split(' ');
        QCOMPARE(counts.size(), 2);
        m_tracks = counts.at(0).toInt();
        m_albums = counts.at(1).toInt();
        QVERIFY(m_tracks > m_albums && m_albums > 1);
        // The client starts on a system that has the folder: the source has
        // synced all of it to the master.
        const auto masterTracks = [this] {
            return DemoTest::output(QStringLiteral("sqlite3"),
                {QStringLiteral("-readonly"), m_home + QStringLiteral("/master.db"),
                 QStringLiteral("SELECT count(*) FROM track")}).toInt();
        };
        QTRY_COMPARE_WITH_TIMEOUT(masterTracks(), m_tracks, 300000);
        // As the client starts: its style, resources and style sheet.
        QApplication::setStyle(new Style);
        initClientResources();
        MainWindowTest::initSettings(m_dir.path());
        ShellPieces::setInstance(&m_pieces);
        QFile sheet(QStringLiteral(":/css/style.css"));
        QVERIFY(sheet.open(QIODevice::ReadOnly | QIODevice::Text));
        qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
        window()->setStyleSheet(qApp->styleSheet());
        QVERIFY(window()->isVisible());
    }

    void cleanupTestCase()
    {
        delete DCMainWindow::existingInstance();
        ShellPieces::setInstance(nullptr);
    }

    // The master stand-in is found on the network and its replica cloned:
    // the first page shows every album. (The empty replica a new client
    // opens stays open while the clone downloads; a page chosen then is
    // left for the albums once the clone is in place.)
    void findsTheMaster()
    {
        QTRY_VERIFY_WITH_TIMEOUT(window()->discovery()->haveMaster(), 120000);
        QCOMPARE(window()->discovery()->master()->name(), QStringLiteral("Living Room"));
        QTRY_VERIFY_WITH_TIMEOUT(controller()->haveValidDb(), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(shownRows(), m_albums, 120000);
    }

    // Both players are rooms of the room chooser.
    void listsBothRooms()
    {
        QComboBox* rooms = window()->privatePart()->roomSelection->roomComboBox();
        const auto names = [rooms] {
            QStringList found;
            for (int i = 0; i < rooms->count(); ++i)
                found << rooms->itemText(i);
            return found;
        };
        QTRY_VERIFY_WITH_TIMEOUT(names().contains(QStringLiteral("Living Room"))
                                     && names().contains(QStringLiteral("Kitchen")),
                                 60000);
    }

    // "Albums" and "Tracks" show every album and every track of the folder.
    void showsTheFolder()
    {
        window()->privatePart()->processMenu(QStringLiteral("Tracks"));
        QTRY_COMPARE_WITH_TIMEOUT(shownRows(), m_tracks, 120000);
        window()->privatePart()->processMenu(QStringLiteral("Albums"));
        QTRY_COMPARE_WITH_TIMEOUT(shownRows(), m_albums, 60000);
    }

    // "Play Now" on the first album, both rooms selected: each player
    // fetches one of that album's tracks and decodes it.
    void playNowReachesBothPlayers()
    {
        QList<QSharedPointer<Node>> nodes;
        for (const QUuid& id : window()->discovery()->rooms()) {
            if (const QSharedPointer<Node> node = NodeFactory::instance()->getNode(id))
                nodes << node;
        }
        QCOMPARE(nodes.size(), 2);
        controller()->room()->setNodes(nodes);

        window()->privatePart()->processMenu(QStringLiteral("Albums"));
        QAbstractItemModel* albums = shownModel();
        QVERIFY(albums && albums->rowCount() > 0);
        const QModelIndex first = albums->index(0, 0);
        QStringList album; // the texts of the album's row
        for (int column = 0; column < albums->columnCount(); ++column)
            album << first.sibling(0, column).data(Qt::DisplayRole).toString();
        controller()->onViewContextMenu(QPoint(5, 5), first);
        QVERIFY2(m_pieces.offered.contains(QStringLiteral("Play Now")), qPrintable(m_pieces.offered.join(", ")));

        QString track;
        for (const QString& player : {QStringLiteral("master"), QStringLiteral("kitchen")}) {
            QTRY_VERIFY_WITH_TIMEOUT(!events(player, QStringLiteral("played")).isEmpty(), 120000);
            const QJsonObject played = events(player, QStringLiteral("played")).first();
            QCOMPARE(played.value(QStringLiteral("status")).toInt(), 0);
            QVERIFY(played.value(QStringLiteral("decoded")).toDouble() > 0);
            if (track.isEmpty())
                track = played.value(QStringLiteral("track")).toString();
            QCOMPARE(played.value(QStringLiteral("track")).toString(), track);
        }
        // The track is one of the album's, by its title in the master's
        // database and its album in the folder.
        const QByteArray title = DemoTest::output(QStringLiteral("sqlite3"),
            {QStringLiteral("-readonly"), m_home + QStringLiteral("/master.db"),
             QStringLiteral("SELECT title FROM track WHERE id=%1").arg(track.section(QLatin1Char(':'), 1).toInt())});
        QVERIFY(!title.isEmpty());
        const QByteArray ofTitle = DemoTest::output(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QString::fromLatin1(mainWindowAlbumOfTitle), m_folder, QString::fromUtf8(title)});
        QVERIFY2(album.contains(QString::fromUtf8(ofTitle.split('\n').first())),
                 qPrintable(album.join(QStringLiteral(", ")) + QStringLiteral(" / ") + QString::fromUtf8(ofTitle)));
    }

    // The Music Libraries page: the demo's library with its path line, "<the
    // folder> on <the source>", and its import report from the demo's
    // OrvaneSource, every track of the folder imported. Then, as a user of
    // the demo would, a "Local Library" added on this computer's own
    // OrvaneSource and applied: the demo's library keeps its line and its
    // report.
    void musicLibrariesPage()
    {
        ShareMusicDialog page(controller(), nullptr);
        page.setDiscovery(window()->discovery());
        const auto demoRow = [&]() -> MusicLibraryWidget* {
            for (MusicLibraryWidget* row : page.findChildren<MusicLibraryWidget*>()) {
                if (row->musicLibrary() && row->musicLibrary()->name() == QLatin1String("Demo"))
                    return row;
            }
            return nullptr;
        };
        const auto pathLine = [&] {
            MusicLibraryWidget* row = demoRow();
            auto* label = row ? row->findChild<ElidedTextLabel*>(QStringLiteral("libraryPath")) : nullptr;
            return label && label->isVisibleTo(row) ? label->text() : QString();
        };
        QTRY_VERIFY_WITH_TIMEOUT(pathLine().startsWith(m_folder + QStringLiteral(" on ")), 60000);
        const QString demoLine = pathLine();
        auto* report = page.findChild<QToolButton*>(QStringLiteral("reportButton"));
        auto* stack = page.findChild<QStackedWidget*>(QStringLiteral("stack"));
        // The summary of the demo library's report; empty when none came.
        const auto demoReport = [&]() -> QString {
            emit demoRow()->clicked();
            if (!QTest::qWaitFor([&] { return report->isEnabled(); }, 30000))
                return QString();
            report->click();
            if (!QTest::qWaitFor([&] { return stack->currentIndex() == 1; }, 30000))
                return QString();
            return page.findChild<QLabel*>(QStringLiteral("libraryReportLabel2"))->text();
        };
        const QString summary = demoReport();
        QVERIFY2(summary.startsWith(QStringLiteral("%1 out of the ").arg(m_tracks)), qPrintable(summary));
        page.onBack();

        SourceProcess local;
        QVERIFY2(local.start(), local.errorOutput().constData());
        QTRY_VERIFY_WITH_TIMEOUT(window()->discovery()->localSource(), 60000);
        auto* add = page.findChild<QToolButton*>(QStringLiteral("addButton"));
        QTRY_VERIFY_WITH_TIMEOUT(add->isEnabled(), 60000);
        const QString folder = m_dir.filePath(QStringLiteral("Local"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(LibraryNetns::writeSilentWav(folder + QStringLiteral("/Here.wav"), 44100, 16));
        m_pieces.folders << folder;
        add->click();
        BaseMusicLibrary* pending = nullptr;
        for (MusicLibraryWidget* row : page.findChildren<MusicLibraryWidget*>()) {
            if (qobject_cast<PendingMusicLibrary*>(row->musicLibrary()))
                pending = row->musicLibrary();
        }
        QVERIFY(pending);
        const QString pageId = pending->libraryId();
        // The source refuses libraries until it follows the master; the page
        // starts a refused row again 2 s later, three times a run.
        QElapsedTimer waited;
        waited.start();
        while (pending->libraryId() == pageId && waited.elapsed() < 120000) {
            if (!page.isApplying())
                page.apply();
            QTest::qWait(50);
        }
        const QString uuid = pending->libraryId();
        QVERIFY(uuid != pageId);
        const auto localRow = [&]() -> MusicLibraryWidget* {
            for (MusicLibraryWidget* row : page.findChildren<MusicLibraryWidget*>()) {
                if (qobject_cast<MusicLibrary*>(row->musicLibrary()) && row->musicLibrary()->libraryId() == uuid)
                    return row;
            }
            return nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(localRow() && localRow()->musicLibrary()->subtext() == QStringLiteral("1 tracks"),
                                 120000);
        QTRY_VERIFY_WITH_TIMEOUT(!page.isApplying(), 30000);
        // The master's list as it stands now has reached the page.
        page.sourcesChanged();
        window()->discovery()->master()->synchronousCall(QStringLiteral("echo"), {});
        QTRY_VERIFY_WITH_TIMEOUT(!localRow()->musicLibrary()->pathText().isEmpty(), 30000);
        QCOMPARE(pathLine(), demoLine);
        QVERIFY2(localRow()->musicLibrary()->pathText().startsWith(folder + QStringLiteral(" on ")),
                 qPrintable(localRow()->musicLibrary()->pathText()));
        QCOMPARE(demoReport(), summary);
    }
};

// On CTest's test network: the demo, with this program as its client.
static int runDemoWithThisClient(const char* self)
{
    if (!OrvaneTest::havePrograms({QStringLiteral("ffmpeg"), QStringLiteral("sqlite3"), QStringLiteral("flock")}))
        return 77;
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORVANE_BUILD_DIR"), QFileInfo(QFileInfo(OrvaneTest::buildPath("ORVANE_CLIENT_PROGRAM")).path()).path());
    env.insert(QStringLiteral("ORVANE_DEMO_BUILD"), QStringLiteral("0"));
    env.insert(QStringLiteral("ORVANE_DEMO_LOCK"), dir.filePath(QStringLiteral("lock")));
    env.insert(QStringLiteral("TMPDIR"), dir.path());
    QProcess demo;
    demo.setProcessEnvironment(env);
    demo.setProcessChannelMode(QProcess::ForwardedChannels);
    demo.start(QStringLiteral("bash"),
               {qEnvironmentVariable("ORVANE_SOURCE_DIR") + QStringLiteral("/scripts/demo.sh"),
                QStringLiteral("--headless"),
                QStringLiteral("--client=") + QFileInfo(QString::fromLocal8Bit(self)).absoluteFilePath()});
    if (!demo.waitForStarted() || !demo.waitForFinished(-1))
        return 1;
    return demo.exitStatus() == QProcess::NormalExit ? demo.exitCode() : 1;
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("ORVANE_DEMO_HOME")) {
        QCoreApplication app(argc, argv);
        return runDemoWithThisClient(argv[0]);
    }
    OrvaneTest::IsolatedEnvironment isolatedEnvironment;
    // The folder's sync through the master may take minutes on a loaded
    // machine.
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "480000");
    QApplication app(argc, argv);
    TestMainWindowOnDemo test;
    return OrvaneTest::runTests(&test, argc, argv);
}

#include "tst_mainwindow_netns.moc"
