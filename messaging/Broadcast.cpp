/*
 * Keeps the announcement and the started flag up to date and leaves sockets, interfaces and timing
 * to BroadcastPrivate. Nothing is announced until start is called.
 */
#include "Broadcast.h"

#include "Application.h"
#include "BroadcastInterface.h"
#include "BroadcastPrivate.h"

#include <QRandomGenerator>
#include <QTimer>

Broadcast::Broadcast(QObject* parent)
    : QObject(parent)
    , d(new BroadcastPrivate(this))
{
}

Broadcast::~Broadcast()
{
    // The goodbye needs the socket and the interface records, so it goes out before they are
    // deleted.
    if (d->started)
        stop();
    delete d;
}

void Broadcast::setBroadcastMessage(const QVariantMap& data)
{
    QVariantMap message;
    message.insert(QStringLiteral("uuid"), Application::id().toString());
    // A placeholder: send puts in the address of each interface it sends from.
    message.insert(QStringLiteral("ip"), QString(QLatin1String("")));
    message.insert(QStringLiteral("port"), int(d->rpcPort));
    message.insert(QStringLiteral("version"), Application::version());
    message.insert(QStringLiteral("data"), data);
    d->announcement = message;
}

void Broadcast::setRPCPort(quint16 port)
{
    d->rpcPort = port;
    // Patched into the stored announcement too, so the port may be set before or after the
    // message.
    d->announcement.insert(QStringLiteral("port"), int(port));
}

void Broadcast::start()
{
    // Set first, since onTimeout announces only when started; calling it directly saves waiting
    // for the first heartbeat.
    d->started = true;
    d->onTimeout();
}

void Broadcast::stop()
{
    d->started = false;
    QVariantMap goodbye;
    goodbye.insert(QStringLiteral("action"), QStringLiteral("byebye"));
    goodbye.insert(QStringLiteral("uuid"), Application::id().toString());
    d->sendOnAll(goodbye);
}

bool Broadcast::isStarted() const
{
    return d->started;
}

QList<BroadcastInterface*> Broadcast::interfaces() const
{
    return d->interfaces.values();
}

void Broadcast::sendQuery()
{
    d->repeat = 2;
    d->doSendQuery();
}

void Broadcast::requestStatus()
{
    d->repeat = 2;
    d->doRequestStatus();
}

void Broadcast::replyTo(const QHostAddress&)
{
    // Spread the replies of many nodes to one query over 200 ms; the reply
    // is the ordinary announcement on every interface.
    const int delay = int(QRandomGenerator::global()->bounded(200));
    // With d as context, a reply still waiting is dropped when d is deleted.
    QTimer::singleShot(delay, d, &BroadcastPrivate::doReplyToQuery);
}
