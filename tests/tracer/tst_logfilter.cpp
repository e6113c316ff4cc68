/*
 * Checks which log rows a filter proxy hides and how the view's context menu feeds that proxy. The
 * data-driven test sets filters straight on the proxy, while the menu and dialog tests send a
 * context menu event to a visible view and read the resulting filters back from the proxy. Both
 * start from the six rows that fill() adds, so the expected lists are those rows' messages with
 * the hidden ones left out. Menus and dialogs run their own event loop inside the call that opens
 * them, so whatever acts on them must be armed before openMenu is called.
 */
#include "TestMain.h"

#include "LogFilterProxyModel.h"
#include "LogModel.h"
#include "LogView.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QInputDialog>
#include <QMenu>

#include <functional>

namespace {

// Rows from two senders (one stating two host names), a mark and a note.
void fill(LogModel& model)
{
    // The filter tests rely on this order and mix. Rows 0 and 1 share an address but not a host
    // name, row 3 has neither host name nor application, and the mark and note in rows 4 and 5
    // have no sender address. "disk" occurs in rows 1 and 2 only.
    const QHostAddress den("10.213.1.2"), hall("10.213.1.3");
    model.addEntry("<14> 1 t den-box player 1 1 started\n", den);
    model.addEntry("<14> 1 t den-renamed player2 1 2 disk full\n", den);
    model.addEntry("<14> 1 t hall-box Source 1 3 disk check\n", hall);
    model.addEntry("<13>Oct 11 22:14:15 no header here", hall);
    model.addMark("mark one");
    model.addNote("note one");
}

// Reads the message column through the given model, so passing the proxy yields the rows its
// filters leave, in table order.
QStringList shownMessages(const QAbstractItemModel& model)
{
    QStringList messages;
    for (int row = 0; row < model.rowCount(); ++row)
        messages << model.index(row, 3).data().toString();
    return messages;
}

// The messages of fill() in row order. A change to one must be matched in the other, since results
// are compared as whole lists.
const QStringList ALL { "started", "disk full", "disk check", "no header here", "mark one",
    "note one" };

// Runs `act` with the widget that `current` names once it is of type W,
// polling for it while the widget's own event loop runs.
template <typename W>
void whenActive(QWidget* (*current)(), const std::function<void(W*)>& act)
{
    // The timer has no parent and outlives this call, because the caller still has to open the
    // widget. It deletes itself after its one hit.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, current, act] {
        auto* widget = qobject_cast<W*>(current());
        // No widget yet and a widget of another type both give null here, and the next tick tries
        // again.
        if (!widget)
            return;
        // Stopped before act runs: act may start a nested event loop, as when a menu action opens
        // a dialog, and a timer still ticking there could call act a second time.
        poll->stop();
        poll->deleteLater();
        act(widget);
    });
    poll->start(10);
}

// Acts on the context menu once it shows, then closes it.
void whenMenuShows(const std::function<void(QMenu*)>& act)
{
    whenActive<QMenu>(&QApplication::activePopupWidget, [act](QMenu* menu) {
        act(menu);
        // Closing the menu ends its event loop, which lets the waiting openMenu call return to the
        // test.
        menu->close();
    });
}

// Unlike whenMenuShows this closes nothing: act has to accept or reject the dialog itself, or the
// dialog's event loop would go on.
void whenDialogShows(const std::function<void(QInputDialog*)>& act)
{
    whenActive<QInputDialog>(&QApplication::activeModalWidget, act);
}

QStringList texts(QMenu* menu)
{
    QStringList list;
    for (QAction* action : menu->actions())
        list << action->text();
    return list;
}

}

