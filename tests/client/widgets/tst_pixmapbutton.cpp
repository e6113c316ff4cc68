/*
 * Sets solid-coloured pixmaps on a button, puts it into different states and checks the size it
 * takes and the picture it paints. The painting slots pass the button through render and search
 * the image for a colour, so a wrong pixmap shows as a wrong colour and a misplaced one as a wrong
 * rectangle. The slots share nothing but the style sheet, which initTestCase must set up before
 * the others run; each builds its own button.
 */
#include "TestMain.h"

#include "PixmapButton.h"
#include "WidgetProbes.h"

#include <QTextDocument>
#include <QVBoxLayout>

using namespace WidgetProbes;

namespace {

QPixmap filled(const QSize& size, const QColor& colour)
{
    QPixmap pixmap(size);
    pixmap.fill(colour);
    return pixmap;
}

}

class TestPixmapButton : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void construction();
    void sizeFollowsPixmaps();
    void stateChoosesPixmap_data();
    void stateChoosesPixmap();
    void textCentred_data();
    void textCentred();
    void disabledLooksDisabled();
};

// Under the client's own style sheet, as the widgets run.
void TestPixmapButton::initTestCase()
{
    QVERIFY(!WidgetProbes::useClientStyleSheet().isEmpty());
}

void TestPixmapButton::construction()
{
    PixmapButton button;
    QVERIFY(!button.isCheckable());
    // Qt leaves autoExclusive off by default, so the button's own code turns it on. It takes
    // effect only among checkable siblings.
    QVERIFY(button.autoExclusive());
    QCOMPARE(button.sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    QCOMPARE(button.sizePolicy().verticalPolicy(), QSizePolicy::Preferred);
    // Without a pixmap the hint is invalid rather than empty: QSize(0, 0) counts as valid and
    // would fail here.
    QVERIFY(!button.sizeHint().isValid());
}

void TestPixmapButton::sizeFollowsPixmaps()
{
    QWidget parent;
    auto* layout = new QVBoxLayout(&parent);
    auto* button = new PixmapButton;
    // The parent is never shown and no events run in this slot, so the layout does not place the
    // button. The sizes compared are those the button or resize set.
    layout->addWidget(button);

    button->setPixmap(filled(QSize(20, 20), Qt::red));
    QCOMPARE(button->size(), QSize(20, 20));
    QCOMPARE(button->sizeHint(), QSize(20, 20));
    QCOMPARE(button->minimumSizeHint(), QSize(20, 20));

    // A pixmap of the same size keeps a size given since.
    button->resize(50, 50);
    button->setPixmap(filled(QSize(20, 20), Qt::green));
    QCOMPARE(button->size(), QSize(50, 50));

    // Another state's pixmap of another size resizes the button, and the
    // parent's layout learns the new hint.
    button->setPixmap(filled(QSize(30, 12), Qt::blue), QIcon::On);
    QCOMPARE(button->size(), QSize(30, 12));
    QCOMPARE(button->sizeHint(), QSize(30, 12));
    // The button is the layout's only item, so the hint is its 30 pixels plus the two side
    // margins.
    QCOMPARE(layout->sizeHint().width(), 30 + layout->contentsMargins().left()
        + layout->contentsMargins().right());
}

void TestPixmapButton::stateChoosesPixmap_data()
{
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("held");
    QTest::addColumn<QColor>("shown");

    QTest::newRow("idle") << false << false << false << QColor(Qt::red);
    // The press alone brings up the On pixmap; the button is not checkable, so it never becomes
    // checked.
    QTest::newRow("held down, not checked") << false << false << true << QColor(Qt::blue);
    QTest::newRow("checked") << true << true << false << QColor(Qt::blue);
    QTest::newRow("checkable, unchecked") << true << false << false << QColor(Qt::red);
}

void TestPixmapButton::stateChoosesPixmap()
{
    QFETCH(bool, checkable);
    QFETCH(bool, checked);
    QFETCH(bool, held);
    QFETCH(QColor, shown);

    PixmapButton button;
    button.setPixmap(filled(QSize(24, 24), Qt::red));
    button.setPixmap(filled(QSize(24, 24), Qt::blue), QIcon::On);
    // Resized after the pixmaps are set, because setPixmap gives the button the pixmap's size. The
    // spare room makes the centring measurable: (40 - 24) / 2 = 8 and (30 - 24) / 2 = 3.
    button.resize(40, 30);
    button.setCheckable(checkable);
    // Must follow setCheckable: a button that is not checkable ignores setChecked.
    button.setChecked(checked);
    if (held)
        QTest::mousePress(&button, Qt::LeftButton, Qt::NoModifier, QPoint(20, 15));
    QCOMPARE(button.isDown(), held);

    const QImage image = render(&button);
    // The stored size, centred with truncating halves: (8, 3).
    const QRect drawn = boundingBox(image, [&](QColor c) { return near(c, shown, 2); });
    QCOMPARE(drawn, QRect(8, 3, 24, 24));
    if (held)
        QTest::mouseRelease(&button, Qt::LeftButton, Qt::NoModifier, QPoint(20, 15));
}

void TestPixmapButton::textCentred_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << QStringLiteral("Play");
    QTest::newRow("rich") << QStringLiteral("<b>Play</b> now");
}

// Plain and rich texts both sit in the vertical middle of the button.
void TestPixmapButton::textCentred()
{
    QFETCH(QString, text);
    PixmapButton button;
    button.setPixmap(filled(QSize(4, 4), Qt::white));
    button.setText(text);
    button.resize(200, 100);

    const QRect ink = boundingBox(render(&button), isInk);
    QVERIFY(!ink.isNull());
    // The middle of 100 pixels is 50. The slack of 4 allows for glyphs that do not reach equally
    // far above and below the middle of their line.
    QVERIFY2(qAbs(ink.center().y() - 50) <= 4, qPrintable(QString::number(ink.center().y())));
    // For rich text only the vertical position is checked; its horizontal place is left open.
    if (!Qt::mightBeRichText(text))
        QVERIFY2(qAbs(ink.center().x() - 100) <= 4, qPrintable(QString::number(ink.center().x())));
}

// A disabled button does not look like an enabled one: its pixmap is drawn
// greyed, and enabled again it is drawn as it was.
void TestPixmapButton::disabledLooksDisabled()
{
    PixmapButton button;
    button.setPixmap(filled(QSize(24, 24), Qt::red));
    // The button is exactly as large as the pixmap, so the point (12, 12) lies inside it.
    button.resize(24, 24);
    const QImage enabled = render(&button);
    QVERIFY(near(enabled.pixelColor(12, 12), Qt::red, 2));
    button.setEnabled(false);
    const QColor disabled = render(&button).pixelColor(12, 12);
    QVERIFY2(!near(disabled, Qt::red, 40), qPrintable(disabled.name()));
    // Pure red has a saturation of 255 and keeps it when merely darkened, so a value under 128
    // shows that the colour was really greyed.
    QVERIFY2(disabled.hsvSaturation() < 128, qPrintable(disabled.name()));
    button.setEnabled(true);
    QVERIFY(near(render(&button).pixelColor(12, 12), Qt::red, 2));
}

ORVANE_GUI_TEST_MAIN(TestPixmapButton)
#include "tst_pixmapbutton.moc"
