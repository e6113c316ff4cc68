/*
 * Checks the geometry and look of a ToplevelWidget: the footer and size grip at its bottom, the
 * switch for resizing, centring on a screen, replaced content and style sheet colours. The footer
 * table carries a WindowStep in each row, a function that the test runs on a window already shown.
 * FixedScreen and AppStyleSheet change state shared by the whole process and reset it in their
 * destructors, so that one test does not affect the next.
 */
#include "TestMain.h"

#include "ScreenProvider.h"
#include "ToplevelWidget.h"

#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QSizeGrip>

#include <functional>

// A subclass that style sheets name by its own class name.
class ProbeWindow : public ToplevelWidget
{
    Q_OBJECT
};

using WindowStep = std::function<void(ToplevelWidget&)>;
// QVariant needs these to carry the types through the test tables. They have to stand at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(WindowStep)
Q_DECLARE_METATYPE(QMargins)

namespace {

// Stands in for the real screen, so that expected positions do not depend on the machine. Both
// queries give the same rectangle, so the result is the same whichever one the centring uses.
class FixedScreen : public ScreenProvider
{
public:
    explicit FixedScreen(const QRect& geometry)
        : m_geometry(geometry)
    {
        ScreenProvider::setInstance(this);
    }
    // Unregisters the object, or the provider would keep a pointer to a destroyed one.
    ~FixedScreen() override { ScreenProvider::setInstance(nullptr); }
    QRect screenGeometry() const override { return m_geometry; }
    QRect availableGeometry() const override { return m_geometry; }

private:
    QRect m_geometry;
};

// The application style sheet for the lifetime of the object.
class AppStyleSheet
{
public:
    explicit AppStyleSheet(const QString& sheet) { qApp->setStyleSheet(sheet); }
    // This does not bring back an earlier sheet, so two of these objects must not be nested.
    ~AppStyleSheet() { qApp->setStyleSheet(QString()); }
};

// Looks at direct children only, so a grip inside the content or footer is not mistaken for the
// window's own. Returns null if there is none.
QSizeGrip* gripOf(const ToplevelWidget& window)
{
    return window.findChild<QSizeGrip*>(QString(), Qt::FindDirectChildrenOnly);
}

// The height set here is what the window is expected to take over: a footer of 30 gives a bottom
// margin of 30. The width of 100 does not last, as the footer is stretched to the window's width.
QWidget* makeFooter(int height)
{
    auto* footer = new QLabel(QStringLiteral("footer"));
    footer->resize(100, height);
    return footer;
}

}

class TestToplevelWidget : public QObject
{
    Q_OBJECT
private slots:
    void footer_data();
    void footer();
    void gripFollowsResizes();
    void canResizeKeepsFirstPolicy();
    void titlebarHeightStaysZero();
    void centre_data();
    void centre();
    void secondCentralWidget();
    void styleSheetColoursWindow_data();
    void styleSheetColoursWindow();
};

