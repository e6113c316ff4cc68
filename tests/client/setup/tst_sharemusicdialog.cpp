/*
 * Drives the page that adds, removes, imports and reports on music libraries, with recording nodes
 * in place of a master, a source and rooms. For each test, init makes a new settings file and new
 * peers and routes LocalSourceControl to them, and cleanup undoes the routing. A test scripts an
 * answer, triggers the page by a button, a row's signal or a direct call, and then reads the
 * calls, boxes, questions and chooser requests the peers gathered. Node answers come through the
 * event loop, so checks that depend on one wait for it. Times are compared on the one clock in the
 * peers, which also stamps the recorded calls.
 */
#include "TestMain.h"

#include "Discovery.h"
#include "LocalSourceControl.h"
#include "LogCapture.h"
#include "MusicLibrary.h"
#include "MusicLibraryWidget.h"
#include "PendingMusicLibrary.h"
#include "Platform.h"
#include "Settings.h"
#include "SharePageTestPeers.h"
#include "ShareMusicDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <limits>
#include <memory>

// The music library page offscreen, its master and local desktop source
// recording nodes, its boxes and folder chooser answered as scripted.
class TestShareMusicDialog : public QObject
{
    Q_OBJECT
private:
    // Opening a page already costs one listSources call, so script the master's first answer
    // before calling this. The page must be gone before cleanup resets the peers it is subscribed
    // to; held in a local variable it is, because cleanup runs after the test function has
    // returned.
    std::unique_ptr<ShareMusicDialog> makePage()
    {
        auto page = std::make_unique<ShareMusicDialog>(nullptr, nullptr);
        page->setDiscovery(&m_discovery);
        return page;
    }

    // A page whose master lists no library.
    std::unique_ptr<ShareMusicDialog> makeEmptyPage()
    {
        m_peers->masterNode->answer("listSources", QVariantList());
        return makePage();
    }

    template <typename T> T* part(ShareMusicDialog* page, const char* name)
    {
        // Both the object name and the class must match, or the lookup gives null and the
        // assertion stops a debug build.
        T* found = page->findChild<T*>(QString::fromLatin1(name));
        Q_ASSERT(found);
        return found;
    }

    // The rows with a library, top to bottom.
    QList<MusicLibraryWidget*> shownRows(ShareMusicDialog* page)
    {
        QList<MusicLibraryWidget*> rows;
        QLayout* layout = part<QWidget>(page, "libraryRows")->layout();
        // Walking the layout gives the order on screen, which findChildren would not promise. A
        // layout item that is no widget yields null here, and qobject_cast passes null through.
        for (int i = 0; i < layout->count(); ++i) {
            auto* row = qobject_cast<MusicLibraryWidget*>(layout->itemAt(i)->widget());
            if (row && row->musicLibrary())
                rows << row;
        }
        return rows;
    }
    QStringList rowNames(ShareMusicDialog* page)
    {
        QStringList names;
        for (MusicLibraryWidget* row : shownRows(page))
            names << row->musicLibrary()->name();
        return names;
    }
    // Gives the topmost match, or null for an unknown name. Callers use the result directly, so
    // call it only once the library is known to be listed.
    MusicLibraryWidget* rowNamed(ShareMusicDialog* page, const QString& name)
    {
        for (MusicLibraryWidget* row : shownRows(page)) {
            if (row->musicLibrary()->name() == name)
                return row;
        }
        return nullptr;
    }

    // Makes a new uuid on each call. A library that has to stay the same one across two lists must
    // be kept in a variable, or have its uuid put back with insert, since two calls with equal
    // names describe two libraries.
    static QVariantMap listed(const QString& name, int id, bool online = false)
    {
        return {{"uuid", QUuid::createUuid().toString()}, {"id", id}, {"name", name},
            {"type", "musicfolder"}, {"online", online}, {"path", "/music/" + name},
            {"numTracks", 10}};
    }
    static QVariantList listOf(int count)
    {
        QVariantList list;
        for (int i = 1; i <= count; ++i)
            list << listed(QString("Library %1").arg(i), i);
        return list;
    }

    // The master answers the next refresh with `list`.
    void listAndWait(ShareMusicDialog* page, const QVariantList& list)
    {
        // Taken before the refresh, so that calls sent earlier in the test do not satisfy the wait
        // below.
        const int before = m_peers->callsOf("listSources").size();
        m_peers->masterNode->answer("listSources", list);
        // The refresh sends without touching the controls; the answer ends
        // by announcing them.
        QSignalSpy controls(page, &ShareMusicDialog::canApplyChanged);
        page->sourcesChanged();
        // The higher count shows that the request went out, the signal that the page has dealt
        // with an answer. Waiting for the call alone would let a test read the rows before they
        // were updated.
        QTRY_VERIFY(m_peers->callsOf("listSources").size() > before && controls.count() > 0);
    }

    // One library, "Reported", listed, its source known, and selected; its
    // uuid, or empty when its source never came.
    QString selectReported(ShareMusicDialog* page)
    {
        const QVariantMap library = listed("Reported", 1, true);
        listAndWait(page, {library});
        MusicLibraryWidget* row = rowNamed(page, "Reported");
        // The source becomes known some time after the library is listed, so the row is selected
        // only then. QVERIFY expands to a plain return and cannot stand in a function with a
        // result; the empty string tells the caller to fail instead.
        if (!QTest::qWaitFor([row] {
                return qobject_cast<MusicLibrary*>(row->musicLibrary())->source() != nullptr;
            }))
            return QString();
        emit row->clicked();
        return library.value("uuid").toString();
    }

    // A pending folder row added through the local add button.
    void addFolder(ShareMusicDialog* page, const QString& name)
    {
        const QString folder = m_dir.filePath(name);
        // A failed QVERIFY leaves only this helper, not the test that called it; the test then
        // goes on without the new row.
        QVERIFY(QDir().mkpath(folder));
        // Queued before the click, because the click runs the chooser to its end and the new row
        // is there when it returns.
        m_peers->chooserAnswers << folder;
        part<QToolButton>(page, "addButton")->click();
    }

    // Puts a library where the page looks for this computer's own iTunes library. It lies under
    // the home directory, not in m_dir, so it outlasts the test that wrote it until init removes
    // it. The persistentId given here is the one the page then passes to findSource.
    void writeDefaultITunesLibrary(const QString& persistentId)
    {
        const QString xml = QDir::homePath() + "/Music/iTunes/iTunes Music Library.xml";
        QVERIFY(QDir().mkpath(QFileInfo(xml).path()));
        const QJsonDocument layout = QJsonDocument::fromVariant(
            QVariantMap {{"xml", xml}, {"libraryId", persistentId}, {"tracks", QVariantList()}});
        const OrvaneTest::ProcessResult written = OrvaneTest::runPython(
            "source/library/itunes_library.py", {"write"}, layout.toJson());
        QVERIFY2(written.exitCode == 0, written.err.constData());
    }

    // The time (shared clock) of the first emission of `signal` from now on.
    template <typename Sender, typename Signal> std::shared_ptr<qint64> stamp(Sender* sender, Signal signal)
    {
        // -1 stands for "not yet", which no elapsed time can equal, so callers test for a value of
        // at least 0. The lambda shares ownership of the number, as the connection can outlive the
        // caller's copy.
        auto at = std::make_shared<qint64>(-1);
        // Points into the current peers, so the sender must not emit any more once cleanup has
        // reset them.
        const QElapsedTimer* clock = &m_peers->clock;
        connect(sender, signal, this, [at, clock] {
            if (*at < 0)
                *at = clock->elapsed();
        });
        return at;
    }

