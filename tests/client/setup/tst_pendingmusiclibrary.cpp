/*
 * Tests a library item that exists only on this computer until apply() hands it to the local
 * source with an "addSource" call. The peers object plays the source: it records calls and message
 * boxes and gives scripted answers, which may be a UUID, an empty string, a late reply or none. An
 * apply that sends the call ends through the event loop, so the tests watch applyingChanged and
 * then compare the item's id, state and boxes. Settings and peers are renewed for each case, and
 * the shortened call time-out must be set before an item applies.
 */
#include "TestMain.h"

#include "LibraryTestPeers.h"
#include "LogCapture.h"
#include "PendingMusicLibrary.h"
#include "Settings.h"

#include <QJsonDocument>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>

// The item of a library of this computer that is not yet added: what
// "addSource" carries to the local source, and the ways its answer ends.
class TestPendingMusicLibrary : public QObject
{
    Q_OBJECT
private slots:
    // Fresh settings for every case: the filter setting starts unset.
    void init()
    {
        // The counter gives each case its own file, settings-1.ini, settings-2.ini and so on, so a
        // filter value set by one data row is not seen by the next.
        Settings::initWithIni(m_dir.filePath(QString("settings-%1.ini").arg(++m_case)));
        // lateAnswer depends on this value: its reply is scheduled at 600, after the time-out of
        // 300.
        Settings::setValue<int>(Settings::SECTION_GENERAL + Settings::Key("library-call-timeout"), 300);
        m_peers.reset(new LibraryTestPeers);
    }
    void cleanup() { m_peers.reset(); }

    // The "addSource" parameter is the whole map, "filter-hidef" put into
    // its "properties" from the setting.
    void addSourceParameter_data()
    {
        QTest::addColumn<QVariantMap>("info");
        QTest::addColumn<QVariant>("setting");
        QTest::addColumn<QString>("json");
        // Has no "properties" entry, so the rows built on it show that the map is created when it
        // is missing.
        const QVariantMap folder {{"uuid", ""}, {"name", "Jazz"}, {"type", "musicfolder"},
                                  {"path", "/music/Jazz"}, {"do-add", true}};
        // An unset filter setting is sent as true.
        QTest::newRow("no properties, setting unset")
            << folder << QVariant()
            << R"({"do-add":true,"name":"Jazz","path":"/music/Jazz","properties":{"filter-hidef":true},"type":"musicfolder","uuid":""})";
        QVariantMap share = folder;
        share.insert("type", "networkdisk");
        // The existing user and password must survive when "filter-hidef" is put in beside them.
        share.insert("properties", QVariantMap {{"user", "ann"}, {"password", "s3cret"}});
        QTest::newRow("properties, setting false")
            << share << QVariant(false)
            << R"({"do-add":true,"name":"Jazz","path":"/music/Jazz","properties":{"filter-hidef":false,"password":"s3cret","user":"ann"},"type":"networkdisk","uuid":""})";
        QVariantMap itunes = folder;
        itunes.insert("type", "itunes");
        // These keys have no special handling in the expected JSON. They show that the map is
        // passed on whole and not rebuilt from a list of known keys.
        itunes.insert("persistentId", "A1B2");
        itunes.insert("manual-sync", true);
        QTest::newRow("extra keys passed on")
            << itunes << QVariant(true)
            << R"({"do-add":true,"manual-sync":true,"name":"Jazz","path":"/music/Jazz","persistentId":"A1B2","properties":{"filter-hidef":true},"type":"itunes","uuid":""})";
    }

