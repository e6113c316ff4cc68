/*
 * Pins down the contract of DCViewController: what its defaults return, the order and signatures
 * of its slots in the meta-object, and the numbers behind the flag, play position and view mode
 * constants. Two small subclasses supply model(), and one of them also logs the onPlay() calls
 * that reach it. One DCController, built after the settings are bound to a temporary ini file, is
 * handed to the probes, and a 3 by 2 item model supplies valid indexes. Defaults are gathered as
 * pairs of actual and expected values in a data function, while the other tests call the slots
 * directly or by name.
 */
#include "TestMain.h"

#include "DCController.h"
#include "DCViewController.h"
#include "Settings.h"
#include "services/ServiceSettings.h"
#include "TracksListProxyController.h"

#include <QMetaMethod>
#include <QStandardItemModel>
#include <QTemporaryDir>

namespace {

// Overrides the one operation it must and records what reaches onPlay and
// the slots invoked by name.
class ViewContractProbe : public DCViewController
{
    Q_OBJECT
public:
    explicit ViewContractProbe(DCController* controller)
        : DCViewController(controller)
    {
    }
    QAbstractItemModel* model() const override { return nullptr; }
    void onPlay(const QModelIndex& index) override { calls << QStringLiteral("onPlay %1").arg(index.row()); }

    // One entry per onPlay() with the row alone, so index(2, 0) is logged as "onPlay 2" and the
    // column is not recorded.
    QStringList calls;
};

// Overrides nothing but model(), so the rows about tracks see the answers of
// TracksListProxyController itself. Q_OBJECT gives it a class name of its own, which the
// viewStateId row expects back.
class TracksContractProbe : public TracksListProxyController
{
    Q_OBJECT
public:
    using TracksListProxyController::TracksListProxyController;
    QAbstractItemModel* model() const override { return nullptr; }
};

// The slots of the contract, in their order, with their signatures.
const QStringList& contractSlots()
{
    // Written in the normalized form that indexOfSlot() looks up: no spaces, and const reference
    // parameters as plain types.
    static const QStringList signatures {
        "onClicked(QModelIndex)",
        "onDoubleClicked(QModelIndex)",
        "onPlay(QModelIndex)",
        "onPlayNow(QModelIndex)",
        "onPlayNext(QModelIndex)",
        "onPlayLater(QModelIndex)",
        "onPlaySelection(QVariantList,int)",
        "onSearch(QString)",
        "canDeleteIndex(QModelIndex)",
        "canQueue(QModelIndex)",
        "canEditQueue(QModelIndex)",
        "confirmDelete(QModelIndexList)",
        "deleteIndex(QModelIndex)",
    };
    return signatures;
}

}

// The base of the view controllers: its defaults, its slots and the
// constants that travel with it.
class TestViewController : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Parent and controller of the probes, so it has to exist before the first of them is made.
    std::unique_ptr<DCController> m_controller;
    QStandardItemModel m_rows {3, 2};

