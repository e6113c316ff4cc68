#include "TestMain.h"
#include "TestNetwork.h"

#include "ActionManager.h"
#include "DCMainWindow.h"
#include "DCMainWindowPrivate.h"
#include "Discovery.h"
#include "MainWindowTestSupport.h"
#include "MultipleMasterDialog.h"
#include "NetworkChangeDialog.h"
#include "Node.h"
#include "NodeFactory.h"
#include "SelectMasterDialog.h"
#include "Settings.h"
#include "ShellPieces.h"
#include "ToplevelDialog.h"
#include "SourceProcess.h"

#include <QAction>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <memory>

using OrvaneTest::StandIn;
using OrvaneTest::TestNetwork;

namespace {

const QString CONFIRMATION = QStringLiteral(
    "Are you sure you want to select a new master?\n \nIf you select a new master your libraries, "
    "playlists, saved radio stations and user login deatails will be cleared from the system.");

// Answers the confirmation as told and records it.
class MasterDialogPieces : public ShellPieces
{
public:
    QStringList boxes;
    QMessageBox::StandardButton answer = QMessageBox::No;

    QMessageBox::StandardButton plainTextBox(QMessageBox::Icon icon, QWidget*, const QString& title,
        const QString& text, QMessageBox::StandardButtons buttons, QMessageBox::StandardButton) override
    {
        if (icon == QMessageBox::Warning && buttons == (QMessageBox::Yes | QMessageBox::No))
            boxes << title + QLatin1Char('|') + text;
        return answer;
    }
};

// The parameters of each call of a method a stand-in received, as compact
// JSON ("[true]").
QStringList paramsOf(StandIn& standIn, const QString& method)
{
    QStringList list;
    for (const QJsonObject& call : OrvaneTest::rpcCalls(standIn, method))
        list << QString::fromUtf8(QJsonDocument(call.value("params").toArray()).toJson(QJsonDocument::Compact));
    return list;
}

QString lastParams(StandIn& standIn, const QString& method)
{
    const QStringList list = paramsOf(standIn, method);
    return list.isEmpty() ? QString() : list.last();
}

// Sends "echo" to the stand-in and waits until it arrived: every call sent
// before it has arrived too.
bool flushCalls(StandIn& standIn)
{
    const QSharedPointer<Node> node = NodeFactory::instance()->getNode(QUuid(standIn.uuid()));
    if (!node)
        return false;
    const int from = standIn.events().size();
    node->call(QStringLiteral("echo"), {QStringLiteral("flush")});
    return !standIn.waitFor("rpc", [](const QJsonObject& e) { return e.value("method") == "echo"; },
                        10000, from)
                .isEmpty();
}

QString textOf(QWidget* page, const char* name)
{
    QLabel* label = page->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<no label>");
}

QPushButton* buttonOf(QWidget* page, const char* name)
{
    return page->findChild<QPushButton*>(QString::fromLatin1(name));
}

QString colorOf(QWidget* page, const char* name)
{
    return buttonOf(page, name)->property("color").toString();
}

QListWidget* listOf(QWidget* page)
{
    return page->findChild<QListWidget*>(QStringLiteral("nodeList"));
}

// The entries as "text:check state:enabled".
QStringList entries(QWidget* page)
{
    QStringList list;
    QListWidget* nodes = listOf(page);
    for (int row = 0; row < nodes->count(); ++row) {
        QListWidgetItem* item = nodes->item(row);
        list << QStringLiteral("%1:%2:%3")
                    .arg(item->text())
                    .arg(int(item->checkState()))
                    .arg(item->flags() == (Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled)
                            ? QStringLiteral("on")
                            : item->flags() == Qt::NoItemFlags ? QStringLiteral("off") : QStringLiteral("?"));
    }
    list.sort();
    return list;
}

QListWidgetItem* entryNamed(QWidget* page, const QString& name)
{
    QListWidget* nodes = listOf(page);
    for (int row = 0; row < nodes->count(); ++row) {
        if (nodes->item(row)->text() == name)
            return nodes->item(row);
    }
    return nullptr;
}

} // namespace

