#include "TestMain.h"
#include "TestNetwork.h"

#include "AdminDialogTestSupport.h"
#include "Discovery.h"
#include "Node.h"
#include "NodeFactory.h"
#include "Settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QTemporaryDir>

#include <memory>

using namespace AdminDialogTest;
using OrvaneTest::StandIn;
using OrvaneTest::TestNetwork;

namespace {

// A byte array as the players' JSON carries it.
QJsonObject adminNetBytes(const QByteArray& bytes)
{
    // A fixed head, the length as four bytes with the highest first, then the data, all in hex.
    // For the bytes 0a 01 the text is "0000000c00" + "00000002" + "0a01".
    QByteArray stream = QByteArray::fromHex("0000000c00");
    const quint32 size = quint32(bytes.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        stream.append(char((size >> shift) & 0xff));
    return QJsonObject {{"__datastream", QString::fromLatin1((stream + bytes).toHex())}};
}

QString adminNetInfo(const QByteArray& hardwareId, const QByteArray& mac)
{
    QJsonObject info {{"mac", adminNetBytes(mac)}};
    // A null array leaves the key out, while an empty but non-null one keeps it with length 0.
    // model_data() uses both forms.
    if (!hardwareId.isNull())
        info.insert("hardware-id", adminNetBytes(hardwareId));
    return QString::fromUtf8(QJsonDocument(info).toJson(QJsonDocument::Compact));
}

QJsonArray adminNetParams(const QJsonObject& call)
{
    return call.value("params").toArray();
}

}

// The administration dialog with the client's discovery on h1 and stand-in
// players on h2 and h3 (Den, then Hall); offscreen. Every call a control
// makes is read back from the players' own logs.
class TestAdminDialogNetns : public QObject
{
    Q_OBJECT
private:
    // Declared first and so destroyed last, after the players and the discovery that run on it.
    TestNetwork m_net;
    QTemporaryDir m_dir;
    std::unique_ptr<Discovery> m_discovery;
    std::unique_ptr<StandIn> m_den;
    std::unique_ptr<StandIn> m_hall;

    // Waits until discovery lists the player and its node knows its info.
    bool known(StandIn& player)
    {
        const QUuid id(player.uuid());
        return QTest::qWaitFor(
            [&] {
                // Looked up afresh on each try, since the node may not exist until discovery has
                // found the player. A software version is taken as the sign that its info has
                // arrived.
                const QSharedPointer<Node> node = NodeFactory::instance()->getNode(id);
                return m_discovery->rooms().contains(id) && node && !node->softwareVersion().isEmpty();
            },
            20000);
    }

    // Returns only when discovery lists the player, so players started one after another get rows
    // in that order. Gives null if the process does not start or is not found within 20 seconds;
    // callers must check.
    std::unique_ptr<StandIn> player(const QString& host, const QStringList& arguments)
    {
        std::unique_ptr<StandIn> standIn(
            new StandIn(m_net, host, QStringList {"--interval", "1000", "--quiet"} + arguments));
        if (!standIn->isReady() || !known(*standIn))
            return nullptr;
        return standIn;
    }

    // A call of ours after the action: once it has arrived, any call the
    // action made has arrived before it.
    void fence(StandIn& player)
    {
        const QSharedPointer<Node> node = NodeFactory::instance()->getNode(QUuid(player.uuid()));
        QVERIFY(node);
        // The search begins here, so the echo of an earlier fence in the same log is not taken for
        // this one.
        const int from = player.events().size();
        // Needed before claiming that a method was not called: without it, an empty result could
        // just mean that the call is still on its way.
        node->call("echo", {"fence"});
        QVERIFY(!player.waitFor("rpc", [](const QJsonObject& e) { return e.value("method") == "echo"; },
                                10000, from)
                     .isEmpty());
    }

