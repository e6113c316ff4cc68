/*
 * Converts a source row to and from a variant map and prints it for debugging. toVariant() writes
 * the same keys that the constructor reads, so the two must be changed together.
 */
#include "Source.h"

#include <QVariantMap>

namespace Database {

Source::Source(const QVariant& variant)
{
    const QVariantMap map = variant.toMap();
    // A missing key converts to 0, not to the -1 that a default Source has for id and stamp.
    id = map.value(QStringLiteral("id")).toInt();
    name = map.value(QStringLiteral("name")).toString();
    uuid = map.value(QStringLiteral("uuid")).toString();
    stamp = map.value(QStringLiteral("stamp")).toInt();
    state = map.value(QStringLiteral("state")).toInt();
}

QVariant Source::toVariant() const
{
    QVariantMap map;
    map.insert(QStringLiteral("id"), id);
    map.insert(QStringLiteral("name"), name);
    map.insert(QStringLiteral("uuid"), uuid);
    map.insert(QStringLiteral("stamp"), stamp);
    map.insert(QStringLiteral("state"), state);
    return map;
}

}

QDebug operator<<(QDebug debug, const Database::Source& source)
{
    // Restores the caller's stream settings on return, since nospace() changes them.
    QDebugStateSaver saver(debug);
    debug.nospace() << "source:\n"
                    << "id: " << source.id << "\n"
                    << "name: " << source.name << "\n"
                    << "uuid: " << source.uuid << "\n"
                    << "stamp: " << source.stamp << "\n"
                    << "state: " << source.state;
    return debug;
}
