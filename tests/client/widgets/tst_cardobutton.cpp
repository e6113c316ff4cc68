/*
 * Drives CardoButton and CardoButtonHTML through a shown QGraphicsView and checks their signals,
 * the pieces in use, the text layout and the painted pixels. init() builds a new scene and view
 * for each test, textButton() places a button at (50, 50), and the mouse helpers send events to
 * the viewport at points that at() maps from item coordinates. The skin has pieces of known
 * widths, so expected positions can be worked out by hand from the caps, the text and the button's
 * size.
 */
#include "TestMain.h"

#include "CardoButton.h"
#include "CardoButtonHTML.h"

#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QSignalSpy>

namespace {

// Each call makes a pixmap with a cacheKey() of its own, which copies share. The tests compare
// these keys to tell which piece a button holds, without looking at pixels.
QPixmap piece(int w, int h, const QColor& colour)
{
    QPixmap pixmap(w, h);
    pixmap.fill(colour);
    return pixmap;
}

// Has to match the font the buttons use, since widths measured with it are compared with theirs.
const QFont BUTTON_FONT(QStringLiteral("Arial"), 12, 50, false);

// The width a scene text item gives this text in the buttons' font.
qreal textWidth(const QString& text, const QFont& font = BUTTON_FONT)
{
    // The item is measured without being added to a scene; its bounding rectangle depends on the
    // text and font alone.
    QGraphicsSimpleTextItem item(text);
    item.setFont(font);
    return item.boundingRect().width();
}

// Pieces: normal 4/10/6 px wide, 20 high; pressed, checked, checked-pressed
// and disabled each their own colour.
struct Skin
{
    // The caps differ in width, 4 and 6 px, so mixing up left and right would shift the positions
    // the tests expect. A button of 100 px leaves 90 px between them.
    QPixmap upL = piece(4, 20, QColor(200, 0, 0));
    QPixmap upM = piece(10, 20, QColor(210, 0, 0));
    QPixmap upR = piece(6, 20, QColor(220, 0, 0));
    QPixmap downL = piece(4, 20, QColor(0, 200, 0));
    QPixmap downM = piece(10, 20, QColor(0, 210, 0));
    QPixmap downR = piece(6, 20, QColor(0, 220, 0));
    // The tests look at the middle piece, so the checked and disabled skins have only a middle of
    // their own and are given the normal caps or null ones.
    QPixmap checkM = piece(10, 20, QColor(0, 0, 210));
    QPixmap checkDownM = piece(10, 20, QColor(0, 0, 110));
    QPixmap disabledM = piece(10, 20, QColor(90, 90, 90));
};

}

class TestCardoButton : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void pressDragOutAndBackIn();
    void releaseOutsideGivesNothing();
    void hoverModeClick();
    void checkableToggles();
    void setCheckedWithoutCheckedPieces();
    void disabledMidAutoFireThenClick();
    void disabledButtonTakesNoPress();
    void autoFire_data();
    void autoFire();
    void autoSizeTakesCapsAndText();
    void offsetElidesAtOnce();
    void tooNarrowShowsDotsAlone();
    void largerSizeRestoresText();
    void twoLinesCentred();
    void pictureButton();
    void nullMiddlePieceIsFlat();
    void paintsCapsAndTiledMiddle();
    void htmlButton();

private:
    CardoButton* textButton(int size, const QString& text);
    // Uses the item's present position. A pressed button has moved by one pixel, so the same local
    // point maps differently before and during a press.
    QPoint at(QGraphicsItem* item, const QPointF& local) const
    {
        return m_view->mapFromScene(item->mapToScene(local));
    }
    // button is the one that changed and buttons are those held after the event: a press has the
    // left button in both, a move changes none, and a release leaves none held.
    void send(QEvent::Type type, const QPoint& pos, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, pos, m_view->viewport()->mapToGlobal(pos), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(m_view->viewport(), &event);
    }
    void press(const QPoint& pos) { send(QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton); }
    void dragTo(const QPoint& pos) { send(QEvent::MouseMove, pos, Qt::NoButton, Qt::LeftButton); }
    void hoverTo(const QPoint& pos) { send(QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton); }
    void release(const QPoint& pos) { send(QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton); }

    Skin m_skin;
    // Owns the buttons added to it; made in init() and deleted in cleanup().
    QGraphicsScene* m_scene = nullptr;
    QGraphicsView* m_view = nullptr;
};