    // Waits until the page has run a step of its apply later than `after` +
    // 2000 ms (every step ends by announcing its controls; the step's timer
    // starts a moment before `after` was taken).
    void waitForApplyStepAfter(ShareMusicDialog* page, qint64 after)
    {
        // Overwritten by each signal, unlike the value in stamp, which keeps the first. The page
        // may announce its controls for other reasons before the step is due, and such an early
        // time must not hide the later one.
        auto last = std::make_shared<qint64>(-1);
        const QElapsedTimer* clock = &m_peers->clock;
        const QMetaObject::Connection seen = connect(page, &ShareMusicDialog::canApplyChanged, this,
            [last, clock] { *last = clock->elapsed(); });
        // With `after` at 500 the wait ends at the first signal seen at 2490 or later. The 10 ms
        // taken off cover the step's timer having started slightly before `after` was read.
        QTRY_VERIFY_WITH_TIMEOUT(*last >= after + 1990, 15000);
        disconnect(seen);
    }

private slots:
    void init()
    {
        // init runs before each data row as well as each plain test, so the counter gives every
        // one of them its own ini file. A limit that one test sets does not reach the next.
        Settings::initWithIni(m_dir.filePath(QString("settings-%1.ini").arg(++m_case)));
        // Kept short because several tests leave a call unanswered and wait until the page gives
        // it up.
        Settings::setValue<int>(Settings::SECTION_GENERAL + Settings::Key("library-call-timeout"), 300);
        m_peers.reset(new SharePageTestPeers);
        // The lambda reads m_peers when it is called, not when it is installed, so it serves
        // whichever peers are current.
        LocalSourceControl::setNodeProvider([this] { return m_peers->localSource(nullptr); });
        // A library file left by an earlier test could make later pages offer an extra row and
        // upset their row counts. When there is no such file, remove just returns false.
        QFile::remove(QDir::homePath() + "/Music/iTunes/iTunes Music Library.xml");
    }
    void cleanup()
    {
        // Taken out before the peers go; the other way round, a lookup in between would go through
        // a null m_peers.
        LocalSourceControl::setNodeProvider(LocalSourceControl::NodeProvider());
        m_peers.reset();
    }

    // The add buttons: off until the first list, off with their own tip at
    // the library limit, on again when a library is removed through the
    // page; off without a local source.
    void addButtonsFollowCountAndLimit()
    {
        auto page = makePage();
        auto* add = part<QToolButton>(page.get(), "addButton");
        auto* addNet = part<QToolButton>(page.get(), "addNetButton");
        auto* remove = part<QToolButton>(page.get(), "removeButton");
        // The event loop has not been run by the test yet, so the first list is still unanswered.
        // The buttons are off for that reason and keep their ordinary tips, not the tip for the
        // limit.
        QVERIFY(!add->isEnabled());
        QVERIFY(!addNet->isEnabled());
        QCOMPARE(add->toolTip(), QString("Add access to Local music"));
        QCOMPARE(addNet->toolTip(), QString("Add access to Network music"));

        // 30 libraries reach the limit that holds when the ini file sets none, as is the case
        // here.
        listAndWait(page.get(), listOf(30));
        QTRY_COMPARE(shownRows(page.get()).size(), 30);
        QVERIFY(!add->isEnabled());
        QVERIFY(!addNet->isEnabled());
        QCOMPARE(add->toolTip(), QString("Maximum number of libraries added"));
        QCOMPARE(addNet->toolTip(), QString("Maximum number of libraries added"));

        MusicLibraryWidget* row = rowNamed(page.get(), "Library 7");
        QVERIFY(!remove->isEnabled());
        emit row->clicked();
        QVERIFY(row->isSelected());
        QVERIFY(remove->isEnabled());
        QCOMPARE(remove->toolTip(), QString("Select a library to remove access to it"));
        remove->click();
        QCOMPARE(m_peers->boxes.size(), 1);
        QCOMPARE(m_peers->boxes.at(0).title, QString("Remove music library"));
        QCOMPARE(m_peers->callsOf("deleteSourceByUUID").size(), 1);
        // One library out of 30 is gone, which leaves 29. The buttons come back within the click
        // itself, without waiting for the master to send a new list.
        QVERIFY(add->isEnabled());
        QVERIFY(addNet->isEnabled());
        QCOMPARE(add->toolTip(), QString("Add access to Local music"));

        m_peers->haveLocalSource = false;
        // Changing the flag tells the page nothing. This call makes it look for the local source
        // again and set its buttons accordingly.
        page->onLinkActivated("http://example.invalid/");
        QVERIFY(!add->isEnabled());
        QVERIFY(!addNet->isEnabled());
    }

    // Rows follow the master's list: vanished libraries lose their rows
    // (a selected one disables Remove and Report), pending rows stay.
    void rowsFollowTheList()
    {
        auto page = makePage();
        const QVariantList three {listed("Alpha", 1), listed("Beta", 2), listed("Gamma", 3)};
        listAndWait(page.get(), three);
        // The list is shown in reverse: what the master sends as Alpha, Beta, Gamma stands as
        // Gamma, Beta, Alpha. A folder added later goes on top of them.
        QCOMPARE(rowNames(page.get()), QStringList({"Gamma", "Beta", "Alpha"}));
        addFolder(page.get(), "Jazz");
        QCOMPARE(rowNames(page.get()), QStringList({"Jazz", "Gamma", "Beta", "Alpha"}));

        emit rowNamed(page.get(), "Beta")->clicked();
        QVERIFY(part<QToolButton>(page.get(), "removeButton")->isEnabled());
        // Reuses the first and third map, uuids included, so Alpha and Gamma count as the
        // libraries already shown. Beta, which is selected, is the one that disappears.
        listAndWait(page.get(), {three.at(0), three.at(2)});
        QCOMPARE(rowNames(page.get()), QStringList({"Jazz", "Gamma", "Alpha"}));
        QVERIFY(!part<QToolButton>(page.get(), "removeButton")->isEnabled());
        QVERIFY(!part<QToolButton>(page.get(), "reportButton")->isEnabled());

        // A refreshed map goes to the library already shown.
        QVariantMap renamed = three.at(0).toMap();
        // The uuid stays as it was, and it is what ties the new name to the row already there. The
        // list sent next has this one entry, so Gamma goes in the same refresh.
        renamed.insert("name", "Alpha Two");
        listAndWait(page.get(), {renamed});
        QCOMPARE(rowNames(page.get()), QStringList({"Jazz", "Alpha Two"}));

        listAndWait(page.get(), QVariantList());
        QTRY_COMPARE(rowNames(page.get()), QStringList({"Jazz"}));
        // Counts the row widgets themselves, not just those that rowNames can see. The widgets of
        // vanished libraries must really be destroyed, which may happen later than the row's
        // disappearance, hence the wait.
        QTRY_COMPARE(page->findChildren<MusicLibraryWidget*>().size(), 1);
    }

    // Elements of the list that name no library are skipped with a warning
    // and not counted.
    void listEntriesWithoutUuid_data()
    {
        QTest::addColumn<QVariant>("entry");
        QTest::newRow("number") << QVariant(42);
        // An entry has to be a map with a non-empty string under "uuid". The uuid as bare text and
        // a list that contains the word are both turned down.
        QTest::newRow("text") << QVariant("{6c1e0b5e-3d0a-4c1b-9a57-2f0c6f1d2a10}");
        QTest::newRow("list") << QVariant(QVariantList {"uuid", "x"});
        QTest::newRow("no uuid") << QVariant(QVariantMap {{"name", "Nameless"}});
        // A QVariant holding 7 converts to the string "7", so merely converting the value would
        // let this entry through; its type has to be looked at.
        QTest::newRow("uuid a number") << QVariant(QVariantMap {{"uuid", 7}, {"name", "Seven"}});
        QTest::newRow("uuid empty") << QVariant(QVariantMap {{"uuid", ""}, {"name", "Empty"}});
    }
    void listEntriesWithoutUuid()
    {
        QFETCH(QVariant, entry);
        // With a limit of two, a wrongly counted entry shows: the list below has three elements
        // and would reach the limit, while the one real library stays under it.
        Settings::setValue<int>(Settings::SECTION_GENERAL + Settings::MAX_ORVANE_LIBRARIES, 2);
        auto page = makePage();
        LogCapture log;
        // The bad entry stands on both sides of the good one. Stopping at the first bad element
        // would lose "Kept", and skipping both gives the two warnings counted below.
        listAndWait(page.get(), {entry, listed("Kept", 1), entry});
        QCOMPARE(rowNames(page.get()), QStringList({"Kept"}));
        QCOMPARE(log.warnings().filter("ShareMusicDialog::gotSourcesList: skipping").size(), 2);
        // One counted: below the limit of two.
        QVERIFY(part<QToolButton>(page.get(), "addButton")->isEnabled());
    }

