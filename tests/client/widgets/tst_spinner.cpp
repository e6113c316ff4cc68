#include "TestMain.h"

#include "Spinner.h"
#include "WidgetProbes.h"

#include <QPointer>
#include <QtMath>

#include <cmath>

using namespace WidgetProbes;

namespace {

// A window with a page at (0, 0) that fills it, painted in stripes so that a
// veil or a stray pixel shows.
struct PageWindow
{
    PageWindow()
    {
        window.resize(300, 200);
        page = new QWidget(&window);
        page->setGeometry(0, 0, 300, 200);
        page->setObjectName(QStringLiteral("page"));
        page->setStyleSheet(QStringLiteral("#page { background: qlineargradient(x1:0, y1:0,"
                                           " x2:1, y2:0, stop:0 #204060, stop:1 #c0a080) }"));
        page->setAttribute(Qt::WA_StyledBackground);
        sibling = new QWidget(page);
        sibling->setGeometry(10, 10, 50, 50);
    }

    QWidget window;
    QWidget* page;
    QWidget* sibling;
};

QObject* privateOf(Spinner* spinner)
{
    for (QObject* child : spinner->children()) {
        if (child->metaObject()->indexOfSlot("onTimeout()") >= 0)
            return child;
    }
    return nullptr;
}

void tick(Spinner* spinner, int times)
{
    QObject* d = privateOf(spinner);
    QVERIFY(d);
    for (int i = 0; i < times; ++i)
        QVERIFY(QMetaObject::invokeMethod(d, "onTimeout"));
}

// The spinner's picture, centred in the page.
QRect pictureRect(const QWidget* page)
{
    const QPixmap picture(QStringLiteral(":/icons/spinner"));
    // Rotated by any angle the picture stays within its circumscribed square.
    const int side = qCeil(std::hypot(picture.width(), picture.height())) + 2;
    return QRect(page->width() / 2 - side / 2, page->height() / 2 - side / 2, side, side);
}

}

class TestSpinner : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void showsAfterDelayOverParent();
    void deletedBeforeDelayNeverShows();
    void turnsInTwelveSteps();
    void veil_data();
    void veil();
    void withoutParentNeverShows();
    void coversParentAwayFromOrigin();
};

// Under the client's own style sheet, as the widgets run.
void TestSpinner::initTestCase()
{
    QVERIFY(!WidgetProbes::useClientStyleSheet().isEmpty());
}

void TestSpinner::showsAfterDelayOverParent()
{
    PageWindow w;
    w.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));

    auto* spinner = new Spinner(w.page);
    QVERIFY(!QPixmap(QStringLiteral(":/icons/spinner")).isNull());
    QCOMPARE(spinner->geometry(), w.page->geometry());
    QVERIFY(!spinner->isVisible());
    // A sibling made later lies above it until it shows and rises.
    auto* later = new QWidget(w.page);
    later->show();
    QCOMPARE(w.page->children().last(), later);

    QTRY_VERIFY(spinner->isVisible());
    QCOMPARE(w.page->children().last(), spinner);
    QCOMPARE(spinner->geometry(), QRect(0, 0, 300, 200));
}

// Both timers are due by the time a loaded machine gets round to them; the
// earlier one, the deletion, still runs first.
void TestSpinner::deletedBeforeDelayNeverShows()
{
    PageWindow w;
    w.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));

    QPointer<Spinner> doomed = new Spinner(w.page);
    doomed->setShowDelay(400);
    auto* kept = new Spinner(w.page);
    kept->setShowDelay(400);
    bool doomedShown = false;
    QTimer::singleShot(300, &w.window, [&] {
        doomedShown = doomed->isVisible();
        delete doomed;
    });

    QTRY_VERIFY(kept->isVisible());
    QVERIFY(!doomed);
    QVERIFY(!doomedShown);
    for (QObject* child : w.page->children()) {
        if (auto* spinner = qobject_cast<Spinner*>(child))
            QCOMPARE(spinner, kept);
    }
}

// Twelve steps of 30 degrees make a turn: 13 ticks look like one.
void TestSpinner::turnsInTwelveSteps()
{
    PageWindow w;
    auto* spinner = new Spinner(w.page);
    spinner->setOpaque(false);
    const QImage start = render(spinner);
    tick(spinner, 1);
    const QImage oneStep = render(spinner);
    QVERIFY(oneStep != start);
    tick(spinner, 11);
    QCOMPARE(render(spinner), start);
    tick(spinner, 1);
    QCOMPARE(render(spinner), oneStep);
}

void TestSpinner::veil_data()
{
    QTest::addColumn<bool>("opaque");
    QTest::newRow("opaque") << true;
    QTest::newRow("not opaque") << false;
}

// Opaque, the client style sheet's white veil covers the page; otherwise
// only the picture changes the page's pixels.
void TestSpinner::veil()
{
    QFETCH(bool, opaque);
    PageWindow w;
    w.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    const QImage before = render(w.page);

    auto* spinner = new Spinner(w.page);
    spinner->setOpaque(opaque);
    QTRY_VERIFY(spinner->isVisible());
    const QImage after = render(w.page);

    const QRect picture = pictureRect(w.page);
    int changedOutside = 0;
    int changedInside = 0;
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            const bool changed = before.pixel(x, y) != after.pixel(x, y);
            if (picture.contains(x, y))
                changedInside += changed;
            else
                changedOutside += changed;
        }
    }
    QVERIFY(changedInside > 0);
    if (opaque)
        QCOMPARE(changedOutside, before.width() * before.height() - picture.width() * picture.height());
    else
        QCOMPARE(changedOutside, 0);
}

void TestSpinner::withoutParentNeverShows()
{
    QTest::ignoreMessage(QtWarningMsg, "Spinner: no parent to cover, the spinner stays hidden");
    Spinner spinner(nullptr);
    spinner.setShowDelay(0);
    QTest::qWait(100);
    QVERIFY(!spinner.isVisible());
}

// A parent that does not lie at (0, 0) in its own parent is covered
// exactly: the spinner takes the parent's own rectangle.
void TestSpinner::coversParentAwayFromOrigin()
{
    PageWindow w;
    w.page->setGeometry(40, 30, 200, 120);
    w.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    auto* spinner = new Spinner(w.page);
    QTRY_VERIFY(spinner->isVisible());
    QCOMPARE(spinner->geometry(), QRect(0, 0, 200, 120));
    QCOMPARE(spinner->mapTo(&w.window, QPoint(0, 0)), QPoint(40, 30));
}

ORVANE_GUI_TEST_MAIN(TestSpinner)
#include "tst_spinner.moc"
