#pragma once

#include "DBase.h"

#include <QByteArray>
#include <QString>

// One row of a list query: the text shown, the row's id, an extra text (the
// image id of track and album lists) and image bytes (a user's avatar).
struct DBase::TitleId
{
    TitleId(const QString& title, int id, QString extra = QString(), QByteArray image = QByteArray())
        : title(title)
        , id(id)
        , extra(std::move(extra))
        , image(std::move(image))
    {
    }

    QString title;
    int id;
    QString extra;
    QByteArray image;
};
