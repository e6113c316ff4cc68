#include "BuildPaths.h"
#include "TestMain.h"
#include "TestNetwork.h"

#include "Application.h"
#include "Broadcast.h"
#include "ReportCollector.h"
#include "Settings.h"
#include "StatusReportViewer.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTreeWidget>

#include <memory>

using OrvaneTest::StandIn;
using OrvaneTest::TestNetwork;

namespace {

// Found by type alone, which takes the first tree widget among all descendants of the viewer.
QTreeWidget* treeOf(StatusReportViewer* viewer)
{
    return viewer->findChild<QTreeWidget*>();
}

QStringList topTexts(QTreeWidget* tree)
{
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        texts << tree->topLevelItem(i)->text(0);
    return texts;
}

// Looks at direct children only and compares the key in column 0. The result is nullptr if there
// is none, so a caller that goes on from it relies on the key being there.
QTreeWidgetItem* child(QTreeWidgetItem* item, const QString& text)
{
    for (int i = 0; i < item->childCount(); ++i) {
        if (item->child(i)->text(0) == text)
            return item->child(i);
    }
    return nullptr;
}

// Column 0 holds the key or the array index, column 1 the value.
QStringList childTexts(QTreeWidgetItem* item, int column = 0)
{
    QStringList texts;
    for (int i = 0; i < item->childCount(); ++i)
        texts << item->child(i)->text(column);
    return texts;
}

// The "uuid" shown in a node's tree.
QString uuidOf(QTreeWidgetItem* top)
{
    QTreeWidgetItem* uuid = child(top, "uuid");
    // A tree without that row gives an empty string, which matches no real id.
    return uuid ? uuid->text(1) : QString();
}

// Writes each report over a connection of its own, as the nodes do.
bool writeReports(const QList<QByteArray>& reports)
{
    // A line feed parts the reports, so a report must not hold one itself: callers turn those of
    // their raw strings into spaces first.
    const OrvaneTest::ProcessResult result = OrvaneTest::runPython("tracer/report_writer.py",
        { "127.0.0.1", "50002" }, reports.join('\n') + '\n');
    return result.exitCode == 0 && result.out.startsWith("sent");
}

// OrvaneSource on another host, in a home of its own.
class RemoteSource
{
public:
    // The source gets its home, settings, data, cache and temporary folders from the environment,
    // which env sets before it runs the program. Nothing left by a user or an earlier run can thus
    // change what it reports.
    RemoteSource(const TestNetwork& net, const QString& host)
    {
        for (const char* folder : { "config", "data", "cache", "tmp" })
            QDir(m_home.path()).mkpath(folder);
        m_process.reset(net.start(host, "/usr/bin/env",
            { "HOME=" + m_home.path(), "XDG_CONFIG_HOME=" + m_home.filePath("config"),
                "XDG_DATA_HOME=" + m_home.filePath("data"),
                "XDG_CACHE_HOME=" + m_home.filePath("cache"), "TMPDIR=" + m_home.filePath("tmp"),
                OrvaneTest::buildPath("ORVANE_SOURCE_PROGRAM") }));
    }
    // Asks the program to end and kills it after 15 seconds. This runs before the members are
    // destroyed, so the program is given its time to end while its home still exists.
    ~RemoteSource()
    {
        m_process->terminate();
        if (!m_process->waitForFinished(15000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    bool isRunning() const { return m_process->state() == QProcess::Running; }
    // Reading empties the buffer, so a second call gives just what has come since; the last 2000
    // bytes are enough for a failure message.
    QByteArray errorOutput() const { return m_process->readAllStandardError().right(2000); }

private:
    // Declared before the process and so destroyed after it.
    QTemporaryDir m_home;
    QScopedPointer<QProcess> m_process;
};

}

// Runs on h1 of a test network: the viewer's collector takes port 50002.
class TestStatusReportViewer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void reportsBecomeTrees();
    void statusRequestBringsNodeReports();
    void secondViewerSaysItHearsNothing();

private:
    TestNetwork m_net;
    QTemporaryDir m_dir;
};

// A skip in here skips the whole class. The settings go to a temporary file before any viewer is
// made, and the registered type lets queued signals carry a QHostAddress.
void TestStatusReportViewer::initTestCase()
{
    if (!m_net.isValid())
        QSKIP("runs on the test network only (tests/network/testnet.py run)");
    Settings::initWithIni(m_dir.filePath("settings.ini"));
    qRegisterMetaType<QHostAddress>();
}

void TestStatusReportViewer::reportsBecomeTrees()
{
    // A failed check must not leave the port taken for the next test.
    std::unique_ptr<StatusReportViewer> owned(new StatusReportViewer);
    // Turns null when the window is deleted, which is how the end of the test sees that closing it
    // was enough.
    QPointer<StatusReportViewer> viewer = owned.get();
    // Nothing here calls show(): the viewer shows itself when it is made.
    QVERIFY(viewer->isVisible());
    QVERIFY(viewer->testAttribute(Qt::WA_DeleteOnClose));
    QTreeWidget* tree = treeOf(viewer);
    QCOMPARE(tree->columnCount(), 2);

    // Has one of each shape: plain values, an array of objects with labels, an array of bare
    // values, and an empty object and array.
    const QByteArray source = R"({"application": "Source", "name": "study-mac",
        "uuid": "{11111111-1111-1111-1111-111111111111}", "pid": 4242, "version": "0.5.20060",
        "items": [{"label": "SourceManager", "libraries": 2, "state": "idle"},
                  {"label": "Library", "tracks": 1200}],
        "plain": [5, "five", true], "empty": {}, "none": []})";
    const QByteArray again = R"({"application": "Source", "name": "renamed",
        "uuid": "{11111111-1111-1111-1111-111111111111}"})";
    const QByteArray bare = R"({"uuid": "{33333333-3333-3333-3333-333333333333}", "pid": 1})";
    const QByteArray last = R"({"application": "pellor", "name": "Hall",
        "uuid": "{44444444-4444-4444-4444-444444444444}"})";

    QVERIFY(writeReports({ QByteArray(source).replace('\n', ' ') }));
    QTRY_COMPARE(topTexts(tree), QStringList { "Source - study-mac" });
    QTreeWidgetItem* top = tree->topLevelItem(0);
    // The keys stand in alphabetical order, not in that of the text: "application" comes first in
    // both, but "version" moves to the end.
    QCOMPARE(childTexts(top),
        (QStringList { "application", "empty", "items", "name", "none", "pid", "plain", "uuid",
            "version" }));
    // Objects and arrays have no value of their own, so column 1 is empty for "empty", "items",
    // "none" and "plain".
    QCOMPARE(childTexts(top, 1),
        (QStringList { "Source", "", "", "study-mac", "", "4242", "",
            "{11111111-1111-1111-1111-111111111111}", "0.5.20060" }));
    QCOMPARE(uuidOf(top), QString("{11111111-1111-1111-1111-111111111111}"));
    QCOMPARE(child(top, "pid")->data(1, Qt::DisplayRole).toInt(), 4242);
    QCOMPARE(child(top, "empty")->childCount(), 0);
    QCOMPARE(child(top, "none")->childCount(), 0);

    QTreeWidgetItem* items = child(top, "items");
    // An array element is titled by its index, followed by its "label" if it has one: the first
    // one becomes "0 - SourceManager".
    QCOMPARE(childTexts(items), (QStringList { "0 - SourceManager", "1 - Library" }));
    QTreeWidgetItem* manager = items->child(0);
    QCOMPARE(childTexts(manager), (QStringList { "label", "libraries", "state" }));
    QCOMPARE(childTexts(manager, 1), (QStringList { "SourceManager", "2", "idle" }));
    QCOMPARE(manager->text(1), QString());

    QTreeWidgetItem* plain = child(top, "plain");
    QCOMPARE(childTexts(plain), (QStringList { "0", "1", "2" }));
    // An index without a label is kept as a number, not as text.
    QCOMPARE(plain->child(0)->data(0, Qt::DisplayRole).type(), QVariant::Int);
    QCOMPARE(plain->child(1)->text(1), QString("five"));
    QCOMPARE(plain->child(2)->data(1, Qt::DisplayRole).toBool(), true);

    // The same node again and a broken text add nothing; a report without
    // application and name is shown with both empty.
    QTest::ignoreMessage(QtWarningMsg, "got malformed JSON report");
    QVERIFY(writeReports({ QByteArray(again).replace('\n', ' '), "report?", bare,
        QByteArray(last).replace('\n', ' ') }));
    QTRY_COMPARE(tree->topLevelItemCount(), 3);
    // The first report of a node stays: the second one with the same uuid says "renamed", yet the
    // title is still "Source - study-mac".
    QCOMPARE(topTexts(tree), (QStringList { "Source - study-mac", " - ", "pellor - Hall" }));

    // An announced message that never comes fails the test, so this also checks that the viewer
    // reports its end.
    QTest::ignoreMessage(QtDebugMsg, "destroyed");
    // The window deletes itself on close, so the smart pointer has to let go of it first or it
    // would be deleted twice.
    owned.release()->close();
    QTRY_VERIFY(viewer.isNull());
}

