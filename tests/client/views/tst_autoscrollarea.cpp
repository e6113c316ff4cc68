#include "TestMain.h"

#include "AutoScrollArea.h"

#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>

#include <memory>

namespace {

// An area of the given height over 1000 pixels of content, scrolled to the
// value.
std::unique_ptr<AutoScrollArea> areaOf(int height, int value)
{
    auto area = std::make_unique<AutoScrollArea>();
    area->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    content->setFixedSize(150, 1000);
    area->setWidget(content);
    area->resize(200, height);
    area->show();
    area->verticalScrollBar()->setValue(value);
    return area;
}

void tick(AutoScrollArea& area)
{
    QMetaObject::invokeMethod(&area, "onTimeout");
}

// A drag event of track ids at the position, sent where a drag arrives.
template <typename Event>
bool sendDrag(AutoScrollArea& area, const QPoint& at)
{
    QMimeData data;
    data.setData("application/orvane-tracklist", "1,2");
    Event event(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    event.ignore();
    QApplication::sendEvent(area.viewport(), &event);
    return event.isAccepted();
}

}

Q_DECLARE_METATYPE(QList<int>)

// The side bar's scroll area: drag positions near its edges make it scroll
// by itself, by ticks of its timer, until the drag moves away, leaves or
// drops.
class TestAutoScrollArea : public QObject
{
    Q_OBJECT
private slots:
    void construction()
    {
        AutoScrollArea area;
        QCOMPARE(area.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(area.acceptDrops());
        QVERIFY(!area.isScrolling());
    }

    // Each row: a drag held at y, then the scroll value after each tick.
    void positions_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("y");
        QTest::addColumn<bool>("scrolling");
        QTest::addColumn<QList<int>>("values");
        QTest::newRow("y 10 up to the top") << 200 << 25 << 10 << true << QList<int> {15, 5, 0, 0};
        QTest::newRow("y 49 up") << 200 << 50 << 49 << true << QList<int> {40, 30};
        QTest::newRow("y 50 still") << 200 << 50 << 50 << false << QList<int> {50};
        QTest::newRow("middle still") << 200 << 50 << 100 << false << QList<int> {50, 50};
        QTest::newRow("y 150 still") << 200 << 50 << 150 << false << QList<int> {50};
        QTest::newRow("y 151 down") << 200 << 50 << 151 << true << QList<int> {60, 70};
        QTest::newRow("down to the end") << 200 << 785 << 190 << true << QList<int> {795, 800, 800};
        QTest::newRow("short area, both margins: down") << 90 << 0 << 45 << true << QList<int> {10, 20};
        QTest::newRow("short area at its top: up") << 90 << 30 << 0 << true << QList<int> {20};
    }

    void positions()
    {
        QFETCH(int, height);
        QFETCH(int, start);
        QFETCH(int, y);
        QFETCH(bool, scrolling);
        QFETCH(QList<int>, values);
        std::unique_ptr<AutoScrollArea> area = areaOf(height, start);
        QCOMPARE(area->viewport()->height(), height);
        QCOMPARE(area->verticalScrollBar()->value(), start);
        area->onDrag(QPoint(20, y));
        QCOMPARE(area->isScrolling(), scrolling);
        QCOMPARE(area->inMargin(QPoint(20, y)), scrolling);
        for (int value : values) {
            tick(*area);
            QCOMPARE(area->verticalScrollBar()->value(), value);
        }
    }

    // Moving out of the margin, leaving and dropping stop at once; only a
    // position in a margin starts again.
    void stops()
    {
        std::unique_ptr<AutoScrollArea> area = areaOf(200, 100);
        area->onEnter(QPoint(20, 10));
        QVERIFY(area->isScrolling());
        area->onDrag(QPoint(20, 100));
        QVERIFY(!area->isScrolling());
        area->onDrag(QPoint(20, 190));
        QVERIFY(area->isScrolling());
        area->onLeave();
        QVERIFY(!area->isScrolling());
        area->onDrag(QPoint(20, 10));
        QVERIFY(area->isScrolling());
        area->onDrop(QPoint(20, 10));
        QVERIFY(!area->isScrolling());
        area->onDrag(QPoint(20, 120));
        QVERIFY(!area->isScrolling());
    }

    // The timer's own ticks scroll 10 pixels each.
    void timerTicks()
    {
        std::unique_ptr<AutoScrollArea> area = areaOf(200, 30);
        QSignalSpy moved(area->verticalScrollBar(), &QScrollBar::valueChanged);
        area->onDrag(QPoint(20, 10));
        QTRY_COMPARE_WITH_TIMEOUT(area->verticalScrollBar()->value(), 0, 20000);
        QCOMPARE(moved.count(), 3);
        QCOMPARE(moved.at(0).at(0).toInt(), 20);
        QCOMPARE(moved.at(1).at(0).toInt(), 10);
        QVERIFY(area->isScrolling());
        area->onLeave();
    }

    // Drag events arriving at the area start and stop the scrolling.
    void dragEvents()
    {
        std::unique_ptr<AutoScrollArea> area = areaOf(200, 100);
        QVERIFY(sendDrag<QDragEnterEvent>(*area, QPoint(20, 10)));
        QVERIFY(area->isScrolling());
        sendDrag<QDragMoveEvent>(*area, QPoint(20, 100));
        QVERIFY(!area->isScrolling());
        sendDrag<QDragMoveEvent>(*area, QPoint(20, 195));
        QVERIFY(area->isScrolling());
        tick(*area);
        QCOMPARE(area->verticalScrollBar()->value(), 110);
        QDragLeaveEvent leave;
        QApplication::sendEvent(area->viewport(), &leave);
        QVERIFY(!area->isScrolling());
        sendDrag<QDragEnterEvent>(*area, QPoint(20, 5));
        QVERIFY(area->isScrolling());
        sendDrag<QDropEvent>(*area, QPoint(20, 5));
        QVERIFY(!area->isScrolling());
    }
};

ORVANE_GUI_TEST_MAIN(TestAutoScrollArea)
#include "tst_autoscrollarea.moc"
