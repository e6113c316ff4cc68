/*
 * Follows one network reply to its end and turns its JSON body into a list of items and a head
 * map. The reply's finished() leads to onNetworkFinished(), which lets go of the reply, passes its
 * bytes to readAnswer() and emits either finished() or failed(). The members behind the getters
 * are filled only after the whole answer was accepted.
 */
#include "RadioTimeResponse.h"

#include "ServiceClock.h"
#include "ServiceSettings.h"
#include "ServiceUrls.h"
#include "messaging/JSON.h"

#include <QNetworkReply>

RadioTimeResponse::RadioTimeResponse(QNetworkReply* reply)
    : m_reply(reply)
{
    m_maxBytes
        = Settings::getValue<qint64>(Settings::SECTION_SERVICES + Settings::REQUEST_MAX_BYTES);
    // With a null reply nothing is connected, and neither finished() nor failed() is ever emitted.
    if (!reply)
        return;
    connect(reply, &QNetworkReply::finished, this, &RadioTimeResponse::onNetworkFinished);
    connect(reply, &QNetworkReply::downloadProgress, this, &RadioTimeResponse::onProgress);
}

RadioTimeResponse::~RadioTimeResponse()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->deleteLater();
    }
}

void RadioTimeResponse::onProgress(qint64 received, qint64)
{
    if (!m_reply || received <= m_maxBytes)
        return;
    // An answer past the cap ends the request (its finished() reports the
    // abort as an error).
    qWarning() << "RadioTimeResponse: answer longer than" << m_maxBytes << "bytes from"
               << ServiceUrls::forLog(m_reply->url());
    // onNetworkFinished() may run within this call and clear m_reply.
    m_reply->abort();
}

void RadioTimeResponse::onNetworkFinished()
{
    QNetworkReply* reply = m_reply.data();
    if (!reply)
        return;
    // Disconnecting and clearing m_reply make a second call return early, so the outcome is told
    // once. The local pointer stays usable, because deleteLater() acts only back in the event
    // loop.
    reply->disconnect(this);
    reply->deleteLater();
    m_reply = nullptr;
    m_finishedAt = ServiceClock::now();
    if (reply->error() != QNetworkReply::NoError) {
        qWarning() << "RadioTimeResponse: got error:" << int(reply->error()) << "/"
                   << reply->errorString();
        emit failed();
        return;
    }
    QVariantList body;
    QVariantMap head;
    if (!readAnswer(reply->readAll(), &body, &head)) {
        emit failed();
        return;
    }
    m_bodyItems = body;
    m_headMap = head;
    // Set before the signal, so that slots of finished() can already use bodyValue() and
    // ageSeconds().
    m_complete = true;
    emit finished();
}

bool RadioTimeResponse::readAnswer(const QByteArray& bytes, QVariantList* body, QVariantMap* head)
{
    // The text ends at the first NUL byte: of ten bytes with a NUL at index 7, the first seven are
    // parsed.
    const int nul = bytes.indexOf('\0');
    const QString text = QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
    const QVariant parsed = JSON::JSONToVariant(text);
    if (parsed.isNull()) {
        qWarning() << "JSON parsing failed:" << text;
        return false;
    }
    const QVariantMap map = parsed.toMap();
    if (!map.contains(QStringLiteral("body")) || !map.contains(QStringLiteral("head"))) {
        qWarning() << "RadioTime response malformed, missing head/body:" << parsed;
        return false;
    }
    *body = map.value(QStringLiteral("body")).toList();
    *head = map.value(QStringLiteral("head")).toMap();
    return true;
}

QVariant RadioTimeResponse::bodyValue(int index, const QString& key) const
{
    if (!m_complete)
        return QVariant();
    if (index < 0 || index >= m_bodyItems.size()) {
        qWarning() << "RadioTimeResponse::bodyValue: bad index:" << index;
        return QVariant();
    }
    // An item without this key gives an invalid QVariant, without a warning.
    return m_bodyItems.at(index).toMap().value(key);
}

int RadioTimeResponse::ageSeconds() const
{
    if (!m_complete || !m_finishedAt.isValid())
        return 0;
    return int(m_finishedAt.secsTo(ServiceClock::now()));
}
