/*
 * Checks how a ToplevelDialog is set up and how its exec() starts, ends and reports back. Since
 * exec() does not return until the dialog ends, a test first queues its action with later() and
 * then calls exec(), whose event loop runs that action. Queued after exec(), the action would come
 * too late to end it. The expected results are 1 for an accept, 0 for a reject, a closed page or a
 * deleted dialog, and -1 for a nested call.
 */
#include "TestMain.h"

#include "ToplevelDialog.h"

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>

#include <functional>

namespace {

enum class Ending { Accept, Reject, ClosePage };

// Counts the calls of its own accept() and reject().
class CountingDialog : public ToplevelDialog
{
    Q_OBJECT
public:
    int accepts = 0;
    int rejects = 0;

public slots:
    void accept() override
    {
        ++accepts;
        ToplevelDialog::accept();
    }
    void reject() override
    {
        ++rejects;
        ToplevelDialog::reject();
    }
};

// Runs work on the event loop that is running once the caller waits.
void later(const std::function<void()>& work)
{
    // The queued lambdas capture the caller's locals by reference, so the caller must stay in
    // exec() until they have run.
    QTimer::singleShot(0, qApp, work);
}

}

Q_DECLARE_METATYPE(Ending)

class TestToplevelDialog : public QObject
{
    Q_OBJECT
private slots:
    void construction();
    void execEnds_data();
    void execEnds();
    void pageClosedWithoutExec();
    void modality_data();
    void modality();
    void acceptBeforeExec();
    void nestedExecIsRefused();
    void deletedDuringExec_data();
    void deletedDuringExec();
};

void TestToplevelDialog::construction()
{
    QWidget parent;
    // The cast gives both list entries one type, without which the list would not compile. The
    // dialog goes at the end of each pass, before the parent, so the parent never deletes an
    // object on the stack.
    for (QWidget* parentWidget : {static_cast<QWidget*>(nullptr), &parent}) {
        ToplevelDialog dialog(parentWidget);
        QCOMPARE(dialog.size(), QSize(600, 400));
        QCOMPARE(dialog.windowModality(), Qt::ApplicationModal);
        QVERIFY(dialog.isWindow());
        QCOMPARE(dialog.windowType(), Qt::Dialog);
        const Qt::WindowFlags flags = dialog.windowFlags();
        QVERIFY(flags & Qt::CustomizeWindowHint);
        for (Qt::WindowType hint :
            {Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint,
                Qt::WindowContextHelpButtonHint, Qt::WindowCloseButtonHint,
                Qt::MacWindowToolBarButtonHint})
            QVERIFY2(!(flags & hint), QByteArray::number(int(hint), 16));
    }
}

void TestToplevelDialog::execEnds_data()
{
    QTest::addColumn<bool>("subclass");
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<int>("result");

    QTest::newRow("accept") << false << Ending::Accept << 1;
    QTest::newRow("reject") << false << Ending::Reject << 0;
    QTest::newRow("page closed") << false << Ending::ClosePage << 0;
    QTest::newRow("subclass, accept") << true << Ending::Accept << 1;
    QTest::newRow("subclass, page closed") << true << Ending::ClosePage << 0;
}

void TestToplevelDialog::execEnds()
{
    QFETCH(bool, subclass);
    QFETCH(Ending, ending);
    QFETCH(int, result);

    std::unique_ptr<ToplevelDialog> dialog(subclass ? new CountingDialog : new ToplevelDialog);
    auto* page = new QLabel(QStringLiteral("page"));
    dialog->setCentralWidget(page);
    QSignalSpy accepted(dialog.get(), &ToplevelDialog::accepted);
    QSignalSpy rejected(dialog.get(), &ToplevelDialog::rejected);
    QSignalSpy finished(dialog.get(), &ToplevelDialog::finished);
    // finished comes last.
    QList<QString> order;
    connect(dialog.get(), &ToplevelDialog::accepted, [&] { order << "accepted"; });
    connect(dialog.get(), &ToplevelDialog::rejected, [&] { order << "rejected"; });
    connect(dialog.get(), &ToplevelDialog::finished, [&] { order << "finished"; });

    bool visibleWhileRunning = false;
    later([&] {
        visibleWhileRunning = dialog->isVisible();
        switch (ending) {
        case Ending::Accept:
            dialog->accept();
            break;
        case Ending::Reject:
            dialog->reject();
            break;
        case Ending::ClosePage:
            page->close();
            break;
        }
    });
    QCOMPARE(dialog->exec(), result);

    QVERIFY(visibleWhileRunning);
    // Ending exec() leaves the dialog on screen; hiding it is not part of the run.
    QVERIFY(dialog->isVisible());
    // Exactly one of the two signals fires: result 1 needs accepted once and rejected not at all,
    // result 0 the reverse.
    QCOMPARE(accepted.count(), result == 1 ? 1 : 0);
    QCOMPARE(rejected.count(), result == 0 ? 1 : 0);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toInt(), result);
    QCOMPARE(order.last(), QStringLiteral("finished"));
    // The cast yields null for a plain ToplevelDialog, so only the subclass rows get here. Closing
    // the page must reach the overridden reject() exactly once, not end the run without the
    // subclass knowing.
    if (auto* counting = qobject_cast<CountingDialog*>(dialog.get())) {
        QCOMPARE(counting->accepts, result == 1 ? 1 : 0);
        QCOMPARE(counting->rejects, result == 0 ? 1 : 0);
    }
}

