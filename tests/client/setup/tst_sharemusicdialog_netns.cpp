#include "TestMain.h"
#include "TestNetwork.h"

#include "Discovery.h"
#include "ElidedTextLabel.h"
#include "LibraryNetnsSupport.h"
#include "LocalSourceControl.h"
#include "MusicLibrary.h"
#include "MusicLibraryWidget.h"
#include "Node.h"
#include "PendingMusicLibrary.h"
#include "Platform.h"
#include "Settings.h"
#include "ShareMusicDialog.h"
#include "ShellPieces.h"
#include "SourceProcess.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>

using OrvaneTest::StandIn;
using OrvaneTest::TestNetwork;

namespace {

// Questions and boxes answered Yes, the folder chooser as scripted.
class ShareNetnsPieces : public ShellPieces
{
public:
    // Answers at once, so no modal box holds up the test's thread waiting for a user.
    QMessageBox::StandardButton question(QWidget*, const QString& title, const QString&,
        QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        questions << title;
        return QMessageBox::Yes;
    }
    QMessageBox::StandardButton plainTextBox(QMessageBox::Icon, QWidget*, const QString& title,
        const QString& text, QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        // Kept as "title|text"; the tests join these lines into the failure message when an apply
        // is not taken, which shows what the page complained about.
        boxes << title + "|" + text;
        return QMessageBox::Yes;
    }
    QString existingDirectory(QWidget*, const QString&, const QString&) override
    {
        // Takes one folder per call, and gives an empty string once the list is used up, as a
        // cancelled chooser does. A test has to queue its folder before it clicks the add button.
        return folders.isEmpty() ? QString() : folders.takeFirst();
    }
    QStringList questions;
    QStringList boxes;
    QStringList folders;
};

}

// The page, discovery and OrvaneSource on h1, the stand-in master on h2,
// stand-in rooms on h3 and h4.
class TestShareMusicDialogOnNetwork : public QObject
{
    Q_OBJECT
private:
    // Returns the rows in layout order, top first. Layout items without a widget, other widgets
    // and rows without a library are left out, so callers may use musicLibrary() on each result
    // without a null check.
    QList<MusicLibraryWidget*> shownRows(ShareMusicDialog* page)
    {
        QList<MusicLibraryWidget*> rows;
        QLayout* layout = page->findChild<QWidget*>("libraryRows")->layout();
        for (int i = 0; i < layout->count(); ++i) {
            auto* row = qobject_cast<MusicLibraryWidget*>(layout->itemAt(i)->widget());
            if (row && row->musicLibrary())
                rows << row;
        }
        return rows;
    }

