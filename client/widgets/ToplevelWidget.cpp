/*
 * Runs a window's own frame: its content, footer, size grip, title band and three buttons. The
 * mouse, focus and leave handlers keep their state in the private object and ask for a repaint
 * when the look changes; paintEvent then picks the pictures from that state. Footer geometry comes
 * from footerRect, and updateContentMargins reserves the same height in the layout. Painting the
 * band and dragging by it both depend on titlebarRect having a height.
 */
#include "ToplevelWidget.h"

#include "ScreenProvider.h"
#include "ToplevelWidgetPrivate.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QSizeGrip>
#include <QStyle>
#include <QStyleOption>
#include <QVBoxLayout>

ToplevelWidget::ToplevelWidgetPrivate::ToplevelWidgetPrivate(ToplevelWidget* window)
    : QObject(window)
    , owner(window)
{
    // The order matters: paintEvent adds 0, 1 or 2 to a button's first index to reach its
    // inactive, active or hover picture.
    static const char* const names[PixmapCount] = {
        ":/windows/close-inactive",
        ":/windows/close-active",
        ":/windows/close-hover",
        ":/windows/minimize-inactive",
        ":/windows/minimize-active",
        ":/windows/minimize-hover",
        ":/windows/maximize-inactive",
        ":/windows/maximize-active",
        ":/windows/maximize-hover",
    };
    for (int i = 0; i < PixmapCount; ++i)
        pixmaps[i] = QPixmap(QLatin1String(names[i]));
    sizeGrip = new QSizeGrip(window);
    sizeGrip->resize(sizeGrip->sizeHint());
}

ToplevelWidget::ToplevelWidget(QWidget* parent)
    : QFrame(parent)
    , d(new ToplevelWidgetPrivate(this))
{
}

ToplevelWidget::~ToplevelWidget() = default;

int ToplevelWidget::borderRadius() const
{
    return d->borderRadius;
}

void ToplevelWidget::setBorderRadius(int radius)
{
    d->borderRadius = radius;
    update();
}

int ToplevelWidget::titlebarHeight() const
{
    return d->titlebarHeight;
}

void ToplevelWidget::setTitlebarHeight(int)
{
}

bool ToplevelWidget::showFooter() const
{
    return d->footer != nullptr;
}

void ToplevelWidget::setShowFooter(bool show)
{
    if (!d->footer)
        return;
    d->footer->setVisible(show);
    d->footer->setGeometry(footerRect());
    updateContentMargins();
}

bool ToplevelWidget::canResize() const
{
    return d->canResize;
}

void ToplevelWidget::setCanResize(bool on)
{
    // Without this return, a second call with false would save the Fixed policy over the one that
    // a later call with true has to restore.
    if (on == d->canResize)
        return;
    if (on) {
        setSizePolicy(d->savedSizePolicy);
    } else {
        d->savedSizePolicy = sizePolicy();
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    d->canResize = on;
    d->sizeGrip->setVisible(on);
}

QWidget* ToplevelWidget::footerWidget() const
{
    return d->footer;
}

void ToplevelWidget::setFooterWidget(QWidget* footer)
{
    if (!footer) {
        qWarning("ToplevelWidget::setFooterWidget: no footer widget given");
        return;
    }
    d->footer = footer;
    // A widget that changes parent is hidden by Qt, so show() has to come after this.
    footer->setParent(this);
    footer->setGeometry(footerRect());
    footer->show();
    updateContentMargins();
    // Stacking works among siblings, so it follows setParent. The grip shares the footer's corner
    // and must stay on top to get the mouse there.
    footer->stackUnder(d->sizeGrip);
}

void ToplevelWidget::setFooterHeight(int height)
{
    if (!d->footer)
        return;
    d->footer->setFixedHeight(height);
    updateContentMargins();
}

void ToplevelWidget::centreWindowOnScreen()
{
    const QRect screen = ScreenProvider::instance()->screenGeometry();
    const QRect frame = frameGeometry();
    // The screen's origin counts: a primary screen to the right of (or below)
    // another one does not start at (0, 0).
    move(screen.x() + (screen.width() - frame.width()) / 2,
        screen.y() + (screen.height() - frame.height()) / 2);
}

void ToplevelWidget::setCentralWidget(QWidget* widget)
{
    // The first call finds no layout and deletes nothing, so children made before it stay.
    if (QLayout* old = layout()) {
        const QObjectList children = this->children();
        for (QObject* child : children) {
            // The widget being set may already be a child of the window (made
            // with the window as parent); it must not go with the old content.
            if (child == d || child == d->sizeGrip || child == d->footer || child == old
                || child == widget)
                continue;
            // Deletion waits for the event loop, because the call may come from a slot of the very
            // page being replaced.
            child->deleteLater();
        }
        // The old layout must go at once: Qt refuses to set a layout on a widget that still has
        // one.
        delete old;
    }
    auto* layout = new QVBoxLayout;
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    // Null leaves an empty layout, which clears the window's content.
    if (widget)
        layout->addWidget(widget, 0);
    setLayout(layout);
}

QRect ToplevelWidget::footerRect() const
{
    if (!d->footer)
        return QRect(0, 0, 0, 0);
    const int footerHeight = d->footer->height();
    // In a window 400 high, a footer of height 40 starts at y 360.
    return QRect(0, height() - footerHeight, width(), footerHeight);
}

QRect ToplevelWidget::titlebarRect() const
{
    return QRect(0, 0, width(), 0);
}

void ToplevelWidget::updateContentMargins()
{
    // The layout keeps within these margins, so the page ends above the footer.
    setContentsMargins(0, titlebarHeight(), 0, footerRect().height());
}

void ToplevelWidget::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->pos();
    // The press only notes which button was hit; mouseReleaseEvent acts on these flags.
    d->closePressed = d->closeRect.contains(pos);
    d->minimisePressed = d->minimiseRect.contains(pos);
    d->maximisePressed = d->maximiseRect.contains(pos);
    d->dragging = titlebarRect().contains(pos);
    if (d->dragging && event->button() == Qt::LeftButton) {
        // The pointer's distance from the frame's corner holds for the whole drag: a press at
        // (150, 110) on a frame at (100, 100) gives (50, 10), and a move to (250, 210) then puts
        // the frame at (200, 200).
        d->dragOffset = event->globalPos() - frameGeometry().topLeft();
        event->accept();
    }
}

void ToplevelWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->pos();
    const bool active = titlebarRect().contains(pos);
    // The union is a bounding rectangle, so a gap between two buttons counts as over them.
    const bool overButtons =
        d->closeRect.united(d->minimiseRect).united(d->maximiseRect).contains(pos);
    // Mouse moves come often; only a change of state is worth a repaint.
    if (active != d->active || overButtons != d->overButtons) {
        d->active = active;
        d->overButtons = overButtons;
        update();
    }
    if (d->dragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPos() - d->dragOffset);
        event->accept();
    }
}

void ToplevelWidget::mouseReleaseEvent(QMouseEvent* event)
{
    const bool closeWindow = d->closePressed;
    const bool minimise = d->minimisePressed;
    const bool maximise = d->maximisePressed;
    // Cleared before the window acts, so that handlers run by the calls below find no press left
    // over.
    d->closePressed = d->minimisePressed = d->maximisePressed = false;
    d->dragging = false;
    if (minimise)
        showMinimized();
    if (maximise) {
        if (isMaximized())
            showNormal();
        else
            showMaximized();
    }
    if (closeWindow)
        close();
    QFrame::mouseReleaseEvent(event);
}

void ToplevelWidget::focusInEvent(QFocusEvent* event)
{
    // Mouse moves also set this flag, from whether the pointer is on the title band, so the latest
    // event decides.
    if (!d->active) {
        d->active = true;
        update();
    }
    QFrame::focusInEvent(event);
}

void ToplevelWidget::leaveEvent(QEvent* event)
{
    if (d->active) {
        d->active = false;
        update();
    }
    QFrame::leaveEvent(event);
}

void ToplevelWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);

    QStyleOption option(1, 0);
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);

    const QRect band = titlebarRect();
    if (band.isEmpty())
        return;
    QLinearGradient gradient(band.topLeft(), band.bottomLeft());
    gradient.setColorAt(0, QColor("#2d2d2d"));
    gradient.setColorAt(1, QColor("#212121"));
    painter.setBrush(gradient);
    painter.drawRoundedRect(band, d->borderRadius, d->borderRadius);

    using P = ToplevelWidgetPrivate;
    // One set serves all three buttons, and hover wins over active: with the pointer on one of
    // them, each shows its hover picture.
    const int set = d->overButtons ? 2 : (d->active ? 1 : 0);
    const QRect rects[3] = {d->closeRect, d->minimiseRect, d->maximiseRect};
    const int firsts[3] = {P::CloseInactive, P::MinimizeInactive, P::MaximizeInactive};
    for (int i = 0; i < 3; ++i) {
        const QPixmap& pixmap = d->pixmaps[firsts[i] + set];
        if (!rects[i].isNull() && !pixmap.isNull())
            painter.drawPixmap(rects[i], pixmap);
    }
}

void ToplevelWidget::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // The grip and the footer are outside the layout, so each resize has to place them by hand. A
    // 16 by 16 grip in a 400 by 300 window goes to (384, 284).
    d->sizeGrip->move(width() - d->sizeGrip->width(), height() - d->sizeGrip->height());
    if (d->footer) {
        d->footer->setGeometry(footerRect());
        d->footer->stackUnder(d->sizeGrip);
    }
    update();
}
