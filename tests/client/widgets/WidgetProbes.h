#pragma once

#include "ClientResources.h"

#include <QApplication>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QRect>
#include <QWidget>

#include <functional>

// Pixel probes of the widget tests: what a widget draws, read back from its
// rendering.
namespace WidgetProbes {

inline QImage render(QWidget* widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// The bounding box of the pixels that match; a null rectangle when none do.
inline QRect boundingBox(const QImage& image, const std::function<bool(QColor)>& match)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (match(image.pixelColor(x, y)))
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// Text and other dark ink on a light ground.
inline bool isInk(QColor c)
{
    return c.lightness() < 128;
}

inline bool near(QColor a, QColor b, int tolerance = 6)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

// The client's compiled-in resources and its application style sheet, as the
// client runs with them; an empty text when the sheet cannot be read.
inline QString useClientStyleSheet()
{
    initClientResources();
    QFile file(QStringLiteral(":/css/style.css"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QString sheet = QString::fromUtf8(file.readAll());
    qApp->setStyleSheet(sheet);
    return sheet;
}

}
