/*
 * Reads JSON answer bodies into the variants that completion slots take apart. Apart from
 * idAlone(), the readers go through parsed(), then pick a member or first element and wrap it
 * under a fixed key. A missing key or an unexpected type gives a null or empty value instead of an
 * error, so the slots have to check for that. The functions serve as template arguments of the
 * processors, so their signatures must match.
 */
#include "We7Processors.h"

#include "messaging/JSON.h"

namespace We7 {
namespace Read {

namespace {
// An answer that is not an object converts to an empty map, so the result is a null variant, the
// same as for a missing key.
QVariant member(const QString& body, const char* key)
{
    return parsed(body).toMap().value(QLatin1String(key));
}

QVariant head(const QVariant& value)
{
    const QVariantList list = value.toList();
    // first() must not be called on an empty list; a value that is no list also ends up here as an
    // empty one.
    return list.isEmpty() ? QVariant() : list.first();
}

QVariantMap withId(const QString& id, const char* key, const QVariant& value)
{
    return QVariantMap {{QStringLiteral("id"), id}, {QLatin1String(key), value}};
}
}

QVariant parsedWithId(const QString& id, const QString& body)
{
    return withId(id, "data", parsed(body));
}

QVariant streamLocationWithId(const QString& id, const QString& body)
{
    // toString() turns a missing "streamLocation" into an empty string, so "url" is present either
    // way.
    return withId(id, "url", member(body, "streamLocation").toString());
}

QVariant firstElementWithId(const QString& id, const QString& body)
{
    return withId(id, "data", head(parsed(body)));
}

QVariant playlistsWithId(const QString& id, const QString& body)
{
    return withId(id, "data", member(body, "playlists"));
}

QVariant tracksWithId(const QString& id, const QString& body)
{
    return withId(id, "data", member(body, "tracks"));
}

QVariant idAlone(const QString& id, const QString&)
{
    return QVariantMap {{QStringLiteral("id"), id}};
}

QVariant parsed(const QString& body)
{
    return JSON::JSONToVariant(body);
}

QVariant parsedMap(const QString& body)
{
    return parsed(body).toMap();
}

QVariant albums(const QString& body)
{
    return QVariantMap {{QStringLiteral("albums"), member(body, "albums")}};
}

QVariant radioStations(const QString& body)
{
    // The answer names the stations in the plural, the slots read them
    // in the singular.
    return QVariantMap {{QStringLiteral("radioStation"), member(body, "radioStations")}};
}

QVariant firstPlaylistId(const QString& body)
{
    // An empty answer list passes through as a null element, then an empty map, and ends as a null
    // variant.
    return head(parsed(body)).toMap().value(QStringLiteral("playlistId"));
}

QVariant firstElement(const QString& body)
{
    return QVariantMap {{QStringLiteral("data"), head(parsed(body))}};
}

QVariant bracketedAlbums(const QString& body)
{
    // The outer characters are cut unchecked, so the brackets must be the very ends of the body:
    // the 16 characters [{"albums":[5]}] become the 14 of {"albums":[5]}. Shorter bodies would
    // give mid() a negative length, which means "to the end".
    const QString inner = body.size() < 2 ? QString() : body.mid(1, body.size() - 2);
    return QVariantMap {
        {QStringLiteral("data"), parsed(inner).toMap().value(QStringLiteral("albums")).toList()}};
}

}

}
