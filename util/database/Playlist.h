#pragma once

#include <QDebug>
#include <QList>
#include <QString>

namespace Database {

// A playlist row without its id; equal when name (exactly) and source are.
class Playlist
{
public:
    QString name;
    int source = -1;
    QString type;
    QString tag;
};

bool operator==(const Playlist& a, const Playlist& b);
bool operator!=(const Playlist& a, const Playlist& b);

}

QDebug operator<<(QDebug debug, const Database::Playlist& playlist);
QDebug operator<<(QDebug debug, const QList<Database::Playlist>& playlists);