void TestToplevelWidget::footer_data()
{
    QTest::addColumn<bool>("withFooter");
    QTest::addColumn<WindowStep>("step");
    QTest::addColumn<QMargins>("margins");
    QTest::addColumn<bool>("showFooter");
    QTest::addColumn<bool>("footerHidden");
    QTest::addColumn<QRect>("footerGeometry");

    const WindowStep none = [](ToplevelWidget&) {};
    // Without a footer widget a height of 50 must reserve no room, so the margins stay 0.
    QTest::newRow("no footer, hidden") << false << WindowStep([](ToplevelWidget& w) {
        w.setShowFooter(false);
        w.setFooterHeight(50);
    }) << QMargins() << false << false << QRect();
    // The window is 400 x 300, so a footer of 30 starts at 300 - 30 = 270.
    QTest::newRow("footer") << true << none << QMargins(0, 0, 0, 30) << true << false
                            << QRect(0, 270, 400, 30);
    // A hidden footer keeps its room.
    QTest::newRow("footer hidden")
        << true << WindowStep([](ToplevelWidget& w) { w.setShowFooter(false); })
        << QMargins(0, 0, 0, 30) << true << true << QRect(0, 270, 400, 30);
    QTest::newRow("footer hidden and shown") << true << WindowStep([](ToplevelWidget& w) {
        w.setShowFooter(false);
        w.setShowFooter(true);
    }) << QMargins(0, 0, 0, 30) << true << false << QRect(0, 270, 400, 30);
    // The new height counts at once; the footer moves at the next resize
    // (which the window system may send at any time: its place is not
    // checked before).
    QTest::newRow("footer height")
        << true << WindowStep([](ToplevelWidget& w) { w.setFooterHeight(50); })
        << QMargins(0, 0, 0, 50) << true << false << QRect();
    // The resize applies the new height: 200 - 50 = 150, across the new width of 500.
    QTest::newRow("footer height, resized") << true << WindowStep([](ToplevelWidget& w) {
        w.setFooterHeight(50);
        w.resize(500, 200);
    }) << QMargins(0, 0, 0, 50) << true << false << QRect(0, 150, 500, 50);
    // Showing a footer that is already shown also puts it in place, without a resize: 300 - 50 =
    // 250.
    QTest::newRow("footer height, shown again") << true << WindowStep([](ToplevelWidget& w) {
        w.setFooterHeight(50);
        w.setShowFooter(true);
    }) << QMargins(0, 0, 0, 50) << true << false << QRect(0, 250, 400, 50);
}

void TestToplevelWidget::footer()
{
    QFETCH(bool, withFooter);
    QFETCH(WindowStep, step);

    ToplevelWidget window;
    window.setCentralWidget(new QLabel(QStringLiteral("content")));
    window.resize(400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QWidget* footer = withFooter ? makeFooter(30) : nullptr;
    if (footer)
        window.setFooterWidget(footer);
    // The step runs after the footer is set on a visible window, so it tests changes to a live
    // layout.
    step(window);

    QTEST(window.contentsMargins(), "margins");
    QTEST(window.showFooter(), "showFooter");
    QCOMPARE(window.footerWidget(), footer);
    // The layout follows changed margins through a posted event, so the comparison is retried
    // while events are processed.
    QTRY_COMPARE(window.layout()->geometry(), window.contentsRect());
    if (footer) {
        QCOMPARE(footer->parentWidget(), &window);
        QTEST(footer->isHidden(), "footerHidden");
        QFETCH(QRect, footerGeometry);
        // A null rectangle in the table means that the place is not checked.
        if (!footerGeometry.isNull())
            QCOMPARE(footer->geometry(), footerGeometry);
        // Stacked directly under the grip: nothing in between.
        const QObjectList children = window.children();
        // The order of the children is their stacking order, later ones on top. The grip must come
        // right after the footer, or the footer could cover it.
        QCOMPARE(children.indexOf(footer) + 1, children.indexOf(gripOf(window)));
    }
}

void TestToplevelWidget::gripFollowsResizes()
{
    ToplevelWidget window;
    window.setFooterWidget(makeFooter(20));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSizeGrip* grip = gripOf(window);
    QVERIFY(grip);
    QVERIFY(grip->isVisible());
    // The sizes shrink, grow and come back to the first one, so a place kept from an earlier size
    // would show. At 300 x 200 the footer is expected at y = 180 with a width of 300.
    for (const QSize& size : {QSize(300, 200), QSize(640, 480), QSize(201, 333), QSize(300, 200)}) {
        window.resize(size);
        QCOMPARE(window.size(), size);
        QCOMPARE(grip->geometry().bottomRight(), window.rect().bottomRight());
        QCOMPARE(grip->size(), grip->sizeHint());
        QCOMPARE(window.footerWidget()->geometry(), QRect(0, size.height() - 20, size.width(), 20));
    }
}

void TestToplevelWidget::canResizeKeepsFirstPolicy()
{
    ToplevelWidget window;
    const QSizePolicy first(QSizePolicy::Expanding, QSizePolicy::Minimum);
    window.setSizePolicy(first);
    QVERIFY(window.canResize());

    window.setCanResize(false);
    // The repeated call is the point of the test: it must not save Fixed, Fixed as the policy to
    // restore, which would lose the first one.
    window.setCanResize(false);
    QVERIFY(!window.canResize());
    QCOMPARE(window.sizePolicy(), QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed));
    QVERIFY(gripOf(window)->isHidden());

    window.setProperty("canResize", true);
    QVERIFY(window.canResize());
    QCOMPARE(window.sizePolicy(), first);
    // The window is never shown, so isVisible() would be false in any case; isHidden() tells
    // whether the grip itself was hidden.
    QVERIFY(!gripOf(window)->isHidden());
}