void TestCardoButton::init()
{
    m_scene = new QGraphicsScene(0, 0, 400, 200);
    m_view = new QGraphicsView(m_scene);
    // Without this a scene smaller than the view would be centred in it.
    m_view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // 20 px more each way than the 400 by 200 scene, which leaves room for the view's frame.
    m_view->resize(420, 220);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
}

void TestCardoButton::cleanup()
{
    // The view goes before the scene it shows; deleting the scene then deletes the buttons in it.
    delete m_view;
    delete m_scene;
}

// A size of 0 lets the button take its width from the caps and the text. The scene owns the
// result, so a test must not delete it.
CardoButton* TestCardoButton::textButton(int size, const QString& text)
{
    auto* button = new CardoButton(size, text, m_skin.upL, m_skin.upM, m_skin.upR, m_skin.downL,
                                   m_skin.downM, m_skin.downR);
    m_scene->addItem(button);
    button->setPos(50, 50);
    return button;
}

// Pressed, dragged out (canceled on every move, normal look), back in
// (pressed look, no signal), released inside: released.
void TestCardoButton::pressDragOutAndBackIn()
{
    CardoButton* button = textButton(100, QStringLiteral("Play"));
    button->setId(7);
    QSignalSpy pressed(button, &CardoButtonBase::pressed);
    QSignalSpy canceled(button, &CardoButtonBase::canceled);
    QSignalSpy released(button, &CardoButtonBase::released);

    // x 20 lies past the 4 px left cap and y 10 is half the height, so the point stays inside when
    // the button moves by a pixel.
    press(at(button, QPointF(20, 10)));
    QCOMPARE(pressed.count(), 1);
    QCOMPARE(pressed.at(0).at(0).toInt(), 7);
    QVERIFY(button->isDown());
    QCOMPARE(button->pos(), QPointF(51, 51)); // moves while pressed
    // Index 1 is the middle piece.
    QCOMPARE(button->currentPixmaps()[1].cacheKey(), m_skin.downM.cacheKey());

    // y 60 is 40 px below the button's lower edge, so the point is outside whether or not the
    // button is in its pressed position.
    const QPoint outside = at(button, QPointF(20, 60));
    dragTo(outside);
    dragTo(outside + QPoint(5, 0));
    QCOMPARE(canceled.count(), 2);
    QVERIFY(!button->isDown());
    QCOMPARE(button->pos(), QPointF(50, 50));
    QCOMPARE(button->currentPixmaps()[1].cacheKey(), m_skin.upM.cacheKey());

    dragTo(at(button, QPointF(30, 10)));
    QVERIFY(button->isDown());
    QCOMPARE(canceled.count(), 2);
    QCOMPARE(pressed.count(), 1);

    release(at(button, QPointF(30, 10)));
    QCOMPARE(released.count(), 1);
    QCOMPARE(released.at(0).at(0).toInt(), 7);
    QVERIFY(!button->isDown());
    QCOMPARE(button->pos(), QPointF(50, 50));
}

void TestCardoButton::releaseOutsideGivesNothing()
{
    CardoButton* button = textButton(100, QStringLiteral("Play"));
    QSignalSpy canceled(button, &CardoButtonBase::canceled);
    QSignalSpy released(button, &CardoButtonBase::released);
    press(at(button, QPointF(20, 10)));
    dragTo(at(button, QPointF(200, 10)));
    QCOMPARE(canceled.count(), 1);
    // The drag has already canceled the press, so letting go out here adds neither a released nor
    // a second canceled.
    release(at(button, QPointF(200, 10)));
    QCOMPARE(released.count(), 0);
    QCOMPARE(canceled.count(), 1);
}

