/*
 * Runs the manual synchronisation slot of a library row against a real Discovery with two rooms on
 * the network, and checks that playback is paused after a Yes and left alone after a No. The
 * question is answered by a replacement for the shared shell pieces and the library is scripted,
 * so the question's title, the library's sync count and the RPC calls reaching each room can be
 * checked separately. Both rooms must be discovered before the row acts, since the test expects
 * the pause in both. The No round comes first, so the final count of one pause per room covers
 * both rounds.
 */
#include "TestMain.h"
#include "TestNetwork.h"

#include "Discovery.h"
#include "MusicLibraryWidget.h"
#include "ScriptedMusicLibrary.h"
#include "Settings.h"
#include "ShellPieces.h"

#include <QSignalSpy>
#include <QTemporaryDir>

using OrvaneTest::StandIn;
using OrvaneTest::TestNetwork;

// Answers "Pause playback?" as scripted.
class PauseQuestionPieces : public ShellPieces
{
public:
    // The constructor installs this object as the shared instance and the destructor clears it, so
    // the scripted answer holds just for the object's scope.
    PauseQuestionPieces() { ShellPieces::setInstance(this); }
    ~PauseQuestionPieces() override { ShellPieces::setInstance(nullptr); }
    QMessageBox::StandardButton question(QWidget*, const QString& title, const QString&,
        QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        titles << title;
        return answer;
    }
    QStringList titles;
    QMessageBox::StandardButton answer = QMessageBox::No;
};

// A row's manual synchronisation with the client's discovery on h1 and two
// stand-in rooms on h2 and h3.
class TestMusicLibraryWidgetOnNetwork : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!m_net.isValid())
            QSKIP("runs on the test network only (tests/network/testnet.py run)");
        Settings::initWithIni(m_dir.filePath("settings.ini"));
        Settings::setValue<bool>(Settings::SECTION_NETWORK + Settings::USE_UPNP, false);
    }

    void pauseBeforeManualSync()
    {
        Discovery discovery(nullptr);
        QVERIFY(discovery.init());
        const QStringList quick {"--interval", "1000", "--quiet"};
        StandIn den(m_net, "h2", QStringList {"--name", "Den"} + quick);
        StandIn hall(m_net, "h3", QStringList {"--name", "Hall"} + quick);
        QTRY_VERIFY_WITH_TIMEOUT(discovery.rooms().contains(QUuid(den.uuid()))
                                     && discovery.rooms().contains(QUuid(hall.uuid())),
            10000);

        // Declared before the row, so it is still installed while the row is being destroyed.
        PauseQuestionPieces pieces;
        ScriptedMusicLibrary item;
        MusicLibraryWidget row(&discovery, nullptr);
        row.setLibrary(&item);
        QSignalSpy inProgress(&row, &MusicLibraryWidget::manualSyncInProgress);

        // No: nothing is sent (the first "pause" each room sees comes after
        // the Yes below).
        QMetaObject::invokeMethod(&row, "onManualSync");
        // The row lives in this thread, so invokeMethod runs the slot directly and the counts can
        // be compared without waiting. Only the rooms' RPC calls need waitFor.
        QCOMPARE(inProgress.count(), 0);
        QCOMPARE(item.manualSyncs, 0);
        // A call of ours after the No: once it arrived, a "pause" sent on No
        // would have arrived before it.
        discovery.callOnAllRooms("echo", {"marker"});
        for (StandIn* room : {&den, &hall}) {
            QVERIFY(!room->waitFor("rpc", [](const QJsonObject& e) {
                             return e.value("method") == "echo";
                         }).isEmpty());
            QCOMPARE(OrvaneTest::rpcCalls(*room, "pause").size(), 0);
        }

        pieces.answer = QMessageBox::Yes;
        QMetaObject::invokeMethod(&row, "onManualSync");
        QCOMPARE(pieces.titles, (QStringList {"Pause playback?", "Pause playback?"}));
        QCOMPARE(inProgress.count(), 1);
        QCOMPARE(item.manualSyncs, 1);
        for (StandIn* room : {&den, &hall}) {
            QVERIFY(!room->waitFor("rpc", [](const QJsonObject& e) {
                             return e.value("method") == "pause";
                         }).isEmpty());
            QCOMPARE(OrvaneTest::rpcCalls(*room, "pause").size(), 1);
        }
    }

private:
    TestNetwork m_net;
    QTemporaryDir m_dir;
};

ORVANE_GUI_TEST_MAIN(TestMusicLibraryWidgetOnNetwork)
#include "tst_musiclibrarywidget_netns.moc"
