#include "LogCapture.h"
#include "TestMain.h"
#include "TestNetwork.h"

#include "AboutBox.h"
#include "Discovery.h"
#include "LocalSourceControl.h"
#include "Node.h"
#include "Settings.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

using OrvaneTest::StandIn;
using OrvaneTest::TestNetwork;

// The about box with the client's discovery on h1: no desktop source there,
// a stand-in desktop source on the same host that answers its version (or a
// text that looks like markup), and one that never answers.
class TestAboutBox : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Skipping here skips the test functions too, as they depend on the network and the
        // Discovery set up below.
        if (!m_net.isValid())
            QSKIP("runs on the test network only (tests/network/testnet.py run)");
        QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
        Settings::initWithIni(m_dir.filePath("settings.ini"));
        Settings::setValue<bool>(Settings::SECTION_NETWORK + Settings::USE_UPNP, false);
        // Kept short because the silent row waits out a whole call.
        Settings::setValue<int>(Settings::SECTION_NETWORK + Settings::RPC_TIMEOUT, RPC_TIMEOUT_MS);
        m_discovery.reset(new Discovery(nullptr));
        QVERIFY(m_discovery->init());
        Discovery* discovery = m_discovery.data();
        LocalSourceControl::setNodeProvider([discovery] { return discovery->localSource(); });
    }

    void cleanupTestCase()
    {
        // The provider holds a plain pointer to the Discovery, so it is taken away before the
        // shutdown.
        LocalSourceControl::setNodeProvider({});
        // Null when the setup was skipped or stopped before creating it.
        if (m_discovery)
            m_discovery->shutdown();
    }

    void form()
    {
        AboutBox box(nullptr);
        QCOMPARE(box.windowTitle(), QString("About Orvane"));
        QCOMPARE(box.minimumSize(), QSize(580, 320));
        QCOMPARE(label(box, "aboutLabel"), QString("About Orvane"));
        QVERIFY(!box.findChild<QLabel*>("label_3")->pixmap()->isNull());
        QVERIFY(!label(box, "label").isEmpty());
        QVERIFY(!box.windowFlags().testFlag(Qt::WindowCloseButtonHint));
        box.show();
        box.findChild<QPushButton*>("okButton")->click();
        QCOMPARE(box.result(), int(QDialog::Accepted));
    }

    void versions_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no local source") << QString() << "not running";
        QTest::newRow("local source") << "4.1.20077" << "4.1.20077";
        QTest::newRow("markup from the peer") << "<b>4.1</b><img src=x>" << "<b>4.1</b><img src=x>";
        // Nothing follows the label's prefix when the call gets no answer, unlike "not running",
        // which means that no source was found.
        QTest::newRow("silent local source") << "silent" << "";
    }

    // The client's and the database's versions come from the client itself;
    // the source's is asked of the source found on this host.
    void versions()
    {
        QFETCH(QString, source);
        QFETCH(QString, shown);
        QScopedPointer<StandIn> standIn;
        if (!source.isEmpty()) {
            // The silent row still announces a version, 1.0.1, which must not turn up in the box.
            const QString version = source == "silent" ? QString("1.0.1") : source;
            standIn.reset(new StandIn(m_net, m_net.localHost(),
                {"--type", "computerSource", "--name", "Desk", "--interval", "1000", "--quiet",
                    "--software-version", version}));
            QVERIFY(standIn->isReady());
            QTRY_VERIFY_WITH_TIMEOUT(LocalSourceControl::localSourceNode()
                    && LocalSourceControl::localSourceNode()->isConnected(),
                30000);
            // The answer is held back for 600 s, far beyond the 1.5 s call timeout, while the node
            // stays connected.
            if (source == "silent")
                standIn->command("delay softwareVersion 600000");
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!LocalSourceControl::localSourceNode(), 30000);
        }

        // In place before the box is built, so that it catches a timeout logged during
        // construction.
        LogCapture log;
        QElapsedTimer building;
        building.start();
        AboutBox box(nullptr);
        // The constructor itself asks for the version and blocks on the answer, so this time
        // includes the call.
        const qint64 took = building.elapsed();

        QCOMPARE(label(box, "clientVersion"), QString("Orvane desktop client version: 2.3.20060"));
        QCOMPARE(label(box, "databaseVersion"), QString("Orvane database version: 0.5.20060"));
        QCOMPARE(label(box, "localSourceVersion"), "Orvane desktop source version: " + shown);
        // Plain text makes the label show a peer's tags as characters rather than render them.
        QCOMPARE(box.findChild<QLabel*>("localSourceVersion")->textFormat(), Qt::PlainText);
        if (source == "silent") {
            // Coarse timers may fire up to 5% early.
            QVERIFY2(took >= RPC_TIMEOUT_MS * 95 / 100, qPrintable(QString::number(took)));
            QVERIFY(log.text().contains("synchronous call timed out"));
        } else if (!source.isEmpty()) {
            QVERIFY(!standIn->waitFor("rpc", [](const QJsonObject& e) {
                                 return e.value("method") == "softwareVersion";
                             }).isEmpty());
        }
        if (standIn) {
            standIn.reset();
            QTRY_VERIFY_WITH_TIMEOUT(!LocalSourceControl::localSourceNode(), 30000);
        }
    }

private:
    static constexpr int RPC_TIMEOUT_MS = 1500;

    static QString label(QWidget& box, const char* name)
    {
        return box.findChild<QLabel*>(name)->text();
    }

    // Destroyed in reverse order, the Discovery goes before the settings directory and the
    // network.
    TestNetwork m_net;
    QTemporaryDir m_dir;
    QScopedPointer<Discovery> m_discovery;
};

ORVANE_GUI_TEST_MAIN(TestAboutBox)
#include "tst_aboutbox_netns.moc"
