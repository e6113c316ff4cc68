/*
 * Keeps its pictures in the button's own QIcon and paints them by hand, with the text on top.
 * Setting a pixmap also sets the size that the hints report and the painting centres on, so a
 * layout follows the picture.
 */
#include "PixmapButton.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>

PixmapButton::PixmapButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(false);
    setAutoExclusive(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QSize PixmapButton::minimumSizeHint() const
{
    return m_pixmapSize;
}

QSize PixmapButton::sizeHint() const
{
    return minimumSizeHint();
}

void PixmapButton::setPixmap(const QPixmap& pixmap)
{
    setPixmap(pixmap, QIcon::Off);
}

void PixmapButton::setPixmap(const QPixmap& pixmap, QIcon::State state)
{
    // Works on a copy of the current icon, so the pixmap already set for the other state is kept.
    QIcon icon = this->icon();
    icon.addPixmap(pixmap, QIcon::Normal, state);
    const bool resized = pixmap.size() != m_pixmapSize;
    m_pixmapSize = pixmap.size();
    setIcon(icon);
    // A pixmap of the same size changes only the picture and spares the layouts a new pass.
    if (resized) {
        resize(m_pixmapSize);
        updateGeometry();
        if (parentWidget())
            parentWidget()->updateGeometry();
    }
}

void PixmapButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QString label = text();
    if (!label.isEmpty())
        painter.setFont(font());

    const QIcon::State state = (isChecked() || isDown()) ? QIcon::On : QIcon::Off;
    const QRect iconRect((width() - m_pixmapSize.width()) / 2,
        (height() - m_pixmapSize.height()) / 2, m_pixmapSize.width(), m_pixmapSize.height());
    // A disabled button shows the greyed pixmap the icon makes of its own.
    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    icon().paint(&painter, iconRect, Qt::AlignCenter, mode, state);

    if (label.isEmpty())
        return;
    if (Qt::mightBeRichText(label)) {
        // Vertically centred over the full width.
        QTextDocument document;
        document.setPageSize(QSizeF(width(), height()));
        document.setHtml(label);
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette = palette();
        // The document draws from its own top, so the painter is moved down by half the spare
        // height: 40 pixels of button and 21 of text give 9.5, rounded to 10.
        painter.translate(0, qRound((height() - qRound(document.size().height())) / 2.0));
        document.documentLayout()->draw(&painter, context);
    } else {
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(QRect(0, 0, width(), height()), Qt::AlignCenter, label);
    }
}
