#include "TestMain.h"

#include "BreadCrumb.h"
#include "PageStack.h"
#include "WidgetProbes.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QVBoxLayout>

using namespace WidgetProbes;

namespace {

// A stack in a window that carries the application sheet, as the client's
// pages do.
struct StyledStack
{
    StyledStack()
    {
        window.setStyleSheet(qApp->styleSheet());
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(stack);
        window.resize(600, 300);
        window.show();
    }

    // Pushes a page named after its position ("Page 1" first), or without a
    // name. Its field takes the tab focus, as the fields of real pages do.
    QWidget* push(bool named = true)
    {
        auto* page = new QWidget;
        (new QVBoxLayout(page))->addWidget(new QLineEdit);
        if (named)
            page->setProperty("PageName", QStringLiteral("Page %1").arg(stack->depth() + 1));
        stack->pushPage(page);
        return page;
    }

    // The crumbs in their row, left to right, read from the row's layout.
    QList<BreadCrumb*> crumbs() const
    {
        QList<BreadCrumb*> list;
        QLayout* row = stack->findChild<QWidget*>(QStringLiteral("breadcrumbbox"))->layout();
        for (int i = 0; i < row->count(); ++i) {
            if (auto* crumb = qobject_cast<BreadCrumb*>(row->itemAt(i)->widget()))
                list << crumb;
        }
        return list;
    }

    QWidget window;
    PageStack* stack = new PageStack;
};

// The share of a crumb's arrow area (its right 24 pixels) whose pixels are
// near the colour.
double arrowShare(BreadCrumb* crumb, QColor colour)
{
    const QImage image = render(crumb);
    int hits = 0, total = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = image.width() - 24; x < image.width(); ++x) {
            ++total;
            if (near(image.pixelColor(x, y), colour, 24))
                ++hits;
        }
    }
    return total ? double(hits) / total : 0;
}

void processDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}

