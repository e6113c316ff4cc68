/*
 * Runs the broadcast socket and the table of interface records, keyed by system index. A heartbeat
 * timer drives onTimeout, which finds new interfaces, drops dead ones and, once started, announces
 * on the rest. Queries, status requests, replies and goodbyes go through sendOnAll, which shares
 * send with the heartbeat. Incoming datagrams are parsed in onReadyRead, which answers status
 * requests itself and passes other readable values on through the owner's signal.
 */
#include "BroadcastPrivate.h"

#include "BroadcastInterface.h"
#include "JSON.h"
#include "LogQuote.h"
#include "Settings.h"
#include "StatusReport.h"

#include <QDebug>
#include <QUdpSocket>

namespace {

// The datagram size every node can be relied on to take whole.
constexpr int MAX_DATAGRAM_SIZE = 512;

}

Broadcast::BroadcastPrivate::BroadcastPrivate(Broadcast* parent)
    : QObject(parent)
    , q(parent)
{
    // These settings are read once, here, so a later change does not reach a running endpoint; the
    // interface index is read again at each heartbeat.
    timer.setInterval(
        Settings::getValue<int>(Settings::SECTION_NETWORK + Settings::HEARTBEAT_TIME));
    verbose = Settings::getValue<bool>(Settings::SECTION_DEBUG + Settings::BROADCAST_VERBOSE);
    broadcastPort
        = quint16(Settings::getValue<int>(Settings::SECTION_NETWORK + Settings::BROADCAST_PORT));
    rpcPort = quint16(Settings::getValue<int>(Settings::SECTION_NETWORK + Settings::CONTROL_PORT));
    socket = new QUdpSocket(this);
    connect(&timer, &QTimer::timeout, this, &BroadcastPrivate::onTimeout);

    // Client, desktop source and tracer may all run on one computer and all
    // bind the broadcast port.
    if (!socket->bind(QHostAddress::AnyIPv4, broadcastPort,
            QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        qWarning() << "BroadcastPrivate: bind failed:" << socket->errorString();
        // Without the port nothing is heard and the heartbeat never begins; onTimeout then runs
        // only when start calls it.
        return;
    }
    connect(socket, &QUdpSocket::readyRead, this, &BroadcastPrivate::onReadyRead);
    connect(socket, &QUdpSocket::errorOccurred, this, &BroadcastPrivate::onSocketError);
    // Fills the interface table at once instead of after the first interval. Nothing is announced
    // yet, as started is still false.
    onTimeout();
    timer.start();
}

Broadcast::BroadcastPrivate::~BroadcastPrivate()
{
    // The records are also children of this object; a deleted child leaves its parent's list, so
    // none is deleted twice.
    qDeleteAll(interfaces);
    interfaces.clear();
}

void Broadcast::BroadcastPrivate::addInterface(const QNetworkInterface& iface)
{
    if (interfaces.contains(iface.index())) {
        qWarning() << "duplicate add of interface:" << iface.humanReadableName();
        return;
    }
    interfaces.insert(iface.index(), new BroadcastInterface(iface, this));
}

// One heartbeat in two steps: first add usable interfaces that have no record yet, then check
// every record and announce on it. An interface added in the first step is therefore announced in
// the same pass.
void Broadcast::BroadcastPrivate::onTimeout()
{
    QList<QNetworkInterface> candidates;
    const int wanted
        = Settings::getValue<int>(Settings::SECTION_NETWORK + Settings::SSDP_IFACE_INDEX);
    // A negative index means all interfaces; zero or more restricts the endpoint to that one, and
    // if it is not found only a warning follows.
    if (wanted < 0) {
        candidates = QNetworkInterface::allInterfaces();
    } else {
        const QNetworkInterface iface = QNetworkInterface::interfaceFromIndex(wanted);
        if (iface.isValid())
            candidates.append(iface);
        else
            qWarning() << "network interface index:" << wanted << "not found";
    }
    for (const QNetworkInterface& iface : qAsConst(candidates)) {
        if (!interfaces.contains(iface.index()) && checkInterfaceValid(iface))
            addInterface(iface);
    }

    for (auto it = interfaces.begin(); it != interfaces.end();) {
        BroadcastInterface* record = it.value();
        if (!record->checkValid()) {
            qWarning() << "Broadcast: deleting invalid interface:" << record->address().toString();
            // erase returns the next position, so the continue has to skip the increment at the
            // end of the loop. The record is deleted only after its address has been logged.
            it = interfaces.erase(it);
            delete record;
            continue;
        }
        if (started) {
            // Counted before the send, so the number is of heartbeat announcements tried; what
            // sendOnAll sends is not counted.
            record->countSend();
            if (!send(announcement, record->address(), record->broadcast())) {
                qWarning() << "Broadcast: delete interface which failed to send:"
                           << record->address().toString();
                // Dropping the record is not final: the next heartbeat makes a new one if the
                // interface still passes the check, with its send count back at zero.
                it = interfaces.erase(it);
                delete record;
                continue;
            }
        }
        ++it;
    }
}

// Takes the message by value, so the address put in for one interface does not stay in the stored
// announcement. False means the socket refused the datagram; a short write only logs a warning.
bool Broadcast::BroadcastPrivate::send(
    QVariantMap message, const QHostAddress& from, const QHostAddress& to)
{
    message.insert(QStringLiteral("ip"), from.toString());
    const QByteArray bytes = JSON::VariantToJSON(message).toUtf8();
    // Only a warning: a message of 600 bytes is still handed to the socket whole.
    if (bytes.size() > MAX_DATAGRAM_SIZE)
        qWarning() << "Broadcast: send: message is larger than 512 bytes:" << bytes.size();
    const qint64 written = socket->writeDatagram(bytes, to, broadcastPort);
    if (written < 0) {
        qWarning() << "Broadcast: writeDatagram failed sending to:" << to.toString()
                   << broadcastPort;
        return false;
    }
    if (written < bytes.size())
        qWarning() << "Broadcast: send: broadcast data truncated";
    return true;
}

void Broadcast::BroadcastPrivate::sendOnAll(const QVariantMap& message)
{
    // Copied: nothing here removes records, but a record list that changes
    // while it is walked is not worth the risk.
    const QList<BroadcastInterface*> records = interfaces.values();
    // The result is ignored here, so unlike in the heartbeat a failed send leaves the record in
    // place.
    for (BroadcastInterface* record : records)
        send(message, record->address(), record->broadcast());
}

void Broadcast::BroadcastPrivate::onReadyRead()
{
    // Reads until nothing is pending, since one readyRead may stand for several datagrams.
    while (socket->hasPendingDatagrams()) {
        const qint64 size = socket->pendingDatagramSize();
        // The pending size is -1 when there is none to read; raised to 0, it cannot become a
        // negative length.
        QByteArray datagram(int(qMax<qint64>(size, 0)), '\0');
        QHostAddress sender;
        const qint64 read = socket->readDatagram(datagram.data(), datagram.size(), &sender);
        if (read < 0)
            break;
        datagram.truncate(int(read));

        // The text ends at the first zero byte, so a sender may include a terminator: {} followed
        // by a zero and more bytes is read as {}.
        const int zero = datagram.indexOf('\0');
        const QByteArray text = zero >= 0 ? datagram.left(zero) : datagram;
        // Read quietly: what is wrong with a datagram is logged here, at a
        // bounded rate per sender, not by the reader for every copy.
        QString problem;
        const QVariant value = JSON::JSONToVariant(QString::fromUtf8(text), nullptr, &problem);
        // Two cases meet here: a null value is dropped after the warning, while a value that came
        // with a problem is reported and still processed.
        if (value.isNull() || !problem.isEmpty())
            warnUnreadable(sender, datagram, value.isNull(), problem);
        if (value.isNull())
            continue;

        if (value.type() == QVariant::Map) {
            const QVariant action = value.toMap().value(QStringLiteral("action"));
            if (action.type() == QVariant::String && action.toString() == QLatin1String("status")) {
                // The report goes back to the datagram's own source address,
                // never to an address named inside it; a port that is not a
                // whole number from 1 to 65535 names no listener.
                bool ok = false;
                const qlonglong port = value.toMap().value(QStringLiteral("port")).toLongLong(&ok);
                if (ok && port > 0 && port <= 65535)
                    StatusReport::sendReport(sender, quint16(port));
                // A status request ends here even when its port is refused, so listeners of
                // received do not see it.
                continue;
            }
        }
        emit q->received(value, sender);
    }
}

void Broadcast::BroadcastPrivate::warnUnreadable(const QHostAddress& sender,
    const QByteArray& datagram, bool failed, const QString& problem)
{
    int dropped = 0;
    // Both kinds of warning use the same key, so they share one limit per sender.
    if (!unreadableWarnings.admit(sender, "JSON parse failure", &dropped))
        return;
    // The count goes with the last line of the warning.
    if (!problem.isEmpty())
        qWarning().noquote() << problem << DatagramWarnings::Dropped {failed ? 0 : dropped};
    if (failed) {
        qWarning() << "BroadcastPrivate::onReadyRead: JSON parse failure:"
                   << LogQuote::bounded(datagram) << DatagramWarnings::Dropped {dropped};
    }
}

void Broadcast::BroadcastPrivate::onSocketError(QAbstractSocket::SocketError error)
{
    qWarning() << "BroadcastPrivate: socket error" << error;
    qWarning() << socket->errorString();
}

void Broadcast::BroadcastPrivate::doSendQuery()
{
    QVariantMap message;
    message.insert(QStringLiteral("action"), QStringLiteral("query"));
    sendOnAll(message);
    // From 2, the first call leaves 1 and schedules another after 500 ms; that one leaves 0 and
    // stops, so a query goes out twice in case one datagram is lost.
    if (--repeat > 0)
        QTimer::singleShot(500, this, &BroadcastPrivate::doSendQuery);
}

void Broadcast::BroadcastPrivate::doRequestStatus()
{
    QVariantMap message;
    message.insert(QStringLiteral("action"), QStringLiteral("status"));
    // Names the port this socket is bound to, so the reports come back to onReadyRead.
    message.insert(QStringLiteral("port"), int(broadcastPort));
    sendOnAll(message);
    if (--repeat > 0)
        QTimer::singleShot(500, this, &BroadcastPrivate::doRequestStatus);
}

void Broadcast::BroadcastPrivate::doReplyToQuery()
{
    // Checked when the delayed reply fires, not when it was asked for: a stop in between keeps the
    // node from announcing itself after its goodbye.
    if (started)
        sendOnAll(announcement);
}
