/*
 * Two timers drive the widget in turn: the single-shot show timer makes it visible and raises it,
 * then starts the repeating rotate timer, whose ticks advance the angle and ask for a repaint.
 * paintEvent reads that angle and leaves it unchanged.
 */
#include "Spinner.h"

#include "SpinnerPrivate.h"
#include "util/gui/GuiHelpers.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

Spinner::SpinnerPrivate::SpinnerPrivate(Spinner* owner)
    : QObject(owner)
    , spinner(owner)
{
    picture = QPixmap(QStringLiteral(":/icons/spinner"));
    rotateTimer.setSingleShot(false);
    connect(&rotateTimer, &QTimer::timeout, this, &SpinnerPrivate::onTimeout);
    showTimer.setSingleShot(true);
    connect(&showTimer, &QTimer::timeout, this, &SpinnerPrivate::onShowTimeout);
}

void Spinner::SpinnerPrivate::onTimeout()
{
    // With 12 steps a tick adds 30 degrees, and 330 wraps to 0 instead of reaching 360.
    angle = (angle + 360 / stepCount) % 360;
    spinner->update();
}

void Spinner::SpinnerPrivate::onShowTimeout()
{
    spinner->setVisible(true);
    // Siblings created during the delay would otherwise lie above it.
    spinner->raise();
    rotateTimer.start(100);
}

Spinner::Spinner(QWidget* parent)
    : QWidget(parent)
    , d(new SpinnerPrivate(this))
{
    // It lays itself over its parent: without one there is nothing to cover.
    if (!parent) {
        qWarning("Spinner: no parent to cover, the spinner stays hidden");
        return;
    }
    // The spinner is the parent's child: it covers the parent's own
    // rectangle, wherever the parent lies in its own parent.
    setGeometry(parent->rect());
    d->showTimer.start(10);
}

void Spinner::setOpaque(bool opaque)
{
    d->opaque = opaque;
}

void Spinner::setShowDelay(int ms)
{
    if (!parentWidget())
        return;
    d->showTimer.start(ms);
}

void Spinner::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (d->opaque)
        style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    // The origin moves to the middle first, so that the rotation turns the picture about its own
    // centre.
    painter.translate(width() / 2, height() / 2);
    painter.rotate(d->angle);
    painter.drawPixmap(createCentredRect(QPointF(0, 0), d->picture.size()), d->picture,
        QRectF(d->picture.rect()));
}