class TestPageStack : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(!useClientStyleSheet().isEmpty());
    }

    void pushesRenumberTheCrumbsAndShowTheirArrows()
    {
        StyledStack s;
        QSignalSpy changed(s.stack, &PageStack::pageChanged);
        QWidget* first = s.push();
        QWidget* second = s.push();
        QWidget* third = s.push();
        QCOMPARE(changed.count(), 3);
        QCOMPARE(s.stack->depth(), 3);
        QCOMPARE(s.stack->nthItem(0), first);
        QCOMPARE(s.stack->nthItem(1), second);
        QCOMPARE(s.stack->top(), third);
        QCOMPARE(third->parentWidget(), s.stack);
        QCOMPARE(s.window.focusWidget(), third);

        const QList<BreadCrumb*> crumbs = s.crumbs();
        QCOMPARE(crumbs.size(), 3);
        QCOMPARE(crumbs.at(0)->text(), QStringLiteral("Page 1"));
        QCOMPARE(crumbs.at(2)->text(), QStringLiteral("Page 3"));
        QCOMPARE(crumbs.at(0)->depth(), 2);
        QCOMPARE(crumbs.at(1)->depth(), 1);
        QCOMPARE(crumbs.at(2)->depth(), 0);
        for (BreadCrumb* crumb : crumbs)
            QCOMPARE(crumb->objectName(), QStringLiteral("breadcrumb"));

        // The arrows of the skins: blue for the current page, mid grey for
        // the one before it, dark grey further down.
        const QColor selected(0x79, 0x96, 0xbe), next(0x7e, 0x7e, 0x7e), other(0x50, 0x50, 0x50);
        QTRY_VERIFY(arrowShare(crumbs.at(2), selected) > 0.3);
        QVERIFY(arrowShare(crumbs.at(2), next) < 0.05 && arrowShare(crumbs.at(2), other) < 0.05);
        QVERIFY(arrowShare(crumbs.at(1), next) > 0.3);
        QVERIFY(arrowShare(crumbs.at(1), selected) < 0.05 && arrowShare(crumbs.at(1), other) < 0.05);
        QVERIFY(arrowShare(crumbs.at(0), other) > 0.3);
        QVERIFY(arrowShare(crumbs.at(0), selected) < 0.05 && arrowShare(crumbs.at(0), next) < 0.05);
        // The crumb's own ground is the light gradient, and the box behind
        // the row the light grey of the sheet.
        const QImage leftmost = render(crumbs.at(0));
        const QColor ground = leftmost.pixelColor(3, leftmost.height() / 2);
        QVERIFY2(ground.lightness() > 200, qPrintable(ground.name()));
        auto* box = s.stack->findChild<QWidget*>(QStringLiteral("breadcrumbbox"));
        const QImage boxImage = render(box);
        QVERIFY(near(boxImage.pixelColor(boxImage.width() - 5, boxImage.height() / 2),
                     QColor(0xf1, 0xf1, 0xf1)));
    }

    void unnamedPageGetsAnEmptyCrumbOfTheSheetsSize()
    {
        StyledStack s;
        s.push(false);
        QTRY_VERIFY(s.crumbs().value(0) && s.crumbs().at(0)->isVisible());
        BreadCrumb* crumb = s.crumbs().at(0);
        QVERIFY(crumb->text().isEmpty());
        QVERIFY2(crumb->width() >= 60 && crumb->height() >= 29,
                 qPrintable(QStringLiteral("%1x%2").arg(crumb->width()).arg(crumb->height())));
    }

    void clickingTheLeftmostCrumbLeavesOnePage()
    {
        StyledStack s;
        QList<QPointer<QWidget>> pages;
        for (int i = 0; i < 4; ++i)
            pages << s.push();
        QList<QPointer<BreadCrumb>> crumbs;
        for (BreadCrumb* crumb : s.crumbs())
            crumbs << crumb;
        QSignalSpy changed(s.stack, &PageStack::pageChanged);
        QTest::mouseClick(crumbs.at(0), Qt::LeftButton);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(s.stack->depth(), 1);
        QCOMPARE(s.stack->top(), pages.at(0).data());
        QCOMPARE(s.crumbs().size(), 1);
        QCOMPARE(s.crumbs().at(0)->depth(), 0);
        QCOMPARE(s.window.focusWidget(), pages.at(0).data());
        // Deleted once control returns to the event loop.
        QVERIFY(pages.at(3));
        processDeferredDeletes();
        for (int i = 1; i < 4; ++i) {
            QVERIFY(!pages.at(i));
            QVERIFY(!crumbs.at(i));
        }
        QVERIFY(pages.at(0));
        QVERIFY(crumbs.at(0));
    }

    void popAndPopToKeepTheirPage()
    {
        StyledStack s;
        QWidget* bottom = s.push();
        QSignalSpy changed(s.stack, &PageStack::pageChanged);

        // One page: pop leaves it and says nothing.
        s.stack->pop();
        QCOMPARE(s.stack->depth(), 1);
        QCOMPARE(changed.count(), 0);

        // A crumb of another stack (or none) changes nothing.
        BreadCrumb foreign(QStringLiteral("elsewhere"));
        s.stack->popTo(&foreign);
        s.stack->popTo(nullptr);
        QCOMPARE(s.stack->depth(), 1);
        QCOMPARE(changed.count(), 0);

        // popAll on one page refocuses it and reports it once.
        auto* other = new QPushButton(&s.window);
        other->show();
        other->setFocus();
        QCOMPARE(s.window.focusWidget(), other);
        s.stack->popAll();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(s.stack->top(), bottom);
        QCOMPARE(s.window.focusWidget(), bottom);

        // pop on two pages goes back to the first and deletes the second later.
        QPointer<QWidget> second = s.push();
        changed.clear();
        s.stack->pop();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(s.stack->depth(), 1);
        QCOMPARE(s.stack->top(), bottom);
        QCOMPARE(s.crumbs().size(), 1);
        processDeferredDeletes();
        QVERIFY(!second);
    }

    void emptyStackIgnoresPops()
    {
        PageStack stack;
        QSignalSpy changed(&stack, &PageStack::pageChanged);
        stack.pop();
        stack.popAll();
        QCOMPARE(stack.depth(), 0);
        QCOMPARE(changed.count(), 0);
    }

    // The lower crumbs are chained with n - 2 links, the top crumb left out:
    // a crumb not linked to the next is followed by a page's field.
    void tabLinks_data()
    {
        QTest::addColumn<int>("crumbs");
        QTest::addColumn<int>("links");
        QTest::newRow("one") << 1 << 0;
        QTest::newRow("two") << 2 << 0;
        QTest::newRow("three") << 3 << 1;
        QTest::newRow("four") << 4 << 2;
    }

    void tabLinks()
    {
        QFETCH(int, crumbs);
        QFETCH(int, links);
        StyledStack s;
        for (int i = 0; i < crumbs; ++i)
            s.push();
        const QList<BreadCrumb*> row = s.crumbs();
        int found = 0;
        for (int i = 0; i + 1 < row.size(); ++i) {
            QWidget* next = row.at(i)->nextInFocusChain();
            while (!(next->focusPolicy() & Qt::TabFocus))
                next = next->nextInFocusChain();
            if (next == row.at(i + 1))
                ++found;
        }
        QCOMPARE(found, links);
    }

    // Only the top page shows: a lower page is out of the layout and
    // hidden, and comes back when the pages above it go; popped pages
    // leave sight at once.
    void onlyTheTopPageShows()
    {
        StyledStack s;
        QWidget* first = s.push();
        QWidget* second = s.push();
        QWidget* third = s.push();
        QCOMPARE(first->parentWidget(), s.stack);
        QVERIFY(first->isHidden() && second->isHidden());
        QVERIFY(third->isVisible());
        QCOMPARE(s.stack->layout()->indexOf(first), -1);
        QCOMPARE(s.stack->layout()->indexOf(second), -1);
        s.stack->pop();
        QVERIFY(third->isHidden());
        QVERIFY(second->isVisible());
        QVERIFY(first->isHidden());
        QVERIFY(s.stack->layout()->indexOf(second) >= 0);
        s.stack->popAll();
        QVERIFY(second->isHidden());
        QVERIFY(first->isVisible());
        QVERIFY(s.stack->layout()->indexOf(first) >= 0);
        QCOMPARE(s.window.focusWidget(), first);
        // The crumbs' row is the stack's top strip, never painted over.
        auto* box = s.stack->findChild<QWidget*>(QStringLiteral("breadcrumbbox"));
        QTRY_COMPARE(first->geometry().top(), box->geometry().bottom() + 1);
    }

    // Pushed before the stack is first shown, lower pages never got a
    // place: they must not show over the crumbs when it is.
    void pagesPushedBeforeShowStayCovered()
    {
        QWidget window;
        window.setStyleSheet(qApp->styleSheet());
        auto* stack = new PageStack;
        (new QVBoxLayout(&window))->addWidget(stack);
        auto* root = new QWidget;
        auto* child = new QWidget;
        root->setProperty("PageName", QStringLiteral("Root"));
        child->setProperty("PageName", QStringLiteral("Child"));
        stack->pushPage(root);
        stack->pushPage(child);
        window.resize(600, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!root->isVisible());
        QVERIFY(child->isVisible());
        const QList<BreadCrumb*> crumbs = stack->findChildren<BreadCrumb*>();
        QCOMPARE(crumbs.size(), 2);
        for (BreadCrumb* crumb : crumbs)
            QVERIFY(crumb->isVisible());
        // The crumbs own their strip: the window shows them, not a page.
        const QImage shot = window.grab().toImage();
        for (BreadCrumb* crumb : crumbs) {
            const QImage alone = render(crumb);
            const QPoint ground(3, alone.height() / 2);
            const QColor shown = shot.pixelColor(crumb->mapTo(&window, ground));
            QVERIFY2(near(shown, alone.pixelColor(ground)), qPrintable(shown.name()));
        }
    }

    // A page its owner hid stays hidden on the stack; one the stack hid
    // comes back.
    void ownersHiddenPageStaysHidden()
    {
        StyledStack s;
        QWidget* first = s.push();
        auto* hidden = new QWidget;
        hidden->hide();
        s.stack->pushPage(hidden);
        QVERIFY(hidden->isHidden());
        s.push();
        s.stack->pop();
        QVERIFY(hidden->isHidden());
        s.stack->pop();
        QVERIFY(first->isVisible());
    }

    // Each depth written re-applies the sheet: the application's, or
    // without one the crumb's own.
    void depthReappliesTheSheet()
    {
        BreadCrumb crumb(QStringLiteral("crumb"));
        QSignalSpy depthChanged(&crumb, &BreadCrumb::depthChanged);
        crumb.setDepth(0);
        QCOMPARE(depthChanged.count(), 1);
        QCOMPARE(crumb.styleSheet(), qApp->styleSheet());

        const QString application = qApp->styleSheet();
        qApp->setStyleSheet(QString());
        const QString own = QStringLiteral("#breadcrumb { color: #102030; }"
                                           "#breadcrumb[depth=\"1\"] { color: #a0b0c0; }");
        crumb.setStyleSheet(own);
        crumb.ensurePolished();
        QCOMPARE(crumb.palette().color(QPalette::ButtonText), QColor(0x10, 0x20, 0x30));
        crumb.setDepth(1);
        QCOMPARE(crumb.styleSheet(), own);
        QCOMPARE(crumb.palette().color(QPalette::ButtonText), QColor(0xa0, 0xb0, 0xc0));
        qApp->setStyleSheet(application);
    }

    // A crumb's name ends clear of its arrow (the right 24 pixels).
    void crumbTextClearsItsArrow()
    {
        StyledStack s;
        auto* page = new QWidget;
        page->setProperty("PageName", QStringLiteral("Paging Server"));
        s.stack->pushPage(page);
        s.push();
        for (BreadCrumb* crumb : s.crumbs()) {
            const QImage image = render(crumb);
            const int arrow = image.width() - 24;
            int lastInk = -1;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < arrow; ++x) {
                    if (image.pixelColor(x, y).lightness() < 60)
                        lastInk = qMax(lastInk, x);
                }
            }
            QVERIFY2(lastInk >= 0, qPrintable(crumb->text()));
            QVERIFY2(lastInk <= arrow - 4, qPrintable(crumb->text() + ": " + QString::number(arrow - lastInk)));
        }
    }

    void fullStackDestroyedClean()
    {
        QPointer<QWidget> page;
        {
            StyledStack s;
            for (int i = 0; i < 5; ++i)
                page = s.push();
            s.stack->popTo(s.crumbs().at(2));
        }
        processDeferredDeletes();
        QVERIFY(!page);
    }
};

ORVANE_GUI_TEST_MAIN(TestPageStack)
#include "tst_pagestack.moc"
