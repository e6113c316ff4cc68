/*
 * Puts a time limit and a size limit on a network reply. apply() attaches a guard object to it,
 * and the timer or the progress signal, whichever finds its limit passed first, aborts the reply.
 */
#include "ReplyLimits.h"

#include <QDebug>
#include <QNetworkReply>

void ReplyLimits::apply(QNetworkReply* reply, int timeoutMs, qint64 maxBytes)
{
    // A null or finished reply gets no guard.
    if (reply && !reply->isFinished())
        new ReplyLimits(reply, timeoutMs, maxBytes);
}

ReplyLimits::ReplyLimits(QNetworkReply* reply, int timeoutMs, qint64 maxBytes)
    : QObject(reply)
    , m_reply(reply)
    , m_maxBytes(maxBytes)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ReplyLimits::onTimeout);
    connect(reply, &QNetworkReply::downloadProgress, this, &ReplyLimits::onProgress);
    connect(reply, &QNetworkReply::finished, this, &ReplyLimits::onFinished);
    m_timer.start(timeoutMs);
}

void ReplyLimits::onTimeout()
{
    qWarning() << "TuneIn request: no answer within" << m_timer.interval() << "ms";
    m_reply->abort();
}

void ReplyLimits::onProgress(qint64 received, qint64)
{
    if (received <= m_maxBytes || m_reply->isFinished())
        return;
    qWarning() << "TuneIn request: answer longer than" << m_maxBytes << "bytes";
    // Stopped first, so the timeout can't fire for a reply already being aborted.
    m_timer.stop();
    m_reply->abort();
}

void ReplyLimits::onFinished()
{
    m_timer.stop();
}
