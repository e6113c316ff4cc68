#pragma once

#include <QDebug>
#include <QString>

namespace Database {

// An artist by name; names compare exactly (case and blanks count).
class Artist
{
public:
    Artist() = default;
    explicit Artist(const QString& name)
        : name(name)
    {
    }

    void setNames(const QString& newName) { name = newName; }

    QString name;
};

bool operator==(const Artist& a, const Artist& b);
bool operator!=(const Artist& a, const Artist& b);

}

QDebug operator<<(QDebug debug, const Database::Artist& artist);