    // A burst of change notifications costs one pair of calls; the master
    // the page was opened with is subscribed to.
    void burstOfChangesOneRefresh()
    {
        // With this file in place each refresh also asks the local source about it, which makes
        // the pair of calls. The uuid answered to findSource means the library is already
        // registered, so no row is offered.
        writeDefaultITunesLibrary("0123456789ABCDEF");
        m_peers->sourceNode->answer("findSource", QUuid::createUuid().toString());
        m_peers->masterNode->answer("listSources", QVariantList());
        auto page = makePage();
        QVERIFY(m_peers->masterNode->subscribers.contains(page.get()));
        // This first pair comes from opening the page and has to be over before the burst, or it
        // could not be told from the refresh the burst causes.
        QTRY_COMPARE(m_peers->callsOf("listSources").size(), 1);
        QCOMPARE(m_peers->callsOf("findSource").size(), 1);
        const qint64 start = m_peers->clock.elapsed();
        for (int i = 0; i < 5; ++i) {
            // Two notifications in each of five rounds, ten in all, which must come down to one
            // refresh.
            page->sourcesChanged();
            emit m_discovery.sourcesChanged();
        }
        // Confirms that the notifications came close together and that none of them waited for an
        // answer. On a machine too slow for that, the test stops here and not at a puzzling call
        // count.
        QVERIFY(m_peers->clock.elapsed() - start < 20);
        QTRY_COMPARE(m_peers->callsOf("listSources").size(), 2);
        QCOMPARE(m_peers->callsOf("findSource").size(), 2);
        QCOMPARE(m_peers->callsOf("listSources").at(1).params, QVariantList({0}));
        // Nothing more is pending.
        QTest::qWait(300);
        QCOMPARE(m_peers->callsOf("listSources").size(), 2);
        QCOMPARE(m_peers->callsOf("findSource").size(), 2);
        // Deleting the page must end its subscription, or the master would keep a pointer to a
        // page that no longer exists.
        page.reset();
        QVERIFY(m_peers->masterNode->subscribers.isEmpty());
    }

    // This computer's iTunes library is offered, unchecked, while the local
    // source has not registered it, and goes when it has.
    void iTunesOffer()
    {
        writeDefaultITunesLibrary("ABCDEF0123456789");
        // An empty uuid is the source's way of saying that it does not know the library.
        m_peers->sourceNode->answer("findSource", "");
        m_peers->masterNode->answer("listSources", QVariantList());
        auto page = makePage();
        const QString offered = fullUserName() + "'s Music";
        QTRY_COMPARE(rowNames(page.get()), QStringList({offered}));
        const RecordingNode::Call find = m_peers->callsOf("findSource").at(0);
        QCOMPARE(find.node, QString("source"));
        QCOMPARE(find.userData, QVariant("itunes"));
        // JSON objects made from a QVariantMap have their keys in sorted order, so the text
        // compares reliably however the page filled its map.
        QCOMPARE(QJsonDocument::fromVariant(find.params.at(0)).toJson(QJsonDocument::Compact),
            QByteArray(R"({"persistentId":"ABCDEF0123456789","type":"itunes"})"));
        MusicLibraryWidget* row = shownRows(page.get()).at(0);
        auto* item = qobject_cast<PendingMusicLibrary*>(row->musicLibrary());
        QVERIFY(item);
        QCOMPARE(item->description().value("do-add"), QVariant(false));
        QCOMPARE(item->description().value("path").toString(), itmlPath());
        QVERIFY(!row->findChild<QCheckBox*>("availableCheck")->isChecked());
        // Selecting the offered row does not turn Remove on, unlike a listed library's row. While
        // its box is unchecked it is no change either, so Apply stays off until the box is
        // clicked.
        emit row->clicked();
        QVERIFY(!part<QToolButton>(page.get(), "removeButton")->isEnabled());
        QVERIFY(!part<QPushButton>(page.get(), "applyButton")->isEnabled());
        row->findChild<QCheckBox*>("availableCheck")->click();
        QVERIFY(part<QPushButton>(page.get(), "applyButton")->isEnabled());

        // A second empty answer offers nothing more; a uuid takes it away.
        page->sourcesChanged();
        QTRY_COMPARE(m_peers->callsOf("findSource").size(), 2);
        // The call is recorded when it is sent, but its answer arrives afterwards. Letting that
        // answer through first gives a wrongly repeated offer the chance to appear.
        QCoreApplication::processEvents();
        QCOMPARE(shownRows(page.get()).size(), 1);
        m_peers->sourceNode->answer("findSource", QUuid::createUuid().toString());
        page->sourcesChanged();
        QTRY_VERIFY(shownRows(page.get()).isEmpty());

        // Without a local source nothing is asked.
        m_peers->haveLocalSource = false;
        page->sourcesChanged();
        // The four refreshes are the opening of the page, the second empty answer, the uuid and
        // this one. findSource stays at three because the last refresh had no local source to ask.
        QTRY_COMPARE(m_peers->callsOf("listSources").size(), 4);
        QCOMPARE(m_peers->callsOf("findSource").size(), 3);
    }

    // The map of a chosen folder: a music folder, or the iTunes library
    // found in it.
    void addedFolderDescription_data()
    {
        QTest::addColumn<QString>("libraryFile");
        QTest::newRow("music folder") << QString();
        QTest::newRow("iTunes library") << QString("iTunes Library.xml");
    }
    void addedFolderDescription()
    {
        QFETCH(QString, libraryFile);
        // The counter differs between the two data rows, so the library file written for one
        // cannot be found in the folder of the other.
        const QString folder = m_dir.filePath(QString("Chosen %1").arg(m_case));
        QVERIFY(QDir().mkpath(folder));
        if (!libraryFile.isEmpty()) {
            const OrvaneTest::ProcessResult written = OrvaneTest::runPython(
                "fixtures/make_itunes_library.py", {"string", folder + "/" + libraryFile});
            QVERIFY(written.exitCode == 0);
        }
        auto page = makeEmptyPage();
        // The add button comes on only after the first list has been answered; a click before that
        // would do nothing.
        QTRY_VERIFY(part<QToolButton>(page.get(), "addButton")->isEnabled());
        m_peers->chooserAnswers << folder;
        part<QToolButton>(page.get(), "addButton")->click();
        QCOMPARE(m_peers->chooserCaptions, QStringList({"Choose a Directory"}));
        QCOMPARE(m_peers->chooserFolders,
            QStringList({QStandardPaths::writableLocation(QStandardPaths::MusicLocation)}));
        QCOMPARE(shownRows(page.get()).size(), 1);
        QVariantMap map
            = qobject_cast<PendingMusicLibrary*>(shownRows(page.get()).at(0)->musicLibrary())->description();
        // The uuid is random, so it is checked for form and taken out in one step. What remains
        // can be compared as a whole, which also catches members that should not be there.
        QVERIFY(!QUuid(map.take("uuid").toString()).isNull());
        // Both forms take the name from the folder. For an iTunes library the path is that of the
        // file inside the folder, and the persistentId read from it takes the place of
        // "manual-sync".
        const QVariantMap expected = libraryFile.isEmpty()
            ? QVariantMap {{"type", "musicfolder"}, {"name", QFileInfo(folder).fileName()},
                {"path", folder}, {"manual-sync", true}, {"do-add", true}, {"can-be-deleted", true}}
            : QVariantMap {{"type", "itunes"}, {"name", QFileInfo(folder).fileName()},
                {"path", folder + "/" + libraryFile}, {"persistentId", "4F6C3A21B09D77E1"},
                {"do-add", true}, {"can-be-deleted", true}};
        QCOMPARE(map, expected);
        QVERIFY(part<QPushButton>(page.get(), "applyButton")->isEnabled());

        // A cancelled chooser adds nothing.
        part<QToolButton>(page.get(), "addButton")->click();
        // The single scripted chooser answer went to the first click, so the second one met a
        // chooser without an answer, which counts as cancelled.
        QCOMPARE(shownRows(page.get()).size(), 1);
        QVERIFY(part<QToolButton>(page.get(), "addButton")->isEnabled());

        // No local source: the warning box, no chooser.
        m_peers->haveLocalSource = false;
        page->onAdd();
        QCOMPARE(m_peers->warnings,
            QStringList({"No Orvane Source found|Couldn't find or start the Orvane music source."}));
        // The two requests are the accepted chooser and the cancelled one; the last attempt ended
        // at the warning without asking for a folder.
        QCOMPARE(m_peers->chooserFolders.size(), 2);
    }