    // The dialog, its rows filled and every "nodeInfo" answer applied.
    std::unique_ptr<AdminDialog> openDialog()
    {
        std::unique_ptr<AdminDialog> dialog(new AdminDialog);
        dialog->setDiscovery(m_discovery.get());
        QTableWidget* rooms = AdminDialogTest::table(*dialog);
        const bool ready = QTest::qWaitFor(
            [&] {
                // Column 4 has no item until the row's "nodeInfo" answer is applied, so its
                // presence marks a finished row.
                for (int row = 0; row < rooms->rowCount(); ++row)
                    if (!rooms->item(row, 4))
                        return false;
                // Also compares the row count, since a table still without rows would pass the
                // loop above.
                return rooms->rowCount() == m_discovery->rooms().size();
            },
            20000);
        // Null after a timeout, so callers verify the pointer before using it.
        return ready ? std::move(dialog) : nullptr;
    }

private slots:
    void initTestCase()
    {
        // Skips the whole class when run outside the test network, before any setting or socket is
        // touched.
        if (!m_net.isValid())
            QSKIP("runs on the test network only (tests/network/testnet.py run)");
        QVERIFY(m_dir.isValid());
        Settings::initWithIni(m_dir.filePath("settings.ini"));
        // Settings come before the discovery object, so that it starts with them.
        Settings::setValue<bool>(Settings::SECTION_NETWORK + Settings::USE_UPNP, false);
        Settings::setValue<int>(Settings::SECTION_NETWORK + Settings::RPC_TIMEOUT, 20000);
        m_discovery.reset(new Discovery(nullptr));
        QVERIFY(m_discovery->init());
        // Den is started first and gets row 0, Hall row 1; the tests below use these numbers. Den
        // has two hardware id bytes, shown as "0a:01", and is not set up. Hall has three bytes,
        // shown as "unknown", and is set up.
        m_den = player("h2", {"--name", "Den", "--setup", "false", "--software-version", "2.3.7",
                              "--info", adminNetInfo(QByteArray::fromHex("0a01"),
                                                     QByteArray::fromHex("001122aabbcc"))});
        QVERIFY(m_den);
        m_hall = player("h3", {"--name", "Hall", "--setup", "true", "--software-version", "2.4.0",
                               "--info", adminNetInfo(QByteArray::fromHex("0a0102"),
                                                      QByteArray::fromHex("0011220a0b0c"))});
        QVERIFY(m_hall);
    }

    void cleanupTestCase()
    {
        m_den.reset();
        m_hall.reset();
        // Goes last, after both players it has been listing.
        m_discovery.reset();
    }

    // One row per player in discovery's order; building the rows and
    // applying the answers sends nothing to the players.
    void table()
    {
        // Taken before the dialog exists, so calls made while it is being built are counted too.
        const int denFrom = m_den->events().size();
        const int hallFrom = m_hall->events().size();
        std::unique_ptr<AdminDialog> dialog = openDialog();
        QVERIFY(dialog);
        QTableWidget* rooms = AdminDialogTest::table(*dialog);
        QCOMPARE(rooms->rowCount(), 2);
        // Columns 0 to 3: name, model, software version, then address and MAC. The MAC bytes 00 11
        // 22 aa bb cc appear as pairs joined by colons.
        const QStringList expected[] = {
            {"Den", "0a:01", "2.3.7", m_net.address("h2", 0) + " - 00:11:22:aa:bb:cc"},
            {"Hall", "unknown", "2.4.0", m_net.address("h3", 0) + " - 00:11:22:0a:0b:0c"},
        };
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < 4; ++column)
                QCOMPARE(rooms->item(row, column)->text(), expected[row].at(column));
            QCOMPARE(rooms->item(row, 4)->text(), QString("Identifying"));
            QCOMPARE(rooms->item(row, 4)->checkState(), Qt::Unchecked);
            QVERIFY(rooms->item(row, 4)->flags() & Qt::ItemIsUserCheckable);
            QVERIFY(rooms->item(row, 0)->flags() & Qt::ItemIsEditable);
            QVERIFY(!(rooms->item(row, 1)->flags() & Qt::ItemIsEditable));
        }
        // The name item carries the player's id, which ties a row to a player regardless of its
        // text.
        QCOMPARE(rooms->item(0, 0)->data(Qt::UserRole).toString(), QUuid(m_den->uuid()).toString());
        // The not-set-up mark only on Den, which reports "setup-complete" false.
        QVERIFY(rooms->item(0, 0)->data(AdminDialog::NotSetUpRole).toBool());
        QVERIFY(!rooms->item(0, 0)->icon().isNull());
        QVERIFY(!rooms->item(1, 0)->data(AdminDialog::NotSetUpRole).toBool());
        QVERIFY(rooms->item(1, 0)->icon().isNull());
        // Nothing selected yet: the device buttons are off.
        for (const char* name : {"shutdownPlayer", "restartPlayer", "resetPlayer", "renameSelected",
                                 "resetEOPButton", "removeResetFlag"})
            QVERIFY2(!button(*dialog, name)->isEnabled(), name);

