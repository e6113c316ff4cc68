#include "We7Processors.h"

#include "messaging/JSON.h"

namespace We7 {

namespace {
QVariant parsed(const QString& body)
{
    return JSON::JSONToVariant(body);
}

QVariant member(const QString& body, const char* key)
{
    return parsed(body).toMap().value(QLatin1String(key));
}

QVariant head(const QVariant& value)
{
    const QVariantList list = value.toList();
    return list.isEmpty() ? QVariant() : list.first();
}

QVariantMap withId(const QString& id, const char* key, const QVariant& value)
{
    return QVariantMap {{QStringLiteral("id"), id}, {QLatin1String(key), value}};
}
}

IdProcessor::IdProcessor(const QString& id)
    : m_id(id)
{
}

QVariant StationProcessor::process(const QString& body)
{
    return withId(m_id, "data", parsed(body));
}

QVariant TrackUrlProcessor::process(const QString& body)
{
    return withId(m_id, "url", member(body, "streamLocation").toString());
}

QVariant TrackInfoProcessor::process(const QString& body)
{
    return withId(m_id, "data", head(parsed(body)));
}

QVariant ChartInfoProcessor::process(const QString& body)
{
    return withId(m_id, "data", member(body, "playlists"));
}

QVariant TracksInfoProcessor::process(const QString& body)
{
    return withId(m_id, "data", member(body, "tracks"));
}

QVariant PlaylistProcessor::process(const QString& body)
{
    return withId(m_id, "data", head(parsed(body)));
}

QVariant AddToPlaylistProcessor::process(const QString&)
{
    return QVariantMap {{QStringLiteral("id"), m_id}};
}

QVariant SearchProcessor::process(const QString& body)
{
    return parsed(body).toMap();
}

QVariant JSONProcessor::process(const QString& body)
{
    return parsed(body);
}

QVariant AlbumInfoProcessor::process(const QString& body)
{
    return QVariantMap {{QStringLiteral("albums"), member(body, "albums")}};
}

QVariant ArtistProcessor::process(const QString& body)
{
    return parsed(body).toMap();
}

QVariant RadioInfoProcessor::process(const QString& body)
{
    // The answer names the stations in the plural, the slots read them
    // in the singular.
    return QVariantMap {{QStringLiteral("radioStation"), member(body, "radioStations")}};
}

QVariant CreatePlaylistProcessor::process(const QString& body)
{
    return head(parsed(body)).toMap().value(QStringLiteral("playlistId"));
}

QVariant AlbumProcessor::process(const QString& body)
{
    return QVariantMap {{QStringLiteral("data"), head(parsed(body))}};
}

QVariant ArtistsInfoProcessor::process(const QString& body)
{
    const QString inner = body.size() < 2 ? QString() : body.mid(1, body.size() - 2);
    return QVariantMap {
        {QStringLiteral("data"), parsed(inner).toMap().value(QStringLiteral("albums")).toList()}};
}

}