// Hover shows the pressed look; a click leaves the normal look under the
// pointer; leaving cancels once more.
void TestCardoButton::hoverModeClick()
{
    CardoButton* button = textButton(100, QStringLiteral("Play"));
    // With moving off, the pressed look that hovering brings leaves the button at (50, 50).
    button->setMove(false);
    button->setHoverMode(true);
    QSignalSpy hovered(button, &CardoButtonBase::hovered);
    QSignalSpy canceled(button, &CardoButtonBase::canceled);
    QSignalSpy released(button, &CardoButtonBase::released);

    // Starts outside, so that the next move crosses into the button and counts as entering it.
    hoverTo(at(button, QPointF(-30, -30)));
    hoverTo(at(button, QPointF(20, 10)));
    QCOMPARE(hovered.count(), 1);
    QVERIFY(button->isDown());
    QCOMPARE(button->pos(), QPointF(50, 50));

    press(at(button, QPointF(20, 10)));
    release(at(button, QPointF(20, 10)));
    QCOMPARE(released.count(), 1);
    QVERIFY(!button->isDown());
    QCOMPARE(button->currentPixmaps()[1].cacheKey(), m_skin.upM.cacheKey());

    // The count of 1 also shows that the click before it emitted no canceled.
    hoverTo(at(button, QPointF(-30, -30)));
    QCOMPARE(canceled.count(), 1);
}

void TestCardoButton::checkableToggles()
{
    CardoButton* button = textButton(100, QStringLiteral("Shuffle"));
    // The caps of the checked-pressed skin are null here; only its middle is compared.
    button->setCheckedPixmaps(m_skin.upL, m_skin.checkM, m_skin.upR, QPixmap(), m_skin.checkDownM, QPixmap());
    QVERIFY(!button->isChecked());
    // Both signals write to one list, so the test sees that released comes before checked and not
    // merely that both came.
    QStringList order;
    connect(button, &CardoButtonBase::released, this, [&](int) { order << "released"; });
    connect(button, &CardoButtonBase::checked, this,
            [&](int, bool on) { order << (on ? "checked true" : "checked false"); });

    const QPoint inside = at(button, QPointF(20, 10));
    // The state changes on release, not on press: the first press still shows the unchecked
    // pressed piece, and the second one the checked pressed piece.
    press(inside);
    QCOMPARE(button->currentPixmaps()[1].cacheKey(), m_skin.downM.cacheKey());
    release(inside);
    QVERIFY(button->isChecked());
    QCOMPARE(button->currentPixmaps()[1].cacheKey(), m_skin.checkM.cacheKey());
    press(at(button, QPointF(20, 10)));
    QCOMPARE(button->currentPixmaps()[1].cacheKey(), m_skin.checkDownM.cacheKey());
    release(at(button, QPointF(20, 10)));
    QVERIFY(!button->isChecked());
    QCOMPARE(button->currentPixmaps()[1].cacheKey(), m_skin.upM.cacheKey());
    QCOMPARE(order, QStringList({"released", "checked true", "released", "checked false"}));

    // Re-enabling a checked button shows its checked pieces again.
    button->setChecked(true);
    button->setDisabledPixmaps(m_skin.upL, m_skin.disabledM, m_skin.upR);
    button->setDisabled();
    QCOMPARE(button->currentPixmaps()[1].cacheKey(), m_skin.disabledM.cacheKey());
    button->setEnabled();
    QCOMPARE(button->currentPixmaps()[1].cacheKey(), m_skin.checkM.cacheKey());
}

// A button that was never given checked pieces cannot be checked: setChecked(true) has no effect,
// and a click emits no checked signal.
void TestCardoButton::setCheckedWithoutCheckedPieces()
{
    CardoButton* button = textButton(100, QStringLiteral("Play"));
    button->setChecked(true);
    QVERIFY(!button->isChecked());
    QCOMPARE(button->currentPixmaps()[1].cacheKey(), m_skin.upM.cacheKey());
    QSignalSpy checked(button, &CardoButtonBase::checked);
    press(at(button, QPointF(20, 10)));
    release(at(button, QPointF(20, 10)));
    QCOMPARE(checked.count(), 0);
}

