/*
 * Checks how a MusicLibrary item turns what the master and the hosting source tell it into texts,
 * progress, signals and calls. The tests build the item from the map available() returns, often
 * with a few keys changed, and wait for it to come online before acting on it. The other side is
 * m_peers: it supplies the answers of both nodes and of the message boxes, which are set before
 * the step that asks, and records the calls and boxes that are compared afterwards. Progress is
 * fed straight into the item through report(), so those checks do not depend on when a source
 * answers.
 */
#include "TestMain.h"

#include "LibraryTestPeers.h"
#include "LogCapture.h"
#include "MusicLibrary.h"
#include "Settings.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

// The item of a library the master knows, against a recording master and
// source: finding the hosting source, the progress it reports, the texts of
// each state and the user's actions.
class TestMusicLibrary : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The ini file lives in the temporary directory, so the test works on settings of its own.
        // All three settings are made before the first item exists.
        Settings::initWithIni(m_dir.filePath("settings.ini"));
        Settings::setValue<int>(Settings::SECTION_NETWORK + Settings::RPC_TIMEOUT, 400);
        // The removal rows depend on this value: their late answer comes after 900 ms, so the
        // time-out has to end well before that. With a value above 900 the "online, late" row
        // would lose its idle phase and behave like an answer in time.
        Settings::setValue<int>(Settings::SECTION_GENERAL + Settings::Key("library-call-timeout"), 300);
    }

    // Qt Test runs init() and cleanup() around every data row, not just around each test function.
    // The recorded calls and boxes therefore start empty for each row, which the exact call counts
    // below rely on.
    void init() { m_peers.reset(new LibraryTestPeers); }
    void cleanup() { m_peers.reset(); }

    // Reports fed to the item one after another, and what the row then shows.
    void progress_data()
    {
        // Each element is one whole report, itself a list, and progress() feeds them in order. The
        // other columns describe the item after the last report, except that the signal, call and
        // warning counts add up over all of them.
        QTest::addColumn<QVariantList>("reports");
        QTest::addColumn<QString>("subtext");
        QTest::addColumn<bool>("importing");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("applying");
        QTest::addColumn<int>("applyingChanges");
        QTest::addColumn<bool>("polling");
        QTest::addColumn<int>("infoAsked");
        QTest::addColumn<int>("warnings");
        // The elements are the state, the tracks still to do and a track count. For state 2 the
        // progress is the count less the remainder: 100 - 30 gives value 70 of maximum 100, and
        // the text "Syncing 70 of 100 tracks".
        const QVariantList syncing {2, 30, 100};
        // For state 1 there is no remainder (-1) and no known end: the maximum is 0, the text
        // shows the 25 tracks as they are and the progress value is one more, 26.
        const QVariantList importing {1, -1, 25};
        const QVariantList idle {0, -1, -1};
        // The explicit QVariant keeps the report a single element of the outer list. Without that
        // nesting, one.toList() in progress() would not give the three numbers back.
        QTest::newRow("syncing") << QVariantList {QVariant(syncing)} << "Syncing 70 of 100 tracks"
                                 << true << 100 << 70 << "Syncing" << true << 1 << true << 1 << 0;
        QTest::newRow("importing") << QVariantList {QVariant(importing)} << "Importing 25 tracks"
                                   << true << 0 << 26 << "Importing" << true << 1 << true << 1 << 0;
        // The busy report switches applying on and the idle one switches it off, hence two
        // signals. Going idle also stops the polling and asks "sourceInfo" a second time. The
        // maximum of -1 means it is not checked.
        QTest::newRow("idle after busy")
            << QVariantList {QVariant(importing), QVariant(idle)} << "12 tracks" << false << -1 << 0
            << "" << false << 2 << false << 2 << 0;
        // A second report in the same state updates the numbers, 100 - 10 = 90, but sends no
        // further applyingChanged and asks no new "sourceInfo".
        QTest::newRow("same state again")
            << QVariantList {QVariant(syncing), QVariant(QVariantList {2, 10, 100})}
            << "Syncing 90 of 100 tracks" << true << 100 << 90 << "Syncing" << true << 1 << true << 1
            << 0;
        // A report of two elements is dropped with one warning, although its state 0 would mean
        // idle: the item keeps showing the sync at 70 of 100 and goes on polling.
        QTest::newRow("two elements")
            << QVariantList {QVariant(syncing), QVariant(QVariantList {0, -1})}
            << "Syncing 70 of 100 tracks" << true << 100 << 70 << "Syncing" << true << 1 << true << 1
            << 1;
        // With no valid report before it, the dropped one leaves the item as it was when it came
        // online: not importing, maximum 0 and the poll timer still running. A valid idle report
        // would have stopped the timer.
        QTest::newRow("two elements first")
            << QVariantList {QVariant(QVariantList {0, -1})} << "12 tracks" << false << 0 << 0 << ""
            << false << 0 << true << 1 << 1;
    }

    void progress()
    {
        QFETCH(QVariantList, reports);
        QFETCH(QString, subtext);
        QFETCH(bool, importing);
        QFETCH(int, maximum);
        QFETCH(int, value);
        QFETCH(QString, label);
        QFETCH(bool, applying);
        QFETCH(int, applyingChanges);
        QFETCH(bool, polling);
        QFETCH(int, infoAsked);
        QFETCH(int, warnings);
        m_peers->sourceNode->answer("sourceInfo", QVariantMap {{"numTracks", 12}});
        MusicLibrary item(nullptr, available(), nullptr);
        QTRY_VERIFY(item.isOnline());
        QTRY_COMPARE(item.subtext(), QString("12 tracks"));
        // Coming online asks for the sync status once and starts the poll timer. This is the
        // starting point for the expected counts, so a row with polling true and no applying
        // change is simply unchanged.
        QCOMPARE(m_peers->callsOf("sourceSyncStatus").size(), 1);
        QVERIFY(pollTimer(item)->isActive());
        // Made only now, so that it counts what the reports cause and nothing from the item coming
        // online.
        QSignalSpy applyingSpy(&item, &BaseMusicLibrary::applyingChanged);
        LogCapture log;
        for (const QVariant& one : reports)
            QVERIFY(report(item, one.toList()));
        QCOMPARE(item.isImporting(), importing);
        // A negative maximum in the row means "do not check"; the value is compared only for rows
        // that end up importing, so the 0 in the others carries no expectation.
        if (maximum >= 0)
            QCOMPARE(item.importProgressMaximum(), maximum);
        if (importing)
            QCOMPARE(item.importProgressValue(), value);
        QCOMPARE(item.importLabel(), label);
        QCOMPARE(item.isApplying(), applying);
        QCOMPARE(applyingSpy.count(), applyingChanges);
        QCOMPARE(pollTimer(item)->isActive(), polling);
        QCOMPARE(log.warnings().count("malformed sync status, ignoring"), warnings);
        // The count includes the question asked on coming online, so 1 means the reports caused
        // none and 2 means one more. This and the subtext are waited for because they may settle
        // only after the reports have been handled.
        QTRY_COMPARE(m_peers->callsOf("sourceInfo").size(), infoAsked);
        QTRY_COMPARE(item.subtext(), subtext);
    }

    // The texts of the four states, and what counts as offline.
    void states_data()
    {
        // These entries are laid over available() in states(), so a row names only what differs
        // from an online, accepted library with 12 tracks.
        QTest::addColumn<QVariantMap>("extra");
        QTest::addColumn<bool>("nodeKnown");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("subtext");
        QTest::addColumn<bool>("canSet");
        QTest::addColumn<bool>("isAvailable");
        QTest::newRow("offline") << QVariantMap {{"online", false}} << true
                                 << "This library is currently unavailable - the computer it lives on "
                                    "was not found on the network."
                                 << "Library is unavailable at the moment" << "Offline" << false << false;
        // The master calling the library online is not enough: without a node for its source the
        // item shows the same texts as the offline row and cannot be set available.
        QTest::newRow("online, node unknown")
            << QVariantMap() << false
            << "This library is currently unavailable - the computer it lives on was not found on the "
               "network."
            << "Library is unavailable at the moment" << "Offline" << false << false;
        // Both flags are set on purpose: the expected texts are those of an ignored library, so
        // "ignored" takes precedence over "proposed".
        QTest::newRow("ignored") << QVariantMap {{"ignored", true}, {"proposed", true}} << true
                                 << "Library is currently ignored by Orvane."
                                 << "Orvane is currently ignoring this library" << "12 tracks" << true
                                 << false;
        QTest::newRow("proposed") << QVariantMap {{"proposed", true}} << true
                                  << "This library needs to be accepted, to be available to Orvane "
                                     "devices."
                                  << "Library is not yet added to Orvane" << "12 tracks" << true << false;
        QTest::newRow("available") << QVariantMap() << true << "This library is available to Orvane."
                                   << "/music/Jazz on source" << "12 tracks" << true << true;
        // An empty path gives an empty text rather than " on source", and a count of 0 gives an
        // empty subtext rather than "0 tracks".
        QTest::newRow("available, no path")
            << QVariantMap {{"path", ""}, {"numTracks", 0}} << true
            << "This library is available to Orvane." << "" << "" << true << true;
    }

    void states()
    {
        QFETCH(QVariantMap, extra);
        QFETCH(bool, nodeKnown);
        QFETCH(QString, tip);
        QFETCH(QString, path);
        QFETCH(QString, subtext);
        QFETCH(bool, canSet);
        QFETCH(bool, isAvailable);
        // Has to happen before the item is built, because an online item starts looking for the
        // node of its source by itself.
        if (!nodeKnown)
            m_peers->known.clear();
        QVariantMap info = available();
        for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
            info.insert(it.key(), it.value());
        LogCapture log;
        MusicLibrary item(nullptr, info, nullptr);
        const bool online = info.value("online").toBool();
        // Each outcome needs its own sign that the search is over: the item online, or the log
        // line about the missing node. An offline item starts no search, so there is nothing to
        // wait for.
        if (online && nodeKnown)
            QTRY_VERIFY(item.isOnline());
        else if (online)
            QTRY_VERIFY(log.text().contains("onGotSourceInfo: no local node for id:"));
        QCOMPARE(item.isOnline(), online && nodeKnown);
        QCOMPARE(item.statusDescription(), tip);
        QCOMPARE(item.pathText(), path);
        QCOMPARE(item.subtext(), subtext);
        QCOMPARE(item.canSetAvailable(), canSet);
        QCOMPARE(item.isAvailable(), isAvailable);
        QCOMPARE(item.name(), QString("Jazz"));
        QCOMPARE(item.iconType(), QString("musicfolder"));
        QCOMPARE(item.libraryId(), info.value("uuid").toString());
        if (!online)
            QCOMPARE(m_peers->calls.size(), 0);
        if (online && !nodeKnown) {
            // Nothing asked of a source nobody knows; actions needing it do nothing.
            item.rename("Blues");
            item.setAutoSync(false);
            item.triggerManualSync();
            QVERIFY(!item.isAutoSync());
            // The one call was made while looking for the source. Rename, automatic sync, manual
            // sync and the isAutoSync() query have added none.
            QCOMPARE(m_peers->calls.size(), 1);
            QCOMPARE(item.sourceRevision(), 0);
        }
    }

    // Offline asks nothing until the master's refreshed map says online.
    void offlineUntilOnline()
    {
        QVariantMap info = available();
        info.insert("online", false);
        MusicLibrary item(nullptr, info, nullptr);
        QSignalSpy changed(&item, &BaseMusicLibrary::changed);
        QCOMPARE(m_peers->calls.size(), 0);
        LogCapture log;
        QVariantMap other = info;
        // The uuid decides whether a map belongs to the item. This one says online but carries
        // another uuid, so it must bring a warning and neither a signal nor a call.
        other.insert("uuid", QUuid::createUuid().toString());
        other.insert("online", true);
        item.setInfo(other);
        QVERIFY(log.warnings().contains("MusicLibrary: got info for different source"));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(m_peers->calls.size(), 0);
        info.insert("online", true);
        // A count other than the 12 of available() shows below that the subtext comes from the
        // refreshed map.
        info.insert("numTracks", 40);
        item.setInfo(info);
        QCOMPARE(changed.count(), 1);
        QTRY_VERIFY(item.isOnline());
        // The node is looked up by the numeric "id" of the map, 7, whereas the source itself is
        // asked by uuid.
        QCOMPARE(m_peers->callsOf("nodeForSourceId").at(0).params, QVariantList {7});
        QCOMPARE(m_peers->callsOf("sourceInfo").size(), 1);
        QCOMPARE(m_peers->callsOf("sourceInfo").at(0).params, QVariantList {info.value("uuid")});
        QCOMPARE(m_peers->callsOf("sourceSyncStatus").size(), 1);
        QCOMPARE(item.subtext(), QString("40 tracks"));
        QCOMPARE(item.sourceRevision(), 20060);
        QVERIFY(m_peers->sourceNode->subscribers.contains(&item));
        // Online again while online: the node is not searched again.
        item.setInfo(info);
        // The second map is identical and still online, so the count stays at the single search
        // made when the item first went online.
        QCOMPARE(m_peers->callsOf("nodeForSourceId").size(), 1);
    }

    // Desktop sources propose no path to the master, so its list carries an
    // empty one: a refreshed list keeps the path the source told; a path the
    // master does give is taken.
    void pathOfTheSourceKept()
    {
        QVariantMap listed = available();
        listed.insert("path", "");
        // The path can come only from this answer, since the master's map has an empty one; hence
        // the wait for the path text below.
        m_peers->sourceNode->answer("sourceInfo", QVariantMap {{"uuid", listed.value("uuid")},
                                                               {"path", "/music/Jazz"}});
        MusicLibrary item(nullptr, listed, nullptr);
        QTRY_COMPARE(item.pathText(), QString("/music/Jazz on source"));
        QSignalSpy changed(&item, &BaseMusicLibrary::changed);
        listed.insert("numTracks", 13);
        item.setInfo(listed);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(item.pathText(), QString("/music/Jazz on source"));
        QCOMPARE(item.subtext(), QString("13 tracks"));
        // A missing key counts like an empty value: neither clears the path learned from the
        // source.
        listed.remove("path");
        item.setInfo(listed);
        QCOMPARE(item.pathText(), QString("/music/Jazz on source"));
        listed.insert("path", "/music/Blues");
        item.setInfo(listed);
        QCOMPARE(item.pathText(), QString("/music/Blues on source"));
    }

    // Only a notification naming this library starts polling again.
    void notifications()
    {
        MusicLibrary item(nullptr, available(), nullptr);
        QTRY_VERIFY(item.isOnline());
        // An idle report stops the polling, which gives the notifications below a stopped timer to
        // start again.
        QVERIFY(report(item, QVariantList {0, -1, -1}));
        QVERIFY(!pollTimer(item)->isActive());
        item.sourceSyncStatus(QUuid::createUuid().toString());
        QVERIFY(!pollTimer(item)->isActive());
        item.sourceSyncStatus(available().value("uuid").toString());
        QVERIFY(pollTimer(item)->isActive());
        // Read after the notification, so the wait below is satisfied only by a further question,
        // which shows that polling really goes on asking and is not merely marked active.
        const int asked = m_peers->callsOf("sourceSyncStatus").size();
        QTRY_VERIFY(m_peers->callsOf("sourceSyncStatus").size() > asked);
    }

    // The available check box of each state.
    void setAvailable_data()
    {
        QTest::addColumn<QVariantMap>("extra");
        // The button is stored as an int and turned back into a QMessageBox::StandardButton in
        // setAvailable().
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<int>("signalCount");
        QTest::newRow("proposed, No") << QVariantMap {{"proposed", true}} << int(QMessageBox::No)
                                      << "Add library?" << false << 0;
        QTest::newRow("proposed, Yes") << QVariantMap {{"proposed", true}} << int(QMessageBox::Yes)
                                       << "Add library?" << true << 1;
        QTest::newRow("ignored, No") << QVariantMap {{"ignored", true}} << int(QMessageBox::No)
                                     << "Add ignored library?" << false << 0;
        QTest::newRow("ignored, Yes") << QVariantMap {{"ignored", true}} << int(QMessageBox::Yes)
                                      << "Add ignored library?" << true << 1;
        // An empty title stands for "no question expected". The library is available already, so
        // nothing becomes pending, yet canApplyChanged is still sent once.
        QTest::newRow("available") << QVariantMap() << int(QMessageBox::Yes) << "" << false << 1;
    }

    void setAvailable()
    {
        QFETCH(QVariantMap, extra);
        QFETCH(int, answer);
        QFETCH(QString, title);
        QFETCH(bool, pending);
        QFETCH(int, signalCount);
        QVariantMap info = available();
        // Markup and an ampersand in the name show whether it reaches the question unchanged: the
        // box text must contain exactly these characters between single quotes.
        info.insert("name", "<b>Jazz</b> & Blues");
        for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
            info.insert(it.key(), it.value());
        MusicLibrary item(nullptr, info, nullptr);
        QTRY_VERIFY(item.isOnline());
        QSignalSpy canApply(&item, &BaseMusicLibrary::canApplyChanged);
        QSignalSpy changed(&item, &BaseMusicLibrary::changed);
        m_peers->boxAnswer = QMessageBox::StandardButton(answer);
        item.setAvailable(true);
        QCOMPARE(canApply.count(), signalCount);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(item.changesToApply(), pending);
        // Available means either accepted by the user and still pending, or accepted before, which
        // only the row without extra entries is. For "proposed, No" both parts are false.
        QCOMPARE(item.isAvailable(), pending || extra.isEmpty());
        if (title.isEmpty()) {
            QCOMPARE(m_peers->boxes.size(), 0);
            return;
        }
        QCOMPARE(m_peers->boxes.size(), 1);
        const LibraryTestPeers::Box box = m_peers->boxes.at(0);
        QCOMPARE(box.title, title);
        QCOMPARE(box.icon, QMessageBox::Question);
        QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box.defaultButton, QMessageBox::Yes);
        QVERIFY(box.text.contains("'<b>Jazz</b> & Blues'"));
        // The comparison is exact, including the two spaces after "wish to".
        if (title == "Add ignored library?")
            QCOMPARE(box.text, QString("The library '<b>Jazz</b> & Blues' is currently ignored, do "
                                       "you wish to  make it available to Orvane devices?"));
        // Checked again while pending: no second question.
        item.setAvailable(true);
        // After Yes the change is pending and the repeated check asks nothing, so one box in all.
        // After No nothing is pending, so the question comes again and makes two.
        QCOMPARE(m_peers->boxes.size(), pending ? 1 : 2);
        // Unchecking withdraws a pending acceptance, so nothing is left to apply and the library
        // counts as not available again.
        item.setAvailable(false);
        QVERIFY(!item.changesToApply());
        QVERIFY(!item.isAvailable());
    }

    void setAvailableOffline()
    {
        QVariantMap info = available();
        info.insert("online", false);
        MusicLibrary item(nullptr, info, nullptr);
        QSignalSpy canApply(&item, &BaseMusicLibrary::canApplyChanged);
        LogCapture log;
        // The refusal comes before the question: a warning is logged, no box appears and
        // canApplyChanged is not sent.
        item.setAvailable(true);
        QVERIFY(log.warnings().contains("source not online, can't set available"));
        QCOMPARE(canApply.count(), 0);
        QCOMPARE(m_peers->boxes.size(), 0);
    }

    // Applying sends "acceptSource" once; no master: nothing.
    void apply()
    {
        QVariantMap info = available();
        info.insert("proposed", true);
        MusicLibrary item(nullptr, info, nullptr);
        QTRY_VERIFY(item.isOnline());
        QSignalSpy applying(&item, &BaseMusicLibrary::applyingChanged);
        // Nothing has been chosen yet, so there is nothing to send even though the library is
        // proposed.
        item.apply();
        QCOMPARE(m_peers->callsOf("acceptSource").size(), 0);
        // This test sets no box answer, so it needs the one a new LibraryTestPeers starts with to
        // be Yes; otherwise nothing would become pending.
        item.setAvailable(true);
        m_peers->haveMaster = false;
        // Without a master the choice must stay pending, so that the same item can be applied once
        // a master is there.
        item.apply();
        QVERIFY(!item.isApplying());
        QVERIFY(item.changesToApply());
        m_peers->haveMaster = true;
        item.apply();
        // The first call has already used up the pending change, so this one must not send
        // "acceptSource" again.
        item.apply();
        QCOMPARE(m_peers->callsOf("acceptSource").size(), 1);
        QCOMPARE(m_peers->callsOf("acceptSource").at(0).node, QString("master"));
        QCOMPARE(m_peers->callsOf("acceptSource").at(0).params, QVariantList {info.value("uuid")});
        QVERIFY(item.isApplying());
        QVERIFY(!item.changesToApply());
        // apply() switches the applying state on without a signal. The only applyingChanged comes
        // when the idle report switches it off, which makes the count 1 further down.
        QCOMPARE(applying.count(), 0);
        // The source's reports end it.
        QVERIFY(report(item, QVariantList {0, -1, -1}));
        QVERIFY(!item.isApplying());
        QCOMPARE(applying.count(), 1);
    }

    // Removal: by the source when online, else by the master; the answer ends
    // the item, silence leaves it idle after the library call time-out.
    void removal_data()
    {
        QTest::addColumn<bool>("online");
        // "at once" sets an answer beforehand, "never" sets none, and "late" sends one after the
        // item has given up waiting.
        QTest::addColumn<QString>("answered");
        QTest::addColumn<QString>("node");
        QTest::addColumn<QString>("method");
        QTest::newRow("online, answered") << true << "at once" << "source" << "deleteSource";
        QTest::newRow("offline, answered") << false << "at once" << "master" << "deleteSourceByUUID";
        QTest::newRow("online, silent") << true << "never" << "source" << "deleteSource";
        QTest::newRow("offline, silent") << false << "never" << "master" << "deleteSourceByUUID";
        QTest::newRow("online, late") << true << "late" << "source" << "deleteSource";
    }

    void removal()
    {
        QFETCH(bool, online);
        QFETCH(QString, answered);
        QFETCH(QString, node);
        QFETCH(QString, method);
        if (answered == "at once") {
            // Both nodes get an answer, since the row decides which of them is asked: the source
            // when online, the master when offline.
            m_peers->sourceNode->answer("deleteSource", QVariant());
            m_peers->masterNode->answer("deleteSourceByUUID", QVariant());
        } else if (answered == "late") {
            // Past the library call time-out (300 ms here).
            m_peers->sourceNode->answerLate("deleteSource", QVariant(), 900);
        }
        QVariantMap info = available();
        info.insert("online", online);
        // Longer than the question shows: of the 70 characters only 64 may appear. The two checks
        // on the box text pin this down, one requiring 64 in a row and the other ruling out 65.
        info.insert("name", QString(70, QChar('n')));
        // On the heap and behind a QPointer because a completed removal deletes the item itself;
        // the pointer turning null is how the test sees it.
        QPointer<MusicLibrary> item = new MusicLibrary(nullptr, info, nullptr);
        if (online)
            QTRY_VERIFY(item->isOnline());
        m_peers->boxAnswer = QMessageBox::No;
        QVERIFY(!item->askAndDelete());
        QCOMPARE(m_peers->boxes.size(), 1);
        const LibraryTestPeers::Box box = m_peers->boxes.at(0);
        QCOMPARE(box.title, QString("Remove music library"));
        // No button is preselected here, unlike the question about adding a library, where Yes is.
        QCOMPARE(box.defaultButton, QMessageBox::NoButton);
        QVERIFY(box.text.startsWith("Are you sure you wish to remove the music library '"
                                    + QString(64, QChar('n'))));
        QVERIFY(!box.text.contains(QString(65, QChar('n'))));
        QCOMPARE(m_peers->callsOf(method).size(), 0);
        QSignalSpy changed(item.data(), &BaseMusicLibrary::changed);
        m_peers->boxAnswer = QMessageBox::Yes;
        LogCapture log;
        QVERIFY(item->askAndDelete());
        QCOMPARE(changed.count(), 1);
        // The item counts as importing while the removal runs. That ends with the item's deletion
        // on an answer, or with the time-out if none comes.
        QVERIFY(item->isImporting());
        QCOMPARE(m_peers->callsOf(method).size(), 1);
        QCOMPARE(m_peers->callsOf(method).at(0).node, node);
        QCOMPARE(m_peers->callsOf(method).at(0).params, QVariantList {info.value("uuid")});
        if (answered == "at once") {
            QTRY_VERIFY(item.isNull());
            return;
        }
        // In the late row the item is idle between the time-out at 300 ms and the answer at 900
        // ms. The wait has to catch it in that gap, since the item is gone afterwards.
        QTRY_VERIFY(!item->isImporting());
        // One signal when the removal started and one when it was given up; the time-out also logs
        // exactly one warning.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(log.warnings().size(), 1);
        if (answered == "late") {
            // A late answer still completes the removal.
            QTRY_VERIFY(item.isNull());
            return;
        }
        // Only the silent rows get here. No answer ever deletes the item, so the test has to.
        delete item.data();
    }

    // setNewlyCreated counts only before the first report; cancelling an
    // apply removes only the library it added.
    void newlyCreated()
    {
        MusicLibrary fresh(nullptr, available(), nullptr);
        // Called before any report, so the item shows as importing and applying at once, even
        // before it is online.
        fresh.setNewlyCreated();
        QVERIFY(fresh.isApplying());
        QVERIFY(fresh.isImporting());
        QCOMPARE(fresh.importLabel(), QString("Importing"));
        QTRY_VERIFY(fresh.isOnline());
        fresh.cancelApply();
        QCOMPARE(m_peers->callsOf("deleteSource").size(), 1);

        // Uses the same recorded peers as the first item, so the "deleteSource" count goes on from
        // 1. Still finding 1 at the end means that cancelling this item removed nothing.
        MusicLibrary reported(nullptr, available(), nullptr);
        QTRY_VERIFY(reported.isOnline());
        QVERIFY(report(reported, QVariantList {0, -1, -1}));
        QSignalSpy applying(&reported, &BaseMusicLibrary::applyingChanged);
        LogCapture log;
        reported.setNewlyCreated();
        QVERIFY(log.text().contains("setNewlyCreated: sync state is already changed"));
        QVERIFY(!reported.isApplying());
        QVERIFY(!reported.isImporting());
        QCOMPARE(applying.count(), 0);
        reported.cancelApply();
        QCOMPARE(m_peers->callsOf("deleteSource").size(), 1);
    }

    // Rename and synchronisation reach the hosting source.
    void sourceActions()
    {
        MusicLibrary item(nullptr, available(), nullptr);
        QTRY_VERIFY(item.isOnline());
        const QString uuid = available().value("uuid").toString();
        item.rename("Blues");
        QCOMPARE(item.name(), QString("Blues"));
        QCOMPARE(m_peers->callsOf("renameSource").at(0).params, (QVariantList {uuid, "Blues"}));
        // Set before the query, because the result of isAutoSync() is checked at once, without a
        // wait.
        m_peers->sourceNode->answer("willSourceSyncAutomatically", true);
        QVERIFY(item.isAutoSync());
        item.setAutoSync(false);
        // The flag is inverted on the way: automatic sync off is sent as manual sync on.
        QCOMPARE(m_peers->callsOf("sourceSetManualSync").at(0).params, (QVariantList {uuid, true}));
        m_peers->sourceNode->answer("willSourceSyncAutomatically", false);
        QVERIFY(!item.isAutoSync());
        QCOMPARE(m_peers->callsOf("willSourceSyncAutomatically").at(0).params, QVariantList {uuid});
        item.triggerManualSync();
        QCOMPARE(m_peers->callsOf("sourceManualSync").at(0).params, QVariantList {uuid});
        QCOMPARE(item.type(), QString("musicfolder"));
        // The cast only changes the pointer type; the item must hold the very node object that
        // m_peers provides.
        QCOMPARE(item.source(), m_peers->sourceNode.staticCast<Node>());
    }