// Outside exec() a closed page hides the dialog but emits no signal. Counts cannot be negative, so
// a sum of 0 means each one is 0.
void TestToplevelDialog::pageClosedWithoutExec()
{
    ToplevelDialog dialog;
    auto* page = new QLabel(QStringLiteral("page"));
    dialog.setCentralWidget(page);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QSignalSpy accepted(&dialog, &ToplevelDialog::accepted);
    QSignalSpy rejected(&dialog, &ToplevelDialog::rejected);
    QSignalSpy finished(&dialog, &ToplevelDialog::finished);

    QVERIFY(page->close());
    QVERIFY(!dialog.isVisible());
    QCOMPARE(accepted.count() + rejected.count() + finished.count(), 0);
}

void TestToplevelDialog::modality_data()
{
    QTest::addColumn<bool>("modal");
    QTest::newRow("modal") << true;
    QTest::newRow("not modal") << false;
}

void TestToplevelDialog::modality()
{
    QFETCH(bool, modal);

    ToplevelDialog dialog;
    dialog.setModal(modal);
    QCOMPARE(dialog.windowModality(), modal ? Qt::ApplicationModal : Qt::NonModal);
    // A marker that is never dereferenced. Null is the right answer for the row that is not modal,
    // so a null start value could pass for a real reading.
    QWidget* activeModal = reinterpret_cast<QWidget*>(1);
    bool ran = false;
    later([&] {
        activeModal = QApplication::activeModalWidget();
        ran = true;
        dialog.accept();
    });
    QCOMPARE(dialog.exec(), 1);
    QVERIFY(ran);
    QCOMPARE(activeModal, modal ? &dialog : nullptr);
}

void TestToplevelDialog::acceptBeforeExec()
{
    ToplevelDialog dialog;
    QSignalSpy accepted(&dialog, &ToplevelDialog::accepted);
    QSignalSpy finished(&dialog, &ToplevelDialog::finished);
    // With no run to end, accept() still emits both signals at once.
    dialog.accept();
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toInt(), 1);

    // The earlier accept() does not end the next run.
    later([&] { dialog.reject(); });
    QCOMPARE(dialog.exec(), 0);
    QCOMPARE(accepted.count(), 1);
}

void TestToplevelDialog::nestedExecIsRefused()
{
    ToplevelDialog dialog;
    int nested = 0;
    later([&] {
        // Must be set before the call that warns; the test fails if the warning does not come.
        QTest::ignoreMessage(QtWarningMsg, "ToplevelDialog::exec: the dialog is already running");
        nested = dialog.exec();
        // The refused call must leave the outer run intact, so this accept() still ends it with 1.
        dialog.accept();
    });
    QCOMPARE(dialog.exec(), 1);
    QCOMPARE(nested, -1);
    // And it runs again afterwards.
    later([&] { dialog.reject(); });
    QCOMPARE(dialog.exec(), 0);
}

void TestToplevelDialog::deletedDuringExec_data()
{
    QTest::addColumn<bool>("viaParent");
    QTest::newRow("dialog deleted") << false;
    QTest::newRow("parent deleted") << true;
}

void TestToplevelDialog::deletedDuringExec()
{
    QFETCH(bool, viaParent);

    auto* parent = new QWidget;
    QPointer<ToplevelDialog> dialog = new ToplevelDialog(parent);
    dialog->setCentralWidget(new QLabel(QStringLiteral("page")));
    later([&] {
        if (viaParent)
            delete parent;
        else
            delete dialog.data();
    });
    // The dialog dies while its own exec() is still on the stack, so exec() must notice this and
    // return 0 without using the object again.
    QCOMPARE(dialog->exec(), 0);
    QVERIFY(dialog.isNull());
    // In the other row the lambda has already deleted the parent.
    if (!viaParent)
        delete parent;
}

ORVANE_GUI_TEST_MAIN(TestToplevelDialog)
#include "tst_topleveldialog.moc"
