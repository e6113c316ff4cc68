/*
 * Paints the shadow, the white text band and one or two shortened lines of text. The two strings
 * are the whole state: the constructor and setText fill them, and an empty second one switches
 * paint to the single-line layout. The square above the band is left unpainted for the artwork.
 */
#include "DisplayHolder.h"

#include "ListRowPainting.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>

DisplayHolder::DisplayHolder(const QString& first, const QString& second, QGraphicsItem* parent)
    : QGraphicsItem(parent)
    , m_first(first)
    , m_second(second)
{
}

void DisplayHolder::setText(const QString& first, const QString& second)
{
    m_first = first;
    m_second = second;
    // The bounding rectangle is constant, so new text needs a repaint but no geometry change.
    update();
}

QRectF DisplayHolder::boundingRect() const
{
    return QRectF(0, 0, 163, 203);
}

void DisplayHolder::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    Q_UNUSED(option);
    Q_UNUSED(widget);
    const QPainter::RenderHints smooth = QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform;
    painter->setRenderHints(QPainter::Antialiasing | smooth);

    // The shadow, from dark to light away from the frame.
    struct ShadowLine
    {
        QColor colour;
        int offset;
    };
    const ShadowLine shadow[] = {{QColor(170, 170, 170), 0}, {QColor(202, 202, 202), 1}, {QColor(222, 222, 222), 2}};
    for (const ShadowLine& line : shadow) {
        // An offset of 2 puts the bottom line at y = 202 and the right one at x = 163.
        const int d = line.offset;
        painter->setPen(ListRowPainting::solidPen(line.colour, 1));
        painter->drawLine(1 + d, 200 + d, 160 + d, 200 + d);
        painter->drawLine(161 + d, d, 161 + d, 200 + d);
    }
    painter->setRenderHints(smooth);

    painter->setPen(QColor(104, 104, 104));
    const QFont font = painter->font();
    painter->fillRect(QRectF(0, 160, 160, 40), Qt::white);
    QFont bold = font;
    bold.setWeight(75);
    painter->setFont(bold);
    const QFontMetrics boldMetrics(bold);
    QRectF text(5, 165, 150, 35);

    // A single line sits where the second of two would.
    if (m_second.isEmpty())
        text.translate(0, boldMetrics.lineSpacing());
    painter->drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      boldMetrics.elidedText(m_first, Qt::ElideRight, int(text.width())));

    if (!m_second.isEmpty()) {
        QFont normal = bold;
        normal.setWeight(50);
        // QFontInfo gives a pixel size even for a font set in points, where QFont::pixelSize would
        // return -1. A 13 px bold font gives an 11 px second line; the floor of 1 keeps the size
        // above zero, as setPixelSize requires.
        normal.setPixelSize(qMax(QFontInfo(bold).pixelSize() - 2, 1));
        painter->setFont(normal);
        text.translate(0, boldMetrics.lineSpacing());
        painter->drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                          boldMetrics.elidedText(m_second, Qt::ElideRight, int(text.width())));
    }
    // Without this the smaller or bold font would stay set on the painter.
    painter->setFont(font);
}