// The master selection page and the two master warnings on h1, with
// stand-in players on h2 to h4, a stand-in desktop source on h5 and
// OrvaneSource on h1.
class TestMasterDialogs : public QObject
{
    Q_OBJECT

    TestNetwork m_net;
    QTemporaryDir m_dir;
    MasterDialogPieces m_pieces;
    std::unique_ptr<Discovery> m_discovery;

    StandIn* player(const QString& host, const QString& name, const QStringList& more = {})
    {
        return new StandIn(m_net, host,
            QStringList {"--name", name, "--interval", "1000", "--quiet", "--info", R"({"can-be-designated": true})"}
                + more);
    }

    // Waits until the node factory knows each stand-in, connected and
    // with the "master" flag as given.
    bool waitForNodes(const QList<StandIn*>& standIns, const QList<bool>& masters)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 20000) {
            bool all = true;
            for (int i = 0; i < standIns.size(); ++i) {
                const QSharedPointer<Node> node = NodeFactory::instance()->haveNode(QUuid(standIns[i]->uuid()))
                    ? NodeFactory::instance()->getNode(QUuid(standIns[i]->uuid()))
                    : QSharedPointer<Node>();
                all = all && node && node->isConnected() && !node->name().isEmpty()
                    && node->hasFlag(QStringLiteral("master")) == masters.value(i);
            }
            if (all)
                return true;
            QTest::qWait(50);
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        if (!m_net.isValid())
            QSKIP("runs on the test network only (tests/network/testnet.py run)");
        MainWindowTest::initSettings(m_dir.path());
        ShellPieces::setInstance(&m_pieces);
    }

    void init()
    {
        m_pieces.boxes.clear();
        m_pieces.answer = QMessageBox::No;
        m_discovery.reset(new Discovery(nullptr));
        QVERIFY(m_discovery->init());
    }

    void cleanup()
    {
        // The stand-ins of a test are gone; so are their nodes before the
        // next test starts. A node made from an announcement that came as a
        // stand-in stopped goes only when its 20 s connect timer ends: the
        // bound is that timer and a margin.
        QTRY_VERIFY_WITH_TIMEOUT(NodeFactory::instance()->getAllNodeIds().isEmpty(), 30000);
        m_discovery.reset();
    }

    void cleanupTestCase() { ShellPieces::setInstance(nullptr); }

    // One master in use, a player, one that cannot be designated and a
    // desktop source: the list, the radio-button choice, identification and
    // the list rebuilt when players come and go.
    void oneMaster()
    {
        std::unique_ptr<StandIn> kitchen(player("h2", "Kitchen", {"--master"}));
        std::unique_ptr<StandIn> den(player("h3", "Den"));
        std::unique_ptr<StandIn> hall(new StandIn(m_net, "h4", {"--name", "Hall", "--interval", "1000", "--quiet",
                                                               "--info", R"({"can-be-designated": false})"}));
        std::unique_ptr<StandIn> desk(player("h5", "Desk", {"--type", "computerSource"}));
        // And the desktop source itself, on this host.
        SourceProcess source;
        QVERIFY2(source.start(), source.errorOutput().constData());
        QVERIFY(waitForNodes({kitchen.get(), den.get(), hall.get(), desk.get()}, {true, false, false, false}));
        QTRY_VERIFY_WITH_TIMEOUT(m_discovery->haveMaster(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(m_discovery->localSource() && m_discovery->localSource()->isConnected(), 60000);
        QCOMPARE(m_discovery->localSource()->type(), QStringLiteral("computerSource"));

        auto page = std::make_unique<SelectMasterDialog>(m_discovery.get(), nullptr);
        QVERIFY(SelectMasterDialog::haveInstance());
        page->show();
        QCOMPARE(entries(page.get()),
            (QStringList {"Den:0:on", "Hall:0:off", "Kitchen (master):2:on"}));
        QCOMPARE(textOf(page.get(), "systemStateLabel"), QStringLiteral("Your system is setup correctly."));
        QCOMPARE(textOf(page.get(), "promptText"),
            QStringLiteral("There are 3 Pellors on your network, with 1 Pellor set as a master."));
        QVERIFY(!page->changesToApply());
        QVERIFY(page->findChild<QLabel*>("instructionLabel")->isHidden());
        QVERIFY(buttonOf(page.get(), "closeButton")->isEnabled());
        QCOMPARE(colorOf(page.get(), "closeButton"), QStringLiteral("light"));
        QCOMPARE(colorOf(page.get(), "showNodesButton"), QStringLiteral("dark"));
        QCOMPARE(colorOf(page.get(), "applyButton"), QStringLiteral("dark"));
        QTRY_COMPARE(lastParams(*kitchen, "setIdentifyMode"), QStringLiteral("[true]"));

        // The list starts hidden; "Select a new Master" shows it with Confirm.
        QVERIFY(listOf(page.get())->isHidden());
        buttonOf(page.get(), "showNodesButton")->click();
        QVERIFY(!listOf(page.get())->isHidden());
        QVERIFY(!buttonOf(page.get(), "applyButton")->isHidden());
        QVERIFY(buttonOf(page.get(), "showNodesButton")->isHidden());

        // Unchecking the checked entry checks it again.
        entryNamed(page.get(), "Kitchen (master)")->setCheckState(Qt::Unchecked);
        QCOMPARE(entryNamed(page.get(), "Kitchen (master)")->checkState(), Qt::Checked);

        // Checking another moves the choice, and the identification with it.
        entryNamed(page.get(), "Den")->setCheckState(Qt::Checked);
        QCOMPARE(entries(page.get()), (QStringList {"Den:2:on", "Hall:0:off", "Kitchen (master):0:on"}));
        QVERIFY(page->changesToApply());
        QTRY_COMPARE(lastParams(*den, "setIdentifyMode"), QStringLiteral("[true]"));
        QTRY_COMPARE(lastParams(*kitchen, "setIdentifyMode"), QStringLiteral("[false]"));

        // A player lost: gone from the list, the choice back on the master.
        hall->kill();
        QTRY_COMPARE_WITH_TIMEOUT(entries(page.get()), (QStringList {"Den:0:on", "Kitchen (master):2:on"}), 20000);
        QVERIFY(!page->changesToApply());

        // A player found while another is checked: the same.
        entryNamed(page.get(), "Den")->setCheckState(Qt::Checked);
        std::unique_ptr<StandIn> study(player("h4", "Study"));
        QTRY_COMPARE_WITH_TIMEOUT(entries(page.get()),
            (QStringList {"Den:0:on", "Kitchen (master):2:on", "Study:0:on"}), 20000);
        QTRY_COMPARE(lastParams(*kitchen, "setIdentifyMode"), QStringLiteral("[true]"));

        // Closing ends the identification.
        page.reset();
        QVERIFY(!SelectMasterDialog::haveInstance());
        QTRY_COMPARE(lastParams(*kitchen, "setIdentifyMode"), QStringLiteral("[false]"));
        QVERIFY(paramsOf(*desk, "setIdentifyMode").isEmpty());
        QVERIFY(paramsOf(*kitchen, "setDesignatedAsMaster").isEmpty());
    }

    // In its frame, as "Choose Master..." runs it: Close ends the frame's
    // exec(), and deleting the frame ends the page.
    void standAloneFrame()
    {
        auto* frame = new ToplevelDialog(nullptr);
        frame->setFixedSize(500, 450);
        auto* page = new SelectMasterDialog(m_discovery.get(), frame);
        frame->setCentralWidget(page);
        QCOMPARE(page->windowTitle(), QStringLiteral("Select Network Master"));
        QPushButton* close = buttonOf(page, "closeButton");
        QVERIFY(close->isEnabled());
        QTimer::singleShot(0, close, &QPushButton::click);
        QCOMPARE(frame->exec(), 0);
        QVERIFY(SelectMasterDialog::haveInstance());
        delete frame;
        QVERIFY(!SelectMasterDialog::haveInstance());
    }

    // Two masters: the one in use is kept and the other told to resign, after
    // the wait; the stand-in drops its flag and the list shows one master.
    void twoMasters()
    {
        std::unique_ptr<StandIn> kitchen(player("h2", "Kitchen", {"--master"}));
        QTRY_VERIFY_WITH_TIMEOUT(m_discovery->haveMaster(), 20000);
        std::unique_ptr<StandIn> attic(player("h3", "Attic", {"--master"}));
        std::unique_ptr<StandIn> den(player("h4", "Den"));
        QVERIFY(waitForNodes({kitchen.get(), attic.get(), den.get()}, {true, true, false}));
        QCOMPARE(m_discovery->master()->name(), QStringLiteral("Kitchen"));

        SelectMasterDialog page(m_discovery.get(), nullptr);
        page.setResignWait(1500);
        page.show();
        QCOMPARE(entries(&page), (QStringList {"Attic (master):1:on", "Den:0:on", "Kitchen (master):2:on"}));
        QCOMPARE(textOf(&page, "systemStateLabel"), QStringLiteral("Your system is setup incorrectly."));
        QVERIFY(!page.findChild<QLabel*>("instructionLabel")->isHidden());
        QVERIFY(!buttonOf(&page, "closeButton")->isEnabled());
        QCOMPARE(colorOf(&page, "closeButton"), QStringLiteral("dark"));
        QCOMPARE(colorOf(&page, "showNodesButton"), QStringLiteral("light"));
        QCOMPARE(colorOf(&page, "applyButton"), QStringLiteral("light"));
        QVERIFY(page.changesToApply());

        QSignalSpy done(&page, &SelectMasterDialog::didSetMaster);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(page.apply());
        QVERIFY(m_pieces.boxes.isEmpty());
        QVERIFY(!page.findChild<QLabel*>("pleaseWait")->isHidden());
        QVERIFY(listOf(&page)->isHidden());
        QVERIFY(!buttonOf(&page, "closeButton")->isEnabled());
        QTRY_COMPARE(paramsOf(*attic, "setDesignatedAsMaster"), QStringList {"[false]"});
        QVERIFY(done.wait(20000));
        QVERIFY(clock.elapsed() >= 1500);
        QCOMPARE(done.first().value(0).toBool(), true);
        QVERIFY(flushCalls(*kitchen));
        QVERIFY(paramsOf(*kitchen, "setDesignatedAsMaster").isEmpty());
        QVERIFY(paramsOf(*den, "setDesignatedAsMaster").isEmpty());
        QVERIFY(page.findChild<QLabel*>("pleaseWait")->isHidden());
        QVERIFY(buttonOf(&page, "closeButton")->isEnabled());
        QVERIFY(!buttonOf(&page, "showNodesButton")->isHidden());
        QVERIFY(buttonOf(&page, "applyButton")->isHidden());
        QCOMPARE(colorOf(&page, "closeButton"), QStringLiteral("blue"));
        QCOMPARE(buttonOf(&page, "applyButton")->property("color"), QVariant(0));

        QTRY_COMPARE_WITH_TIMEOUT(entries(&page), (QStringList {"Attic:0:on", "Den:0:on", "Kitchen (master):2:on"}), 20000);
        QCOMPARE(textOf(&page, "promptText"),
            QStringLiteral("There are 3 Pellors on your network, with 1 Pellor set as a master."));
        QVERIFY(!page.changesToApply());
    }

    // A player that is no master: the confirmation first; with no other
    // master the designation goes at once. The first-run form.
    void chooseNewMaster()
    {
        std::unique_ptr<StandIn> den(player("h2", "Den"));
        std::unique_ptr<StandIn> study(player("h3", "Study"));
        QVERIFY(waitForNodes({den.get(), study.get()}, {false, false}));

        SelectMasterDialog page(m_discovery.get(), nullptr);
        page.setFirstRun();
        page.setResignWait(600000);
        page.show();
        QVERIFY(buttonOf(&page, "applyButton")->isHidden());
        QVERIFY(buttonOf(&page, "closeButton")->isHidden());
        QVERIFY(buttonOf(&page, "showNodesButton")->isHidden());
        QVERIFY(!listOf(&page)->isHidden());
        QCOMPARE(entries(&page), (QStringList {"Den:0:on", "Study:0:on"}));
        QCOMPARE(textOf(&page, "systemStateLabel"), QStringLiteral("Your system is setup incorrectly."));
        QVERIFY(!page.changesToApply());

        QSignalSpy canApply(&page, &SelectMasterDialog::canApplyChanges);
        entryNamed(&page, "Den")->setCheckState(Qt::Checked);
        QVERIFY(canApply.count() >= 1);
        QVERIFY(page.changesToApply());

        // No: nothing sent.
        QVERIFY(!page.apply());
        QCOMPARE(m_pieces.boxes, QStringList {"Warning|" + CONFIRMATION});
        QVERIFY(flushCalls(*den));
        QVERIFY(paramsOf(*den, "setDesignatedAsMaster").isEmpty());

        // Yes: no master to resign, so no wait.
        m_pieces.answer = QMessageBox::Yes;
        QSignalSpy done(&page, &SelectMasterDialog::didSetMaster);
        QVERIFY(page.apply());
        QCOMPARE(m_pieces.boxes.size(), 2);
        QVERIFY(done.wait(20000));
        QTRY_COMPARE(paramsOf(*den, "setDesignatedAsMaster"), QStringList {"[true]"});
        QVERIFY(paramsOf(*study, "setDesignatedAsMaster").isEmpty());
        // The stand-in took the flag: discovery uses it, the list shows it.
        QTRY_VERIFY_WITH_TIMEOUT(m_discovery->haveMaster(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(entries(&page), (QStringList {"Den (master):2:on", "Study:0:on"}), 20000);
    }

    // Yes keeps the master in use: the two other masters are told to resign,
    // the one in use nothing. Its name, markup included, shows as written.
    void multipleMasterYes()
    {
        std::unique_ptr<StandIn> kitchen(player("h2", "<b>x", {"--master"}));
        QTRY_VERIFY_WITH_TIMEOUT(m_discovery->haveMaster(), 20000);
        std::unique_ptr<StandIn> attic(player("h3", "Attic", {"--master"}));
        std::unique_ptr<StandIn> cellar(player("h4", "Cellar", {"--master"}));
        QVERIFY(waitForNodes({kitchen.get(), attic.get(), cellar.get()}, {true, true, true}));

        QPointer<MultipleMasterDialog> dialog = new MultipleMasterDialog(m_discovery.get(), nullptr);
        QVERIFY(MultipleMasterDialog::haveInstance());
        dialog->show();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Attention!"));
        QCOMPARE(dialog->size(), QSize(400, 240));
        auto* body = dialog->findChild<QLabel*>("promptBody");
        QCOMPARE(body->text(),
            QStringLiteral("Do you wish to continue using \"<b>x\" as the master pellor? If you change master, "
                           "your libraries, playlists, saved radio stations and user login details will be "
                           "cleared."));
        QCOMPARE(body->textFormat(), Qt::PlainText);

        buttonOf(dialog, "yesButton")->click();
        QTRY_VERIFY(dialog.isNull());
        QVERIFY(!MultipleMasterDialog::haveInstance());
        QTRY_COMPARE(paramsOf(*attic, "setDesignatedAsMaster"), QStringList {"[false]"});
        QTRY_COMPARE(paramsOf(*cellar, "setDesignatedAsMaster"), QStringList {"[false]"});
        QVERIFY(flushCalls(*kitchen));
        QVERIFY(paramsOf(*kitchen, "setDesignatedAsMaster").isEmpty());
    }

    // No closes the warning and triggers "selectMaster".
    void multipleMasterNo()
    {
        std::unique_ptr<StandIn> kitchen(player("h2", "Kitchen", {"--master"}));
        std::unique_ptr<StandIn> attic(player("h3", "Attic", {"--master"}));
        QVERIFY(waitForNodes({kitchen.get(), attic.get()}, {true, true}));
        QTRY_VERIFY_WITH_TIMEOUT(m_discovery->haveMaster(), 20000);

        QAction* selectMaster = ActionManager::instance()->create("selectMaster", "Choose Master...");
        QSignalSpy triggered(selectMaster, &QAction::triggered);
        QPointer<MultipleMasterDialog> dialog = new MultipleMasterDialog(m_discovery.get(), nullptr);
        dialog->show();
        buttonOf(dialog, "noButton")->click();
        QCOMPARE(triggered.count(), 1);
        QTRY_VERIFY(dialog.isNull());
        QVERIFY(!MultipleMasterDialog::haveInstance());
        QVERIFY(flushCalls(*attic));
        QVERIFY(paramsOf(*attic, "setDesignatedAsMaster").isEmpty());
    }

    // Discovery's master found or lost, or a recorded master reported anew,
    // closes the warning.
    void multipleMasterClosesItself()
    {
        // No master yet: empty quotes; a master found closes it.
        {
            QPointer<MultipleMasterDialog> dialog = new MultipleMasterDialog(m_discovery.get(), nullptr);
            dialog->show();
            QVERIFY(dialog->findChild<QLabel*>("promptBody")->text().startsWith("Do you wish to continue using \"\" as"));
            std::unique_ptr<StandIn> kitchen(player("h2", "Kitchen", {"--master"}));
            QTRY_VERIFY_WITH_TIMEOUT(m_discovery->haveMaster(), 20000);
            QTRY_VERIFY(dialog.isNull());
            QVERIFY(!MultipleMasterDialog::haveInstance());

            // The master lost closes it too.
            dialog = new MultipleMasterDialog(m_discovery.get(), nullptr);
            dialog->show();
            QVERIFY(dialog->findChild<QLabel*>("promptBody")->text().contains("\"Kitchen\""));
            kitchen->kill();
            QTRY_VERIFY_WITH_TIMEOUT(!m_discovery->haveMaster(), 20000);
            QTRY_VERIFY(dialog.isNull());
            QVERIFY(!MultipleMasterDialog::haveInstance());
        }
        QTRY_VERIFY_WITH_TIMEOUT(NodeFactory::instance()->getAllNodeIds().isEmpty(), 30000);

        // A master it recorded reported again by the node factory.
        std::unique_ptr<StandIn> kitchen(player("h2", "Kitchen", {"--master"}));
        QTRY_VERIFY_WITH_TIMEOUT(m_discovery->haveMaster(), 20000);
        std::unique_ptr<StandIn> attic(player("h3", "Attic", {"--master"}));
        std::unique_ptr<StandIn> den(player("h4", "Den"));
        QVERIFY(waitForNodes({kitchen.get(), attic.get(), den.get()}, {true, true, false}));
        QPointer<MultipleMasterDialog> dialog = new MultipleMasterDialog(m_discovery.get(), nullptr);
        dialog->show();
        den->command("name Study");
        QTRY_COMPARE(NodeFactory::instance()->getNode(QUuid(den->uuid()))->name(), QStringLiteral("Study"));
        // Closing hides at once, before the deletion.
        QVERIFY(!dialog.isNull() && dialog->isVisible());
        attic->command("name Loft");
        QTRY_VERIFY(dialog.isNull());
        QVERIFY(!MultipleMasterDialog::haveInstance());
    }

    // The network change warning over the main window: Quit asks the window
    // to quit once cloned and disables itself.
    void networkChange()
    {
        m_discovery.reset();
        DCMainWindow* window = DCMainWindow::instance();
        QPointer<NetworkChangeDialog> dialog = new NetworkChangeDialog(window->discovery(), window, nullptr);
        QVERIFY(NetworkChangeDialog::haveInstance());
        dialog->show();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Attention!"));
        QCOMPARE(dialog->size(), QSize(400, 350));
        QCOMPARE(textOf(dialog, "promptHeader"),
            QStringLiteral("It looks like you have changed to another Orvane network?"));
        QVERIFY(!window->privatePart()->quitWhenCloned);
        QPushButton* quit = buttonOf(dialog, "quitButton");
        quit->click();
        QVERIFY(window->privatePart()->quitWhenCloned);
        QVERIFY(!quit->isEnabled());
        dialog->close();
        QTRY_VERIFY(dialog.isNull());
        QVERIFY(!NetworkChangeDialog::haveInstance());
        delete window;
    }
};

ORVANE_GUI_TEST_MAIN(TestMasterDialogs)
#include "tst_masterdialogs_netns.moc"