private slots:
    void initTestCase()
    {
        // The ini path comes first so that the two hosts below are written to the temporary
        // folder, and the controller is built last so that they are set by then.
        Settings::initWithIni(m_dir.filePath("settings.ini"));
        // Nothing here talks to TuneIn: its hosts lead nowhere.
        Settings::setValue<QString>(Settings::SECTION_SERVICES + Settings::TUNEIN_HOST, "127.0.0.1:1");
        Settings::setValue<QString>(Settings::SECTION_SERVICES + Settings::TUNEIN_SECURE_HOST, "127.0.0.1:1");
        m_controller = std::make_unique<DCController>();
    }
    void cleanupTestCase() { m_controller.reset(); }

    // The actual values are computed while the rows are built and stored as QVariant, so a single
    // comparison in defaults() serves booleans, numbers, strings and object pointers. The probes
    // can go at the end of this function because the later comparison needs only the addresses.
    void defaults_data()
    {
        QTest::addColumn<QVariant>("actual");
        QTest::addColumn<QVariant>("expected");
        auto* probe = new ViewContractProbe(m_controller.get());
        const QModelIndex row = m_rows.index(1, 0);
        QTest::newRow("parent") << QVariant::fromValue<QObject*>(probe->parent())
                                << QVariant::fromValue<QObject*>(m_controller.get());
        QTest::newRow("controller") << QVariant::fromValue<QObject*>(probe->controller())
                                    << QVariant::fromValue<QObject*>(m_controller.get());
        QTest::newRow("enabledViews") << QVariant(probe->enabledViews()) << QVariant(13);
        QTest::newRow("defaultView") << QVariant(probe->defaultView()) << QVariant(-1);
        // 3 is GRID_EDGE_SPACE (1) together with GRID_SHOW_INFO (2), by the values that
        // constants() checks.
        QTest::newRow("viewFlags") << QVariant(probe->viewFlags()) << QVariant(3);
        // The expected id is the name of the subclass, not of the base, so the default follows the
        // runtime class of the object.
        QTest::newRow("viewStateId") << QVariant(probe->viewStateId())
                                     << QVariant(QStringLiteral("ViewContractProbe"));
        for (const DCController::ViewMode mode :
             {DCController::ListMode, DCController::ImageColumnMode, DCController::ImageListMode,
              DCController::GridMode, DCController::OtherPageMode}) {
            // Each mode is answered by the probe itself. The number in the row name is the mode's
            // value, so ListMode gives "controllerForView 0".
            QTest::addRow("controllerForView %d", int(mode))
                << QVariant::fromValue<QObject*>(probe->controllerForView(mode))
                << QVariant::fromValue<QObject*>(probe);
        }
        QTest::newRow("footer") << QVariant::fromValue<QObject*>(probe->createFooterWidget())
                                << QVariant::fromValue<QObject*>(nullptr);
        QTest::newRow("search widget") << QVariant::fromValue<QObject*>(probe->createSearchWidget())
                                       << QVariant::fromValue<QObject*>(nullptr);
        QTest::newRow("confirmDelete") << QVariant(probe->confirmDelete({row})) << QVariant(true);
        QTest::newRow("confirmDelete none") << QVariant(probe->confirmDelete({})) << QVariant(true);
        QTest::newRow("canDeleteIndex") << QVariant(probe->canDeleteIndex(row)) << QVariant(false);
        QTest::newRow("canQueue") << QVariant(probe->canQueue(row)) << QVariant(false);
        QTest::newRow("canEditQueue") << QVariant(probe->canEditQueue(row)) << QVariant(false);
        QTest::newRow("canQueue invalid") << QVariant(probe->canQueue(QModelIndex())) << QVariant(false);
        auto* tracks = new TracksContractProbe(m_controller.get());
        QTest::newRow("tracks viewStateId") << QVariant(tracks->viewStateId())
                                            << QVariant(QStringLiteral("TracksContractProbe"));
        QTest::newRow("tracks is a view controller")
            << QVariant::fromValue<QObject*>(qobject_cast<DCViewController*>(tracks))
            << QVariant::fromValue<QObject*>(tracks);
        // methodCount() includes inherited methods, so equal counts mean that neither
        // TracksListProxyController nor the probe declares a signal, slot or invokable method of
        // its own.
        QTest::newRow("tracks adds no slot")
            << QVariant(tracks->metaObject()->methodCount())
            << QVariant(DCViewController::staticMetaObject.methodCount());
        delete tracks;
        delete probe;
    }
    void defaults()
    {
        QFETCH(QVariant, actual);
        QFETCH(QVariant, expected);
        QCOMPARE(actual, expected);
    }

    // The default of onDoubleClicked plays, through the subclass's onPlay;
    // the other defaults do nothing, whether called or invoked by name.
    void doubleClickPlays()
    {
        ViewContractProbe probe(m_controller.get());
        probe.onDoubleClicked(m_rows.index(2, 0));
        // Within one thread an invocation by name runs at once, so its entry is in the log, after
        // the direct call's, when the comparison is made.
        QVERIFY(QMetaObject::invokeMethod(&probe, "onDoubleClicked", Q_ARG(QModelIndex, m_rows.index(1, 0))));
        QCOMPARE(probe.calls, QStringList({"onPlay 2", "onPlay 1"}));

        // The remaining defaults all get a valid index or plain values; the checks at the end show
        // that they logged no further play and left the model its three rows.
        const QModelIndex row = m_rows.index(0, 1);
        probe.onClicked(row);
        probe.onPlayNow(row);
        probe.onPlayNext(row);
        probe.onPlayLater(row);
        probe.onPlaySelection({1, 2}, PlayPosition::PLAY_LATER);
        probe.onSearch("blue");
        probe.deleteIndex(row);
        TracksContractProbe tracks(m_controller.get());
        tracks.onPlayAll(QModelIndex(), PlayPosition::REPLACE_QUEUE);
        QCOMPARE(probe.calls.size(), 2);
        QCOMPARE(m_rows.rowCount(), 3);
    }

    // Each slot of the contract is a public slot of the base, found by its
    // signature, after the one before it; each one invoked by name reaches
    // the operation.
    void slotsInOrder()
    {
        const QMetaObject* meta = &DCViewController::staticMetaObject;
        // One below the base's first own method, so that a first slot sitting exactly at
        // methodOffset() still passes the "greater than previous" check.
        int previous = meta->methodOffset() - 1;
        for (const QString& signature : contractSlots()) {
            // An unknown signature gives -1 and a slot inherited from QObject an index below
            // methodOffset(); the first check catches both, the second a slot that is out of
            // order.
            const int index = meta->indexOfSlot(signature.toLatin1().constData());
            QVERIFY2(index >= meta->methodOffset(), qPrintable(signature));
            QVERIFY2(index > previous, qPrintable(signature));
            QCOMPARE(meta->method(index).access(), QMetaMethod::Public);
            previous = index;
        }
        // Together with the loop this shows that the base declares the 13 listed slots and no
        // other signal, slot or invokable method.
        QCOMPARE(meta->methodCount() - meta->methodOffset(), contractSlots().size());
        QCOMPARE(meta->method(meta->indexOfSlot("canQueue(QModelIndex)")).typeName(), "bool");
        QCOMPARE(meta->method(meta->indexOfSlot("confirmDelete(QModelIndexList)")).typeName(), "bool");
        QCOMPARE(meta->method(meta->indexOfSlot("deleteIndex(QModelIndex)")).typeName(), "void");

        ViewContractProbe probe(m_controller.get());
        const QModelIndex row = m_rows.index(1, 1);
        // Starts as true so that the false of canQueue() must really have been written through
        // Q_RETURN_ARG; that false then does the same service for the true of confirmDelete().
        bool answer = true;
        QVERIFY(QMetaObject::invokeMethod(&probe, "onPlay", Q_ARG(QModelIndex, row)));
        QCOMPARE(probe.calls, QStringList({"onPlay 1"}));
        QVERIFY(QMetaObject::invokeMethod(&probe, "canQueue", Q_RETURN_ARG(bool, answer),
                                          Q_ARG(QModelIndex, row)));
        QVERIFY(!answer);
        const QModelIndexList rows {row};
        QVERIFY(QMetaObject::invokeMethod(&probe, "confirmDelete", Q_RETURN_ARG(bool, answer),
                                          Q_ARG(QModelIndexList, rows)));
        QVERIFY(answer);
        // Q_ARG passes the type by the name written, which has to match the slot's parameter, so
        // the ids go as QVariantList and the position as int.
        const QVariantList ids {4, 5};
        QVERIFY(QMetaObject::invokeMethod(&probe, "onPlaySelection", Q_ARG(QVariantList, ids),
                                          Q_ARG(int, PlayPosition::PLAY_NEXT)));
        QVERIFY(QMetaObject::invokeMethod(&probe, "onSearch", Q_ARG(QString, "blue")));
    }

    // Fixes the numeric values, so that inserting or reordering a constant shows up here. The view
    // flags are the single bits 1, 2, 4 and 8 and can be combined; the play positions run from 0
    // to 3.
    void constants()
    {
        QCOMPARE(ViewFlags::GRID_EDGE_SPACE, 1);
        QCOMPARE(ViewFlags::GRID_SHOW_INFO, 2);
        QCOMPARE(ViewFlags::GRID_DRAW_NUMBER, 4);
        QCOMPARE(ViewFlags::GROUPED_FIRST_ONLY, 8);
        QCOMPARE(PlayPosition::PLAY_NOW, 0);
        QCOMPARE(PlayPosition::PLAY_NEXT, 1);
        QCOMPARE(PlayPosition::PLAY_LATER, 2);
        QCOMPARE(PlayPosition::REPLACE_QUEUE, 3);
        QCOMPARE(int(DCController::ListMode), 0);
        QCOMPARE(int(DCController::GridMode), 3);
        QCOMPARE(int(DCController::OtherPageMode), 4);
    }
};

ORVANE_GUI_TEST_MAIN(TestViewController)
#include "tst_viewcontroller.moc"
