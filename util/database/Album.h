#pragma once

#include <QDate>
#include <QDebug>
#include <QString>

namespace Database {

// An album row with its artists already resolved to artist ids.
class Album
{
public:
    QString title;
    QString info;
    int performer = 0;
    int composer = 0;
    int conductor = 0;
    bool compilation = false;
    QDate year;
    int source = -1;
};

}

QDebug operator<<(QDebug debug, const Database::Album& album);