// Disabled while an auto-firing press is held, then enabled: the next
// click is a click again.
void TestCardoButton::disabledMidAutoFireThenClick()
{
    CardoButton* button = textButton(100, QStringLiteral("Next"));
    button->setDisabledPixmaps(m_skin.upL, m_skin.disabledM, m_skin.upR);
    button->setAutoFire(20, 0);
    QSignalSpy fire(button, &CardoButtonBase::fire);
    QSignalSpy released(button, &CardoButtonBase::released);

    const QPoint inside = at(button, QPointF(20, 10));
    press(inside);
    // Waits for a first fire, so that the press has surely turned into auto-fire before the button
    // is disabled.
    QTRY_VERIFY(fire.count() >= 1);
    button->setDisabled();
    QVERIFY(!button->isDown());
    QCOMPARE(button->pos(), QPointF(50, 50));
    QCOMPARE(button->currentPixmaps()[1].cacheKey(), m_skin.disabledM.cacheKey());
    const int fired = fire.count();
    // The wait is several times the interval of 20, so a timer still running would raise the
    // count.
    QTest::qWait(100);
    QCOMPARE(fire.count(), fired); // its timers stopped
    release(inside);
    QCOMPARE(released.count(), 0);

    // A press that has fired gives no released. That state must not outlive the disabling, or the
    // click below would be swallowed.
    button->setEnabled();
    QCOMPARE(button->currentPixmaps()[1].cacheKey(), m_skin.upM.cacheKey());
    press(inside);
    release(inside);
    QCOMPARE(released.count(), 1);
}

void TestCardoButton::disabledButtonTakesNoPress()
{
    CardoButton* button = textButton(100, QStringLiteral("Play"));
    // No disabled pieces are set, so refusing the press does not depend on having a disabled look.
    button->setDisabled();
    QSignalSpy pressed(button, &CardoButtonBase::pressed);
    QSignalSpy released(button, &CardoButtonBase::released);
    press(at(button, QPointF(20, 10)));
    release(at(button, QPointF(20, 10)));
    QCOMPARE(pressed.count(), 0);
    QCOMPARE(released.count(), 0);
}

// An interval of 0 means no auto-fire. Rows with 60000 can't fire before the immediate release, so
// the press stays a plain click; rows with hold wait for fires, and their release then gives no
// released. That is why releasedExpected is the opposite of hold in each row.
void TestCardoButton::autoFire_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("delay");
    QTest::addColumn<bool>("hold");
    QTest::addColumn<bool>("releasedExpected");

    QTest::newRow("no auto-fire") << 0 << 0 << false << true;
    QTest::newRow("delay, short press") << 20 << 60000 << false << true;
    QTest::newRow("delay, long press") << 20 << 30 << true << false;
    QTest::newRow("interval only, short press") << 60000 << 0 << false << true;
    QTest::newRow("interval only, long press") << 20 << 0 << true << false;
}

void TestCardoButton::autoFire()
{
    QFETCH(int, interval);
    QFETCH(int, delay);
    QFETCH(bool, hold);
    QFETCH(bool, releasedExpected);

    CardoButton* button = textButton(100, QStringLiteral("Next"));
    button->setAutoFire(interval, delay);
    QSignalSpy fire(button, &CardoButtonBase::fire);
    QSignalSpy released(button, &CardoButtonBase::released);
    const QPoint inside = at(button, QPointF(20, 10));
    press(inside);
    // Holds until the second fire, so that the repetition is tested and not just the first shot.
    if (hold)
        QTRY_VERIFY(fire.count() >= 2);
    release(inside);
    QCOMPARE(released.count(), releasedExpected ? 1 : 0);
    // Nothing may fire after the release; the 80 ms span four intervals of 20.
    const int fired = fire.count();
    QTest::qWait(80);
    QCOMPARE(fire.count(), fired);
    if (!hold)
        QCOMPARE(fired, 0);
}

void TestCardoButton::autoSizeTakesCapsAndText()
{
    CardoButton* button = textButton(0, QStringLiteral("Living Room"));
    // The width is both caps plus the text, cut to a whole number: a text 70.6 wide gives
    // int(80.6) = 80.
    QCOMPARE(button->boundingRect().width(),
             qreal(int(4 + textWidth(QStringLiteral("Living Room")) + 6)));
    QCOMPARE(button->line1()->text(), QStringLiteral("Living Room"));
    QCOMPARE(button->boundingRect().height(), 20.0);
    QVERIFY(!button->line2()->isVisible());
    // Centred between the normal caps, vertically centred.
    const QRectF line = button->line1()->boundingRect();
    QCOMPARE(button->line1()->pos(),
             QPointF(int(4 + (button->boundingRect().width() - 4 - 6 - line.width()) * 0.5),
                     int((20 - line.height()) * 0.5)));
}

