/*
 * Plain value record of a user, its playlists included, with a debug stream operator.
 */
#pragma once

#include "Playlist.h"

#include <QDebug>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace Database {

class User
{
public:
    QString name;
    QString lastRoom;
    QList<Playlist> playlists;
    QVariantMap data;
};

}

QDebug operator<<(QDebug debug, const Database::User& user);