class TestLogFilter : public QObject
{
    Q_OBJECT
private slots:
    void filtersHideRows_data();
    void filtersHideRows();
    void filterChangesKeepTheProxySound();
    void menuOverRowOffersItsValues();
    void menuOverEmptySpace();
    void inputDialog_data();
    void inputDialog();
    void cellsShowWhole();

private:
    // A filled model, a proxy and a shown view wired together. The member order matters: members
    // are destroyed in reverse, so the view goes before the proxy it shows, and the proxy before
    // its source model.
    struct View
    {
        LogModel model;
        LogFilterProxyModel proxy;
        LogView view { nullptr };
        View()
        {
            fill(model);
            proxy.setSourceModel(&model);
            view.setModel(&proxy);
            view.setProxyModel(&proxy);
            // Fits the message column to the space left in the viewport, so that its centre, which
            // rowCentre returns, is a visible point.
            view.horizontalHeader()->setStretchLastSection(true);
            view.resize(800, 400);
            view.show();
        }
        // The centre of a row, in the viewport's coordinates.
        QPoint rowCentre(int row) { return view.visualRect(proxy.index(row, 3)).center(); }
        // Six rows leave the lower part of a 400 pixel high view empty, so a point 5 pixels above
        // the bottom edge hits no row.
        QPoint belowRows() { return QPoint(100, view.viewport()->height() - 5); }
        void openMenu(const QPoint& at)
        {
            QContextMenuEvent event(QContextMenuEvent::Mouse, at,
                view.viewport()->mapToGlobal(at));
            // sendEvent delivers the event directly and returns once it is handled, so after
            // openMenu the menu has closed and its effects can be compared.
            QApplication::sendEvent(view.viewport(), &event);
        }
    };
};

void TestLogFilter::filtersHideRows_data()
{
    QTest::addColumn<QStringList>("hosts");
    QTest::addColumn<QStringList>("processes");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("shown");

    const QStringList none;
    QTest::newRow("no filter") << none << none << none << ALL;
    QTest::newRow("host: every row of the address, whatever its host name")
        << QStringList { "10.213.1.2" } << none << none
        << QStringList { "disk check", "no header here", "mark one", "note one" };
    QTest::newRow("host as shown is no address")
        << QStringList { "10.213.1.2/den-box" } << none << none << ALL;
    // Row 1 stays: the name is compared whole, so "player" does not hide "player2".
    QTest::newRow("app exact") << none << QStringList { "player" } << none
                               << QStringList { "disk full", "disk check", "no header here",
                                      "mark one", "note one" };
    QTest::newRow("app case-sensitive") << none << QStringList { "Player" } << none << ALL;
    QTest::newRow("message substring")
        << none << none << QStringList { "disk" }
        << QStringList { "started", "no header here", "mark one", "note one" };
    QTest::newRow("message case-sensitive") << none << none << QStringList { "Disk" } << ALL;
    // Values of one kind are alternatives, and the three kinds add up: the second host hides rows
    // 2 and 3, "player2" row 1 and "mark" row 4. Values that match nothing change nothing, so rows
    // 0 and 5 are left.
    QTest::newRow("several of each")
        << QStringList { "10.213.1.9", "10.213.1.3" } << QStringList { "x", "player2" }
        << QStringList { "zzz", "mark" } << QStringList { "started", "note one" };
    // A mark or note has an empty address, which equals the empty filter. Row 3 stays, because it
    // has an address even without a host name.
    QTest::newRow("empty host hides marks and notes")
        << QStringList { "" } << none << none
        << QStringList { "started", "disk full", "disk check", "no header here" };
    QTest::newRow("empty app hides rows without one")
        << none << QStringList { "" } << none
        << QStringList { "started", "disk full", "disk check" };
    // Any string contains the empty string, so no row is left.
    QTest::newRow("empty message hides all") << none << none << QStringList { "" } << QStringList();
    QTest::newRow("duplicates") << QStringList { "10.213.1.3", "10.213.1.3" } << none << none
                                << QStringList { "started", "disk full", "mark one", "note one" };
}

void TestLogFilter::filtersHideRows()
{
    QFETCH(QStringList, hosts);
    QFETCH(QStringList, processes);
    QFETCH(QStringList, messages);
    LogModel model;
    fill(model);
    LogFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    // The rows are in place before the filters, so each setter has to judge existing rows anew.
    // filterChangesKeepTheProxySound covers rows that arrive under a filter set earlier.
    proxy.setFilteredHosts(hosts);
    proxy.setFilteredProcesses(processes);
    proxy.setFilteredMessages(messages);
    QTEST(shownMessages(proxy), "shown");
    // Kept as given: nothing sorted or merged.
    QCOMPARE(proxy.filteredHosts(), hosts);
    QCOMPARE(proxy.filteredProcesses(), processes);
    QCOMPARE(proxy.filteredMessages(), messages);

    // Resetting shows every row again.
    proxy.setFilteredHosts({});
    proxy.setFilteredProcesses({});
    proxy.setFilteredMessages({});
    QCOMPARE(shownMessages(proxy), ALL);
}

