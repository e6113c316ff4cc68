#include "TestMain.h"

#include "LocalPellor.h"
#include "LogCapture.h"
#include "PellorUpdaterTestSupport.h"
#include "UpdateHostStandIn.h"
#include "UpdateTestPlayers.h"
#include "client/updates/PEUpdate.h"
#include "client/updates/PellorUpdater.h"
#include "client/updates/UpdateFile.h"
#include "messaging/Node.h"
#include "messaging/NodeFactory.h"
#include "upnp/HTTPServer.h"
#include "util/Settings.h"

#include <QDataStream>
#include <QDir>
#include <QDomDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

using PellorUpdaterTest::Item;

// The firmware update manager with stand-in players on 127.0.0.1 and the
// update host stand-in serving the feeds and files: three older players of
// two revisions (R1 twice, R2 once) and one R1 player already current.
class TestPellorUpdater : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    std::unique_ptr<UpdateHostStandIn> m_host;
    std::unique_ptr<LocalPellor> m_older1;
    std::unique_ptr<LocalPellor> m_older2;
    std::unique_ptr<LocalPellor> m_current;
    std::unique_ptr<LocalPellor> m_r2;
    // Set by the first init() that runs for a case other than noDeviceKnown(). Registration
    // outlives the restarts of the manager, so it is done once and not per case.
    bool m_registered = false;

    // The four sizes differ so that a mixed-up file or sum shows. Together they are 150001 +
    // 400003 + 90001 + 210007 = 850012 bytes, the total check() expects.
    const QByteArray m_kernel1 = QByteArray(150001, 'k');
    const QByteArray m_rootfs1 = QByteArray(400003, 'r');
    const QByteArray m_kernel2 = QByteArray(90001, 'K');
    const QByteArray m_rootfs2 = QByteArray(210007, 'R');

    static PellorUpdater* updater() { return PellorUpdater::instance(); }
    QList<LocalPellor*> players() const
    {
        return {m_older1.get(), m_older2.get(), m_current.get(), m_r2.get()};
    }
    // The players an update concerns. m_current is left out because it already runs 1.2.10, and
    // the cases check separately that it receives no call.
    QList<LocalPellor*> olderPlayers() const { return {m_older1.get(), m_older2.get(), m_r2.get()}; }
    static QUuid idOf(const LocalPellor& p) { return QUuid(p.uuid()); }
    // Returned as a set, because the cases compare which devices are due and not the order the
    // manager lists them in.
    static QSet<QUuid> devicesToUpdate()
    {
        const QList<QUuid> ids = PellorUpdater::instance()->devicesToUpdate();
        return QSet<QUuid>(ids.begin(), ids.end());
    }

    QString fileUrl(const QString& name) const { return m_host->base() + "/files/" + name; }
    Item r1Item(const QString& version) const
    {
        return Item {version, fileUrl("R1/kernel-" + version), m_kernel1,
                     fileUrl("R1/rootfs-" + version), m_rootfs1};
    }
    Item r2Item(const QString& version) const
    {
        return Item {version, fileUrl("R2/kernel-" + version), m_kernel2,
                     fileUrl("R2/rootfs-" + version), m_rootfs2};
    }
    void putFiles(const Item& item)
    {
        // The host is keyed by path, so scheme, address and port are cut from the URL:
        // "/files/R1/kernel-1.2.10" remains.
        m_host->putFile(QUrl(item.kernelUrl).path(), item.kernel);
        m_host->putFile(QUrl(item.rootfsUrl).path(), item.rootfs);
    }
    // Publishes on the "updates" channel, so it has an effect only while USE_STAGING is false, as
    // init() leaves it. The files go up before the feed that names them.
    void setFeed(const QString& revision, const QList<Item>& items)
    {
        for (const Item& item : items)
            putFiles(item);
        m_host->set("/updates/" + revision + "/appcast.xml", PellorUpdaterTest::feed(items));
    }
    // Counts feed requests since the last reset of the host. One check makes one request per
    // hardware revision, so with R1 and R2 known the count grows by two.
    int feedRequests()
    {
        int n = 0;
        for (const QString& path : m_host->paths())
            n += path.endsWith("/appcast.xml") ? 1 : 0;
        return n;
    }
    QStringList updateFolderFiles() const
    {
        return QDir(PEUpdateTest::updateFolder()).entryList(QDir::Files);
    }

    // A finished check that found R1 1.2.10 and R2 1.0.
    void checked()
    {
        setFeed("R1", {r1Item("1.2.10")});
        setFeed("R2", {r2Item("1.0")});
        // The spy has to exist before the check starts, or a signal sent early would be missed.
        // The same order holds for the spies in the cases below.
        QSignalSpy available(updater(), &PellorUpdater::updatesAvailable);
        QVERIFY(updater()->checkForUpdates(false));
        QVERIFY(available.wait(20000));
    }
    // Both updates downloaded and their devices registered.
    void downloaded()
    {
        checked();
        QSignalSpy ready(updater(), &PellorUpdater::readyToUpdate);
        updater()->downloadUpdates();
        QVERIFY(ready.wait(30000));
        QVERIFY(updater()->allUpdatesDownloaded());
    }
    // Waits until a player has reported the state it reached.
    static bool reached(LocalPellor& p, int state)
    {
        // waitFor() gives an empty object when the time runs out, so a player that does not get to
        // the state makes this return false.
        return !p.waitFor("update-progress",
                          [state](const QJsonObject& e) { return e.value("state") == state; },
                          30000)
                    .isEmpty();
    }
    // curl against the manager's server, the event loop running meanwhile.
    QByteArray curl(const QStringList& arguments)
    {
        QProcess process;
        // The proxy option keeps a proxy set in the environment from taking the request to
        // 127.0.0.1. Curl's own limit of 30 s lies below the 40 s wait, so a stuck transfer ends
        // in curl first.
        process.start("curl", QStringList {"-s", "--noproxy", "*", "-m", "30"} + arguments);
        // A curl that could not be started is also NotRunning, and the result is then empty and
        // not the timeout text.
        if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 40000))
            return "curl timed out";
        return process.readAllStandardOutput();
    }
    QString serverUrl(const QString& path) const
    {
        // The port comes from the running server, so this is for use after startUpdates(), once
        // server() has been checked.
        return QString("http://127.0.0.1:%1%2").arg(updater()->server()->port()).arg(path);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_host = UpdateHostStandIn::servingFeeds(m_dir.filePath("settings.ini"));
        QVERIFY(m_host);
        Settings::setValue<int>(Settings::SECTION_NETWORK + Settings::RPC_TIMEOUT, 5000);
        // The versions tell number order from text order. 1.2.8 is older than 1.2.10 by numbers,
        // but as text "1.2.8" sorts after "1.2.10", so a text comparison would leave this second
        // player out.
        m_older1.reset(new LocalPellor({"--hardware-version", "R1", "--software-version", "1.2.5"}));
        m_older2.reset(new LocalPellor({"--hardware-version", "R1", "--software-version", "1.2.8"}));
        m_current.reset(
            new LocalPellor({"--hardware-version", "R1", "--software-version", "1.2.10"}));
        m_r2.reset(new LocalPellor({"--hardware-version", "R2", "--software-version", "0.9"}));
        for (LocalPellor* p : players())
            QVERIFY(p->isReady());
    }

    void cleanupTestCase()
    {
        // The manager is restarted while the players still run, so the old instance is not left
        // talking to processes that are gone.
        PellorUpdater::restartInstanceForTest();
        for (LocalPellor* p : players())
            delete p;
        // The loop above has deleted the players through plain pointers. Each unique_ptr must give
        // up its pointer here, or its destructor would delete the same player again.
        m_older1.release();
        m_older2.release();
        m_current.release();
        m_r2.release();
    }

    void init()
    {
        // Each case starts from a client started afresh with nothing saved.
        PellorUpdater::restartInstanceForTest();
        // Carries out pending deleteLater() calls now, without waiting for the event loop, so
        // objects given up by the restart are gone before the saved updates and the folder are
        // wiped.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Settings::setValue<QByteArray>(Settings::SECTION_DESKTOP + Settings::SAVED_UPDATES,
                                       QByteArray());
        // Undoes what the staging row of check() sets; the next line does the same for the lowered
        // limit of feedTooLarge().
        Settings::setValue<bool>(Settings::SECTION_DESKTOP + Settings::USE_STAGING, false);
        Settings::setValue<qint64>(Settings::SECTION_DESKTOP + Settings::APPCAST_MAX_BYTES,
                                   1048576);
        m_host->reset();
        QDir(PEUpdateTest::updateFolder()).removeRecursively();
        for (LocalPellor* p : players()) {
            // An empty list takes back the scripted failure that failedDeviceAndAbort() gives to
            // m_older2. The clear() that follows drops recorded calls, without which the commit
            // from endToEnd() would be counted again in that case.
            QVERIFY(p->commandDone("update-states []"));
            p->clear();
        }
        // Qt Test runs the cases in the order they are declared, so noDeviceKnown() sees a client
        // without any node, and the case after it is the one that registers the players.
        if (QByteArray(QTest::currentTestFunction()) != "noDeviceKnown" && !m_registered) {
            QVERIFY(UpdateTestPlayers::registered(*m_older1, "1.2.5"));
            QVERIFY(UpdateTestPlayers::registered(*m_older2, "1.2.8"));
            QVERIFY(UpdateTestPlayers::registered(*m_current, "1.2.10"));
            QVERIFY(UpdateTestPlayers::registered(*m_r2, "0.9"));
            m_registered = true;
        }
    }

    // First, while no player is known.
    void noDeviceKnown()
    {
        QSignalSpy available(updater(), &PellorUpdater::updatesAvailable);
        QSignalSpy failed(updater(), &PellorUpdater::updateCheckFailed);
        // With no revision to ask for, loud and silent checks both return false, and neither
        // signal is sent.
        QVERIFY(!updater()->checkForUpdates(false));
        QVERIFY(!updater()->checkForUpdates(true));
        QTest::qWait(200);
        QCOMPARE(available.size() + failed.size(), 0);
        QCOMPARE(feedRequests(), 0);
        // With no update in hand the answers differ: canCommit() is true, since nothing stands in
        // the way, while allUpdatesDownloaded() is false.
        QVERIFY(updater()->canCommit());
        QVERIFY(!updater()->allUpdatesDownloaded());
        QVERIFY(!updater()->updatesToDownload());
    }

    void check_data()
    {
        // The flag picks the first part of the feed path, "/staging/" or "/updates/". The rest of
        // the case is the same for both rows.
        QTest::addColumn<bool>("staging");
        QTest::newRow("updates") << false;
        QTest::newRow("staging") << true;
    }
    void check()
    {
        QFETCH(bool, staging);
        Settings::setValue<bool>(Settings::SECTION_DESKTOP + Settings::USE_STAGING, staging);
        const QString channel = staging ? "staging" : "updates";
        // Of 1.2.9, 1.2.10 and 1.2.10 the first 1.2.10 is chosen.
        Item first = r1Item("1.2.10");
        // Same version but another kernel URL, so the URL compared below shows which of the two
        // equal items was taken.
        Item second = r1Item("1.2.10");
        second.kernelUrl = fileUrl("R1/other-kernel");
        // 1.2.9 stands first and would also win a comparison as text, so choosing 1.2.10 needs
        // both a look past the first item and an order by numbers.
        const QByteArray r1 = PellorUpdaterTest::feed({r1Item("1.2.9"), first, second});
        // The feeds are set directly and no file is put on the host. A check reads the feeds
        // alone, and the path list below would show a request for anything else.
        m_host->set("/" + channel + "/R1/appcast.xml", r1);
        m_host->set("/" + channel + "/R2/appcast.xml", PellorUpdaterTest::feed({r2Item("1.0")}));

        QSignalSpy available(updater(), &PellorUpdater::updatesAvailable);
        QSignalSpy failed(updater(), &PellorUpdater::updateCheckFailed);
        QVERIFY(updater()->checkForUpdates(false));
        QVERIFY(available.wait(20000));
        // Leaves time for a second signal to arrive, so that the count of one means one for the
        // whole check and not one per revision.
        QTest::qWait(200);
        QCOMPARE(available.size(), 1);
        // The second value is true because players need an update; allDevicesCurrent() gets false
        // there.
        QCOMPARE(available.first(), (QVariantList {false, true}));
        QCOMPARE(failed.size(), 0);
        QStringList paths = m_host->paths();
        // The two feeds may be asked for in either order, so the paths are sorted before they are
        // compared.
        paths.sort();
        QCOMPARE(paths, (QStringList {"/" + channel + "/R1/appcast.xml",
                                      "/" + channel + "/R2/appcast.xml"}));

        PEUpdate* update = updater()->updateForHardwareRevision("R1");
        QVERIFY(update);
        QCOMPARE(update->version, QString("1.2.10"));
        QCOMPARE(update->kernelUrl, QUrl(first.kernelUrl));
        // Each revision counts once, however many players share it: R1 adds 550004 bytes for its
        // two older players together, R2 adds 300008, which makes 850012.
        QCOMPARE(updater()->totalDownloadSize(),
                 m_kernel1.size() + m_rootfs1.size() + m_kernel2.size() + m_rootfs2.size());
        QCOMPARE(updater()->versionForDevice(NodeFactory::instance()->getNode(idOf(*m_r2))),
                 QString("1.0"));
        QCOMPARE(devicesToUpdate(),
                 (QSet<QUuid> {idOf(*m_older1), idOf(*m_older2), idOf(*m_r2)}));
        QVERIFY(updater()->updatesToDownload());
        QVERIFY(!updater()->allUpdatesDownloaded());

        // A silent check within the interval asks nothing; a loud one does.
        m_host->reset();
        // The reset starts the request count at zero again, and the feeds are put back for the
        // checks that follow.
        m_host->set("/" + channel + "/R1/appcast.xml", r1);
        m_host->set("/" + channel + "/R2/appcast.xml", PellorUpdaterTest::feed({r2Item("1.0")}));
        // The call returns true although no feed is requested, so the return value does not tell
        // whether the network was used.
        QVERIFY(updater()->checkForUpdates(true));
        QTest::qWait(300);
        QCOMPARE(feedRequests(), 0);
        QVERIFY(updater()->checkForUpdates(false));
        // The spy already holds the first signal, but wait() returns true only for a new one, so
        // this is the answer to the loud check.
        QVERIFY(available.wait(20000));
        QCOMPARE(feedRequests(), 2);
        // After clear() a silent check runs again at once.
        updater()->clear();
        QVERIFY(updater()->checkForUpdates(true));
        QVERIFY(available.wait(20000));
        // Two feeds for the loud check and two for this one, counted since the reset. The clear()
        // has lifted the interval that kept the earlier silent check quiet.
        QCOMPARE(feedRequests(), 4);
    }

    void allDevicesCurrent()
    {
        // Each revision's best item is no newer than every player's version.
        setFeed("R1", {r1Item("1.2.5")});
        // An equal version counts as current: 1.2.5 is what the oldest R1 player runs, and 0.9 is
        // what the R2 player runs. One player below the item would be enough to make an update.
        setFeed("R2", {r2Item("0.9")});
        LogCapture log;
        QSignalSpy available(updater(), &PellorUpdater::updatesAvailable);
        QVERIFY(updater()->checkForUpdates(false));
        QVERIFY(available.wait(20000));
        // The signal is sent even when there is nothing to do; the second value says so.
        QCOMPARE(available.first(), (QVariantList {false, false}));
        QVERIFY(log.text().contains("all devices: \"R1\" at version \"1.2.5\" or higher."));
        QVERIFY(log.text().contains("all devices: \"R2\" at version \"0.9\" or higher."));
        QVERIFY(!updater()->updateForHardwareRevision("R1"));
        QVERIFY(!updater()->updateForHardwareRevision("R2"));
    }

    void checkFailures_data()
    {
        // r1Answer is put in front of a good R1 feed, while r2Answer is the whole answer for R2,
        // which fails in each row. The 1500 delay is given to one of the two and so decides which
        // answer comes last.
        QTest::addColumn<QByteArray>("r1Answer");
        QTest::addColumn<QByteArray>("r2Answer");
        // The expected number of updatesAvailable signals follows from the order. If the good R1
        // feed comes last, the signal is sent (1). If the failing R2 answer comes last, the check
        // ends with updateCheckFailed alone (0).
        QTest::addColumn<int>("available");
        QTest::newRow("404 last") << QByteArray() << QByteArray("DELAY 1500 STATUS 404") << 0;
        QTest::newRow("404 first") << QByteArray("DELAY 1500 ") << QByteArray("STATUS 404") << 1;
        QTest::newRow("not rss") << QByteArray("DELAY 1500 ") << QByteArray("<feed/>") << 1;
        QTest::newRow("no channel") << QByteArray() << QByteArray("DELAY 1500 <rss/>") << 0;
        QTest::newRow("not XML") << QByteArray() << QByteArray("DELAY 1500 <rss>") << 0;
        // Well-formed, and with a channel and an item, but the item names just a rootfs. An item
        // without a kernel fails the check like an unreadable feed.
        QTest::newRow("no kernel enclosure")
            << QByteArray() << QByteArray("DELAY 1500 <rss><channel><item><enclosure "
                                          "id=\"rootfs\" version=\"2.0\"/></item></channel></rss>")
            << 0;
    }
    void checkFailures()
    {
        QFETCH(QByteArray, r1Answer);
        QFETCH(QByteArray, r2Answer);
        QFETCH(int, available);
        setFeed("R1", {r1Item("1.2.10")});
        // Replaces the feed set just above with one that carries the row's prefix. For an empty
        // prefix the answer stays the same.
        m_host->set("/updates/R1/appcast.xml",
                    r1Answer + PellorUpdaterTest::feed({r1Item("1.2.10")}));
        m_host->set("/updates/R2/appcast.xml", r2Answer);
        QSignalSpy availableSpy(updater(), &PellorUpdater::updatesAvailable);
        QSignalSpy failed(updater(), &PellorUpdater::updateCheckFailed);
        QVERIFY(updater()->checkForUpdates(false));
        QTRY_COMPARE_WITH_TIMEOUT(feedRequests(), 2, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(availableSpy.size(), available, 20000);
        // Longer than the 1500 delay of the late answer, so a signal too many would have arrived
        // before the counts are compared again.
        QTest::qWait(1800);
        QCOMPARE(availableSpy.size(), available);
        QCOMPARE(failed.size(), 1);
        // A failure for one revision does not cost the other its result: R1 keeps its update even
        // in the rows where updatesAvailable is not sent.
        QVERIFY(updater()->updateForHardwareRevision("R1"));
        QVERIFY(!updater()->updateForHardwareRevision("R2"));
    }

    void feedTooLarge()
    {
        Settings::setValue<qint64>(Settings::SECTION_DESKTOP + Settings::APPCAST_MAX_BYTES, 2000);
        QByteArray big = PellorUpdaterTest::feed({r1Item("1.2.10")});
        // The padding is an XML comment, so the feed stays well formed and still holds a newer
        // item. With 5000 characters against a limit of 2000, the size is the one thing wrong with
        // it.
        big.replace("<channel>", "<channel><!--" + QByteArray(5000, 'x') + "-->");
        m_host->set("/updates/R1/appcast.xml", big);
        // An empty but valid feed is no failure, so the single failure counted below is R1's. The
        // delay makes this answer the last one, which brings updatesAvailable.
        m_host->set("/updates/R2/appcast.xml", "DELAY 1500 " + PellorUpdaterTest::feed({}));
        QSignalSpy available(updater(), &PellorUpdater::updatesAvailable);
        QSignalSpy failed(updater(), &PellorUpdater::updateCheckFailed);
        QVERIFY(updater()->checkForUpdates(false));
        QVERIFY(available.wait(20000));
        QCOMPARE(failed.size(), 1);
        QVERIFY(!updater()->updateForHardwareRevision("R1"));
    }

    void endToEnd()
    {
        checked();
        QSignalSpy progress(updater(), &PellorUpdater::downloadProgress);
        QSignalSpy ready(updater(), &PellorUpdater::readyToUpdate);
        updater()->downloadUpdates();
        // Either state is right, because the call may return with the transfer running or already
        // complete.
        QVERIFY(updater()->isDownloading() || updater()->allUpdatesDownloaded());
        QVERIFY(ready.wait(30000));
        QCOMPARE(ready.size(), 1);
        QVERIFY(progress.size() > 0);
        QCOMPARE(updater()->downloadedBytes(), updater()->totalDownloadSize());
        QCOMPARE(devicesToUpdate(),
                 (QSet<QUuid> {idOf(*m_older1), idOf(*m_older2), idOf(*m_r2)}));

        updater()->startUpdates();
        QVERIFY(updater()->server());
        QVERIFY(updater()->applyingUpdates());
        // The expected warning has to be announced before the call that logs it. Qt Test fails the
        // case if it does not come, so this also checks that the refusal is logged.
        QTest::ignoreMessage(QtWarningMsg, "checkForUpdates: applying updates already!");
        QVERIFY(!updater()->checkForUpdates(false));
        QTest::ignoreMessage(QtWarningMsg, "called updatesToApply while updating in progress!");
        QVERIFY(!updater()->updatesToApply());

        for (LocalPellor* p : olderPlayers()) {
            QVERIFY(reached(*p, 100));
            QList<int> states;
            QList<int> fetchedOk;
            for (const QJsonObject& e : p->events()) {
                if (e.value("event") == "update-progress")
                    states << e.value("state").toInt();
                if (e.value("event") == "update-fetched")
                    fetchedOk << e.value("ok").toBool();
            }
            // One fetch for the kernel and one for the rootfs, with ok stored as 1 for true. A
            // repeated or failed fetch would change the list.
            QCOMPARE(fetchedOk, (QList<int> {1, 1}));
            // The start and the end of the sequence are fixed, 1 then 2 and at last 100. What lies
            // between may vary in number, for instance 1, 2, 2, 100.
            QVERIFY2(states.size() >= 3 && states.first() == 1 && states.at(1) == 2
                         && states.last() == 100,
                     qPrintable(QString::number(states.size())));
        }
        QCOMPARE(m_current->rpcCalls("beginUpdate").size(), 0);
        // reached() looks at what the player itself recorded. The manager may learn of it a little
        // later, so its view is polled.
        QTRY_VERIFY_WITH_TIMEOUT(updater()->canCommit(), 20000);

        QSignalSpy committed(updater(), &PellorUpdater::updatesCommitted);
        updater()->commitUpdates();
        // No wait is needed here: updatesCommitted is sent before commitUpdates() returns. The
        // players get the commit over the network, so their events are waited for.
        QCOMPARE(committed.size(), 1);
        for (LocalPellor* p : olderPlayers())
            QVERIFY(!p->waitFor("update-committed").isEmpty());
        QVERIFY(!updater()->applyingUpdates());
        QCOMPARE(m_current->rpcCalls("commitUpdate").size(), 0);
    }

    void failedDeviceAndAbort()
    {
        downloaded();
        // The failed player neither blocks the commit nor gets it.
        QVERIFY(m_older2->commandDone(R"(update-states [[-11, "flash failed", 0]])"));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("got failure status from device: .* -11"));
        updater()->startUpdates();
        QVERIFY(reached(*m_older1, 100));
        QVERIFY(reached(*m_r2, 100));
        // Two players at 100 and one failed are enough for canCommit(). The warning expected next
        // comes from commit being refused for the failed one.
        QTRY_VERIFY_WITH_TIMEOUT(updater()->canCommit(), 20000);
        QTest::ignoreMessage(QtWarningMsg, "commit PEUpdate::commit: node not in correct state");
        updater()->commitUpdates();
        QVERIFY(!m_older1->waitFor("update-committed").isEmpty());
        QVERIFY(!m_r2->waitFor("update-committed").isEmpty());
        QVERIFY(m_older2->commandDone("update"));
        QCOMPARE(m_older2->rpcCalls("commitUpdate").size(), 0);

        // Started again and called off: every player is told.
        for (LocalPellor* p : players())
            p->clear();
        // The commit leaves the downloaded updates in place, so they can be started again without
        // another check or download.
        QVERIFY(updater()->updatesToApply());
        updater()->startUpdates();
        updater()->abortUpdates();
        QVERIFY(!updater()->applyingUpdates());
        // The abort goes to the three players that have an update, including m_older2, which
        // failed in the first round. m_current was not part of it and gets no call.
        for (LocalPellor* p : olderPlayers())
            QVERIFY(!p->waitFor("update-aborted").isEmpty());
        QCOMPARE(m_current->rpcCalls("abortUpdate").size(), 0);
    }

    void wrongDigest()
    {
        Item bad = r1Item("1.2.10");
        // The digest of some other text: the rootfs arrives whole, and the comparison of the
        // digest is what fails.
        bad.rootfsMD5 = PEUpdateTest::md5("not the rootfs");
        setFeed("R1", {bad});
        // R2 is offered the version it already runs, so R1 has the only update and the failure
        // cannot be mixed with a good download.
        setFeed("R2", {r2Item("0.9")});
        QSignalSpy available(updater(), &PellorUpdater::updatesAvailable);
        QVERIFY(updater()->checkForUpdates(false));
        QVERIFY(available.wait(20000));

        QSignalSpy failure(updater(), &PellorUpdater::updateDownloadFailure);
        QSignalSpy ready(updater(), &PellorUpdater::readyToUpdate);
        QTest::ignoreMessage(QtWarningMsg, "PellorUpdater::onUpdateFailure");
        updater()->downloadUpdates();
        QVERIFY(failure.wait(30000));
        QCOMPARE(failure.size(), 1);
        QVERIFY(!updater()->updateForHardwareRevision("R1"));
        QVERIFY(!updater()->updateForHardwareRevision("R2"));
        // The files may go a little after the signal, so the folder is polled until it is empty,
        // the kernel with the correct digest included.
        QTRY_COMPARE_WITH_TIMEOUT(updateFolderFiles(), QStringList(), 10000);
        QTest::qWait(300);
        QCOMPARE(ready.size(), 0);

        // The next silent check runs at once.
        const int before = feedRequests();
        // A check has just been made, and check() shows that a silent one would then ask nothing.
        // The failed download lifts that interval, so both feeds are requested again.
        QVERIFY(updater()->checkForUpdates(true));
        QVERIFY(available.wait(20000));
        QCOMPARE(feedRequests(), before + 2);
    }

    void restart()
    {
        downloaded();
        const QStringList files = updateFolderFiles();
        // A kernel and a rootfs for each of the two revisions. They have to outlive the manager,
        // since the restored updates refer to them.
        QCOMPARE(files.size(), 4);
        PellorUpdater::restartInstanceForTest();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(updateFolderFiles(), files);

        // Restored with their files, ready to serve.
        PEUpdate* r1 = updater()->updateForHardwareRevision("R1");
        QVERIFY(r1);
        QVERIFY(r1->downloadsDone());
        QCOMPARE(r1->version, QString("1.2.10"));
        QVERIFY(updater()->allUpdatesDownloaded());
        QVERIFY(updater()->updatesToApply());

        // A newer item for a restored revision is downloaded, saved and
        // brings readyToUpdate.
        setFeed("R1", {r1Item("1.2.11")});
        // R2's item is the version already downloaded, so the new R1 item is the reason
        // updatesToDownload() turns true.
        setFeed("R2", {r2Item("1.0")});
        QSignalSpy available(updater(), &PellorUpdater::updatesAvailable);
        QVERIFY(updater()->checkForUpdates(false));
        QVERIFY(available.wait(20000));
        QCOMPARE(updater()->updateForHardwareRevision("R1")->version, QString("1.2.11"));
        QVERIFY(updater()->updatesToDownload());
        QSignalSpy ready(updater(), &PellorUpdater::readyToUpdate);
        QSignalSpy progress(updater(), &PellorUpdater::downloadProgress);
        updater()->downloadUpdates();
        QVERIFY(ready.wait(30000));
        QVERIFY(progress.size() > 0);
        // Saved as soon as it was downloaded.
        QDataStream in(
            Settings::getValue<QByteArray>(Settings::SECTION_DESKTOP + Settings::SAVED_UPDATES));
        // The stream version is set to the one the saved data is read with; the layout is a 32-bit
        // count followed by that many records.
        in.setVersion(QDataStream::Qt_4_8);
        qint32 count = 0;
        in >> count;
        QCOMPARE(count, 2);
        // Reads the first record, which has to be R1's new one, before any restart could have
        // saved it. The caller owns the returned object.
        std::unique_ptr<PEUpdate> savedR1(PEUpdate::createFromDataStream(in));
        QVERIFY(savedR1);
        QCOMPARE(savedR1->version, QString("1.2.11"));
        savedR1.reset();
        PellorUpdater::restartInstanceForTest();
        QCOMPARE(updater()->updateForHardwareRevision("R1")->version, QString("1.2.11"));
        QVERIFY(updater()->updateForHardwareRevision("R1")->downloadsDone());
    }

    void restoreCompleteOnly()
    {
        QByteArray saved;
        QDataStream out(&saved, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_4_8);
        // Announces two records: a complete one, then one that is a single zero byte, the way
        // QDataStream writes false. That byte marks the incomplete update.
        out << qint32(2);
        // The records are appended to the array behind the stream's back. Nothing may be written
        // through out after this, because its position is still just behind the count and it would
        // overwrite the record.
        saved += PEUpdateTest::downloadedRecord("kernel", "rootfs");
        saved += QByteArray(1, '\0');
        Settings::setValue<QByteArray>(Settings::SECTION_DESKTOP + Settings::SAVED_UPDATES, saved);
        PellorUpdater::restartInstanceForTest();
        QVERIFY(updater()->updateForHardwareRevision("R"));
        // A restored update has nothing left to fetch, so it adds nothing to the download size and
        // yet counts as downloaded.
        QCOMPARE(updater()->totalDownloadSize(), 0);
        QVERIFY(updater()->allUpdatesDownloaded());

        // Only the incomplete record: nothing.
        PellorUpdater::restartInstanceForTest();
        // The setting is written after the restart this time. The assertions below hold because it
        // is read when updater() is next called; read during the restart, it would still give the
        // complete record from above.
        QByteArray incomplete;
        QDataStream out2(&incomplete, QIODevice::WriteOnly);
        out2 << qint32(1) << false;
        Settings::setValue<QByteArray>(Settings::SECTION_DESKTOP + Settings::SAVED_UPDATES,
                                       incomplete);
        QVERIFY(!updater()->allUpdatesDownloaded());
        QVERIFY(!updater()->updatesToDownload());
    }

    // The firmware file server as curl sees it.
    void provider()
    {
        if (!OrvaneTest::havePrograms({"curl", "cmp"}))
            QSKIP("needs curl and cmp");
        // 3000 + 10 + 3 = 3013 bytes. The uneven tail makes a copy that is cut short or padded
        // differ from the original.
        const QByteArray kernel = QByteArray(3000, 'k') + QByteArray("0123456789") + "end";
        const QByteArray rootfs(20011, 'r');
        QByteArray saved;
        QDataStream out(&saved, QIODevice::WriteOnly);
        out << qint32(1);
        saved += PEUpdateTest::downloadedRecord(kernel, rootfs);
        Settings::setValue<QByteArray>(Settings::SECTION_DESKTOP + Settings::SAVED_UPDATES, saved);
        PellorUpdater::restartInstanceForTest();
        QVERIFY(updater()->updateForHardwareRevision("R"));
        // S: its rootfs still downloading.
        m_host->putFile("/files/S/kernel", "kernel of S");
        QDomDocument doc;
        // The argument %2 is used twice, so the rootfs carries the kernel's digest as well. That
        // does not matter here, as the rootfs is still downloading when the case ends.
        QVERIFY(doc.setContent(
            QString("<item><enclosure id='kernel' version='3' url='%1' md5='%2'/>"
                    "<enclosure id='rootfs' version='3' url='%3' md5='%2'/></item>")
                .arg(fileUrl("S/kernel"), QString(PEUpdateTest::md5("kernel of S").toHex()),
                     m_host->base() + "/hold/100000/10/S/rootfs")));
        // Added directly, because no registered player has revision S and a check would not ask
        // for its feed.
        QVERIFY(PellorUpdaterTestAccess::addUpdate(updater(), m_host->url("/updates/S/appcast.xml"),
                                                   doc.documentElement(), "S"));
        updater()->updateForHardwareRevision("S")->download();
        QTRY_VERIFY(updater()->updateForHardwareRevision("S")->downloadedBytes() > 0);

        // One call covers one message, and two are expected, hence the same line twice.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Update::begin for"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Update::begin for"));
        // None of the players is of revision R or S, so this brings up the server without updating
        // anyone.
        updater()->startUpdates();
        QVERIFY(updater()->server());

        LogCapture log;
        const QString kernelCopy = m_dir.filePath("kernel.copy");
        curl({"-o", kernelCopy, serverUrl("/R/kernel")});
        QCOMPARE(OrvaneTest::run("cmp", {kernelCopy, PEUpdateTest::updateFolder() + "/kernel_0.bin"})
                     .exitCode,
                 0);
        // Both ends of an HTTP range are included: 100-199 is 100 bytes, the same as mid(100,
        // 100).
        QCOMPARE(curl({"-r", "100-199", serverUrl("/R/kernel")}), kernel.mid(100, 100));
        // Empty path parts are skipped, so this still means R and rootfs. The next two requests
        // show that parts after the file name are ignored and that POST is answered like GET.
        QCOMPARE(curl({serverUrl("//R//rootfs")}), rootfs);
        QCOMPARE(curl({serverUrl("/R/kernel/x")}), kernel);
        QCOMPARE(curl({"-X", "POST", serverUrl("/R/kernel")}), kernel);
        // Sends HEAD: the length of 3013 has to be announced although no body follows.
        const QByteArray head = curl({"-I", serverUrl("/R/kernel")});
        QVERIFY2(head.startsWith("HTTP/1.1 200"), head.constData());
        QVERIFY2(head.toLower().contains("content-length: " + QByteArray::number(kernel.size())),
                 head.constData());

        // The body is thrown away and the status code is printed, so the output of curl is just
        // the three digits.
        const QStringList code {"-o", "/dev/null", "-w", "%{http_code}"};
        QCOMPARE(curl(code + QStringList {serverUrl("/R")}), QByteArray("404"));
        QVERIFY(log.text().contains("sending 404: \"URL too short:/R\""));
        QCOMPARE(curl(code + QStringList {serverUrl("/R/initrd")}), QByteArray("404"));
        const QString text = log.text();
        // Both lines are matched as one text, so the reason has to come directly before the 404 it
        // leads to.
        QVERIFY(text.contains("Update::localPathForFile: unknown ident \"initrd\"\n"
                              "sending 404: \"bad filename:initrd\""));
        // The name is a known one, but an unfinished file must not be handed out, so the answer is
        // the same 404 as for a wrong name.
        QCOMPARE(curl(code + QStringList {serverUrl("/S/rootfs")}), QByteArray("404"));
        QVERIFY(log.text().contains("localPathForFile: rootfs file missing/invalid\n"
                                    "sending 404: \"bad filename:rootfs\""));
        QCOMPARE(curl(code + QStringList {serverUrl("/Q/kernel")}), QByteArray("404"));
        QVERIFY(log.text().contains("sending 404: \"no updates for hardware rev:Q\""));
        // The S download is still open at this point and is called off before the case ends.
        updater()->cancelDownload();
    }
};

// The class is declared in a .cpp file, so the moc output has to be included after it for the
// signals and slots to link.
ORVANE_TEST_MAIN(TestPellorUpdater)
#include "tst_pellorupdater.moc"