void TestCardoButton::offsetElidesAtOnce()
{
    auto* button = new CardoButton(0, QStringLiteral("Kitchen"), m_skin.upL, m_skin.upM, m_skin.upR,
                                   m_skin.downL, m_skin.downM, m_skin.downR);
    m_scene->addItem(button);
    // 1 aligns left, as the x position checked further down shows.
    button->setAlign(1);
    button->setTextOffset(10, 0);
    button->update();
    // The width was taken without the offset: now the text is 10 px short.
    const int available = int(button->boundingRect().width()) - 4 - 6 - 10;
    const QString shown = button->line1()->text();
    QVERIFY2(shown.endsWith(QStringLiteral("...")), qPrintable(shown));
    QVERIFY(int(textWidth(shown)) <= available);
    // The shown text must be the longest that fits, so one more letter has to be too wide. For
    // "Kit...", 6 characters long, 6 - 3 + 1 = 4 letters are measured, as "Kitc...".
    QVERIFY(int(textWidth(QStringLiteral("Kitchen").left(shown.size() - 3 + 1) + "...")) > available);
    // The full text is kept apart from the shown one, which only the layout shortens.
    QCOMPARE(button->getOriginalString(), QStringLiteral("Kitchen"));
    // Left-aligned at the left cap, then moved by the offset.
    QCOMPARE(button->line1()->pos().x(), 4.0 + 10);

    // setPos lays out again and leaves the elided text as it was.
    button->setPos(10, 10);
    QCOMPARE(button->line1()->text(), shown);
}

void TestCardoButton::tooNarrowShowsDotsAlone()
{
    // 12 px less the caps leave 2 px, too little even for the dots, which are shown all the same.
    CardoButton* button = textButton(12, QStringLiteral("Bedroom"));
    QCOMPARE(button->line1()->text(), QStringLiteral("..."));
}

void TestCardoButton::largerSizeRestoresText()
{
    CardoButton* button = textButton(40, QStringLiteral("Dining Room"));
    QVERIFY(button->line1()->text().endsWith(QStringLiteral("...")));
    // The room between the caps grows from 30 to 290 px. The text can only come back because the
    // layout starts from the full string and not from the shortened one.
    button->setSize(300);
    QCOMPARE(button->line1()->text(), QStringLiteral("Dining Room"));
    QCOMPARE(button->boundingRect().width(), 300.0);
    button->setSize(40);
    QVERIFY(button->line1()->text().endsWith(QStringLiteral("...")));
}

void TestCardoButton::twoLinesCentred()
{
    // The middle piece is 50 px high and the caps 20; it is the middle that sets the height in
    // which the lines are centred.
    auto* button = new CardoButton(200, QStringLiteral("Title"), m_skin.upL, piece(10, 50, Qt::red),
                                   m_skin.upR, QPixmap(), QPixmap(), QPixmap());
    m_scene->addItem(button);
    button->setText2(QStringLiteral("Subtitle line"));
    const QRectF one = button->line1()->boundingRect();
    const QRectF two = button->line2()->boundingRect();
    const float block = float(int(float(one.height()) + float(two.height()) - 1.0f));
    const float top = (50.0f - block) * 0.5f;
    QCOMPARE(button->line1()->pos(), QPointF(int(4 + (200 - 10 - one.width()) * 0.5), int(top)));
    QCOMPARE(button->line2()->pos(),
             QPointF(int(4 + (200 - 10 - two.width()) * 0.5), int(50 - top - float(two.height()))));
    // setText drops the second line.
    button->setText(QStringLiteral("Other"));
    QCOMPARE(button->getText2(), QString());
    QCOMPARE(button->getText(), QStringLiteral("Other"));
}

void TestCardoButton::pictureButton()
{
    const QPixmap normal = piece(15, 13, Qt::gray);
    const QPixmap hover = piece(15, 13, Qt::blue);
    // The picture serves as the middle piece without caps, so it alone sets the size of 15 by 13,
    // and the text line stays empty.
    auto* button = new CardoButton(normal, hover, false);
    m_scene->addItem(button);
    button->setPos(100, 100);
    QCOMPARE(button->boundingRect(), QRectF(0, 0, 15, 13));
    QCOMPARE(button->line1()->boundingRect().width(), 0.0);
    button->setHoverMode(true);
    QSignalSpy released(button, &CardoButtonBase::released);
    hoverTo(at(button, QPointF(7, 6)));
    QCOMPARE(button->currentPixmaps()[1].cacheKey(), hover.cacheKey());
    press(at(button, QPointF(7, 6)));
    QCOMPARE(button->pos(), QPointF(100, 100)); // move off
    release(at(button, QPointF(7, 6)));
    QCOMPARE(released.count(), 1);
}