void TestToplevelWidget::titlebarHeightStaysZero()
{
    ToplevelWidget window;
    window.setFooterWidget(makeFooter(10));
    // setProperty() returns true only for a declared property that accepts the value, so the write
    // is taken and yet has no effect on the height.
    QVERIFY(window.setProperty("titlebarHeight", 30));
    QCOMPARE(window.titlebarHeight(), 0);

    // The rule reaches the window (the radius changes) but not the height.
    AppStyleSheet sheet(
        QStringLiteral("ToplevelWidget { qproperty-titlebarHeight: 30; qproperty-borderRadius: 7; }"));
    // Applies the style sheet without showing the window; the qproperty- values are set during
    // polishing.
    window.ensurePolished();
    QCOMPARE(window.borderRadius(), 7);
    QCOMPARE(window.titlebarHeight(), 0);
    window.setShowFooter(true);
    QCOMPARE(window.contentsMargins().top(), 0);
}

// The expected position is the screen's origin plus half of the screen size minus the window size.
// On the right-hand screen x is 1920 + (800 - 400) / 2 = 2120.
void TestToplevelWidget::centre_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("position");

    const QRect left(0, 0, 800, 600);
    const QRect right(1920, 0, 800, 600);
    QTest::newRow("screen at origin") << left << QSize(400, 300) << QPoint(200, 150);
    QTest::newRow("screen on the right") << right << QSize(400, 300) << QPoint(2120, 150);
    QTest::newRow("screen below") << QRect(0, 1080, 800, 600) << QSize(400, 300)
                                  << QPoint(200, 1230);
    // Half the excess, truncated towards zero: -201 / 2 and -101 / 2.
    QTest::newRow("larger window") << left << QSize(1001, 701) << QPoint(-100, -50);
    QTest::newRow("larger window, screen on the right")
        << right << QSize(1001, 701) << QPoint(1820, -50);
    // Halves are cut off here too: 399 / 2 = 199 and 299 / 2 = 149.
    QTest::newRow("odd excess") << left << QSize(401, 301) << QPoint(199, 149);
}

void TestToplevelWidget::centre()
{
    QFETCH(QRect, screen);
    QFETCH(QSize, size);
    QFETCH(QPoint, position);

    FixedScreen fixed(screen);
    // Without a frame the window's geometry is its frame's.
    ToplevelWidget frameless;
    // Set before show(), because changing the flags hides a window that is already shown.
    frameless.setWindowFlags(frameless.windowFlags() | Qt::FramelessWindowHint);
    frameless.resize(size);
    frameless.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frameless));
    frameless.centreWindowOnScreen();
    QCOMPARE(frameless.frameGeometry().topLeft(), position);

    // With one, the frame is what is centred.
    ToplevelWidget framed;
    framed.resize(size);
    framed.show();
    QVERIFY(QTest::qWaitForWindowExposed(&framed));
    framed.centreWindowOnScreen();
    const QRect frame = framed.frameGeometry();
    const QMargins border(framed.geometry().left() - frame.left(),
        framed.geometry().top() - frame.top(), frame.right() - framed.geometry().right(),
        frame.bottom() - framed.geometry().bottom());
    // A frame makes the outer size larger, which moves its corner up and left by half of the added
    // size. With borders of 4 left and right on the 400 wide window, x is (800 - 408) / 2 = 196,
    // that is 200 - 8 / 2.
    QCOMPARE(frame.topLeft(), position - QPoint((border.left() + border.right()) / 2,
                                             (border.top() + border.bottom()) / 2));
}

