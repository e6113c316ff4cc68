/*
 * Renders two label widgets to images and measures where their pixels land, then checks the
 * signals they send on mouse events. For ScalingPixmapLabel, a red pixmap on a blue ground makes
 * placement measurable as bounding boxes. For ElidedTextLabel, the drawing is compared with a
 * plain QLabel that shows text already elided. The client style sheet is applied first, because it
 * affects the fonts being measured.
 */
#include "TestMain.h"

#include "ElidedTextLabel.h"
#include "ScalingPixmapLabel.h"
#include "WidgetProbes.h"

#include <QLabel>
#include <QSignalSpy>

using namespace WidgetProbes;

class TestLabels : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void scalingPixmapPlacement_data();
    void scalingPixmapPlacement();
    void scalingPixmapSignals();
    void elidedMinimumSize_data();
    void elidedMinimumSize();
    void elidedTextDrawnInContents();
};

// Under the client's own style sheet, as the widgets run.
void TestLabels::initTestCase()
{
    QVERIFY(!WidgetProbes::useClientStyleSheet().isEmpty());
}

void TestLabels::scalingPixmapPlacement_data()
{
    QTest::addColumn<QSize>("labelSize");
    QTest::addColumn<int>("margin");
    QTest::addColumn<bool>("naturalSizeIsMaximum");
    QTest::addColumn<QSize>("pixmapSize");
    QTest::addColumn<QRect>("drawn");

    // The room is the label less its margin on each side: 100 x 60 with margin 10 leaves 80 x 40.
    // A square pixmap becomes 40 x 40 and is centred at x 10 + (80 - 40) / 2 = 30.
    QTest::newRow("scaled down, centred across")
        << QSize(100, 60) << 10 << false << QSize(400, 400) << QRect(30, 10, 40, 40);
    QTest::newRow("small pixmap scaled up")
        << QSize(100, 60) << 10 << false << QSize(20, 20) << QRect(30, 10, 40, 40);
    // The 20 x 20 pixmap fits the 80 x 40 room, so it is not enlarged, only centred at x 10 + 30
    // and y 10 + 10.
    QTest::newRow("natural size kept, centred in the room")
        << QSize(100, 60) << 10 << true << QSize(20, 20) << QRect(40, 20, 20, 20);
    // A height of 50 exceeds the room's 40, so the pixmap is scaled by 0.8 to 16 x 40 and starts
    // at x 10 + (80 - 16) / 2 = 42.
    QTest::newRow("natural size only when smaller both ways")
        << QSize(100, 60) << 10 << true << QSize(20, 50) << QRect(42, 10, 16, 40);
    QTest::newRow("wide pixmap centred down")
        << QSize(100, 60) << 10 << false << QSize(160, 40) << QRect(10, 20, 80, 20);
    // 15 - 2 * 10 is negative, so there is no room and nothing but the background is drawn.
    QTest::newRow("smaller than twice the margin")
        << QSize(15, 15) << 10 << false << QSize(400, 400) << QRect();
    // The invalid size makes the test skip setPixmap(), so the label never gets a pixmap.
    QTest::newRow("null pixmap") << QSize(100, 60) << 10 << false << QSize() << QRect();
}

// Red pixmaps on a blue style-sheet background: the background fills the
// label and the pixmap lands exactly where the placement rules put it.
void TestLabels::scalingPixmapPlacement()
{
    QFETCH(QSize, labelSize);
    QFETCH(int, margin);
    QFETCH(bool, naturalSizeIsMaximum);
    QFETCH(QSize, pixmapSize);
    QFETCH(QRect, drawn);

    ScalingPixmapLabel label;
    label.setStyleSheet(QStringLiteral("background: rgb(0, 0, 255)"));
    label.resize(labelSize);
    label.setMargin(margin);
    label.setNaturalSizeIsMaximum(naturalSizeIsMaximum);
    if (pixmapSize.isValid()) {
        QPixmap pixmap(pixmapSize);
        pixmap.fill(Qt::red);
        label.setPixmap(pixmap);
    }
    // The size hint is the pixmap's natural size, whatever scaling the label applies, and (0, 0)
    // without one. The minimum covers just the margins, so layouts may shrink the label freely.
    QCOMPARE(label.sizeHint(), pixmapSize.isValid() ? pixmapSize : QSize(0, 0));
    QCOMPARE(label.minimumSizeHint(), QSize(2 * margin, 2 * margin));

    const QImage image = render(&label);
    const QRect red = boundingBox(image, [](QColor c) { return c.red() > 200 && c.blue() < 60; });
    QCOMPARE(red, drawn);
    const QRect blue = boundingBox(image, [](QColor c) { return c.blue() > 200 && c.red() < 60; });
    QCOMPARE(blue, QRect(QPoint(0, 0), labelSize));
    // QImage::copy() with a null rectangle returns the whole image, so without this guard the rows
    // that draw nothing would find the blue background and fail.
    if (!drawn.isNull()) {
        // The whole square is the pixmap: nothing of the background shows inside.
        const QImage inside = image.copy(drawn);
        QCOMPARE(boundingBox(inside, [](QColor c) { return c.blue() > 60; }), QRect());
    }
}

