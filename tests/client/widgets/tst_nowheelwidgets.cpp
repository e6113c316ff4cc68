#include "TestMain.h"

#include "ListViewComboBox.h"
#include "TabWidgetNoWheel.h"
#include "WidgetProbes.h"

#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <memory>

namespace {

// One notch of the wheel, downwards, at pos; delivered as a turn of the
// user's is (spontaneous), so an event left unaccepted travels on to the
// parents.
void turnWheel(QWidget* widget, const QPoint& pos)
{
    QWheelEvent event(QPointF(pos), QPointF(widget->mapToGlobal(pos)), QPoint(), QPoint(0, -120),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    // Through notify itself: sendEvent would clear the spontaneous flag.
    qApp->notify(widget, &event);
}

// A scroll area, scrolled part way, whose tall content holds widget at its top.
QScrollArea* scrollAreaAround(QWidget* widget)
{
    auto* area = new QScrollArea;
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(widget);
    layout->addStretch();
    content->setMinimumHeight(2000);
    area->setWidget(content);
    area->resize(300, 200);
    return area;
}

}

class TestNoWheelWidgets : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void comboIgnoresWheel_data();
    void comboIgnoresWheel();
    void comboPopupTakesStyleSheet();
    void tabBarIgnoresWheel_data();
    void tabBarIgnoresWheel();
};

// Under the client's own style sheet, as the widgets run.
void TestNoWheelWidgets::initTestCase()
{
    QVERIFY(!WidgetProbes::useClientStyleSheet().isEmpty());
}

void TestNoWheelWidgets::comboIgnoresWheel_data()
{
    QTest::addColumn<bool>("noWheel");
    QTest::addColumn<bool>("indexMoves");

    QTest::newRow("list-view combo box") << true << false;
    // The plain combo box shows the turn reaches the box.
    QTest::newRow("plain combo box") << false << true;
}

void TestNoWheelWidgets::comboIgnoresWheel()
{
    QFETCH(bool, noWheel);
    QFETCH(bool, indexMoves);

    QComboBox* combo = noWheel ? new ListViewComboBox : new QComboBox;
    combo->addItems({QStringLiteral("Kitchen"), QStringLiteral("Lounge"), QStringLiteral("Study")});
    std::unique_ptr<QScrollArea> area(scrollAreaAround(combo));
    area->show();
    QVERIFY(QTest::qWaitForWindowExposed(area.get()));
    area->verticalScrollBar()->setValue(10);
    combo->setCurrentIndex(1);

    turnWheel(combo, combo->rect().center());
    QCOMPARE(combo->currentIndex(), indexMoves ? 2 : 1);
    QCOMPARE(area->verticalScrollBar()->value(), 10);

    // Control: the same turn over the content scrolls the area.
    turnWheel(area->widget(), QPoint(5, 1000));
    QVERIFY(area->verticalScrollBar()->value() > 10);
}

// The popup's container is a private class of Qt's, named as it is in 5.15;
// the box finds it by that name.
void TestNoWheelWidgets::comboPopupTakesStyleSheet()
{
    ListViewComboBox combo;
    QVERIFY(qobject_cast<QListView*>(combo.view()));
    QWidget* container = nullptr;
    for (QWidget* child : combo.findChildren<QWidget*>()) {
        if (qstrcmp(child->metaObject()->className(), "QComboBoxPrivateContainer") == 0)
            container = child;
    }
    QVERIFY2(container, "the popup container is no longer a QComboBoxPrivateContainer");
    QVERIFY(container->testAttribute(Qt::WA_StyleSheet));
    QVERIFY(container->isAncestorOf(combo.view()));
}

void TestNoWheelWidgets::tabBarIgnoresWheel_data()
{
    QTest::addColumn<bool>("noWheel");
    QTest::newRow("tab widget without wheel") << true;
    // The plain tab widget shows the turn reaches the tab bar.
    QTest::newRow("plain tab widget") << false;
}

void TestNoWheelWidgets::tabBarIgnoresWheel()
{
    QFETCH(bool, noWheel);
    std::unique_ptr<QTabWidget> tabs(noWheel ? new TabWidgetNoWheel : new QTabWidget);
    QScrollArea* page = scrollAreaAround(new QWidget);
    tabs->addTab(page, QStringLiteral("Charts"));
    tabs->addTab(new QWidget, QStringLiteral("Genres"));
    tabs->addTab(new QWidget, QStringLiteral("Decades"));
    tabs->resize(400, 300);
    tabs->show();
    QVERIFY(QTest::qWaitForWindowExposed(tabs.get()));

    QTabBar* bar = tabs->tabBar();
    turnWheel(bar, bar->tabRect(0).center());
    QCOMPARE(tabs->currentIndex() == 0, noWheel);

    // Inside a page the wheel still scrolls.
    tabs->setCurrentIndex(0);
    QCOMPARE(page->verticalScrollBar()->value(), 0);
    turnWheel(page->widget(), QPoint(5, 5));
    QVERIFY(page->verticalScrollBar()->value() > 0);
}

ORVANE_GUI_TEST_MAIN(TestNoWheelWidgets)
#include "tst_nowheelwidgets.moc"