        // Both players are fenced, since the zero counts below are claimed for each of them.
        fence(*m_den);
        fence(*m_hall);
        // A table widget reports item changes made by code just like those made by the user. These
        // two methods would be sent if filling the name or identify cell were mistaken for an
        // edit.
        for (const char* method : {"setIdentifyMode", "rename"}) {
            QCOMPARE(OrvaneTest::rpcCalls(*m_den, method, denFrom).size(), 0);
            QCOMPARE(OrvaneTest::rpcCalls(*m_hall, method, hallFrom).size(), 0);
        }
    }

    // A hardware id of any other length than two bytes is "unknown".
    void model_data()
    {
        QTest::addColumn<QByteArray>("hardwareId");
        QTest::addColumn<QString>("model");
        // Null, so the info has no "hardware-id" at all; the next row sends the key with no bytes
        // in it.
        QTest::newRow("none") << QByteArray() << "unknown";
        QTest::newRow("empty") << QByteArray("") << "unknown";
        QTest::newRow("one byte") << QByteArray::fromHex("0a") << "unknown";
        // The zero byte keeps both digits: "ff:00", not "ff:0".
        QTest::newRow("two bytes") << QByteArray::fromHex("ff00") << "ff:00";
    }

    void model()
    {
        QFETCH(QByteArray, hardwareId);
        QFETCH(QString, model);
        std::unique_ptr<StandIn> loft = player("h4", {"--name", "Loft", "--setup", "true", "--info",
                                                      adminNetInfo(hardwareId, QByteArray(6, '\1'))});
        QVERIFY(loft);
        std::unique_ptr<AdminDialog> dialog = openDialog();
        QVERIFY(dialog);
        QTableWidget* rooms = AdminDialogTest::table(*dialog);
        // Loft comes in addition to Den and Hall, so its row is asked from discovery rather than
        // assumed.
        const int row = m_discovery->rooms().indexOf(QUuid(loft->uuid()));
        QCOMPARE(rooms->item(row, 0)->text(), QString("Loft"));
        QCOMPARE(rooms->item(row, 1)->text(), model);
        // Watches before the player goes. Waiting for its removal lets the next data row, and the
        // next test, start with Den and Hall alone.
        QSignalSpy rebuilt(m_discovery.get(), &Discovery::roomsChanged);
        loft.reset();
        QVERIFY(rebuilt.wait(20000));
        QCOMPARE(rooms->rowCount(), 2);
    }

    // Each command reaches the players the table says, and only them.
    void commands_data()
    {
        QTest::addColumn<QString>("buttonName");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("toDen");
        QTest::addColumn<bool>("toHall");
        QTest::addColumn<QString>("question");
        const int yes = QMessageBox::Yes;
        const int no = QMessageBox::No;
        // No question is expected here, so the answer "No" would block the command if the dialog
        // asked after all.
        QTest::newRow("restart") << "restartPlayer" << no << "restart" << false << true << "";
        QTest::newRow("shutdown") << "shutdownPlayer" << no << "shutdown" << false << true << "";
        // The question holds title and text parted by "|", which commands() splits for the
        // comparison.
        QTest::newRow("reset, No") << "resetPlayer" << no << "resetToFactory" << false << false
                                   << "Reset pellor|Reset the pellor 'Hall' back to factory defaults?";
        QTest::newRow("reset, Yes") << "resetPlayer" << yes << "resetToFactory" << false << true
                                    << "Reset pellor|Reset the pellor 'Hall' back to factory defaults?";
        QTest::newRow("EOP, No") << "resetEOPButton" << no << "resetEOPPairing" << false << false
                                 << "Reset EOP pairing|Reset the EOP pairing on pellor 'Hall'?";
        QTest::newRow("EOP, Yes") << "resetEOPButton" << yes << "resetEOPPairing" << false << true
                                  << "Reset EOP pairing|Reset the EOP pairing on pellor 'Hall'?";
        const QString network = "Reset Orvane network|Reset all Orvane products back to factory "
                                "defaults? All music will be retained, but playlists, radio-station "
                                "presets and other information will be cleared.";
        QTest::newRow("network, No") << "resetNetwork" << no << "resetToFactory" << false << false << network;
        // The one command that goes to Den as well: it ignores the selected row and reaches both
        // players.
        QTest::newRow("network, Yes") << "resetNetwork" << yes << "resetToFactory" << true << true << network;
    }

    void commands()
    {
        QFETCH(QString, buttonName);
        QFETCH(int, answer);
        QFETCH(QString, method);
        QFETCH(bool, toDen);
        QFETCH(bool, toHall);
        QFETCH(QString, question);
        std::unique_ptr<AdminDialog> dialog = openDialog();
        QVERIFY(dialog);
        ConfirmationPieces pieces;
        pieces.answer = QMessageBox::StandardButton(answer);
        // Makes Hall the current row; the column does not matter for the command. Without a
        // current row the device buttons are off and the click would do nothing.
        AdminDialogTest::table(*dialog)->setCurrentCell(1, 2);
        const int denFrom = m_den->events().size();
        const int hallFrom = m_hall->events().size();
        QPushButton* pressed = button(*dialog, qPrintable(buttonName));
        QVERIFY(pressed->isEnabled());
        pressed->click();

        if (question.isEmpty()) {
            QVERIFY(pieces.asked.isEmpty());
        } else {
            QCOMPARE(pieces.asked, (QList<QStringList> {question.split('|')}));
            QCOMPARE(pieces.icons.first(), QMessageBox::Warning);
            QCOMPARE(pieces.offered.first(), int(QMessageBox::Yes | QMessageBox::No));
            // "No" is the default button, so pressing Enter by reflex does not reset anything.
            QCOMPARE(pieces.defaults.first(), QMessageBox::No);
        }
        fence(*m_den);
        fence(*m_hall);
        // Exact counts, so a command sent twice fails just like one sent to the wrong player.
        QCOMPARE(OrvaneTest::rpcCalls(*m_den, method, denFrom).size(), toDen ? 1 : 0);
        QCOMPARE(OrvaneTest::rpcCalls(*m_hall, method, hallFrom).size(), toHall ? 1 : 0);
        QCOMPARE(dialog->result(), 0);
    }

    // Releasing the slider stores the volume and sends it to every room.
    void startupVolume()
    {
        std::unique_ptr<AdminDialog> dialog = openDialog();
        QVERIFY(dialog);
        QSlider* slider = widget<QSlider>(*dialog, "initialPellorVolume");
        // Still the default of 10, because no earlier test in this program stores a volume.
        QCOMPARE(slider->value(), 10);
        slider->setValue(55);
        // setValue() only moves the slider; the release is signalled by hand, as no mouse is
        // involved.
        emit slider->sliderReleased();
        QCOMPARE(Settings::getValue<double>(Settings::SECTION_DESKTOP + Settings::STARTUP_VOLUME), 0.55);
        for (StandIn* room : {m_den.get(), m_hall.get()}) {
            const QJsonObject call = room->waitFor(
                "rpc", [](const QJsonObject& e) { return e.value("method") == "setStartupVolume"; });
            // The players get the fraction that was stored, 0.55, not the slider's 55.
            QCOMPARE(adminNetParams(call), (QJsonArray {0.55}));
        }
    }

    // The cells the user edits: identify, the name, the not-set-up mark.
    void rowEdits()
    {
        std::unique_ptr<AdminDialog> dialog = openDialog();
        QVERIFY(dialog);
        QTableWidget* rooms = AdminDialogTest::table(*dialog);
        QPushButton* removeFlag = button(*dialog, "removeResetFlag");
        // Hall is already set up, so there is no mark to remove; Den in row 0 has one. The button
        // follows the current row.
        rooms->setCurrentCell(1, 1);
        QVERIFY(!removeFlag->isEnabled());
        rooms->setCurrentCell(0, 1);
        QVERIFY(removeFlag->isEnabled());

        const int denFrom = m_den->events().size();
        const int hallFrom = m_hall->events().size();
        // Both changes are made without a pause, and each has to arrive as its own call, in order:
        // true, then false.
        rooms->item(1, 4)->setCheckState(Qt::Checked);
        rooms->item(1, 4)->setCheckState(Qt::Unchecked);
        fence(*m_hall);
        QList<QJsonObject> identify = OrvaneTest::rpcCalls(*m_hall, "setIdentifyMode", hallFrom);
        QCOMPARE(identify.size(), 2);
        QCOMPARE(adminNetParams(identify.at(0)), (QJsonArray {true}));
        QCOMPARE(adminNetParams(identify.at(1)), (QJsonArray {false}));

        // A change of the name item that leaves its text the player's name
        // sends nothing; a new text is a "rename".
        rooms->item(0, 0)->setToolTip("Den's tip");
        // "Rename" opens the editor of the current row's name; leaving it
        // with the name unchanged sends nothing either.
        button(*dialog, "renameSelected")->click();
        // The editor is a child of the table's viewport and exists directly after the click.
        QLineEdit* editor = rooms->viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        QCOMPARE(editor->text(), QString("Den"));
        // Leaving the cell closes the editor and hands back "Den" unchanged. The step back makes
        // Den current again for the button used further down.
        rooms->setCurrentCell(1, 1);
        rooms->setCurrentCell(0, 1);
        rooms->item(0, 0)->setText("Kitchen");
        fence(*m_den);
        const QList<QJsonObject> renames = OrvaneTest::rpcCalls(*m_den, "rename", denFrom);
        // One call since denFrom covers the whole sequence: the tooltip and the unchanged editor
        // added none, only "Kitchen" did.
        QCOMPARE(renames.size(), 1);
        QCOMPARE(adminNetParams(renames.first()), (QJsonArray {"Kitchen"}));

        // Acts on the current row, Den. Afterwards both the icon and the button reflect that the
        // mark is gone.
        removeFlag->click();
        fence(*m_den);
        QCOMPARE(OrvaneTest::rpcCalls(*m_den, "markSetupDone", denFrom).size(), 1);
        QVERIFY(!removeFlag->isEnabled());
        QVERIFY(rooms->item(0, 0)->icon().isNull());
        // Moving away and back makes the dialog work out the button state again, which shows that
        // the row itself lost its mark and not just the button its enabled state.
        rooms->setCurrentCell(1, 1);
        rooms->setCurrentCell(0, 1);
        QVERIFY(!removeFlag->isEnabled());
        fence(*m_den);
        // Closing counts over the whole test: identifying Hall did not touch Den, renaming Den did
        // not touch Hall, and removing the mark, which changes the name item, sent no further
        // "rename".
        QCOMPARE(OrvaneTest::rpcCalls(*m_den, "setIdentifyMode", denFrom).size(), 0);
        QCOMPARE(OrvaneTest::rpcCalls(*m_hall, "rename", hallFrom).size(), 0);
        QCOMPARE(OrvaneTest::rpcCalls(*m_den, "rename", denFrom).size(), 1);
    }

    // A "nodeInfo" answer that comes back after the table was rebuilt with
    // another player in its row leaves that row as it is.
    void lateNodeInfo()
    {
        const QString info = adminNetInfo(QByteArray(), "abcdef");
        std::unique_ptr<StandIn> attic;
        std::unique_ptr<StandIn> bath;
        // The three start one after another to get adjacent rows. After Den and Hall, that is
        // Cellar 2, Attic 3 and Bath 4, as verified below, so Cellar's leaving moves Bath from 4
        // to 3.
        std::unique_ptr<StandIn> cellar = player("h4", {"--name", "Cellar", "--setup", "true", "--info", info});
        QVERIFY(cellar);
        attic = player("h5", {"--name", "Attic", "--setup", "false", "--info", info});
        QVERIFY(attic);
        bath = player("h6", {"--name", "Bath", "--setup", "true", "--info", info});
        QVERIFY(bath);
        const QList<QUuid> rooms = m_discovery->rooms();
        const int atticRow = rooms.indexOf(QUuid(attic->uuid()));
        QCOMPARE(rooms.indexOf(QUuid(cellar->uuid())) + 1, atticRow);
        QCOMPARE(atticRow + 1, rooms.indexOf(QUuid(bath->uuid())));
        // Attic is identifying and answers "nodeInfo" late.
        const QSharedPointer<Node> atticNode = NodeFactory::instance()->getNode(QUuid(attic->uuid()));
        // Synchronous, so Attic is identifying before the dialog asks for its info. Identifying
        // and not set up, it differs from Bath in both things the late answer could change.
        atticNode->synchronousCall("setIdentifyMode", {true});
        const int atticFrom = attic->events().size();
        attic->command("delay nodeInfo 5000");
        // Waits until the delay is in force; otherwise the dialog's request might still be
        // answered at once.
        QVERIFY(!attic->waitFor("done", {}, 10000, atticFrom).isEmpty());

        // Built by hand, since openDialog() would wait for the delayed answer and the rebuild has
        // to happen before it.
        std::unique_ptr<AdminDialog> dialog(new AdminDialog);
        dialog->setDiscovery(m_discovery.get());
        QTableWidget* table = AdminDialogTest::table(*dialog);
        QCOMPARE(table->item(atticRow, 0)->text(), QString("Attic"));
        // The request must have reached Attic before Cellar leaves, so that an answer for the old
        // row 3 is under way.
        QVERIFY(!attic->waitFor("rpc", [](const QJsonObject& e) { return e.value("method") == "nodeInfo"; },
                                10000, atticFrom)
                     .isEmpty());

        // Cellar leaves: every later row moves up, Bath into Attic's row.
        cellar.reset();
        // Five players become four.
        QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), rooms.size() - 1, 10000);
        QCOMPARE(table->item(atticRow, 0)->text(), QString("Bath"));
        // Bath answers without delay, so its row is complete while Attic's answers may still be
        // pending.
        QTRY_VERIFY_WITH_TIMEOUT(table->item(atticRow, 4), 10000);

        // Attic's answer to the rebuilt table comes on the same connection
        // after its first: once applied in its new row, the first answer has
        // been applied or dropped.
        QCOMPARE(table->item(atticRow - 1, 0)->text(), QString("Attic"));
        // Attic now stands one row higher, in row 2. The longer limit leaves room for its delayed
        // answers.
        QTRY_VERIFY_WITH_TIMEOUT(table->item(atticRow - 1, 4), 20000);
        QCOMPARE(table->item(atticRow - 1, 4)->checkState(), Qt::Checked);
        QCOMPARE(table->item(atticRow, 0)->text(), QString("Bath"));
        // Had Attic's first answer been written to row 3 by number, Bath would now be checked or
        // carry the not-set-up mark and icon.
        QCOMPARE(table->item(atticRow, 4)->checkState(), Qt::Unchecked);
        QVERIFY(!table->item(atticRow, 0)->data(AdminDialog::NotSetUpRole).toBool());
        QVERIFY(table->item(atticRow, 0)->icon().isNull());
    }
};

ORVANE_GUI_TEST_MAIN(TestAdminDialogNetns)
#include "tst_admindialog_netns.moc"