void TestLabels::scalingPixmapSignals()
{
    ScalingPixmapLabel label;
    label.resize(50, 50);
    QSignalSpy clicked(&label, &ScalingPixmapLabel::clicked);
    QSignalSpy doubleClicked(&label, &ScalingPixmapLabel::doubleClicked);

    QTest::mousePress(&label, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QCOMPARE(clicked.count(), 0);
    // No hit test and no button check: any release counts.
    QTest::mouseRelease(&label, Qt::RightButton, Qt::NoModifier, QPoint(45, 45));
    QCOMPARE(clicked.count(), 1);
    QTest::mouseDClick(&label, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QCOMPARE(doubleClicked.count(), 1);
}

void TestLabels::elidedMinimumSize_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("short") << QStringLiteral("Abba");
    QTest::newRow("long") << QStringLiteral("The Very Long Title of an Album That Goes On and On");
}

void TestLabels::elidedMinimumSize()
{
    QFETCH(QString, text);
    ElidedTextLabel label(text);
    label.setContentsMargins(3, 4, 5, 6);
    const QSize hint = label.minimumSizeHint();
    // The width is the side margins plus 20, here 28, however long the text is, so a long title
    // cannot force a layout wide. Only the height depends on the text and font.
    QCOMPARE(hint.width(), 3 + 5 + 20);
    QCOMPARE(hint.height(), 4 + 6 + label.fontMetrics().boundingRect(text).height() + 5);
}

// A long text is cut to the contents rectangle with an ellipsis, exactly as
// a plain label shows the text elided to that width. Both lie on one page,
// so they share its background.
void TestLabels::elidedTextDrawnInContents()
{
    const QString text = QStringLiteral("The Very Long Title of an Album That Goes On and On");
    const QMargins margins(12, 3, 17, 3);
    const QRect top(0, 0, 160, 30);
    const QRect below(0, 30, 160, 30);

    QWidget page;
    page.resize(160, 60);
    auto* label = new ElidedTextLabel(text, &page);
    label->setContentsMargins(margins);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setGeometry(top);
    // The style sheet's font, as the label paints with it.
    label->ensurePolished();
    // The margins leave 160 - 12 - 17 = 131 px of width and 24 of height.
    QCOMPARE(label->contentsRect(), QRect(12, 3, 160 - 12 - 17, 30 - 6));

    const QString elided
        = label->fontMetrics().elidedText(text, Qt::ElideRight, label->contentsRect().width());
    // Makes sure the sample really is too long; otherwise the comparison below would prove nothing
    // about eliding.
    QVERIFY(elided.endsWith(QChar(0x2026)));
    auto* reference = new QLabel(elided, &page);
    reference->setContentsMargins(margins);
    reference->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    reference->setGeometry(below);

    const QImage drawn = render(&page);
    // Both labels have the same size, margins and alignment and differ only in their y position,
    // so their halves must match pixel for pixel.
    QCOMPARE(drawn.copy(top), drawn.copy(below));
    const QRect ink = boundingBox(drawn.copy(top), isInk);
    QVERIFY2(label->contentsRect().contains(ink), qPrintable(QStringLiteral("ink at %1,%2 %3x%4")
        .arg(ink.x()).arg(ink.y()).arg(ink.width()).arg(ink.height())));
    // Three quarters of 131 is 98 in integer arithmetic, so the text must fill most of the width
    // rather than be cut far too early.
    QVERIFY(ink.width() > label->contentsRect().width() * 3 / 4);

    // The clicked signal comes with any release.
    QSignalSpy clicked(label, &ElidedTextLabel::clicked);
    // (1, 1) lies in the margin, outside the contents rectangle, and no press came before.
    QTest::mouseRelease(label, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    QCOMPARE(clicked.count(), 1);
}

ORVANE_GUI_TEST_MAIN(TestLabels)
#include "tst_labels.moc"