void TestLogFilter::filterChangesKeepTheProxySound()
{
    LogModel model;
    LogFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    // The tester follows the proxy's signals and turns an inconsistency into a test failure, so it
    // must exist before the changes it is to watch.
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    proxy.setFilteredMessages({ "disk" });
    fill(model);
    QCOMPARE(proxy.rowCount(), 4);
    // A new row that a filter hides never shows.
    model.addEntry("<14> 1 t b a 1 9 disk again\n", QHostAddress("10.213.1.4"));
    QCOMPARE(proxy.rowCount(), 4);
    proxy.setFilteredHosts({ "10.213.1.3" });
    // Only one more row goes: of the two rows from this address, "disk check" is already hidden by
    // its message.
    QCOMPARE(proxy.rowCount(), 3);
    proxy.setFilteredMessages({});
    proxy.setFilteredHosts({});
    QCOMPARE(proxy.rowCount(), 7);
    model.clear();
    QCOMPARE(proxy.rowCount(), 0);
    model.addMark("after");
    QCOMPARE(shownMessages(proxy), QStringList { "after" });
}

void TestLogFilter::menuOverRowOffersItsValues()
{
    View v;
    QVERIFY(QTest::qWaitForWindowExposed(&v.view));

    // Each action in turn, over the second row (the sender with two names);
    // choosing it twice adds the value twice.
    const QStringList expected { "Filter on host: 10.213.1.2/den-renamed",
        "Filter on appname: player2", "Filter on message: 'disk full'", "Filter on message..." };
    // The values the actions carry, as opposed to their texts: the host action shows address and
    // name but filters on the address alone.
    const QStringList filters { "10.213.1.2", "player2", "disk full", "disk full" };
    // The host choice also takes row 0, which shares the address. The other two choices hide just
    // row 1, so their lists are equal.
    const QStringList rest[] = { { "disk check", "no header here", "mark one", "note one" },
        { "started", "disk check", "no header here", "mark one", "note one" },
        { "started", "disk check", "no header here", "mark one", "note one" } };
    // Stops before the fourth action, which opens a dialog and is covered by inputDialog.
    for (int choice = 0; choice < 3; ++choice) {
        QStringList shown, values;
        whenMenuShows([&](QMenu* menu) {
            shown = texts(menu);
            for (QAction* action : menu->actions())
                values << action->property("filter").toString();
            menu->actions().at(choice)->trigger();
            menu->actions().at(choice)->trigger();
        });
        v.openMenu(v.rowCentre(1));
        QCOMPARE(shown, expected);
        QCOMPARE(values, filters);
        const QStringList added { filters.at(choice), filters.at(choice) };
        QCOMPARE(v.proxy.filteredHosts(), choice == 0 ? added : QStringList());
        QCOMPARE(v.proxy.filteredProcesses(), choice == 1 ? added : QStringList());
        QCOMPARE(v.proxy.filteredMessages(), choice == 2 ? added : QStringList());
        QCOMPARE(shownMessages(v.proxy), rest[choice]);
        // The next round needs "disk full" to be the second row again, so the filters come off
        // before another menu opens.
        v.proxy.setFilteredHosts({});
        v.proxy.setFilteredProcesses({});
        v.proxy.setFilteredMessages({});
        QCOMPARE(shownMessages(v.proxy), ALL);
    }
}

void TestLogFilter::menuOverEmptySpace()
{
    View v;
    QVERIFY(QTest::qWaitForWindowExposed(&v.view));
    QVERIFY(!v.view.indexAt(v.belowRows()).isValid());
    QStringList shown;
    whenMenuShows([&](QMenu* menu) {
        shown = texts(menu);
        menu->actions().at(0)->trigger();
    });
    v.openMenu(v.belowRows());
    QCOMPARE(shown,
        (QStringList { "Filter on host: ", "Filter on appname: ", "Filter on message: ''",
            "Filter on message..." }));
    // An empty host hides the marks and notes.
    QCOMPARE(v.proxy.filteredHosts(), QStringList { "" });
    QCOMPARE(shownMessages(v.proxy),
        (QStringList { "started", "disk full", "disk check", "no header here" }));

    // An empty message hides every row.
    whenMenuShows([&](QMenu* menu) { menu->actions().at(2)->trigger(); });
    v.openMenu(v.belowRows());
    QCOMPARE(v.proxy.filteredMessages(), QStringList { "" });
    QCOMPARE(v.proxy.rowCount(), 0);
}

