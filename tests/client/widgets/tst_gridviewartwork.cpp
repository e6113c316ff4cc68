#include "TestMain.h"

#include "ImageServer.h"
#include "../model/StandInNode.h"

#include "ClientImageCache.h"
#include "GridView.h"
#include "GridViewItem.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "WidgetProbes.h"
#include "client/model/ItemRoles.h"

#include <QRegularExpression>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <unistd.h>

// The grid's artwork loading against the artwork cache bound to a master
// stand-in, the covers' artwork ids URLs of a Python image server on
// 127.0.0.1 whose log shows which covers asked, and in which order.
class TestGridViewArtwork : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void visibleRowsFirstThenBelowThenAbove();
    void scrollingEndToEndKeepsAFewLoaded();

private:
    // The cover numbers asked since the log line `from`, in order.
    QList<int> askedSince(int from);
    bool windowLoaded(const GridView& grid) const;

    QTemporaryDir m_dir;
    ImageServer m_server;
    std::unique_ptr<LocalPellor> m_masterStandIn;
    QSharedPointer<Node> m_master;
    QStandardItemModel m_model;
};

void TestGridViewArtwork::initTestCase()
{
    Settings::initWithIni(m_dir.filePath("settings.ini"));
    QVERIFY(!WidgetProbes::useClientStyleSheet().isEmpty());
    QByteArray line;
    QVERIFY2(m_server.start(&line) != 0, line.constData());
    m_master = connectToStandIn(m_masterStandIn, {"--master"}, {"master"});
    QVERIFY(m_master);
    ClientImageCache::instance()->initWithMaster(m_master);

    for (int i = 0; i < 2000; ++i) {
        auto* item = new QStandardItem;
        item->setData(QStringLiteral("Album %1").arg(i), ItemRoles::FirstLineRole);
        item->setData(QStringLiteral("Artist"), ItemRoles::SecondLineRole);
        item->setData(QStringLiteral("http://127.0.0.1:%1/png?w=160&h=160&cover=%2").arg(m_server.port()).arg(i),
                      ItemRoles::ArtworkIdRole);
        m_model.appendRow(item);
    }
}

void TestGridViewArtwork::cleanupTestCase()
{
    ClientImageCache::instance()->initWithMaster(QSharedPointer<Node>());
    m_master.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_masterStandIn.reset();
    m_server.stop();
}

QList<int> TestGridViewArtwork::askedSince(int from)
{
    QCoreApplication::processEvents();
    static const QRegularExpression cover(QStringLiteral("cover=(\\d+)"));
    QList<int> asked;
    // The server's threads print at once now and then, two requests on one
    // line.
    for (int i = from; i < m_server.requests().size(); ++i) {
        QRegularExpressionMatchIterator matches = cover.globalMatch(m_server.requests().at(i));
        while (matches.hasNext())
            asked << matches.next().captured(1).toInt();
    }
    return asked;
}

// Every cover of the visible rows and the 25 rows around them holds its
// artwork.
bool TestGridViewArtwork::windowLoaded(const GridView& grid) const
{
    const QPair<int, int> range = grid.visibleRange();
    const int margin = GridView::NEAR_ROWS * grid.numItemsPerRow();
    const int count = grid.numItems();
    for (int i = qMax(range.first - margin, 0); i <= qMin(range.second + margin, count - 1); ++i) {
        GridViewItem* cover = grid.cover(i);
        if (!cover || !cover->isLoaded())
            return false;
    }
    return true;
}

// The cache's requests reach the server in the order the covers ask (a few
// connections at a time): the visible covers, the rows below, the rows above.
void TestGridViewArtwork::visibleRowsFirstThenBelowThenAbove()
{
    GridView grid;
    grid.resize(830, 700);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    int from = m_server.requests().size();
    grid.setModel(&m_model);
    const int n = grid.numItemsPerRow();
    QCOMPARE(n, 4);
    QPair<int, int> range = grid.visibleRange();
    QCOMPARE(range.first, 0);
    QTRY_VERIFY_WITH_TIMEOUT(windowLoaded(grid), 120000);
    // The server's log lines come through a pipe.
    QTRY_COMPARE(askedSince(from).size(), range.second + 1 + 25 * n);
    QList<int> asked = askedSince(from);
    // At most this many requests run at once.
    const int slack = 6;
    for (int i = 0; i <= range.second; ++i)
        QVERIFY2(asked.indexOf(i) <= range.second + slack, qPrintable(QString::number(i)));

    // Scrolled into the middle: the visible covers, then the 25 rows below,
    // then the 25 rows above; nothing else.
    from = m_server.requests().size();
    grid.verticalScrollBar()->setValue(200 * 228);
    range = grid.visibleRange();
    QCOMPARE(range.first, 800);
    QTRY_VERIFY_WITH_TIMEOUT(windowLoaded(grid), 120000);
    const int visible = range.second - range.first + 1;
    QTRY_COMPARE(askedSince(from).size(), visible + 2 * 25 * n);
    asked = askedSince(from);
    int lastBelow = -1;
    int firstAbove = asked.size();
    for (int k = 0; k < asked.size(); ++k) {
        const int i = asked.at(k);
        QVERIFY(i >= range.first - 25 * n && i <= range.second + 25 * n);
        if (i >= range.first && i <= range.second)
            QVERIFY2(k < visible + slack, qPrintable(QString::number(i)));
        else if (i > range.second)
            lastBelow = qMax(lastBelow, k);
        else
            firstAbove = qMin(firstAbove, k);
    }
    QVERIFY2(lastBelow < firstAbove + slack, qPrintable(QStringLiteral("%1 %2").arg(lastBelow).arg(firstAbove)));
}

// Scrolled through 2,000 covers from top to bottom: at most 200 rows plus
// those near the visible rows hold artwork, covers kept or let go alike.
void TestGridViewArtwork::scrollingEndToEndKeepsAFewLoaded()
{
    GridView grid;
    grid.resize(830, 700);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    int from = m_server.requests().size();
    grid.setModel(&m_model);
    QScrollBar* bar = grid.verticalScrollBar();
    for (int value = 0;; value = qMin(value + 20 * 228, bar->maximum())) {
        bar->setValue(value);
        QTRY_VERIFY_WITH_TIMEOUT(windowLoaded(grid), 120000);
        if (value == bar->maximum())
            break;
    }
    // Far more artwork was loaded than is held now.
    QTRY_VERIFY(askedSince(from).size() > 1000);
    const QPair<int, int> range = grid.visibleRange();
    const int window = qMin(range.second + 25 * 4, 1999) - (range.first - 25 * 4) + 1;
    QVERIFY(grid.items().size() <= window);
    QVERIFY(grid.loadedArtworkCount() <= GridView::MAX_LOADED + window);
    QVERIFY(windowLoaded(grid));
    // Covers let go are asked again when they come back into view.
    from = m_server.requests().size();
    bar->setValue(0);
    QTRY_VERIFY_WITH_TIMEOUT(windowLoaded(grid), 120000);
    QTRY_VERIFY(askedSince(from).contains(0));
}

ORVANE_GUI_TEST_MAIN(TestGridViewArtwork)
#include "tst_gridviewartwork.moc"
