/*
 * Describes a TuneIn station from a response that the constructor requests for the track's id. The
 * getters read the first body item at each call and keep no copy, and changed() tells readers to
 * ask them again once the response has finished.
 */
#include "TuneInPlaybackInfo.h"

#include "services/RadioTimeController.h"
#include "services/RadioTimeResponse.h"

#include <QCoreApplication>

TuneInPlaybackInfo::TuneInPlaybackInfo(const TrackId& id)
    : PlaybackInfo(id)
    , m_response(RadioTimeController::instance()->describe(id.id()))
{
    // The pointer may be null, so the getters repeat this test before they read.
    if (m_response)
        connect(m_response.data(), &RadioTimeResponse::finished, this,
                &TuneInPlaybackInfo::onResponseFinished);
}

TuneInPlaybackInfo::~TuneInPlaybackInfo() = default;

void TuneInPlaybackInfo::onResponseFinished()
{
    // Sent whatever the outcome: the getters check for completeness themselves and fall back when
    // there is no description.
    emit changed();
}

QString TuneInPlaybackInfo::bodyText(const QString& key) const
{
    if (!m_response || !m_response->isComplete())
        return QString(QLatin1String(""));
    return m_response->bodyValue(0, key).toString();
}

QString TuneInPlaybackInfo::title() const
{
    // Unlike the other texts, the title has a translated default, so a station is never nameless
    // while its description is awaited.
    if (!m_response || !m_response->isComplete())
        return QCoreApplication::translate("TuneInPlaybackInfo", "TuneIn Radio");
    return m_response->bodyValue(0, QStringLiteral("name")).toString();
}

QString TuneInPlaybackInfo::subtitle() const
{
    return bodyText(QStringLiteral("slogan"));
}

QString TuneInPlaybackInfo::supertitle() const
{
    return bodyText(QStringLiteral("description"));
}

QString TuneInPlaybackInfo::artworkId() const
{
    // Empty while the description is incomplete; not asked then, since
    // every artwork announcement asks and would log a "bad index" line.
    if (!m_response || !m_response->isComplete())
        return QString();
    return m_response->bodyValue(0, QStringLiteral("logo")).toString();
}
