#pragma once

#include "ScalingPixmapLabel.h"

// The label's state; a child of the label, deleted with it.
class ScalingPixmapLabel::ScalingPixmapLabelPrivate : public QObject
{
public:
    explicit ScalingPixmapLabelPrivate(ScalingPixmapLabel* label)
        : QObject(label)
    {
    }

    QPixmap pixmap;
    int margin = 10;
    bool naturalSizeIsMaximum = false;
};
