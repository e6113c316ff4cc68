/*
 * Converts a track to and from a variant map and prints it for debugging. Both directions use the
 * same keys, but the map carries less than the object: streamed and info are in neither direction,
 * and url is read but not written.
 */
#include "Track.h"

namespace Database {

// A missing number reads as 0, so a map without source or sourceId gives 0 there, not the -1 of a
// default-made track.
Track::Track(const QVariantMap& map)
    : title(map.value(QStringLiteral("title")).toString())
    , duration(map.value(QStringLiteral("duration")).toInt())
    , url(map.value(QStringLiteral("url")).toByteArray())
    , imageId(map.value(QStringLiteral("image_id")).toString())
    , source(map.value(QStringLiteral("source")).toInt())
    , sourceId(map.value(QStringLiteral("sourceId")).toInt())
    , performer(map.value(QStringLiteral("performer")).toString())
    , composer(map.value(QStringLiteral("composer")).toString())
    , conductor(map.value(QStringLiteral("conductor")).toString())
    , genre(map.value(QStringLiteral("genre")).toString())
    , position(map.value(QStringLiteral("position")).toInt())
{
}

QVariant Track::toVariant() const
{
    QVariantMap map;
    map.insert(QStringLiteral("title"), title);
    map.insert(QStringLiteral("duration"), duration);
    map.insert(QStringLiteral("source"), source);
    map.insert(QStringLiteral("sourceId"), sourceId);
    map.insert(QStringLiteral("position"), position);
    // Empty texts are left out; a missing key reads back as an empty text, so nothing is lost.
    if (!imageId.isEmpty())
        map.insert(QStringLiteral("image_id"), imageId);
    if (!performer.name.isEmpty())
        map.insert(QStringLiteral("performer"), performer.name);
    if (!composer.name.isEmpty())
        map.insert(QStringLiteral("composer"), composer.name);
    if (!conductor.name.isEmpty())
        map.insert(QStringLiteral("conductor"), conductor.name);
    if (!genre.isEmpty())
        map.insert(QStringLiteral("genre"), genre);
    return map;
}

}

QDebug operator<<(QDebug debug, const Database::Track& track)
{
    // Restores the stream's spacing on return, so nospace() does not carry over to what the caller
    // prints next.
    QDebugStateSaver saver(debug);
    debug.nospace() << "track:\n"
                    << "  title: " << track.title << "\n"
                    << "  duration: " << track.duration << "\n"
                    << "  streamed: " << track.streamed << "\n"
                    << "  url: " << track.url << "\n"
                    << "  info: " << track.info << "\n"
                    << "  source: " << track.source << "\n"
                    << "  sourceId: " << track.sourceId << "\n"
                    << "  " << track.performer << "\n"
                    << "  " << track.composer << "\n"
                    << "  " << track.conductor;
    return debug;
}

QDebug operator<<(QDebug debug, const QList<Database::Track>& tracks)
{
    debug << "tracks:";
    // Each track goes through the operator above, which writes to the same underlying stream.
    for (const Database::Track& track : tracks)
        debug << "\n" << track;
    return debug;
}