    // A share path: the prompt, then "Credentials Failed!" (this platform
    // makes no connections). Cancel keeps the new row; Retry opens the
    // chooser again at the music folder, and the first row is added after.
    void shareCredentialsFailed_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("choosers");
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << 1;
        QTest::newRow("retry") << int(QMessageBox::Retry) << 2;
    }
    void shareCredentialsFailed()
    {
        QFETCH(int, answer);
        QFETCH(int, choosers);
        auto page = makeEmptyPage();
        QTRY_VERIFY(part<QToolButton>(page.get(), "addNetButton")->isEnabled());
        // Chosen in lower case on purpose: the box, the name and the path checked below have the
        // share in upper case.
        m_peers->chooserAnswers << "\\\\server\\music";
        m_peers->boxAnswer = QMessageBox::StandardButton(answer);
        int prompts = 0;
        auto* poll = new QTimer(this);
        poll->setInterval(10);
        // The prompt is modal, so the click on the add button does not return until it has been
        // closed. This timer runs inside the prompt's own event loop and fills it in from there,
        // which is why it must be started before that click.
        connect(poll, &QTimer::timeout, this, [&prompts, poll] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                auto* ok = window->findChild<QPushButton*>("ok");
                if (!ok || !window->isVisible())
                    continue;
                ++prompts;
                // Stopped before the prompt is accepted, so that a further tick cannot find the
                // same window again and count it twice.
                poll->stop();
                window->findChild<QLineEdit*>("username")->setText("ann");
                window->findChild<QLineEdit*>("password")->setText("s3cret");
                ok->click();
                // Accepting the prompt may destroy windows, so the loop does not go on over a list
                // taken beforehand.
                return;
            }
        });
        poll->start();
        part<QToolButton>(page.get(), "addNetButton")->click();
        poll->deleteLater();
        QCOMPARE(prompts, 1);
        QCOMPARE(m_peers->boxes.size(), 1);
        QCOMPARE(m_peers->boxes.at(0).title, QString("Credentials Failed!"));
        QCOMPARE(m_peers->boxes.at(0).text,
            QString("We were unable to access the path \\\\SERVER\\MUSIC with your username/password"));
        QCOMPARE(m_peers->boxes.at(0).buttons, QMessageBox::Retry | QMessageBox::Cancel);
        const QString media = "/media/" + userName();
        // The network chooser opens in the user's folder under /media when there is one, otherwise
        // in /mnt. value(0) gives an empty string if no chooser was opened, so the comparison
        // fails without an index out of range.
        QCOMPARE(m_peers->chooserFolders.value(0), QFileInfo(media).isDir() ? media : QString("/mnt"));
        QCOMPARE(m_peers->chooserFolders.size(), choosers);
        if (choosers > 1)
            QCOMPARE(m_peers->chooserFolders.at(1),
                QStandardPaths::writableLocation(QStandardPaths::MusicLocation));

        // One row in both cases. After Retry the second chooser has no scripted answer left and
        // counts as cancelled, so only the row for the share is added.
        QCOMPARE(shownRows(page.get()).size(), 1);
        const QVariantMap map
            = qobject_cast<PendingMusicLibrary*>(shownRows(page.get()).at(0)->musicLibrary())->description();
        QCOMPARE(map.value("type"), QVariant("musicfolder"));
        QCOMPARE(map.value("name"), QVariant("MUSIC"));
        QCOMPARE(map.value("path"), QVariant("\\\\SERVER\\MUSIC"));
        // The name and password typed into the prompt go along with the new library under
        // "properties", together with the path they belong to, even though the connection failed.
        QCOMPARE(map.value("properties").toMap(),
            QVariantMap({{"username", "ann"}, {"password", "s3cret"}, {"path", "\\\\SERVER\\MUSIC"}}));
        QVERIFY(part<QToolButton>(page.get(), "addNetButton")->isEnabled());
    }

    // No to the pause question: nothing sent, not applying.
    void pauseAnsweredNo()
    {
        auto page = makeEmptyPage();
        QTRY_VERIFY(part<QToolButton>(page.get(), "addButton")->isEnabled());
        addFolder(page.get(), "Folk");
        // Has to be scripted, because the peers let an apply go ahead when no answer is given; the
        // other apply tests rely on that.
        m_peers->questionAnswers << QMessageBox::No;
        QSignalSpy applyingChanged(page.get(), &ShareMusicDialog::applyingChanged);
        part<QPushButton>(page.get(), "applyButton")->click();
        QCOMPARE(m_peers->questions.size(), 1);
        const SharePageTestPeers::Question asked = m_peers->questions.at(0);
        QCOMPARE(asked.title, QString("Pause playback?"));
        QCOMPARE(asked.text, QString("Importing new libraries requires all Rooms to pause playback.\n"
                                     "Did you wish to continue with the import?"));
        // With No as the default button, pressing Enter by accident does not stop the music in the
        // rooms.
        QCOMPARE(asked.defaultButton, QMessageBox::No);
        QVERIFY(asked.hadParent);
        QVERIFY(!page->isApplying());
        QVERIFY(m_peers->callsOf("pause").isEmpty());
        QVERIFY(m_peers->callsOf("addSource").isEmpty());
        QCOMPARE(applyingChanged.count(), 0);
    }

    // Apply with nothing to apply still pauses the rooms and is over at once.
    void applyWithoutChanges()
    {
        auto page = makePage();
        QSignalSpy applyingChanged(page.get(), &ShareMusicDialog::applyingChanged);
        // Called directly, since the Apply button is off while there is nothing to apply.
        page->apply();
        QCOMPARE(m_peers->callsOf("pause").size(), 1);
        // The signal marks the end of a run and not its start; applyRowsOneAtATime sees none while
        // rows are left. One emission by now therefore means that the run ended inside apply().
        QCOMPARE(applyingChanged.count(), 1);
        QVERIFY(!page->isApplying());
    }

    // Two pending rows: "pause" to the rooms, then the first row's
    // "addSource"; the master's listing keeps the row in its place, shown as
    // importing, then with its tracks; the second row starts 2000 ms after
    // the first finished; the page's applying ends with the run.
    void applyRowsOneAtATime()
    {
        auto page = makeEmptyPage();
        QTRY_VERIFY(part<QToolButton>(page.get(), "addButton")->isEnabled());
        addFolder(page.get(), "One");
        addFolder(page.get(), "Two");
        QCOMPARE(rowNames(page.get()), QStringList({"Two", "One"}));
        const QString firstUuid = QUuid::createUuid().toString();
        m_peers->sourceNode->answer("addSource", firstUuid);
        QSignalSpy applyingChanged(page.get(), &ShareMusicDialog::applyingChanged);

        page->apply();
        QVERIFY(page->isApplying());
        QCOMPARE(part<QPushButton>(page.get(), "applyButton")->text(), QString("Cancel"));
        QVERIFY(!part<QPushButton>(page.get(), "closeButton")->isEnabled());
        QVERIFY(!part<QToolButton>(page.get(), "addButton")->isEnabled());
        // Read straight after apply() returns, so both calls must have been sent within it. The
        // order matters because importing needs the rooms paused before the source starts.
        QStringList order;
        for (const RecordingNode::Call& call : m_peers->calls)
            if (call.method == "pause" || call.method == "addSource")
                order << call.node + ":" + call.method;
        QCOMPARE(order, QStringList({"rooms:pause", "source:addSource"}));
        // "One" was added first and goes first, although it stands below "Two" on the page.
        QCOMPARE(m_peers->callsOf("addSource").at(0).params.at(0).toMap().value("name"), QVariant("One"));

        // Listed by the master under the source's uuid: same row, importing
        // (past the step 2000 ms after the pending item's answer).
        QVariantMap one = listed("One", 1, true);
        // The listing must carry the uuid the source gave in answer to addSource, as this is what
        // links it to the pending row. With the random uuid from listed() it would be taken for a
        // different library.
        one.insert("uuid", firstUuid);
        // 2500 ms is longer than the 2000 ms between steps, so the next step finds this library
        // still importing and must leave the second row alone. A quicker answer would not put that
        // to the test.
        m_peers->sourceNode->answerLate("sourceSyncStatus", QVariantList {0, -1, -1}, 2500);
        m_peers->sourceNode->answer("sourceInfo", QVariantMap {{"numTracks", 20}});
        MusicLibraryWidget* oneRow = shownRows(page.get()).at(1);
        listAndWait(page.get(), {one});
        // The very same widget, still in second place: the page swaps the library inside the row
        // and does not build a new one. The cast below then finds a listed library where there was
        // a pending one.
        QCOMPARE(shownRows(page.get()).at(1), oneRow);
        auto* library = qobject_cast<MusicLibrary*>(oneRow->musicLibrary());
        QVERIFY(library);
        QVERIFY(library->isImporting());
        // Set up while the library is still importing, so that the first emission recorded is the
        // one that ends the import.
        const std::shared_ptr<qint64> done = stamp(library, &BaseMusicLibrary::applyingChanged);
        // The listing says 10 tracks and sourceInfo says 20, so this text shows that the count was
        // fetched from the source once the import was done.
        QTRY_COMPARE_WITH_TIMEOUT(library->subtext(), QString("20 tracks"), 10000);
        QVERIFY(*done >= 0);
        QCOMPARE(m_peers->callsOf("addSource").size(), 1);

        const QString secondUuid = QUuid::createUuid().toString();
        // Changed in the pause between the rows, before the second addSource goes out. Left as it
        // was, the source would give "Two" the uuid that already belongs to "One".
        m_peers->sourceNode->answer("addSource", secondUuid);
        QTRY_COMPARE_WITH_TIMEOUT(m_peers->callsOf("addSource").size(), 2, 15000);
        const RecordingNode::Call second = m_peers->callsOf("addSource").at(1);
        QCOMPARE(second.params.at(0).toMap().value("name"), QVariant("Two"));
        // The call's time and the stamp come from the same clock, so their difference is the pause
        // between the rows. 1990 in place of 2000 allows for the stamp being read slightly after
        // the timer began.
        QVERIFY2(second.at - *done >= 1990, qPrintable(QString::number(second.at - *done)));
        QCOMPARE(applyingChanged.count(), 0);
        QVERIFY(page->isApplying());

        QVariantMap two = listed("Two", 2, true);
        two.insert("uuid", secondUuid);
        // Both libraries have to be in the list: it is taken as complete, and leaving "One" out
        // would remove its row.
        listAndWait(page.get(), {one, two});
        QTRY_COMPARE_WITH_TIMEOUT(applyingChanged.count(), 1, 15000);
        QVERIFY(!page->isApplying());
        // The rooms are paused once for the whole run, not again for the second row.
        QCOMPARE(m_peers->callsOf("pause").size(), 1);
        QCOMPARE(part<QPushButton>(page.get(), "applyButton")->text(), QString("Apply"));
        QVERIFY(!part<QPushButton>(page.get(), "applyButton")->isEnabled());
    }

    // Cancel during a run: the later row never starts; a later Apply asks
    // the pause question again.
    void cancelStopsLaterRows()
    {
        auto page = makeEmptyPage();
        QTRY_VERIFY(part<QToolButton>(page.get(), "addButton")->isEnabled());
        addFolder(page.get(), "First");
        addFolder(page.get(), "Second");
        // No answer to addSource is scripted, so the first row's call stays open and the run is
        // still going when Cancel comes.
        page->apply();
        QCOMPARE(m_peers->callsOf("addSource").size(), 1);
        // The row added first stands at the bottom, at index 1.
        auto* first = shownRows(page.get()).at(1)->musicLibrary();
        const std::shared_ptr<qint64> refused = stamp(first, &BaseMusicLibrary::applyingChanged);

        // apply() serves both captions of the button: during a run it asks about cancelling
        // instead of starting anything.
        page->apply();
        QCOMPARE(m_peers->questions.size(), 2);
        const SharePageTestPeers::Question cancel = m_peers->questions.at(1);
        QCOMPARE(cancel.title, QString("Cancel adding music"));
        QCOMPARE(cancel.text, QString("Are you sure you wish to cancel adding music to Orvane?"));
        QVERIFY(!cancel.hadParent);
        QCOMPARE(cancel.defaultButton, QMessageBox::NoButton);
        // The page leaves its applying state at once, although the first addSource is still
        // waiting for its answer.
        QVERIFY(!page->isApplying());
        QCOMPARE(part<QPushButton>(page.get(), "applyButton")->text(), QString("Apply"));

        // The unanswered addition is given up; the step after it starts
        // nothing.
        QTRY_VERIFY_WITH_TIMEOUT(*refused >= 0, 10000);
        // The next row would start 2000 ms after the first row's report. Until that moment has
        // passed, an unchanged count of calls would not show that the second row was held back.
        waitForApplyStepAfter(page.get(), *refused);
        QCOMPARE(m_peers->callsOf("addSource").size(), 1);
        QVERIFY(!page->isApplying());

        page->apply();
        QCOMPARE(m_peers->questions.size(), 3);
        QCOMPARE(m_peers->questions.at(2).title, QString("Pause playback?"));
        // One more call, not two: the new run again begins with a single row.
        QCOMPARE(m_peers->callsOf("addSource").size(), 2);
    }

    // A source that refuses the library every time: the row is started
    // again 2000 ms after each refusal, three times in all, then the run
    // ends with the row still pending; one warning tells the run's refusal.
    // The next Apply tries again and warns again.
    void refusedRowEndsTheRun()
    {
        auto page = makeEmptyPage();
        QTRY_VERIFY(part<QToolButton>(page.get(), "addButton")->isEnabled());
        addFolder(page.get(), "Refused");
        // An empty uuid in answer to addSource is a refusal, as opposed to no answer at all.
        m_peers->sourceNode->answer("addSource", QString());
        QSignalSpy applyingChanged(page.get(), &ShareMusicDialog::applyingChanged);

        page->apply();
        // Leaves ample room for three attempts with 2000 ms between them.
        QTRY_COMPARE_WITH_TIMEOUT(applyingChanged.count(), 1, 30000);
        QVERIFY(!page->isApplying());
        QCOMPARE(m_peers->callsOf("addSource").size(), 3);
        // Three refusals, but one box, shown for the run as a whole.
        QCOMPARE(m_peers->boxes.size(), 1);
        QCOMPARE(m_peers->boxes.last().text, QString("Unable to add library 'Refused' at the moment"));
        // The refused library is still an unsaved change, which keeps Apply on for another try.
        QVERIFY(page->changesToApply());
        QCOMPARE(part<QPushButton>(page.get(), "applyButton")->text(), QString("Apply"));
        QVERIFY(part<QPushButton>(page.get(), "applyButton")->isEnabled());

        // A library's later report starts nothing; Apply does.
        BaseMusicLibrary* library = shownRows(page.get()).at(0)->musicLibrary();
        const qint64 reported = m_peers->clock.elapsed();
        // Emitted by hand to play a late report. It does set off a step, which the wait below sees
        // through, but that step must find the run over and leave the pending row alone.
        emit library->applyingChanged();
        waitForApplyStepAfter(page.get(), reported);
        QCOMPARE(m_peers->callsOf("addSource").size(), 3);
        page->apply();
        // The fourth call has gone out by the time apply() returns, so a finished run does not
        // hold back the next.
        QCOMPARE(m_peers->callsOf("addSource").size(), 4);
        QVERIFY(page->isApplying());
        // The second box shows that the warning is given once per run, not once per row for the
        // life of the page.
        QTRY_COMPARE_WITH_TIMEOUT(m_peers->boxes.size(), 2, 30000);
        QCOMPARE(m_peers->boxes.last().text, QString("Unable to add library 'Refused' at the moment"));
    }

    // Before the user confirms Apply, a library's progress report starts no
    // pending row: rows stay stopped until the first confirmed Apply.
    void noRowStartsBeforeApply()
    {
        auto page = makeEmptyPage();
        QTRY_VERIFY(part<QToolButton>(page.get(), "addButton")->isEnabled());
        addFolder(page.get(), "Waiting");
        BaseMusicLibrary* library = shownRows(page.get()).at(0)->musicLibrary();
        const qint64 reported = m_peers->clock.elapsed();
        emit library->applyingChanged();
        // Without waiting for the step to have run, the empty call log would show only that 2000
        // ms had not yet gone by.
        waitForApplyStepAfter(page.get(), reported);
        QVERIFY(m_peers->callsOf("addSource").isEmpty());
        QVERIFY(m_peers->callsOf("pause").isEmpty());
        QVERIFY(!page->isApplying());
    }

    // The program's opener: the page in a dialog frame of at least 600 x 450,
    // run modally until Close, then deleted.
    void runModalUntilClosed()
    {
        // Turns null when the page is destroyed, which is how the test sees the deletion after
        // runModal returns.
        QPointer<ShareMusicDialog> shown;
        QSize minimum;
        auto* poll = new QTimer(this);
        poll->setInterval(10);
        // Capturing by reference works because the locals outlast runModal, and the timer is
        // stopped before Close is clicked.
        connect(poll, &QTimer::timeout, this, [&] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                auto* page = window->findChild<ShareMusicDialog*>();
                if (!page || !window->isVisible())
                    continue;
                poll->stop();
                shown = page;
                // Read while the dialog still exists; the click below ends it, and with it
                // runModal.
                minimum = window->minimumSize();
                page->findChild<QPushButton*>("closeButton")->click();
                return;
            }
        });
        poll->start();
        ShareMusicDialog::runModal(&m_discovery, nullptr);
        poll->deleteLater();
        QCOMPARE(minimum, QSize(600, 450));
        QVERIFY(shown.isNull());
        QVERIFY(m_peers->masterNode->subscribers.isEmpty());
    }

    // The report of the selected library: the summary and one row per group
    // of left-out songs, in first-seen order.
    void report_data()
    {
        QTest::addColumn<int>("tracks");
        QTest::addColumn<QVariantList>("filtered");
        QTest::addColumn<QString>("summary");
        // Each string is one table row with its four cells joined by "|": count, format, rate and
        // bits, protection. An unprotected format therefore ends in a bare "|".
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("warnings");
        const QString hint = " The unavailable songs have the file formats listed below. These would "
                             "need to be converted to play on your Pellor.";
        QTest::newRow("nothing filtered") << 12 << QVariantList() << "12 out of the 12 songs are available."
                                          << QStringList() << QStringList();
        // The total is the available songs plus the left-out ones, here 5 + 3 = 8. The two mp3
        // files differ only in their path, which plays no part in the grouping, so they share one
        // row.
        QTest::newRow("one key twice")
            << 5
            << QVariantList {QVariantList {"mp3", 44100, 16, false, "/a.mp3"},
                   QVariantList {"flac", 96000, 24, false, "/b.flac"},
                   QVariantList {"mp3", 44100, 16, false, "/c.mp3"}}
            << "5 out of the 8 songs are available." + hint
            << QStringList {"2|MPEG Layer-3 Audio|44/16bit|", "1|FLAC|96/24bit|"} << QStringList();
        // Rates are shown in whole kHz, rounded down: 44100 gives 44, and 999 gives 0, which
        // appears as "-" just like a missing rate. Groups go by the raw values, so 0 and 999 keep
        // separate rows although they look alike. Missing bits do not hide a known rate, as
        // "44/0bit" shows.
        QTest::newRow("rates and bits")
            << 0
            << QVariantList {QVariantList {"wav", 96000, 24, false, "/a"},
                   QVariantList {"wav", 0, 0, false, "/b"}, QVariantList {"wav", 999, 0, false, "/c"},
                   QVariantList {"wav", 44100, 0, false, "/d"}}
            << "0 out of the 4 songs are available." + hint
            << QStringList {"1|WAV Audio|96/24bit|", "1|WAV Audio|-|", "1|WAV Audio|-|",
                   "1|WAV Audio|44/0bit|"}
            << QStringList();
        QTest::newRow("codes in any case")
            << 1
            << QVariantList {QVariantList {"VoRbIs", 48000, 16, false, "/a.ogg"},
                   QVariantList {"aIfF", 48000, 24, false, "/b.aif"},
                   QVariantList {"ALAC", 44100, 16, false, "/c.m4a"}}
            << "1 out of the 4 songs are available." + hint
            << QStringList {"1|Ogg Vorbis|48/16bit|", "1|AIFF|48/24bit|", "1|Apple Lossless|44/16bit|"}
            << QStringList();
        // An unrecognised code still gets a row and counts as a song to convert. The warning
        // quotes it in lower case, whatever case the source used.
        QTest::newRow("unknown code, protected")
            << 3
            << QVariantList {QVariantList {"AtRaC", 44100, 16, true, "/a.oma"},
                   QVariantList {"aac", 44100, 16, true, "/b.m4p"}}
            << "3 out of the 5 songs are available." + hint
            << QStringList {"1|unknown|44/16bit|Encrypted", "1|AAC Audio|44/16bit|Encrypted"}
            << QStringList {"unknown track file format: \"atrac\""};
        // 2147483647 + 1 does not fit into an int, so the total has to be computed in a wider
        // type.
        QTest::newRow("largest count")
            << std::numeric_limits<int>::max()
            << QVariantList {QVariantList {"mp3", 44100, 16, false, "/a.mp3"}}
            << "2147483647 out of the 2147483648 songs are available." + hint
            << QStringList {"1|MPEG Layer-3 Audio|44/16bit|"} << QStringList();
        // Files the sharing program stopped in: said as such, no format to
        // convert; an older source's "unknown" code as before.
        const QString stoppedIn = "Left out|-|";
        QTest::newRow("files the program stopped in")
            << 7
            << QVariantList {QVariantList {"stopped-reading", 0, 0, false, "/a.mp3"},
                   QVariantList {"wma", 0, 0, false, "/b.wma"},
                   QVariantList {"stopped-reading", 0, 0, false, "/c.ogg"}}
            << "7 out of the 10 songs are available." + hint
                + " The program that shares this library stopped while reading 2 of its songs: they "
                  "are left out until their files change."
            << QStringList {"2|" + stoppedIn, "1|Windows Media|-|"} << QStringList();
        // No hint about converting here, since no left-out song has a format to convert. The code
        // is recognised in mixed case, like the format codes.
        QTest::newRow("only a file the program stopped in")
            << 7 << QVariantList {QVariantList {"Stopped-Reading", 0, 0, false, "/a.mp3"}}
            << "7 out of the 8 songs are available. The program that shares this library stopped "
               "while reading 1 of its songs: they are left out until their files change."
            << QStringList {"1|" + stoppedIn} << QStringList();
        // The code "unknown" has no meaning of its own: it is handled like any other unrecognised
        // one, with the hint and a warning.
        QTest::newRow("older source's entry of such a file")
            << 7 << QVariantList {QVariantList {"unknown", 0, 0, false, "/a.mp3"}}
            << "7 out of the 8 songs are available." + hint << QStringList {"1|unknown|-|"}
            << QStringList {"unknown track file format: \"unknown\""};
        // Malformed entries count towards the total, 2 + 3 = 5, but get no row. The list of two
        // elements and the bare text are malformed; the list of four, which lacks only the path,
        // is still accepted.
        QTest::newRow("malformed entries skipped")
            << 2
            << QVariantList {QVariantList {"mp3", 44100}, "mp3", QVariantList {"wma", 44100, 16, false}}
            << "2 out of the 5 songs are available." + hint << QStringList {"1|Windows Media|44/16bit|"}
            << QStringList {"ShareMusicDialog::gotLibraryReport: skipping a malformed entry:",
                   "ShareMusicDialog::gotLibraryReport: skipping a malformed entry:"};
    }
    void report()
    {
        QFETCH(int, tracks);
        QFETCH(QVariantList, filtered);
        QFETCH(QString, summary);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, warnings);
        auto page = makePage();
        auto* report = part<QToolButton>(page.get(), "reportButton");
        QVERIFY(!report->isEnabled());
        QCOMPARE(report->toolTip(), QString("Select a library to access report"));
        const QString uuid = selectReported(page.get());
        QVERIFY(!uuid.isEmpty());
        QVERIFY(report->isEnabled());

        m_peers->sourceNode->answer("sourceImportReport",
            QVariantMap {{"uuid", uuid}, {"tracks", tracks}, {"filtered", filtered}});
        // Started after the library was listed and selected, so that only warnings from the report
        // itself are compared.
        LogCapture log;
        report->click();
        QCOMPARE(m_peers->callsOf("sourceImportReport").size(), 1);
        QCOMPARE(m_peers->callsOf("sourceImportReport").at(0).params, QVariantList({uuid}));
        auto* stack = part<QStackedWidget>(page.get(), "stack");
        QTRY_COMPARE(stack->currentWidget()->objectName(), QString("reportPage"));

        QCOMPARE(part<QLabel>(page.get(), "libraryReportLabel2")->text(), summary);
        auto* table = part<QTableWidget>(page.get(), "fileFormatsTable");
        // isHidden rather than isVisible: the page is never shown, so isVisible would be false for
        // any widget, while isHidden tells whether the page hid this one explicitly.
        QCOMPARE(table->isHidden(), filtered.isEmpty());
        // Where to find out how to convert: only for songs to convert.
        bool toConvert = false;
        for (const QVariant& entry : filtered)
            toConvert = toConvert || entry.toList().value(0).toString().toLower() != "stopped-reading";
        QCOMPARE(part<QLabel>(page.get(), "label_4")->isHidden(), !toConvert);
        QStringList shown;
        for (int r = 0; r < table->rowCount(); ++r) {
            QStringList cells;
            // A cell without an item reads as empty text, the same as an item with no text.
            for (int c = 0; c < 4; ++c)
                cells << (table->item(r, c) ? table->item(r, c)->text() : QString());
            QCOMPARE(table->item(r, 0)->data(Qt::UserRole).toString(), cells.at(0));
            // The narrow cell of a file the program stopped in: why, on hovering.
            QCOMPARE(table->item(r, 1)->toolTip().isEmpty(), cells.at(1) != "Left out");
            shown << cells.join("|");
        }
        QCOMPARE(shown, rows);
        const QStringList logged = log.warnings();
        // Compared first, so that the loop below does not reach past the end of the expected
        // warnings. Only the start of each is compared, as a warning may go on to quote the entry.
        QCOMPARE(logged.size(), warnings.size());
        for (int i = 0; i < logged.size(); ++i)
            QVERIFY2(logged.at(i).startsWith(warnings.at(i)), qPrintable(logged.at(i)));
        QVERIFY(!part<QPushButton>(page.get(), "backButton")->isHidden());
        QVERIFY(part<QPushButton>(page.get(), "applyButton")->isHidden());
        QVERIFY(part<QPushButton>(page.get(), "closeButton")->isHidden());
        QVERIFY(part<QToolButton>(page.get(), "returnLibButton")->isHidden());
    }

    // A second report replaces the first; a report of a library the page
    // does not list changes nothing; the first-run form returns with
    // "Return to Music Libraries".
    void reportReplacedAndFirstRunForm()
    {
        auto page = makePage();
        // In the first-run form Apply and Close are hidden on the libraries page too, so a report
        // has to restore that state when it is left.
        page->setFirstRun();
        QVERIFY(part<QPushButton>(page.get(), "applyButton")->isHidden());
        QVERIFY(part<QPushButton>(page.get(), "closeButton")->isHidden());
        const QVariantMap library = listed("Reported", 1, true);
        const QString uuid = library.value("uuid").toString();
        listAndWait(page.get(), {library});
        MusicLibraryWidget* row = rowNamed(page.get(), "Reported");
        QTRY_VERIFY(qobject_cast<MusicLibrary*>(row->musicLibrary())->source());
        emit row->clicked();
        auto* stack = part<QStackedWidget>(page.get(), "stack");
        auto* table = part<QTableWidget>(page.get(), "fileFormatsTable");

        LogCapture log;
        m_peers->sourceNode->answer("sourceImportReport", QVariant());
        part<QToolButton>(page.get(), "reportButton")->click();
        // A null answer names no library, so the page logs it and stays where it is. The log is
        // waited for because nothing on the page changes to show that the answer came.
        QTRY_VERIFY(log.warnings().contains("gotLibraryReport: no library with UUID: QVariant(Invalid)"));
        QCOMPARE(stack->currentWidget()->objectName(), QString("librariesPage"));

        m_peers->sourceNode->answer("sourceImportReport",
            QVariantMap {{"uuid", uuid}, {"tracks", 1},
                {"filtered", QVariantList {QVariantList {"mp3", 44100, 16, false, "/a"},
                                 QVariantList {"aac", 44100, 16, false, "/b"}}}});
        part<QToolButton>(page.get(), "reportButton")->click();
        QTRY_COMPARE(stack->currentWidget()->objectName(), QString("reportPage"));
        QCOMPARE(table->rowCount(), 2);
        QVERIFY(!part<QToolButton>(page.get(), "returnLibButton")->isHidden());
        QCOMPARE(part<QLabel>(page.get(), "returnLibLabel")->text(), QString("Return to Music Libraries"));
        QVERIFY(!part<QLabel>(page.get(), "returnLibLabel")->isHidden());
        QVERIFY(part<QPushButton>(page.get(), "backButton")->isHidden());

        part<QToolButton>(page.get(), "returnLibButton")->click();
        QCOMPARE(stack->currentWidget()->objectName(), QString("librariesPage"));
        QVERIFY(part<QToolButton>(page.get(), "returnLibButton")->isHidden());
        // Leaving the report must not bring Apply back, as it would in the ordinary form.
        QVERIFY(part<QPushButton>(page.get(), "applyButton")->isHidden());

        m_peers->sourceNode->answer("sourceImportReport",
            QVariantMap {{"uuid", uuid}, {"tracks", 4},
                {"filtered", QVariantList {QVariantList {"flac", 192000, 24, false, "/c"}}}});
        part<QToolButton>(page.get(), "reportButton")->click();
        QTRY_COMPARE(stack->currentWidget()->objectName(), QString("reportPage"));
        // The first report had two rows. One row now shows that the table was emptied before it
        // was filled again.
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(table->item(0, 1)->text(), QString("FLAC"));
        QCOMPARE(table->item(0, 2)->text(), QString("192/24bit"));
        // 36 characters are exactly the expected sentence with its final space, which cuts off the
        // hint about converting that follows.
        QCOMPARE(part<QLabel>(page.get(), "libraryReportLabel2")->text().left(36),
            QString("4 out of the 5 songs are available. "));
    }

    // A report that cannot be shown says why, in a box over the page: the
    // source no longer knows the library (a null answer), or it answers with
    // an error or not at all (given up after the library call time-out). An
    // answer that comes after that still shows the report.
    void reportNotShown_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("told");
        QTest::addColumn<QString>("logged");
        const QString silent = "The computer that shares the library 'Reported' did not send its import "
                               "report. It may be busy or no longer on the network; please try again later.";
        const QString late = "ShareMusicDialog: no import report from the computer that shares";
        // A null answer proves that the source is there but has nothing for this library, so it
        // gets a text of its own. An error and silence are told alike, as a report that was not
        // sent.
        QTest::newRow("null") << "null"
                              << "The computer that shares the library 'Reported' has no import report for it."
                              << "gotLibraryReport: no library with UUID: QVariant(Invalid)";
        QTest::newRow("error") << "error" << silent << late;
        QTest::newRow("no answer") << "held" << silent << late;
    }
    void reportNotShown()
    {
        QFETCH(QString, answer);
        QFETCH(QString, told);
        QFETCH(QString, logged);
        auto page = makePage();
        const QString uuid = selectReported(page.get());
        QVERIFY(!uuid.isEmpty());
        const QVariantMap report {{"uuid", uuid}, {"tracks", 3}, {"filtered", QVariantList()}};
        if (answer == "null")
            m_peers->sourceNode->answer("sourceImportReport", QVariant());
        else if (answer == "error")
            m_peers->sourceNode->fail("sourceImportReport", JSONRPC::Error(-32601, "method not found"));
        else
            m_peers->sourceNode->hold("sourceImportReport", report);
        // Empties the record so that the single box waited for below can only belong to the
        // report.
        m_peers->boxes.clear();
        LogCapture log;
        part<QToolButton>(page.get(), "reportButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_peers->boxes.size(), 1, 10000);
        QCOMPARE(m_peers->boxes.at(0).icon, QMessageBox::Information);
        QCOMPARE(m_peers->boxes.at(0).title, QString("Library Report"));
        QCOMPARE(m_peers->boxes.at(0).text, told);
        QCOMPARE(m_peers->boxes.at(0).buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY2(!log.warnings().filter(logged).isEmpty(), qPrintable(log.warnings().join('\n')));
        auto* stack = part<QStackedWidget>(page.get(), "stack");
        QCOMPARE(stack->currentWidget()->objectName(), QString("librariesPage"));
        // The box has already told of the time-out, yet the request's callback is still in place.
        // Releasing the answer now must open the report, and it is there as soon as deliverHeld
        // returns.
        if (answer == "held") {
            QVERIFY(m_peers->sourceNode->deliverHeld());
            QCOMPARE(stack->currentWidget()->objectName(), QString("reportPage"));
            QCOMPARE(part<QLabel>(page.get(), "libraryReportLabel2")->text(),
                     QString("3 out of the 3 songs are available."));
        }
    }

    // The report of an import that could not be stored (its "import-incomplete"
    // member) says why, whose disk it is, and that the library is brought up
    // to date once that is put right; only the unplayable songs are listed.
    void reportOfIncompleteImport_data()
    {
        QTest::addColumn<QVariant>("incomplete");
        QTest::addColumn<bool>("local");
        QTest::addColumn<QVariantList>("filtered");
        QTest::addColumn<QString>("summary");
        // The 900 is the "tracks" value that the test body puts into each of these reports.
        const QString until = " Until then, 900 songs of this library are available.";
        const QString full = "This computer's disk is full: the library cannot be brought up to date "
                             "until space is freed on it. Once space is freed, the next scan brings it "
                             "up to date.";
        // The number under "not-stored" does not appear in the text, and the next row, which
        // leaves the member out, gets the same kind of message.
        QTest::newRow("full disk here")
            << QVariant(QVariantMap {{"disk-full", true}, {"error", "database or disk is full"},
                   {"not-stored", 10000}})
            << true << QVariantList() << full + until;
        QTest::newRow("full disk elsewhere, unplayable songs")
            << QVariant(QVariantMap {{"disk-full", true}, {"error", "database or disk is full"}})
            << false << QVariantList {QVariantList {"wma", 44100, 16, false, "/a.wma"}}
            << "The disk of the computer that shares this library is full: the library cannot be "
               "brought up to date until space is freed on it. Once space is freed, the next scan "
               "brings it up to date."
                + until
                + " Of the songs read so far, those listed below have file formats that would need to "
                  "be converted to play on your Pellor.";
        QTest::newRow("write error here")
            << QVariant(QVariantMap {{"disk-full", false}, {"error", "attempt to write a readonly database"}})
            << true << QVariantList()
            << "The library could not be written to this computer's disk (attempt to write a readonly "
               "database): it cannot be brought up to date until that is put right. Once it is, the "
               "next scan brings it up to date."
                + until;
        // The line break becomes a space, and the error is cut to 200 characters with an ellipsis
        // added. Its opening part is 16 characters long, so 200 - 16 = 184 of the 300 x's remain.
        // The tags stay as they are, and a missing "disk-full" counts as false.
        QTest::newRow("write error elsewhere, markup and length")
            << QVariant(QVariantMap {{"error", "<b>disk\nI/O</b> " + QString(300, 'x')}}) << false
            << QVariantList()
            << "The library could not be written to the disk of the computer that shares it (<b>disk I/O</b> "
                + QString(200 - 16, 'x') + QChar(0x2026)
                + "): it cannot be brought up to date until that is put right. Once it is, the next scan "
                  "brings it up to date."
                + until;
        QTest::newRow("full disk here, a file the program stopped in")
            << QVariant(QVariantMap {{"disk-full", true}, {"error", "database or disk is full"},
                   {"not-stored", 1100}})
            << true << QVariantList {QVariantList {"stopped-reading", 0, 0, false, "/a.ogg"}}
            << full + until
                + " The program that shares this library stopped while reading 1 of its songs: they "
                  "are left out until their files change.";
        // With neither a full disk nor an error text there is no disk to blame, so the message
        // speaks of the scan alone.
        QTest::newRow("walk did not complete")
            << QVariant(QVariantMap {{"disk-full", false}, {"not-stored", 0}}) << true << QVariantList()
            << "The last scan of this library did not complete: the next scan brings it up to date." + until;
        // A value that is not a map is ignored, and the ordinary summary appears: 900 + 0 = 900.
        QTest::newRow("member of another shape: as before")
            << QVariant("disk full") << true << QVariantList() << "900 out of the 900 songs are available.";
    }
    void reportOfIncompleteImport()
    {
        QFETCH(QVariant, incomplete);
        QFETCH(bool, local);
        QFETCH(QVariantList, filtered);
        QFETCH(QString, summary);
        // Decides between the wording for this computer and that for another one, and is set
        // before the page is made. The report can still be fetched without a local source, since
        // the library's source is found through the listing.
        m_peers->haveLocalSource = local;
        auto page = makePage();
        const QString uuid = selectReported(page.get());
        QVERIFY(!uuid.isEmpty());
        m_peers->sourceNode->answer("sourceImportReport",
            QVariantMap {{"uuid", uuid}, {"tracks", 900}, {"filtered", filtered},
                {"import-incomplete", incomplete}});
        part<QToolButton>(page.get(), "reportButton")->click();
        auto* stack = part<QStackedWidget>(page.get(), "stack");
        QTRY_COMPARE(stack->currentWidget()->objectName(), QString("reportPage"));
        auto* label = part<QLabel>(page.get(), "libraryReportLabel2");
        QCOMPARE(label->text(), summary);
        // The error text comes from the source and may contain markup, as one data row does; plain
        // text shows the tags as characters and does not interpret them.
        QCOMPARE(label->textFormat(), Qt::PlainText);
        auto* table = part<QTableWidget>(page.get(), "fileFormatsTable");
        QCOMPARE(table->isHidden(), filtered.isEmpty());
        QCOMPARE(table->rowCount(), filtered.size());
    }

private:
    // One directory for the whole run, so folders made by one test are still there for the next;
    // init and addedFolderDescription use m_case to keep their names apart.
    QTemporaryDir m_dir;
    int m_case = 0;
    Discovery m_discovery {nullptr};
    std::unique_ptr<SharePageTestPeers> m_peers;
};

ORVANE_GUI_TEST_MAIN(TestShareMusicDialog)
#include "tst_sharemusicdialog.moc"