    // Applies once and waits until the source takes the pending row: it
    // refuses libraries until it follows the master, and the page starts a
    // refused row again 2000 ms after the refusal.
    bool applyUntilTaken(ShareMusicDialog* page, BaseMusicLibrary* pending, const QString& firstId)
    {
        page->apply();
        // An apply that did not even start is reported at once instead of after the full wait.
        if (!page->isApplying())
            return false;
        QElapsedTimer waited;
        waited.start();
        // The pending library carries the page's own id until the source gives it another, so a
        // changed id is the sign of success. qWait keeps the event loop running, which the page
        // needs for its restarts; with 2000 ms between them, 90000 ms leaves room for about 45
        // tries at most.
        while (pending->libraryId() == firstId && waited.elapsed() < 90000)
            QTest::qWait(50);
        // Looks at the id again and not at the clock, so a row taken during the last wait still
        // counts.
        return pending->libraryId() != firstId;
    }

private slots:
    void initTestCase()
    {
        // A skip here leaves out all the tests, but cleanupTestCase still runs, with m_discovery
        // null.
        if (!m_net.isValid())
            QSKIP("runs on the test network only (tests/network/testnet.py run)");
        LibraryNetns::initSettings(m_dir);
        ShellPieces::setInstance(&m_pieces);

        const QStringList quick {"--interval", "1000", "--quiet"};
        m_master.reset(new StandIn(m_net, "h2", QStringList {"--master", "--name", "Kitchen"} + quick));
        m_den.reset(new StandIn(m_net, "h3", QStringList {"--name", "Den"} + quick));
        m_hall.reset(new StandIn(m_net, "h4", QStringList {"--name", "Hall"} + quick));
        QVERIFY(m_master->isReady() && m_den->isReady() && m_hall->isReady());
        QVERIFY2(m_source.start(), m_source.errorOutput().constData());
        m_discovery.reset(new Discovery(nullptr));
        QVERIFY(m_discovery->init());
        // The order of these waits matters: localSource() has to be non-null before isConnected()
        // is called on it. Both rooms must be known too, because a later test expects each of them
        // to be paused.
        QTRY_VERIFY_WITH_TIMEOUT(m_discovery->haveMaster(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(m_discovery->localSource(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(m_discovery->localSource()->isConnected(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(m_discovery->rooms().contains(QUuid(m_den->uuid()))
                && m_discovery->rooms().contains(QUuid(m_hall->uuid())),
            30000);
        // The provider holds a plain pointer to m_discovery and asks it for the source on each
        // call, so it follows a change of source but must be cleared before the Discovery goes
        // away.
        Discovery* discovery = m_discovery.data();
        LocalSourceControl::setNodeProvider([discovery] { return discovery->localSource(); });
    }

    void cleanupTestCase()
    {
        // Undone before the shutdown, so that nothing can ask a stopped Discovery for its source.
        // The shell pieces are reset as well, since they point at a member of this object.
        LocalSourceControl::setNodeProvider(LocalSourceControl::NodeProvider());
        ShellPieces::setInstance(nullptr);
        // Null when initTestCase skipped or failed before it made the Discovery.
        if (m_discovery)
            m_discovery->shutdown();
    }

    // Ten change notifications within 20 ms cost the master one
    // "listSources".
    void burstOfNotificationsOneList()
    {
        ShareMusicDialog page(nullptr, nullptr);
        page.setDiscovery(m_discovery.data());
        QTRY_VERIFY_WITH_TIMEOUT(page.findChild<QToolButton*>("addButton")->isEnabled(), 30000);
        // Taken only once the add button is enabled, so that the lists the page needed to get
        // ready are not counted as part of the burst.
        const int before = OrvaneTest::rpcCalls(*m_master, "listSources").size();
        QElapsedTimer burst;
        burst.start();
        // The page lives on this thread, so each invokeMethod calls the slot directly, and the
        // event loop does not run between the ten calls.
        for (int i = 0; i < 10; ++i)
            QMetaObject::invokeMethod(&page, "sourcesChanged");
        // Guards the premise: on a machine too slow to make ten calls in 20 ms the test fails
        // here, not with a misleading count below.
        QVERIFY(burst.elapsed() < 20);
        QTRY_VERIFY_WITH_TIMEOUT(OrvaneTest::rpcCalls(*m_master, "listSources").size() > before, 30000);
        // Our marker call arrives after anything the page sent before it.
        m_discovery->master()->call("echo", {"marker"});
        QVERIFY(!m_master->waitFor("rpc", [](const QJsonObject& e) {
                             return e.value("method") == "echo";
                         }, 30000).isEmpty());
        // The count has to be exact. With 5 lists before the burst it must now be 6; 15 would mean
        // one list for each notification.
        QCOMPARE(OrvaneTest::rpcCalls(*m_master, "listSources").size(), before + 1);
    }

    // A folder added and applied: both rooms paused, the source adds it, the
    // master lists it on the same row, importing, then with its tracks; its
    // report matches the source's, the hi-def files left out.
    void folderAppliedAndReported()
    {
        // Six files in all: three at 44100 Hz and 16 bit that should be imported, two left out for
        // their 192000 Hz rate and one for its 32 bit depth. The numbers checked below (3 tracks,
        // 3 filtered, 3 out of 6, 2 table rows) all follow from this mix.
        const QString folder = m_dir.filePath("Mixed");
        QVERIFY(QDir().mkpath(folder));
        for (int i = 1; i <= 3; ++i)
            QVERIFY(LibraryNetns::writeSilentWav(QString("%1/Plain %2.wav").arg(folder).arg(i), 44100, 16));
        QVERIFY(LibraryNetns::writeSilentWav(folder + "/High rate 1.wav", 192000, 16));
        QVERIFY(LibraryNetns::writeSilentWav(folder + "/High rate 2.wav", 192000, 16));
        QVERIFY(LibraryNetns::writeSilentWav(folder + "/Deep.wav", 44100, 32));

        ShareMusicDialog page(nullptr, nullptr);
        page.setDiscovery(m_discovery.data());
        auto* add = page.findChild<QToolButton*>("addButton");
        QTRY_VERIFY_WITH_TIMEOUT(add->isEnabled(), 30000);
        // Queued before the click, because the chooser is asked during click() and the new row is
        // expected right after it.
        m_pieces.folders << folder;
        add->click();
        // Holds only while the master lists no other library, so a test that adds one must not be
        // placed ahead of this one.
        QCOMPARE(shownRows(&page).size(), 1);
        MusicLibraryWidget* row = shownRows(&page).at(0);
        BaseMusicLibrary* pending = row->musicLibrary();
        // The id the page made up for the row; applyUntilTaken waits for it to be replaced by the
        // source's id.
        const QString pageId = pending->libraryId();
        const int pausesBefore = OrvaneTest::rpcCalls(*m_den, "pause").size();

        QVERIFY2(applyUntilTaken(&page, pending, pageId), qPrintable(m_pieces.boxes.join('\n')));
        const QString uuid = pending->libraryId();
        for (StandIn* room : {m_den.data(), m_hall.data()}) {
            QVERIFY(!room->waitFor("rpc", [](const QJsonObject& e) {
                             return e.value("method") == "pause";
                         }, 30000).isEmpty());
        }
        // The count must also have grown since before the apply, so an earlier pause in the log
        // cannot pass for this one.
        QVERIFY(OrvaneTest::rpcCalls(*m_den, "pause").size() > pausesBefore);

        // The master lists it: the same row shows the master's library.
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<MusicLibrary*>(row->musicLibrary()), 60000);
        QCOMPARE(shownRows(&page).size(), 1);
        // The same widget must have changed from the pending library to the master's, not been
        // replaced by a new row.
        QCOMPARE(shownRows(&page).at(0), row);
        auto* library = qobject_cast<MusicLibrary*>(row->musicLibrary());
        QCOMPARE(library->libraryId(), uuid);
        QTRY_COMPARE_WITH_TIMEOUT(library->subtext(), QString("3 tracks"), 120000);
        QTRY_VERIFY_WITH_TIMEOUT(!page.isApplying(), 30000);

        // The report, against the source's own answer.
        const QJsonValue sourceReport = callResult(m_source,
            QJsonDocument(QJsonArray {"sourceImportReport", QJsonArray {uuid}}).toJson(QJsonDocument::Compact));
        const QJsonArray filtered = sourceReport.toObject().value("filtered").toArray();
        QCOMPARE(filtered.size(), 3);
        QCOMPARE(sourceReport.toObject().value("tracks").toInt(), 3);
        // Stands for a mouse click on the row; the report button becomes enabled for the row
        // chosen this way.
        emit row->clicked();
        QTRY_VERIFY(page.findChild<QToolButton*>("reportButton")->isEnabled());
        page.findChild<QToolButton*>("reportButton")->click();
        auto* stack = page.findChild<QStackedWidget*>("stack");
        QTRY_VERIFY_WITH_TIMEOUT(stack->currentIndex() == 1, 30000);
        QVERIFY(page.findChild<QLabel*>("libraryReportLabel2")
                    ->text()
                    .startsWith("3 out of the 6 songs are available. "));
        auto* table = page.findChild<QTableWidget*>("fileFormatsTable");
        QStringList shown;
        for (int r = 0; r < table->rowCount(); ++r)
            shown << table->item(r, 0)->text() + "|" + table->item(r, 1)->text() + "|"
                    + table->item(r, 2)->text();
        QStringList expected;
        QMap<QString, int> counts;
        // QMap sorts by key, so this list keeps the order in which the formats first appear in the
        // source's report, which is the order the table must show.
        QStringList order;
        for (const QJsonValue& entry : filtered) {
            const QJsonArray e = entry.toArray();
            // Whole-number division turns 44100 into 44, so the 32 bit file gives "WAV
            // Audio|44/32bit" and each of the two fast ones "WAV Audio|192/16bit".
            const QString cells = QString("WAV Audio|%1/%2bit").arg(e.at(1).toInt() / 1000).arg(e.at(2).toInt());
            if (!counts.contains(cells))
                order << cells;
            ++counts[cells];
        }
        for (const QString& cells : order)
            expected << QString::number(counts.value(cells)) + "|" + cells;
        QCOMPARE(shown, expected);
        // Three files but two rows: the two 192/16bit files share one row with the count 2, and
        // the 32 bit file has its own with the count 1.
        QCOMPARE(shown.size(), 2);
    }

    // This computer's iTunes library: offered unchecked, checked and
    // applied, registered by the source; the offer goes, the master lists it.
    void iTunesOfferRegistered()
    {
        const QString xml = QDir::homePath() + "/Music/iTunes/iTunes Music Library.xml";
        const QString music = m_dir.filePath("itunes-music");
        QVERIFY(QDir().mkpath(QFileInfo(xml).path()));
        QVERIFY(QDir().mkpath(music));
        // The libraryId written here is the persistentId that findSource is asked for below, so
        // the two must be changed together.
        const QJsonDocument layout = QJsonDocument::fromVariant(QVariantMap {{"xml", xml},
            {"libraryId", "A1B2C3D4E5F60718"}, {"files", QVariantList {music + "/one.mp3"}},
            {"tracks", QVariantList {QVariantMap {{"Name", "One"}, {"Artist", "Someone"},
                           {"Location", QVariantMap {{"path", music + "/one.mp3"}, {"form", "localhost"}}}}}}});
        const OrvaneTest::ProcessResult written
            = OrvaneTest::runPython("source/library/itunes_library.py", {"write"}, layout.toJson());
        QVERIFY2(written.exitCode == 0, written.err.constData());

        ShareMusicDialog page(nullptr, nullptr);
        page.setDiscovery(m_discovery.data());
        const QString offered = fullUserName() + "'s Music";
        // Looks the offer up by name, as rows of libraries from earlier tests may be shown beside
        // it. Gives null until the offer appears, which lets the wait below poll it.
        const auto offeredRow = [&]() -> MusicLibraryWidget* {
            for (MusicLibraryWidget* r : shownRows(&page)) {
                if (r->musicLibrary()->name() == offered)
                    return r;
            }
            return nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(offeredRow(), 30000);
        MusicLibraryWidget* row = offeredRow();
        auto* check = row->findChild<QCheckBox*>("availableCheck");
        QVERIFY(!check->isChecked());
        check->click();
        QVERIFY(page.changesToApply());
        BaseMusicLibrary* pending = row->musicLibrary();
        QVERIFY2(applyUntilTaken(&page, pending, pending->libraryId()),
            qPrintable(m_pieces.boxes.join('\n')));
        const QString uuid = pending->libraryId();

        // Asks the source itself, with a JSON array of the method name and its list of arguments.
        // The answer must be the id the pending row was given, which ties the row to the
        // registered library.
        const QJsonValue found = callResult(m_source,
            QJsonDocument(QJsonArray {"findSource",
                              QJsonArray {QJsonObject {{"type", "itunes"}, {"persistentId", "A1B2C3D4E5F60718"}}}})
                .toJson(QJsonDocument::Compact));
        QCOMPARE(found.toString(), uuid);
        QTRY_VERIFY_WITH_TIMEOUT(!LibraryNetns::listedLibrary(*m_discovery, uuid, false).isEmpty(), 60000);
        // The offer is gone and the master's library shows (on the offer's
        // row, or on a new one when the source's answer came first).
        page.sourcesChanged();
        // True only when no pending row is left and the master's library is shown. One leftover
        // offer makes it false, even if the library is already listed on another row.
        const auto settled = [&] {
            bool listed = false;
            for (MusicLibraryWidget* r : shownRows(&page)) {
                if (qobject_cast<PendingMusicLibrary*>(r->musicLibrary()))
                    return false;
                // Keeps an earlier match while the loop goes on, since the remaining rows still
                // have to be checked for pending ones.
                listed = listed || r->musicLibrary()->libraryId() == uuid;
            }
            return listed;
        };
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 60000);
    }

    // A library of a second computer's OrvaneSource (h5) and one added here
    // on this computer's: after the apply both rows keep their path lines,
    // "<folder> on <source>", and Report on the other computer's library
    // shows its import report.
    void twoSourcesKeepTheirPaths()
    {
        const QString otherFolder = m_dir.filePath("Other computer");
        QVERIFY(QDir().mkpath(otherFolder));
        // Two plain songs and one 192000 Hz file, which filter-hidef leaves out: hence the "2 out
        // of the 3" at the end.
        for (int i = 1; i <= 2; ++i)
            QVERIFY(LibraryNetns::writeSilentWav(QString("%1/Song %2.wav").arg(otherFolder).arg(i), 44100, 16));
        QVERIFY(LibraryNetns::writeSilentWav(otherFolder + "/High.wav", 192000, 24));
        SourceProcess other;
        // Placed before start(), so that the process comes up on h5's network and not on this
        // computer's.
        other.placeOn(m_net.netns("h5"), m_net.address("h5", 0));
        QVERIFY2(other.start(), other.errorOutput().constData());
        const QString otherId = addLibrary(other,
            QJsonDocument(QJsonArray {"addSource", QJsonArray {QJsonObject {{"type", "musicfolder"},
                {"name", "Other"}, {"path", otherFolder}, {"properties", QJsonObject {{"filter-hidef", true}}}}}})
                .toJson(QJsonDocument::Compact), 90000);
        QVERIFY2(!otherId.isEmpty(), other.errorOutput().right(2000).constData());
        QTRY_VERIFY_WITH_TIMEOUT(!LibraryNetns::listedLibrary(*m_discovery, otherId, true).isEmpty(), 90000);

        ShareMusicDialog page(nullptr, nullptr);
        page.setDiscovery(m_discovery.data());
        const auto rowOf = [&](const QString& uuid) -> MusicLibraryWidget* {
            for (MusicLibraryWidget* r : shownRows(&page)) {
                if (r->musicLibrary()->libraryId() == uuid)
                    return r;
            }
            return nullptr;
        };
        // What the row's second line shows.
        const auto pathLine = [&](const QString& uuid) {
            MusicLibraryWidget* r = rowOf(uuid);
            auto* label = r ? r->findChild<ElidedTextLabel*>("libraryPath") : nullptr;
            // The page itself is never shown, so isVisible() would be false for every label.
            // isVisibleTo(r) asks only whether the label would show if its row did. A missing row,
            // a missing label and a hidden one all give an empty string.
            return label && label->isVisibleTo(r) ? label->text() : QString();
        };
        QTRY_VERIFY_WITH_TIMEOUT(pathLine(otherId).startsWith(otherFolder + " on "), 60000);
        const QString otherLine = pathLine(otherId);
        // The separator " on " has 4 characters, so a longer line means that a source name follows
        // it. A folder path of 20 characters needs a line of at least 25.
        QVERIFY(otherLine.size() > otherFolder.size() + 4);

        const QString folder = m_dir.filePath("This computer");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(LibraryNetns::writeSilentWav(folder + "/Here.wav", 44100, 16));
        auto* add = page.findChild<QToolButton*>("addButton");
        QTRY_VERIFY_WITH_TIMEOUT(add->isEnabled(), 30000);
        m_pieces.folders << folder;
        add->click();
        // Relies on the page putting a newly added row at the top, above the other computer's
        // library.
        MusicLibraryWidget* row = shownRows(&page).at(0);
        BaseMusicLibrary* pending = row->musicLibrary();
        QVERIFY2(applyUntilTaken(&page, pending, pending->libraryId()), qPrintable(m_pieces.boxes.join('\n')));
        const QString uuid = pending->libraryId();
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<MusicLibrary*>(row->musicLibrary()), 60000);
        // The subtext has no singular form, so one track reads "1 tracks".
        QTRY_COMPARE_WITH_TIMEOUT(row->musicLibrary()->subtext(), QString("1 tracks"), 120000);
        QTRY_VERIFY_WITH_TIMEOUT(!page.isApplying(), 30000);
        // Every list the master sent since (the new library proposed,
        // accepted, its import sent) has been taken in.
        const int lists = OrvaneTest::rpcCalls(*m_master, "listSources").size();
        page.sourcesChanged();
        QTRY_VERIFY_WITH_TIMEOUT(OrvaneTest::rpcCalls(*m_master, "listSources").size() > lists, 30000);
        // The echo goes out after the list request, so its return serves as the sign that the
        // list's answer has arrived; processEvents then runs the handlers still queued on this
        // thread.
        m_discovery->master()->synchronousCall("echo", {});
        QCoreApplication::processEvents();
        // The whole line must be unchanged, source name included. A match also proves that the row
        // still exists, which the click on it below depends on.
        QCOMPARE(pathLine(otherId), otherLine);
        QVERIFY2(pathLine(uuid).startsWith(folder + " on "), qPrintable(pathLine(uuid)));

        // The other computer's report.
        emit rowOf(otherId)->clicked();
        auto* report = page.findChild<QToolButton*>("reportButton");
        QTRY_VERIFY(report->isEnabled());
        report->click();
        auto* stack = page.findChild<QStackedWidget*>("stack");
        QTRY_VERIFY_WITH_TIMEOUT(stack->currentIndex() == 1, 30000);
        QVERIFY2(page.findChild<QLabel*>("libraryReportLabel2")
                     ->text()
                     .startsWith("2 out of the 3 songs are available. "),
            qPrintable(page.findChild<QLabel*>("libraryReportLabel2")->text()));
    }

private:
    TestNetwork m_net;
    // Holds the music folders of all the tests. Each test uses its own folder name, so its file
    // counts are not changed by another test's files.
    QTemporaryDir m_dir;
    ShareNetnsPieces m_pieces;
    QScopedPointer<StandIn> m_master;
    QScopedPointer<StandIn> m_den;
    QScopedPointer<StandIn> m_hall;
    SourceProcess m_source;
    QScopedPointer<Discovery> m_discovery;
};

// The moc file is included below because the Q_OBJECT class is defined in this .cpp and not in a
// header.
ORVANE_GUI_TEST_MAIN(TestShareMusicDialogOnNetwork)
#include "tst_sharemusicdialog_netns.moc"
