#include "InternetCheck.h"

#include "services/ServiceSettings.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {
constexpr int INTERNET_CHECK_RETRY_MS = 1000;
// A check that hangs would keep the page on its error page for as long:
// one request never takes longer than this.
constexpr int INTERNET_CHECK_MAX_TIMEOUT_MS = 10000;
}

InternetCheck::InternetCheck(const QString& ownerName, QObject* parent)
    : QObject(parent)
    , m_retryLogLine(ownerName + QStringLiteral("::onFinished: Request timeout, check again then.."))
    , m_url(Settings::getValue<QString>(Settings::SECTION_SERVICES + Settings::INTERNET_CHECK_URL))
    , m_timeoutMs(Settings::getValue<int>(Settings::SECTION_SERVICES + Settings::TUNEIN_TIMEOUT))
    , m_manager(new QNetworkAccessManager(this))
{
    // No limit set (0 or less) gets the longest limit, as does one above it.
    if (m_timeoutMs <= 0 || m_timeoutMs > INTERNET_CHECK_MAX_TIMEOUT_MS)
        m_timeoutMs = INTERNET_CHECK_MAX_TIMEOUT_MS;
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &InternetCheck::sendRequest);
    connect(m_manager, &QNetworkAccessManager::finished, this, &InternetCheck::onFinished);
}

InternetCheck::~InternetCheck()
{
    m_retry.stop();
    m_manager->disconnect(this);
    if (m_reply)
        m_reply->abort();
}

bool InternetCheck::isRunning() const
{
    return m_reply || m_retry.isActive();
}

void InternetCheck::start()
{
    if (isRunning())
        return;
    // A page whose own request fails again right after a successful check
    // starts the check again: the spacing keeps that from becoming a loop
    // of requests as fast as the network answers.
    const qint64 wait = m_lastRequest.isValid()
        ? INTERNET_CHECK_RETRY_MS - m_lastRequest.elapsed()
        : 0;
    if (wait > 0)
        m_retry.start(int(wait));
    else
        sendRequest();
}

void InternetCheck::sendRequest()
{
    QNetworkRequest request(m_url);
    // A check that never gets an answer ends as a failure and is tried
    // again, instead of waiting for good.
    request.setTransferTimeout(m_timeoutMs);
    m_lastRequest.start();
    m_reply = m_manager->get(request);
}

void InternetCheck::onFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    if (reply != m_reply)
        return;
    m_reply = nullptr;
    emit answered(reply->errorString());
    if (reply->error() != QNetworkReply::NoError) {
        emit failed();
        qDebug().noquote() << m_retryLogLine;
        m_retry.start(INTERNET_CHECK_RETRY_MS);
        return;
    }
    emit connected();
}