void TestStatusReportViewer::statusRequestBringsNodeReports()
{
    RemoteSource source(m_net, "h2");
    StandIn player(m_net, "h3", { "--interval", "600000", "--name", "Hall" });
    QVERIFY(player.isReady());
    std::unique_ptr<StatusReportViewer> viewer(new StatusReportViewer);
    QTreeWidget* tree = treeOf(viewer.get());

    // Counts the top items that match, each true adding 1, so the result serves both as a number
    // and as a yes or no.
    const auto trees = [tree](const std::function<bool(QTreeWidgetItem*)>& match) {
        int count = 0;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            count += match(tree->topLevelItem(i));
        return count;
    };
    // The source's uuid is not known here, so it is told by its title; the player can name its
    // own.
    const auto isSource = [](QTreeWidgetItem* top) { return top->text(0).startsWith("Source - "); };
    const auto isPlayer
        = [&player](QTreeWidgetItem* top) { return uuidOf(top) == player.uuid(); };

    // The desktop source takes a while to come up: ask again until both
    // have answered.
    Broadcast broadcast;
    QElapsedTimer clock;
    clock.start();
    // Makes the first round ask at once: 0 - (-10000) is more than 3000. After that at least 3
    // seconds lie between two requests.
    qint64 asked = -10000;
    while (clock.elapsed() < 200000 && !(trees(isSource) && trees(isPlayer))) {
        // Ends the wait at once if the source has died, with its error output, instead of running
        // into the 200 second limit.
        QVERIFY2(source.isRunning(), source.errorOutput().constData());
        if (clock.elapsed() - asked > 3000) {
            broadcast.requestStatus();
            asked = clock.elapsed();
        }
        // Runs the event loop, without which no report would be received.
        QTest::qWait(50);
    }
    // Several requests may have gone out by now, yet each node must have one tree and not one for
    // each answer.
    QVERIFY2(trees(isSource) == 1, qPrintable(topTexts(tree).join('|')));
    QCOMPARE(trees(isPlayer), 1);

    // The stand-in answers every request; its later reports add nothing.
    const auto sent = [&player] {
        int count = 0;
        for (const QJsonObject& event : player.events())
            count += event.value("event") == "status-sent";
        return count;
    };
    // One request brings at least two more reports: with 4 sent before, the wait ends at 6. Only
    // then does it mean something that the number of trees is unchanged.
    const int before = sent();
    broadcast.requestStatus();
    QTRY_VERIFY_WITH_TIMEOUT(sent() >= before + 2, 15000);
    QCOMPARE(trees(isPlayer), 1);
    QCOMPARE(trees(isSource), 1);
    // Besides these two only our own process answers (it hears its request).
    const QString ours = Application::id().toString();
    QCOMPARE(trees([&](QTreeWidgetItem* top) { return uuidOf(top) != ours; }), 2);

    // Both are found for certain, as the counts above were 1 each.
    QTreeWidgetItem* playerTree = nullptr;
    QTreeWidgetItem* sourceTree = nullptr;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tree->topLevelItem(i);
        if (isPlayer(top))
            playerTree = top;
        else if (isSource(top))
            sourceTree = top;
    }
    QCOMPARE(playerTree->text(0), QString("pellor - Hall"));
    QCOMPARE(childTexts(child(playerTree, "items")), QStringList { "0 - Pellor" });
    // These values differ from run to run, so only the rows are asked for.
    QVERIFY(child(sourceTree, "pid") && child(sourceTree, "version") && child(sourceTree, "uptime-secs"));
    const QStringList sourceItems = childTexts(child(sourceTree, "items"));
    // The place of this entry among the items is left open; it just has to be there once.
    QVERIFY2(sourceItems.filter(QRegularExpression("^\\d+ - SourceManager$")).size() == 1,
        qPrintable(sourceItems.join('|')));
    QTest::ignoreMessage(QtDebugMsg, "destroyed");
    viewer.reset();
}

void TestStatusReportViewer::secondViewerSaysItHearsNothing()
{
    std::unique_ptr<StatusReportViewer> first(new StatusReportViewer);
    // A pattern, because the text after the port is the reason for the failure and may vary.
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression("^StatusReportViewer: cannot receive status reports on port 50002: .+"));
    std::unique_ptr<StatusReportViewer> second(new StatusReportViewer);

    // The first still receives.
    QVERIFY(writeReports({ R"({"application": "Source", "name": "x", "uuid": "{5}"})" }));
    QTRY_COMPARE(treeOf(first.get())->topLevelItemCount(), 1);
    QCOMPARE(treeOf(second.get())->topLevelItemCount(), 0);

    // Each call covers a single message, and two viewers end here.
    QTest::ignoreMessage(QtDebugMsg, "destroyed");
    QTest::ignoreMessage(QtDebugMsg, "destroyed");
    second.reset();
    first.reset();
}

ORVANE_GUI_TEST_MAIN(TestStatusReportViewer)
#include "tst_statusreportviewer.moc"