private:
    // Each call returns an equal map, so a test can take the uuid from a second call and still
    // name the same library. The uuid is in braces, the form QUuid::toString() gives.
    static QVariantMap available()
    {
        return QVariantMap {{"uuid", "{6a1f3c5e-2b7d-4e8f-9a0b-1c2d3e4f5a6b}"},
                            {"id", 7},
                            {"name", "Jazz"},
                            {"type", "musicfolder"},
                            {"online", true},
                            {"ignored", false},
                            {"proposed", false},
                            {"path", "/music/Jazz"},
                            {"numTracks", 12}};
    }
    // A progress report reaching the item as the source's answer does.
    static bool report(MusicLibrary& item, const QVariantList& status)
    {
        // The method is found by name at run time, so renaming it in MusicLibrary breaks no build;
        // the call returns false instead, which is why callers check it. The list travels inside
        // one QVariant, and within the same thread the report has been handled when this returns.
        return QMetaObject::invokeMethod(&item, "onGotSyncStatus", Q_ARG(QVariant, QVariant(status)));
    }
    static QTimer* pollTimer(MusicLibrary& item)
    {
        // Found by object name, so it gives null if the timer is named differently; the callers
        // use the result without checking it.
        return item.findChild<QTimer*>("musicLibraryStatePoll");
    }

    QTemporaryDir m_dir;
    // Exists only between init() and cleanup(). Items built as local variables are gone before it
    // is reset.
    QScopedPointer<LibraryTestPeers> m_peers;
};

ORVANE_TEST_MAIN(TestMusicLibrary)
#include "tst_musiclibrary.moc"
