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
    void defaults();
    void release_data();
    void release();
    void pressAndDoubleClick();
    void selectedLook();
};

void TestSideBarLabel::defaults()
{
    SideBarLabel label(QStringLiteral("Playlists"));
    QCOMPARE(label.text(), QStringLiteral("Playlists"));
    QVERIFY(!label.isCheckable());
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
    QCOMPARE(pressed.count() + clicked.count() + toggled.count(), 0);

    QTest::mouseDClick(&label, Qt::LeftButton, Qt::NoModifier, QPoint(100, 20));
    QCOMPARE(doubleClicked.count(), 1);
    QVERIFY(!label.isDown());
}

// The property selects the highlighted look once the style is re-applied.
void TestSideBarLabel::selectedLook()
{
    AppStyleSheet sheet(QStringLiteral(
        "SideBarLabel { color: #676767; background: #eaeaea; border: none; height: 40px; }"
        "SideBarLabel[selected=\"true\"] { color: white; background: qlineargradient(x1:0, y1:0,"
        " x2:0, y2:1, stop:0 #8aa6cd, stop:1 #6886af); }"));
    SideBarLabel label(QStringLiteral("Playlists"));
    label.resize(200, 40);
    label.ensurePolished();
    QVERIFY(near(render(&label).pixelColor(190, 20), QColor(0xea, 0xea, 0xea), 2));

    label.setSelected(true);
    label.style()->unpolish(&label);
    label.style()->polish(&label);
    const QImage image = render(&label);
    QVERIFY(near(image.pixelColor(190, 2), QColor(0x8a, 0xa6, 0xcd)));
    QVERIFY(near(image.pixelColor(190, 37), QColor(0x68, 0x86, 0xaf)));
}

ORVANE_GUI_TEST_MAIN(TestSideBarLabel)
#include "tst_sidebarlabel.moc"
