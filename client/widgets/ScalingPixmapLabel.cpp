/*
 * Paints a pixmap fitted to the widget's current size. The setters store a value in the private
 * object and ask for a repaint; paintEvent() scales from the stored original each time, so
 * repeated resizing does not degrade the picture.
 */
#include "ScalingPixmapLabel.h"

#include "ScalingPixmapLabelPrivate.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

ScalingPixmapLabel::ScalingPixmapLabel(QWidget* parent)
    : QWidget(parent)
    , d(new ScalingPixmapLabelPrivate(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
}

QPixmap ScalingPixmapLabel::pixmap() const
{
    return d->pixmap;
}

void ScalingPixmapLabel::setPixmap(const QPixmap& pixmap)
{
    d->pixmap = pixmap;
    update();
}

int ScalingPixmapLabel::margin() const
{
    return d->margin;
}

void ScalingPixmapLabel::setMargin(int margin)
{
    d->margin = margin;
    update();
}

bool ScalingPixmapLabel::naturalSizeIsMaximum() const
{
    return d->naturalSizeIsMaximum;
}

void ScalingPixmapLabel::setNaturalSizeIsMaximum(bool on)
{
    d->naturalSizeIsMaximum = on;
    update();
}

QSize ScalingPixmapLabel::sizeHint() const
{
    return d->pixmap.size();
}

QSize ScalingPixmapLabel::minimumSizeHint() const
{
    return QSize(2 * d->margin, 2 * d->margin);
}

void ScalingPixmapLabel::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    // A QWidget subclass with its own paintEvent() has to draw this itself, or a style sheet
    // background would not appear. It comes before the null test so that an empty label has its
    // background too.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);

    if (d->pixmap.isNull())
        return;
    const QSize available(width() - 2 * d->margin, height() - 2 * d->margin);
    QSize target = available;
    const QSize natural = d->pixmap.size();
    // Both sides must be smaller. A 200 x 200 label with margin 10 has 180 x 180 to fill: a 100 x
    // 50 pixmap keeps its size and lands at (50, 75), a 100 x 190 one is scaled down.
    if (d->naturalSizeIsMaximum && natural.width() < available.width()
        && natural.height() < available.height())
        target = natural;
    // A label no larger than its two margins leaves nothing to draw in.
    if (target.isEmpty())
        return;
    const QPixmap scaled = d->pixmap.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Centred in the available room, also when drawn at its own size.
    const int x = qRound((available.width() - scaled.width()) / 2.0) + d->margin;
    const int y = qRound((available.height() - scaled.height()) / 2.0) + d->margin;
    painter.drawPixmap(x, y, scaled);
}

void ScalingPixmapLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    emit clicked();
}

// Qt sends a release after the double click as well, so clicked() is emitted before and after this
// signal.
void ScalingPixmapLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    QWidget::mouseDoubleClickEvent(event);
    emit doubleClicked();
}
