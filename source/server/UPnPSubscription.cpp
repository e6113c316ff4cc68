/*
 * Delivers a service's event messages to one callback URL, one NOTIFY at a time, until the
 * subscription expires or is cancelled. Messages come from the service's signal or from event(),
 * which sends the current state to this subscriber alone; each takes the next sequence number and
 * joins a queue that moves on when onNotifyFinished reports the running request done. m_inFlight
 * holds that request's id, or 0 when there is none. A callback URL must be set first, as messages
 * before that are discarded.
 */
#include "UPnPSubscription.h"

#include "LogQuote.h"
#include "UPnPServiceImplementation.h"

#include "upnp/HTTPClient.h"
#include "upnp/HTTPRequestHeader.h"
#include "upnp/UPnPService.h"

#include <QDebug>

#include <climits>

UPnPSubscription::UPnPSubscription(UPnPServiceImplementation* implementation, const QString& id)
    : m_id(id)
    , m_implementation(implementation)
{
    // Subscriptions live on the main thread only.
    static quint64 made = 0;
    m_creationOrder = ++made;
    connect(&m_expiryTimer, &QTimer::timeout, this, &UPnPSubscription::onTimeout);
    // A coarse timer may end a long subscription minutes before the time
    // we granted.
    m_expiryTimer.setTimerType(Qt::PreciseTimer);
    m_expiryTimer.setInterval(DefaultTimeoutSeconds * 1000);
    m_expiryTimer.start();
    connect(implementation, &UPnPServiceImplementation::eventWithXMLData, this,
            &UPnPSubscription::eventWithXMLData);
}

UPnPSubscription::~UPnPSubscription() = default;

int UPnPSubscription::timeoutSeconds() const
{
    return m_expiryTimer.interval() / 1000;
}

void UPnPSubscription::setTimeoutSeconds(int seconds)
{
    // Bounding comes before the multiplication: at most 86400 * 1000 = 86,400,000 ms, which fits
    // an int. Starting the timer again counts the new time from now.
    seconds = qBound(MinTimeoutSeconds, seconds, MaxTimeoutSeconds);
    m_expiryTimer.setInterval(seconds * 1000);
    m_expiryTimer.start();
}

bool UPnPSubscription::setTimeout(const QByteArray& value)
{
    if (value.isEmpty())
        return false;
    if (!value.startsWith("Second-")) {
        qWarning() << "strange subscribe TIMEOUT value:" << LogQuote::bounded(value);
        return false;
    }
    const QByteArray rest = value.mid(7);
    bool ok = false;
    const qint64 seconds = rest.toLongLong(&ok, 10);
    if (ok) {
        // A plain cast could wrap: 4294967297 would become 1 second. Bounded first, it becomes
        // INT_MAX and is then granted as 86400.
        setTimeoutSeconds(int(qBound<qint64>(INT_MIN, seconds, INT_MAX)));
        return true;
    }
    // Digits beyond the 64-bit range still ask for a long time.
    const QByteArray digits = rest.startsWith('-') ? rest.mid(1) : rest;
    if (digits.isEmpty())
        return false;
    // "Second-infinite" ends here with false, so the current time-out stays.
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
    }
    setTimeoutSeconds(rest.startsWith('-') ? MinTimeoutSeconds : MaxTimeoutSeconds);
    return true;
}

void UPnPSubscription::renew()
{
    // Restarts the full interval last set, not just the time that was left.
    m_expiryTimer.start();
}

void UPnPSubscription::unsubscribe()
{
    end();
}

void UPnPSubscription::onTimeout()
{
    qDebug() << "subscription timed out";
    end();
}

void UPnPSubscription::end()
{
    if (m_ended)
        return;
    m_ended = true;
    m_expiryTimer.stop();
    m_waiting.clear();
    // Deletion waits for the event loop because this can run inside a slot called by the object's
    // own timer. The destroyed signal then takes the subscription out of the service's map.
    deleteLater();
}