    void addSourceParameter()
    {
        QFETCH(QVariantMap, info);
        QFETCH(QVariant, setting);
        QFETCH(QString, json);
        // An invalid QVariant means the setting is not written at all, which is a different case
        // from writing false.
        if (setting.isValid())
            Settings::setValue<bool>(Settings::SECTION_DEVELOPMENT + Settings::FILTER_HIDEF,
                                     setting.toBool());
        const QString newUuid = QUuid::createUuid().toString();
        m_peers->sourceNode->answer("addSource", newUuid);
        PendingMusicLibrary item(nullptr, info, nullptr);
        QSignalSpy applying(&item, &BaseMusicLibrary::applyingChanged);
        item.apply();
        QVERIFY(item.isApplying());
        // The call has been recorded by now, but its answer has not been delivered. The item
        // reports the running apply through isApplying(), without a signal at the start.
        QCOMPARE(applying.count(), 0);
        const QList<RecordingNode::Call> calls = m_peers->callsOf("addSource");
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.at(0).node, QString("source"));
        QCOMPARE(calls.at(0).params.size(), 1);
        // Both sides are compared as parsed documents, so the order of keys and the spacing do not
        // matter.
        QCOMPARE(QJsonDocument::fromVariant(calls.at(0).params.at(0)),
                 QJsonDocument::fromJson(json.toUtf8()));
        QTRY_COMPARE(applying.count(), 1);
        QCOMPARE(item.libraryId(), newUuid);
        // After a success isApplying() stays true although the signal has fired. The cases in
        // notAdded end with it false.
        QVERIFY(item.isApplying());
        QCOMPARE(m_peers->boxes.size(), 0);
    }

    // What ends an apply that adds nothing.
    void notAdded_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("applyingChanges");
        QTest::newRow("not chosen") << "not chosen" << "" << 0;
        // No call is sent in this case, hence no change of the applying state. The name's markup
        // is expected in the text exactly as it was given.
        QTest::newRow("no local source")
            << "no local source"
            << "Unable to add library '<i>Jazz</i>', the Orvane source was not found on your computer"
            << 0;
        // A refusal and a missing answer show the user the same text; only the refusal is also
        // looked up in the log.
        QTest::newRow("refused") << "refused" << "Unable to add library '<i>Jazz</i>' at the moment" << 1;
        QTest::newRow("unanswered") << "unanswered" << "Unable to add library '<i>Jazz</i>' at the moment"
                                    << 1;
    }

    void notAdded()
    {
        QFETCH(QString, how);
        QFETCH(QString, text);
        QFETCH(int, applyingChanges);
        // The map starts with a UUID of its own, so the test can show that an apply that fails
        // leaves the id unchanged.
        QVariantMap info {{"uuid", "{00000000-0000-0000-0000-0000000000aa}"},
                          {"name", "<i>Jazz</i>"},
                          {"type", "networkdisk"},
                          {"do-add", how != "not chosen"},
                          {"properties", QVariantMap {{"user", "ann"}, {"password", "s3cret"}}}};
        m_peers->haveLocalSource = how != "no local source";
        // An empty string is the source's refusal. For "unanswered" nothing is scripted, so the
        // call runs into the time-out.
        if (how == "refused")
            m_peers->sourceNode->answer("addSource", QString());
        PendingMusicLibrary item(nullptr, info, nullptr);
        QSignalSpy applying(&item, &BaseMusicLibrary::applyingChanged);
        LogCapture log;
        item.apply();
        if (how == "not chosen" || how == "no local source")
            QCOMPARE(m_peers->callsOf("addSource").size(), 0);
        // With an empty text no box is expected and this passes at once. The other cases may have
        // to wait for the answer or the time-out.
        QTRY_COMPARE(m_peers->boxes.size(), text.isEmpty() ? 0 : 1);
        QCOMPARE(applying.count(), applyingChanges);
        QVERIFY(!item.isApplying());
        QCOMPARE(item.libraryId(), info.value("uuid").toString());
        if (text.isEmpty())
            return;
        const LibraryTestPeers::Box box = m_peers->boxes.at(0);
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.title, QString("Adding music library failed"));
        QCOMPARE(box.text, text);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(box.defaultButton, QMessageBox::NoButton);
        if (how == "no local source") {
            QVERIFY(log.warnings().contains("local source is not running"));
            return;
        }
        // The share's password stays out of the log.
        QVERIFY(!log.text().contains("s3cret"));
        // The mask shows that the password was replaced in the log, and not merely that the
        // properties were left out.
        QVERIFY(log.text().contains("****"));
        if (how == "refused")
            QVERIFY(log.text().contains(
                "PendingMusicLibrary::onSourceAdded() => source failed to add library:"));
        // The item can be applied again.
        QVERIFY(item.changesToApply());
    }

    // A late answer after the time-out: a UUID is still taken, a refusal
    // only logged.
    void lateAnswer()
    {
        QVariantMap info {{"uuid", ""}, {"name", "Jazz"}, {"do-add", true}};
        // The events come in a fixed order: the time-out at 300 gives the first signal and the
        // box, then the reply at 600 gives the second signal and the new id.
        m_peers->sourceNode->answerLate("addSource", "{00000000-0000-0000-0000-0000000000bb}", 600);
        PendingMusicLibrary item(nullptr, info, nullptr);
        QSignalSpy applying(&item, &BaseMusicLibrary::applyingChanged);
        item.apply();
        QTRY_COMPARE(applying.count(), 1);
        QCOMPARE(m_peers->boxes.size(), 1);
        QTRY_COMPARE(applying.count(), 2);
        QCOMPARE(item.libraryId(), QString("{00000000-0000-0000-0000-0000000000bb}"));
        // Still one box: the late success adds no second message and does not withdraw the first.
        QCOMPARE(m_peers->boxes.size(), 1);
    }

    // The row's queries and edits.
    void rowQueries()
    {
        QVariantMap info {{"uuid", "{00000000-0000-0000-0000-0000000000cc}"},
                          {"name", "Jazz"},
                          {"type", "itunes"},
                          {"path", "/home/ann/Music"},
                          {"can-be-deleted", true}};
        // Created on the heap and watched by a QPointer because the item deletes itself at the end
        // of this test.
        QPointer<PendingMusicLibrary> item = new PendingMusicLibrary(nullptr, info, nullptr);
        // The map has no "manual-sync" key, and that counts as automatic synchronisation.
        QVERIFY(item->isAutoSync());
        item->setAutoSync(false);
        QVERIFY(!item->isAutoSync());
        // The map stores the opposite of the property, so setAutoSync(false) appears as
        // "manual-sync" true.
        QCOMPARE(item->description().value("manual-sync"), QVariant(true));
        // The map has no "do-add" key either, so the item starts as not chosen.
        QVERIFY(!item->isAvailable());
        QCOMPARE(item->statusDescription(), QString("This library was found on your computer, but "
                                                    "you have not chosen to add it to Orvane yet."));
        QSignalSpy canApply(item.data(), &BaseMusicLibrary::canApplyChanged);
        item->setAvailable(true);
        QCOMPARE(canApply.count(), 1);
        QVERIFY(item->isAvailable());
        QVERIFY(item->changesToApply());
        QCOMPARE(item->statusDescription(), QString("This library is on your computer, and will be "
                                                    "added to orvane when changes are applied."));
        item->rename("Blues");
        QCOMPARE(item->name(), QString("Blues"));
        QCOMPARE(item->pathText(), QString("/home/ann/Music"));
        QCOMPARE(item->iconType(), QString("itunes"));
        // The map's "type" is given out by iconType(), while type() stays empty for an item that
        // is not yet added.
        QCOMPARE(item->type(), QString());
        QVERIFY(item->subtext().isEmpty());
        QVERIFY(item->canBeDeleted());
        QCOMPARE(item->sourceRevision(), 20060);
        m_peers->haveLocalSource = false;
        // The same item gives a different revision once the local source is gone, so the value is
        // looked up on each call and not kept from construction.
        QCOMPARE(item->sourceRevision(), 0);
        // The source does not know this library yet, so deleting it needs neither a question nor a
        // call. The item itself goes away later, through the event loop.
        QVERIFY(item->askAndDelete());
        QCOMPARE(m_peers->boxes.size(), 0);
        QCOMPARE(m_peers->calls.size(), 0);
        QTRY_VERIFY(item.isNull());
    }

private:
    QTemporaryDir m_dir;
    int m_case = 0;
    // Released in cleanup and rebuilt in init, so recorded calls and boxes start at zero for each
    // case.
    QScopedPointer<LibraryTestPeers> m_peers;
};

ORVANE_TEST_MAIN(TestPendingMusicLibrary)
#include "tst_pendingmusiclibrary.moc"
