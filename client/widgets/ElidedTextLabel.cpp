/*
 * Keeps the full text and shortens it only while painting, to the width available then, so a
 * widened label shows more of it again. Each setter stores its value in d, then has the layout ask
 * for sizes again and schedules a repaint. A mouse release is passed on as clicked().
 */
#include "ElidedTextLabel.h"

#include "ElidedTextLabelPrivate.h"

#include <QFontMetrics>
#include <QPainter>

ElidedTextLabel::ElidedTextLabel(QWidget* parent, Qt::WindowFlags f)
    : ElidedTextLabel(QString(), parent, f)
{
}

ElidedTextLabel::ElidedTextLabel(const QString& text, QWidget* parent, Qt::WindowFlags f)
    : QFrame(parent, f)
    , d(new ElidedTextLabelPrivate(this, text))
{
}

QString ElidedTextLabel::text() const
{
    return d->text;
}

Qt::Alignment ElidedTextLabel::alignment() const
{
    return d->alignment;
}

Qt::TextElideMode ElidedTextLabel::elideMode() const
{
    return d->elideMode;
}

void ElidedTextLabel::setText(const QString& text)
{
    d->text = text;
    updateGeometry();
    update();
}

void ElidedTextLabel::setElideMode(Qt::TextElideMode mode)
{
    d->elideMode = mode;
    updateGeometry();
    update();
}

void ElidedTextLabel::setAlignment(Qt::Alignment alignment)
{
    d->alignment = alignment;
    updateGeometry();
    update();
}

QSize ElidedTextLabel::minimumSizeHint() const
{
    // With no margins and text 14 pixels high the hint is 20 by 19; empty text has no height,
    // which leaves 20 by 5.
    const QMargins margins = contentsMargins();
    const int textHeight = QFontMetrics(font()).boundingRect(d->text).height();
    return QSize(margins.left() + margins.right() + 20,
        margins.top() + margins.bottom() + textHeight + 5);
}

void ElidedTextLabel::paintEvent(QPaintEvent* event)
{
    // The frame is painted first, so that the text lies over it.
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect box = contentsRect();
    const QString shown = fontMetrics().elidedText(d->text, d->elideMode, box.width());
    painter.drawText(box, int(d->alignment), shown);
}

void ElidedTextLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QFrame::mouseReleaseEvent(event);
    emit clicked();
}