void UPnPSubscription::addCallbackUrl(const QUrl& url)
{
    if (!url.isValid())
        return;
    m_callbackUrl = url;
    delete m_client;
    m_client = nullptr;
    // The deleted client will report no finish, so a leftover id here would block sendNext for
    // good. The sequence number carries on across the change of URL.
    m_inFlight = 0;
    m_waiting.clear();
}

void UPnPSubscription::event()
{
    qDebug() << "eventing:" << m_implementation->service()->name();
    eventWithXMLData(m_implementation->eventXMLBytes());
    qDebug() << "done eventing.";
}

void UPnPSubscription::eventWithXMLData(const QByteArray& xmlBytes)
{
    // Returning before a number is taken means that a discarded message leaves no gap, and the
    // first one really sent has sequence 0.
    if (m_ended || !m_callbackUrl.isValid())
        return;
    Notify notify;
    notify.sequence = m_sequence;
    notify.body = xmlBytes;
    // After the largest number the sequence goes on at 1, as GENA has it.
    m_sequence = m_sequence == INT_MAX ? 1 : m_sequence + 1;
    m_waiting.append(notify);
    if (m_inFlight == 0) {
        sendNext();
        return;
    }
    // The message being sent is no longer in the list. With 7 in flight and 8 to 11 waiting,
    // adding 12 makes five, so 8 is dropped and 9 to 12 remain. Later messages carry the full
    // state, so the newest values still arrive.
    if (m_waiting.size() > MaxWaitingNotifies) {
        qDebug() << "callback" << LogQuote::of(m_callbackUrl) << "is behind, dropping event"
                 << m_waiting.first().sequence;
        m_waiting.removeFirst();
    }
}

void UPnPSubscription::sendNext()
{
    if (m_inFlight != 0 || m_waiting.isEmpty())
        return;
    const Notify notify = m_waiting.takeFirst();
    const quint16 port = quint16(m_callbackUrl.port(80));
    if (!m_client) {
        m_client = new HTTPClient(this);
        // The time-out is read only when a client is made, so setNotifyTimeout has no effect on an
        // existing one.
        m_client->setTimeout(m_notifyTimeoutMs);
        connect(m_client, &HTTPClient::requestFinished, this, &UPnPSubscription::onNotifyFinished);
    }
    qDebug() << LogQuote::of(m_callbackUrl);
    QString target = QString::fromLatin1(m_callbackUrl.path(QUrl::FullyEncoded).toLatin1());
    // A callback without a path still needs a request target.
    if (target.isEmpty())
        target = QStringLiteral("/");
    HTTPRequestHeader header(QStringLiteral("NOTIFY"), target);
    header.setValue(QStringLiteral("HOST"),
                    QStringLiteral("%1:%2").arg(m_callbackUrl.host()).arg(port));
    header.setValue(QStringLiteral("NT"), QStringLiteral("upnp:event"));
    header.setValue(QStringLiteral("NTS"), QStringLiteral("upnp:propchange"));
    header.setValue(QStringLiteral("SID"), QStringLiteral("uuid:") + m_id);
    header.setValue(QStringLiteral("SEQ"), QString::number(notify.sequence));
    header.setValue(QStringLiteral("Content-length"), QString::number(notify.body.size()));
    header.setValue(QStringLiteral("Content-type"), QStringLiteral("text/xml"));
    m_inFlight = m_client->request(m_callbackUrl.host(), port, header, notify.body);
}

void UPnPSubscription::onNotifyFinished(int id, bool error)
{
    // Only the request now in flight may move the queue on; a report with another id is ignored.
    if (id != m_inFlight)
        return;
    if (error)
        qDebug() << "NOTIFY to" << LogQuote::of(m_callbackUrl)
                 << "failed:" << m_client->errorString();
    // Must be cleared first, or sendNext would return at once. A failed message is not sent again;
    // the next one follows.
    m_inFlight = 0;
    sendNext();
}
