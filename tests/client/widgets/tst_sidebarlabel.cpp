/*
 * Checks a side bar label whose own mouse handling turns a left release either into a request to
 * open or close its entry or into a click, not both. The release cases come from a data table and
 * go straight to a label that got no press first. The selected look is judged from rendered
 * pixels, so it depends on the client style sheet that initTestCase loads before the other slots
 * run.
 */
#include "TestMain.h"

#include "SideBarLabel.h"
#include "WidgetProbes.h"

#include <QSignalSpy>
#include <QStyle>

using namespace WidgetProbes;

class TestSideBarLabel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void defaults();
    void release_data();
    void release();
    void pressAndDoubleClick();
    void selectedLook();
};

// Under the client's own style sheet, as the widgets run.
void TestSideBarLabel::initTestCase()
{
    QVERIFY(!WidgetProbes::useClientStyleSheet().isEmpty());
}

void TestSideBarLabel::defaults()
{
    SideBarLabel label(QStringLiteral("Playlists"));
    QCOMPARE(label.text(), QStringLiteral("Playlists"));
    QVERIFY(!label.isCheckable());
    // The open state is a number, not a flag: 0 is closed, 1 is open and 2, the default, means
    // there is nothing to open.
    QCOMPARE(label.property("open").toInt(), 2);
    QCOMPARE(label.property("selected").toBool(), false);
    QCOMPARE(label.property("depth").toInt(), 0);
    QVERIFY(!label.clickOpens());
    label.setProperty("open", 1);
    QCOMPARE(label.isOpen(), 1);
}

void TestSideBarLabel::release_data()
{
    QTest::addColumn<int>("open");
    QTest::addColumn<bool>("clickOpens");
    QTest::addColumn<int>("x");
    QTest::addColumn<bool>("toggles");

    QTest::newRow("nothing to open, on the arrow") << 2 << false << 5 << false;
    QTest::newRow("nothing to open, click opens") << 2 << true << 5 << false;
    QTest::newRow("closed, on the arrow") << 0 << false << 5 << true;
    // The arrow's zone includes its edge: a release at x = 20 toggles, one at 21 is a plain click.
    // With clickOpens the place no longer matters, but state 2 still never toggles.
    QTest::newRow("closed, at the arrow's edge") << 0 << false << 20 << true;
    QTest::newRow("closed, past the arrow") << 0 << false << 21 << false;
    QTest::newRow("open, past the arrow") << 1 << false << 100 << false;
    QTest::newRow("open, click opens") << 1 << true << 100 << true;
    QTest::newRow("closed, click opens") << 0 << true << 100 << true;
}

void TestSideBarLabel::release()
{
    QFETCH(int, open);
    QFETCH(bool, clickOpens);
    QFETCH(int, x);
    QFETCH(bool, toggles);

    SideBarLabel label(QStringLiteral("Playlists"));
    label.resize(200, 40);
    label.setOpen(open);
    label.setClickOpens(clickOpens);
    QSignalSpy clicked(&label, &QAbstractButton::clicked);
    QSignalSpy toggled(&label, &SideBarLabel::openCloseToggled);

    QTest::mouseRelease(&label, Qt::LeftButton, Qt::NoModifier, QPoint(x, 20));
    QCOMPARE(toggled.count(), toggles ? 1 : 0);
    QCOMPARE(clicked.count(), toggles ? 0 : 1);
    // The spy is empty when the release toggled, and first() needs a non-empty list.
    if (!toggles)
        QCOMPARE(clicked.first().first().toBool(), false);
}

void TestSideBarLabel::pressAndDoubleClick()
{
    SideBarLabel label(QStringLiteral("Playlists"));
    label.resize(200, 40);
    QSignalSpy pressed(&label, &QAbstractButton::pressed);
    QSignalSpy clicked(&label, &QAbstractButton::clicked);
    QSignalSpy toggled(&label, &SideBarLabel::openCloseToggled);
    QSignalSpy doubleClicked(&label, &SideBarLabel::doubleClicked);

    QTest::mousePress(&label, Qt::LeftButton, Qt::NoModifier, QPoint(100, 20));
    QVERIFY(!label.isDown());
    // Counts cannot be negative, so a sum of 0 proves that none of the three signals came.
    QCOMPARE(pressed.count() + clicked.count() + toggled.count(), 0);

    QTest::mouseDClick(&label, Qt::LeftButton, Qt::NoModifier, QPoint(100, 20));
    QCOMPARE(doubleClicked.count(), 1);
    QVERIFY(!label.isDown());
}

// The property only takes effect once the style is re-applied; then the
// sheet's highlight gradient runs from top to bottom.
void TestSideBarLabel::selectedLook()
{
    const QColor top(0x8a, 0xa6, 0xcd);
    const QColor bottom(0x68, 0x86, 0xaf);
    QWidget sideBar;
    // The label belongs to sideBar, which deletes it at the end of the test.
    auto* label = new SideBarLabel(QStringLiteral("Playlists"), &sideBar);
    label->resize(200, 40);
    sideBar.resize(200, 40);
    sideBar.ensurePolished();
    label->ensurePolished();
    const QImage plain = render(label);
    QVERIFY(!near(plain.pixelColor(190, 3), top));

    label->setSelected(true);
    QCOMPARE(render(label), plain);

    // Style sheet rules that select on a property are matched when a widget is polished, so both
    // calls are needed before the new value shows.
    label->style()->unpolish(label);
    label->style()->polish(label);
    const QImage selected = render(label);
    QVERIFY(near(selected.pixelColor(190, 3), top));
    QVERIFY(near(selected.pixelColor(190, 36), bottom));
    // Halfway down, each channel is the mean of the two ends, as (0x8a + 0x68) / 2 = 0x79 for red;
    // the tolerance of 8 allows for row 20 not being the exact middle.
    QVERIFY(near(selected.pixelColor(190, 20), QColor(0x79, 0x96, 0xbe), 8));
}

ORVANE_GUI_TEST_MAIN(TestSideBarLabel)
#include "tst_sidebarlabel.moc"