// Setting new content clears out the window's other children, even a plain QObject, but must spare
// the footer, the grip and the new content itself. The QPointers show which objects were
// destroyed.
void TestToplevelWidget::secondCentralWidget()
{
    ToplevelWidget window;
    window.resize(300, 200);
    window.setFooterWidget(makeFooter(20));
    QPointer<QWidget> footer = window.footerWidget();
    QPointer<QSizeGrip> grip = gripOf(window);

    QPointer<QWidget> first = new QLabel(QStringLiteral("first"));
    window.setCentralWidget(first);
    QPointer<QObject> stray = new QObject(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The new content is made with the window as its parent.
    QPointer<QWidget> second = new QLabel(QStringLiteral("second"), &window);
    window.setCentralWidget(second);
    // Objects given to deleteLater() go only when these events are delivered, so they are sent
    // before the pointers are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QVERIFY(first.isNull());
    QVERIFY(stray.isNull());
    QVERIFY(!second.isNull());
    QVERIFY(!footer.isNull());
    QVERIFY(!grip.isNull());
    QCOMPARE(window.layout()->count(), 1);
    QCOMPARE(window.layout()->itemAt(0)->widget(), second.data());
    QTRY_VERIFY(second->isVisible());

    // The surviving footer and grip must still be managed, not merely alive: the footer moves to
    // 400 - 20 = 380 and the content fills the 380 above it.
    window.resize(500, 400);
    QCOMPARE(grip->geometry().bottomRight(), window.rect().bottomRight());
    QCOMPARE(footer->geometry(), QRect(0, 380, 500, 20));
    QCOMPARE(second->geometry(), QRect(0, 0, 500, 380));
    window.setFooterHeight(40);
    QCOMPARE(window.contentsMargins().bottom(), 40);
}

void TestToplevelWidget::styleSheetColoursWindow_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<bool>("subclass");
    QTest::addColumn<QColor>("inside");
    QTest::addColumn<QColor>("edge");

    const QString base = QStringLiteral(
        "ToplevelWidget { background: rgb(200, 0, 0); border: 3px solid rgb(0, 0, 200); }");
    QTest::newRow("base rule") << base << false << QColor(200, 0, 0) << QColor(0, 0, 200);
    // A type selector also matches subclasses, so the base rule colours a ProbeWindow too.
    QTest::newRow("base rule on a subclass")
        << base << true << QColor(200, 0, 0) << QColor(0, 0, 200);
    // Both rules match a ProbeWindow and are equally specific, so the later one wins for the
    // background. It sets no border, so the blue edge of the base rule stays.
    QTest::newRow("subclass rule")
        << base + QStringLiteral(" ProbeWindow { background: rgb(0, 160, 0); }") << true
        << QColor(0, 160, 0) << QColor(0, 0, 200);
    QTest::newRow("subclass rule, base window")
        << base + QStringLiteral(" ProbeWindow { background: rgb(0, 160, 0); }") << false
        << QColor(200, 0, 0) << QColor(0, 0, 200);
}

void TestToplevelWidget::styleSheetColoursWindow()
{
    QFETCH(QString, sheet);
    QFETCH(bool, subclass);

    AppStyleSheet appSheet(sheet);
    std::unique_ptr<ToplevelWidget> window(subclass ? new ProbeWindow : new ToplevelWidget);
    // At 120 x 80 the point (60, 40) is the middle, and (1, 40) lies within the left border, which
    // covers x = 0 to 2. No content is set that could cover either point.
    window->resize(120, 80);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QImage image = window->grab().toImage();
    QTEST(image.pixelColor(60, 40), "inside");
    QTEST(image.pixelColor(1, 40), "edge");
}

ORVANE_GUI_TEST_MAIN(TestToplevelWidget)
#include "tst_toplevelwidget.moc"
