#pragma once

#include "ElidedTextLabel.h"

// The label's state; a child of the label, deleted with it.
class ElidedTextLabel::ElidedTextLabelPrivate : public QObject
{
public:
    ElidedTextLabelPrivate(ElidedTextLabel* label, const QString& text)
        : QObject(label)
        , text(text)
    {
    }

    QString text;
    Qt::Alignment alignment = Qt::AlignCenter;
    Qt::TextElideMode elideMode = Qt::ElideRight;
};