// The height comes from the middle piece, so a null one makes the button 0 high although the left
// and right caps are 20. Painting then leaves even the left cap's place white.
void TestCardoButton::nullMiddlePieceIsFlat()
{
    auto* button = new CardoButton(80, QStringLiteral("Nothing"), m_skin.upL, QPixmap(), m_skin.upR,
                                   QPixmap(), QPixmap(), QPixmap());
    m_scene->addItem(button);
    QCOMPARE(button->boundingRect(), QRectF(0, 0, 80, 0));
    QImage image(100, 30, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Called directly and not through the view, so the image's origin is the item's origin.
    button->paint(&painter, nullptr);
    painter.end();
    QCOMPARE(image.pixelColor(1, 0), QColor(Qt::white));
}

void TestCardoButton::paintsCapsAndTiledMiddle()
{
    // A middle piece of two 5 px halves shows where its tiling starts.
    QPixmap middle(10, 20);
    middle.fill(QColor(0, 0, 255));
    {
        // The block ends this painter before the pixmap is handed to the button.
        QPainter painter(&middle);
        painter.fillRect(0, 0, 5, 20, QColor(255, 255, 0));
    }
    // 33 px are 4 for the left cap, 23 for the middle and 6 for the right cap: the middle covers x
    // 4 to 26 and the right cap x 27 to 32.
    auto* button = new CardoButton(33, QString(), m_skin.upL, middle, m_skin.upR, QPixmap(), QPixmap(),
                                   QPixmap());
    // 7 px wider than the button, so that painting past its right edge would show at x 33.
    QImage image(40, 20, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    button->paint(&painter, nullptr);
    painter.end();
    QCOMPARE(image.pixelColor(0, 5), QColor(200, 0, 0));
    QCOMPARE(image.pixelColor(3, 5), QColor(200, 0, 0));
    // x 4..9 from the item's origin: 4 is yellow (tile 0..4), 5..9 blue.
    QCOMPARE(image.pixelColor(4, 5), QColor(255, 255, 0));
    QCOMPARE(image.pixelColor(5, 5), QColor(0, 0, 255));
    // The tiles count from the item's left edge and not from the end of the cap: x 10 starts a new
    // tile and is yellow, x 26 is pixel 6 of its tile and blue.
    QCOMPARE(image.pixelColor(10, 5), QColor(255, 255, 0));
    QCOMPARE(image.pixelColor(26, 5), QColor(0, 0, 255));
    QCOMPARE(image.pixelColor(27, 5), QColor(220, 0, 0));
    QCOMPARE(image.pixelColor(32, 5), QColor(220, 0, 0));
    QCOMPARE(image.pixelColor(33, 5), QColor(Qt::white));
    // Never added to a scene, so nothing else deletes it.
    delete button;
}

void TestCardoButton::htmlButton()
{
    auto* button = new CardoButtonHTML(120, QStringLiteral("<b>Now</b>"), m_skin.upL, m_skin.upM,
                                       m_skin.upR, m_skin.downL, m_skin.downM, m_skin.downR);
    m_scene->addItem(button);
    QCOMPARE(button->getText(), QStringLiteral("<b>Now</b>"));
    // 120 px less the caps of 4 and 6 leave 110 for the label.
    QCOMPARE(button->label()->textWidth(), 110.0);
    // toHtml() returns a whole document written anew by Qt, so only the word is looked for and not
    // the original markup.
    QVERIFY(button->label()->toHtml().contains(QStringLiteral("Now")));
    button->setText(QStringLiteral("Later"));
    QCOMPARE(button->label()->toPlainText(), QStringLiteral("Later"));
    QSignalSpy released(button, &CardoButtonBase::released);
    QSignalSpy pressed(button, &CardoButtonBase::pressed);
    press(at(button, QPointF(20, 10)));
    QCOMPARE(pressed.count(), 1);
    release(at(button, QPointF(20, 10)));
    QCOMPARE(released.count(), 1);
}

ORVANE_GUI_TEST_MAIN(TestCardoButton)
#include "tst_cardobutton.moc"