void TestLogFilter::inputDialog_data()
{
    QTest::addColumn<bool>("overRow");
    QTest::addColumn<QString>("entered");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("prefilled");
    QTest::addColumn<QStringList>("filters");

    QTest::newRow("accepted as offered") << true << QString("disk full") << true
                                         << QString("disk full") << QStringList { "disk full" };
    QTest::newRow("accepted edited") << true << QString("dis") << true << QString("disk full")
                                     << QStringList { "dis" };
    QTest::newRow("accepted empty") << true << QString() << true << QString("disk full")
                                    << QStringList();
    QTest::newRow("cancelled") << true << QString("dis") << false << QString("disk full")
                               << QStringList();
    // Accepting an empty field adds no filter, whereas the plain message action over empty space
    // adds an empty one that hides the whole table.
    QTest::newRow("empty space, accepted empty")
        << false << QString() << true << QString() << QStringList();
    QTest::newRow("empty space, accepted text")
        << false << QString("check") << true << QString() << QStringList { "check" };
}

void TestLogFilter::inputDialog()
{
    QFETCH(bool, overRow);
    QFETCH(QString, entered);
    QFETCH(bool, accept);
    View v;
    QVERIFY(QTest::qWaitForWindowExposed(&v.view));

    QString label, prefilled;
    // Stays false if the dialog is never reached, so the check below also proves that it showed.
    bool textMode = false;
    whenMenuShows([&](QMenu* menu) {
        // Armed before the trigger, because the dialog runs its event loop inside that call.
        whenDialogShows([&](QInputDialog* dialog) {
            label = dialog->labelText();
            prefilled = dialog->textValue();
            textMode = dialog->inputMode() == QInputDialog::TextInput;
            dialog->setTextValue(entered);
            if (accept)
                dialog->accept();
            else
                dialog->reject();
        });
        menu->actions().at(3)->trigger();
    });
    // ignoreMessage also fails the test when the message does not come, so it is requested only
    // for the cases that log it, and before the menu opens.
    if (accept && entered.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, "entered empty string for onFilterOnInputMessage");
    v.openMenu(overRow ? v.rowCentre(1) : v.belowRows());
    QCOMPARE(label, QString("Enter the substring to filter messages upon"));
    QVERIFY(textMode);
    QTEST(prefilled, "prefilled");
    QTEST(v.proxy.filteredMessages(), "filters");
    QVERIFY(v.proxy.filteredHosts().isEmpty() && v.proxy.filteredProcesses().isEmpty());
}

// The time stamps of the nodes and addresses with host names show whole,
// on one line, at the tracer's font.
void TestLogFilter::cellsShowWhole()
{
    View v;
    v.model.addEntry("<14> 1 2026-12-14T09:12:44.250Z living-room-player player 1 1 long names\n",
        QHostAddress("192.168.100.200"));
    v.model.addEntry("<14> 1 2026-12-14T09:12:44.250Z study-mac Source 1 1 short\n",
        QHostAddress("10.0.1.12"));
    v.view.setFont(QFont("Arial", 10));
    // Called once the font and the long rows are in place, so that the widths are set for the
    // final content.
    v.view.sizeColumns();
    QVERIFY(QTest::qWaitForWindowExposed(&v.view));
    QVERIFY(!v.view.wordWrap());
    for (int row = v.proxy.rowCount() - 2; row < v.proxy.rowCount(); ++row) {
        for (int column : { 0, 1 }) {
            const QModelIndex index = v.proxy.index(row, column);
            QVERIFY2(v.view.sizeHintForIndex(index).width() <= v.view.columnWidth(column),
                qPrintable(QString("%1: %2 > %3").arg(index.data().toString())
                               .arg(v.view.sizeHintForIndex(index).width())
                               .arg(v.view.columnWidth(column))));
        }
    }
}

ORVANE_GUI_TEST_MAIN(TestLogFilter)
#include "tst_logfilter.moc"
