#include "TestMain.h"
#include "TestNetwork.h"

#include "Discovery.h"
#include "LibraryNetnsSupport.h"
#include "MusicLibrary.h"
#include "Node.h"
#include "PendingMusicLibrary.h"
#include "Settings.h"
#include "ShellPieces.h"
#include "SourceProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

using OrvaneTest::StandIn;
using OrvaneTest::TestNetwork;

namespace {

const int LIBRARY_NETNS_TRACKS = 20;

// Boxes are counted, never shown.
class LibraryNetnsBoxes : public ShellPieces
{
public:
    QStringList texts;
    QMessageBox::StandardButton plainTextBox(QMessageBox::Icon, QWidget*, const QString&,
        const QString& text, QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        texts << text;
        return QMessageBox::Yes;
    }
};

}

// Our library items and OrvaneSource on h1, the stand-in master on h2: a
// folder added through a pending item, then followed, renamed, switched to
// manual synchronisation, synchronised and removed through the master's
// item.
class TestMusicLibraryOnNetwork : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!m_net.isValid())
            QSKIP("runs on the test network only (tests/network/testnet.py run)");
        LibraryNetns::initSettings(m_dir);
        ShellPieces::setInstance(&m_boxes);
    }

    void cleanupTestCase() { ShellPieces::setInstance(nullptr); }

    void folderEndToEnd()
    {
        const QString folder = m_dir.filePath("Twenty");
        QVERIFY(QDir().mkpath(folder));
        for (int i = 1; i <= LIBRARY_NETNS_TRACKS; ++i)
            QVERIFY(LibraryNetns::writeSilentWav(
                QString("%1/Track %2.wav").arg(folder).arg(i, 2, 10, QChar('0')), 44100, 16));

        StandIn master(m_net, "h2", {"--master", "--name", "Kitchen", "--interval", "1000", "--quiet"});
        QVERIFY(master.isReady());
        SourceProcess source;
        QVERIFY2(source.start(), source.errorOutput().constData());
        Discovery discovery(nullptr);
        QVERIFY(discovery.init());
        QTRY_VERIFY_WITH_TIMEOUT(discovery.haveMaster(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(discovery.localSource(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(discovery.localSource()->isConnected(), 30000);

        // Added through a pending item; the source refuses until it follows
        // the master, and each refusal ends the apply.
        PendingMusicLibrary pending(&discovery,
            {{"uuid", ""}, {"name", "Twenty"}, {"type", "musicfolder"}, {"path", folder},
             {"do-add", true}},
            nullptr);
        QSignalSpy applying(&pending, &BaseMusicLibrary::applyingChanged);
        QElapsedTimer waited;
        waited.start();
        while (pending.libraryId().isEmpty() && waited.elapsed() < 60000) {
            applying.clear();
            pending.apply();
            QVERIFY(pending.isApplying());
            QVERIFY(applying.wait(30000));
            if (pending.libraryId().isEmpty())
                QTest::qWait(500);
        }
        const QString uuid = pending.libraryId();
        QVERIFY2(!uuid.isEmpty(), qPrintable(m_boxes.texts.join('\n')));

        QVariantMap listed;
        QTRY_VERIFY_WITH_TIMEOUT(!(listed = LibraryNetns::listedLibrary(discovery, uuid, true)).isEmpty(), 60000);
        QCOMPARE(listed.value("name").toString(), QString("Twenty"));

        // The master's item finds the source and follows it to the end of
        // the import.
        QPointer<MusicLibrary> item = new MusicLibrary(&discovery, listed, nullptr);
        item->setNewlyCreated();
        QList<int> states;
        connect(item.data(), &BaseMusicLibrary::changed, this, [&] {
            const int state = item->importLabel() == "Importing" ? 1
                : item->importLabel() == "Syncing"             ? 2
                                                               : 0;
            if (states.isEmpty() || states.last() != state)
                states << state;
        });
        QTRY_VERIFY_WITH_TIMEOUT(item->isOnline(), 30000);
        QCOMPARE(item->source()->id(), discovery.localSource()->id());
        QTRY_COMPARE_WITH_TIMEOUT(item->subtext(), QString("20 tracks"), 120000);
        QVERIFY(!item->isApplying());
        qDebug() << "progress states seen:" << states;
        // Importing from the start (a newly created library), idle at the end.
        QVERIFY(!states.isEmpty());
        QCOMPARE(states.first(), 1);
        QCOMPARE(states.last(), 0);
        QTimer* poll = item->findChild<QTimer*>("musicLibraryStatePoll");
        QVERIFY(!poll->isActive());
        QCOMPARE(item->pathText(), QString("%1 on %2").arg(folder, item->source()->name()));

        // Rename: the source tells the master.
        item->rename("Nineteen plus one");
        QVERIFY(!master.waitFor("rpc", [](const QJsonObject& e) {
                          return e.value("method") == "renameSourceOnMaster"
                              && e.value("params").toArray().at(1) == "Nineteen plus one";
                      }, 30000).isEmpty());

        item->setAutoSync(false);
        QVERIFY(!item->isAutoSync());
        item->setAutoSync(true);
        QVERIFY(item->isAutoSync());

        // A manual sync: the source's notification starts the polling again.
        item->triggerManualSync();
        QTRY_VERIFY_WITH_TIMEOUT(poll->isActive(), 30000);

        // Removal, online: through the source, which tells the master.
        QVERIFY(item->askAndDelete());
        QVERIFY(!master.waitFor("rpc", [&](const QJsonObject& e) {
                          return e.value("method") == "deleteSourceByUUID"
                              && e.value("params").toArray().at(0) == uuid;
                      }, 30000).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(item.isNull(), 30000);
        discovery.shutdown();
    }

private:
    TestNetwork m_net;
    QTemporaryDir m_dir;
    LibraryNetnsBoxes m_boxes;
};

ORVANE_TEST_MAIN(TestMusicLibraryOnNetwork)
#include "tst_musiclibrary_netns.moc"
