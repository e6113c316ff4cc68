#include "SSDPAdvertiseInterface.h"

#include "LogQuote.h"
#include "SSDPAdvertisePrivate.h"
#include "UPnPDeviceProvider.h"

#include "upnp/HTTPRequestHeader.h"
#include "upnp/HTTPResponseHeader.h"
#include "upnp/SSDP.h"
#include "upnp/UPnPDevice.h"
#include "upnp/UPnPService.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QTimer>
#include <QUdpSocket>

namespace {

// Our own ports for what we send start above this; a search from a
// privileged port is someone making us talk to a service.
const quint16 LOWEST_REQUESTER_PORT = 1024;

template <typename Header>
void setCommonHeaders(Header& header)
{
    header.setValue(QStringLiteral("Server"),
                    QCoreApplication::applicationName() + QStringLiteral(" UPnP/1.0"));
}

QString hostValue()
{
    return QString::fromLatin1(SSDP_HOST) + QLatin1Char(':') + QString::number(SSDP_PORT);
}

QString uuidText(const UPnPDevice* device)
{
    return QStringLiteral("uuid:") + device->uuid();
}

}

SSDPSearchRequest SSDPSearchRequest::parse(const QByteArray& datagram)
{
    SSDPSearchRequest request;
    const int nul = datagram.indexOf('\0');
    const QString text = QString::fromLatin1(nul < 0 ? datagram : datagram.left(nul));
    const HTTPRequestHeader header(text);
    if (!header.isValid())
        return request;
    if (header.method() == QLatin1String("NOTIFY")) {
        request.kind = Notify;
        return request;
    }
    if (header.method() != QLatin1String("M-SEARCH"))
        return request;
    request.kind = Search;
    request.st = header.value(QStringLiteral("ST")).trimmed();
    bool ok = false;
    const int mx = header.value(QStringLiteral("MX")).trimmed().toInt(&ok);
    request.mx = ok ? qBound(SSDPAdvertisePrivate::MinMX, mx, SSDPAdvertisePrivate::MaxMX)
                    : SSDPAdvertisePrivate::MinMX;
    return request;
}

SSDPAdvertiseInterface::SSDPAdvertiseInterface(SSDPAdvertisePrivate* owner,
                                               const SSDPAdvertiseAddress& address)
    : QObject(nullptr)
    , m_owner(owner)
    , m_address(address)
    , m_listenSocket(new QUdpSocket(this))
{
}

SSDPAdvertiseInterface::~SSDPAdvertiseInterface() = default;

bool SSDPAdvertiseInterface::init()
{
    if (!m_listenSocket->bind(QHostAddress(QHostAddress::AnyIPv4), quint16(SSDP_PORT),
                              QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        qWarning() << "SSDPAdvertiseInterface: bind failed";
        return false;
    }
    setupMulticastSocket(m_listenSocket, true);
    if (!ssdpAddMembership(m_listenSocket, m_address.ip))
        return false;

    // Sent from this address and out of this interface: left to routing, a
    // host on two networks would announce one network's LOCATION on the other.
    m_sendSocket = new QUdpSocket(this);
    if (!m_sendSocket->bind(m_address.ip, 0, QUdpSocket::ShareAddress)) {
        qWarning() << "SSDPAdvertiseInterface: bind of the send socket failed"
                   << m_address.ip.toString();
        return false;
    }
    setupMulticastTTL(m_sendSocket);
    const QNetworkInterface iface = QNetworkInterface::interfaceFromIndex(m_address.interfaceIndex);
    if (iface.isValid())
        m_sendSocket->setMulticastInterface(iface);
    connect(m_listenSocket, &QUdpSocket::readyRead, this,
            &SSDPAdvertiseInterface::onMulticastReadyRead);
    return true;
}

void SSDPAdvertiseInterface::write(const QByteArray& datagram, const QHostAddress& to,
                                   quint16 port, const char* operation)
{
    for (int i = 0; i < SSDP_SEND_TRIES; ++i) {
        if (!m_sendSocket || m_sendSocket->writeDatagram(datagram, to, port) != datagram.size())
            qWarning() << operation;
    }
}

void SSDPAdvertiseInterface::sendNotify(const QString& nt, const QString& usn,
                                        const QUrl& location, int cacheControl)
{
    HTTPRequestHeader header(QStringLiteral("NOTIFY"), QStringLiteral("*"));
    setCommonHeaders(header);
    header.setValue(QStringLiteral("MX"), QStringLiteral("4"));
    header.setValue(QStringLiteral("NT"), nt);
    header.setValue(QStringLiteral("NTS"), SSDP_ALIVE);
    header.setValue(QStringLiteral("USN"), usn);
    header.setValue(QStringLiteral("HOST"), hostValue());
    header.setValue(QStringLiteral("Location"), location.toString(QUrl::FullyEncoded));
    header.setValue(QStringLiteral("CACHE-CONTROL"),
                    QStringLiteral("max-age = ") + QString::number(cacheControl));
    write(header.toString().toUtf8(), QHostAddress(QString::fromLatin1(SSDP_HOST)),
          quint16(SSDP_PORT), "SSDPAdvertiseInterface::sendNotify: writeDatagram failed");
}

void SSDPAdvertiseInterface::sendByeBye(const QString& nt, const QString& usn)
{
    HTTPRequestHeader header(QStringLiteral("NOTIFY"), QStringLiteral("*"));
    setCommonHeaders(header);
    header.setValue(QStringLiteral("MX"), QStringLiteral("4"));
    header.setValue(QStringLiteral("NT"), nt);
    header.setValue(QStringLiteral("NTS"), SSDP_BYE_BYE);
    header.setValue(QStringLiteral("USN"), usn);
    header.setValue(QStringLiteral("HOST"), hostValue());
    write(header.toString().toUtf8(), QHostAddress(QString::fromLatin1(SSDP_HOST)),
          quint16(SSDP_PORT), "SSDPAdvertiseInterface::sendByeBye: writeDatagram failed");
}

void SSDPAdvertiseInterface::notifyDevice(UPnPDevice* device, const QUrl& location,
                                          int cacheControl)
{
    const QString uuid = uuidText(device);
    sendNotify(uuid, uuid, location, cacheControl);
    const QString urn = device->urn().toString();
    sendNotify(urn, uuid + QStringLiteral("::") + urn, location, cacheControl);
    for (UPnPDevice* embedded : device->embeddedDevices())
        notifyDevice(embedded, location, cacheControl);
    for (UPnPService* service : device->services()) {
        const QString serviceUrn = service->urn().toString();
        sendNotify(serviceUrn, uuid + QStringLiteral("::") + serviceUrn, location, cacheControl);
    }
}

void SSDPAdvertiseInterface::byebyeDevice(UPnPDevice* device)
{
    const QString uuid = uuidText(device);
    sendByeBye(uuid, uuid);
    const QString urn = device->urn().toString();
    sendByeBye(urn, uuid + QStringLiteral("::") + urn);
    for (UPnPDevice* embedded : device->embeddedDevices())
        byebyeDevice(embedded);
    for (UPnPService* service : device->services()) {
        const QString serviceUrn = service->urn().toString();
        sendByeBye(serviceUrn, uuid + QStringLiteral("::") + serviceUrn);
    }
}

void SSDPAdvertiseInterface::notifyRootDevice(UPnPDeviceProvider* root, int cacheControl)
{
    const QUrl location = root->ssdpLocationForHost(m_address.ip);
    const QString uuid = uuidText(root->device());
    sendNotify(QStringLiteral("upnp:rootdevice"), uuid + QStringLiteral("::upnp:rootdevice"),
               location, cacheControl);
    notifyDevice(root->device(), location, cacheControl);
}

void SSDPAdvertiseInterface::byebyeRootDevice(UPnPDeviceProvider* root)
{
    const QString uuid = uuidText(root->device());
    sendByeBye(QStringLiteral("upnp:rootdevice"), uuid + QStringLiteral("::upnp:rootdevice"));
    byebyeDevice(root->device());
}

void SSDPAdvertiseInterface::sendSearchResponse(const QString& st, const QString& usn,
                                                const QUrl& location, int lifetime,
                                                const QHostAddress& to, quint16 port)
{
    HTTPResponseHeader header(200, QStringLiteral("Ok"));
    setCommonHeaders(header);
    header.setValue(QStringLiteral("ST"), st);
    header.setValue(QStringLiteral("USN"), usn);
    header.setValue(QStringLiteral("Location"), location.toString(QUrl::FullyEncoded));
    header.setValue(QStringLiteral("Date"), QDateTime::currentDateTime().toString(Qt::TextDate));
    header.setValue(QStringLiteral("EXT"), QString());
    header.setValue(QStringLiteral("CACHE-CONTROL"),
                    QStringLiteral("max-age = ") + QString::number(lifetime));
    qDebug() << "SSDPAdvertisePrivate::sendSearchResponse:" << usn << to.toString() << port;
    m_pendingAnswers.append(header.toString().toUtf8());
}

QList<QByteArray> SSDPAdvertiseInterface::takeSearchResponses(const QHostAddress& to,
                                                             bool wholeSet)
{
    // The repeats only guard against loss: they go last, so that a budget
    // running short drops copies before it drops answers.
    QList<QByteArray> answers;
    for (const QByteArray& answer : qAsConst(m_pendingAnswers)) {
        if (m_owner->spendAnswerBytes(to, answer.size(), wholeSet))
            answers.append(answer);
    }
    const QList<QByteArray> firsts = answers;
    for (int copy = 1; copy < SSDP_SEND_TRIES; ++copy) {
        for (const QByteArray& answer : firsts) {
            if (m_owner->spendRepeatBytes(to, answer.size()))
                answers.append(answer);
        }
    }
    m_pendingAnswers.clear();
    return answers;
}

void SSDPAdvertiseInterface::flushSearchResponses(const QHostAddress& to, quint16 port,
                                                  bool wholeSet)
{
    sendAnswers(takeSearchResponses(to, wholeSet), to, port);
}

void SSDPAdvertiseInterface::sendAnswers(const QList<QByteArray>& answers,
                                         const QHostAddress& to, quint16 port)
{
    for (const QByteArray& answer : answers) {
        if (!m_sendSocket || m_sendSocket->writeDatagram(answer, to, port) != answer.size())
            qWarning() << "SSDPAdvertisePrivate::sendSearchResponse: writeDatagram failed";
    }
}

void SSDPAdvertiseInterface::onMulticastReadyRead()
{
    const QHostAddress group(QString::fromLatin1(SSDP_HOST));
    while (m_listenSocket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_listenSocket->receiveDatagram();
        if (!datagram.isValid())
            continue;
        const QHostAddress sender(datagram.senderAddress().toIPv4Address());
        const quint16 port = quint16(datagram.senderPort());
        if (datagram.destinationAddress() == group || datagram.destinationAddress().isNull()) {
            // Every socket on the SSDP port hears the group on every
            // interface: answer only what came in on our own.
            if (datagram.interfaceIndex() != uint(m_address.interfaceIndex))
                continue;
            handleDatagram(datagram.data(), sender, port);
        } else if (SSDPAdvertiseInterface* target = m_owner->interfaceForAddress(
                       QHostAddress(datagram.destinationAddress().toIPv4Address()))) {
            target->handleDatagram(datagram.data(), sender, port);
        }
    }
}

void SSDPAdvertiseInterface::handleDatagram(const QByteArray& data, const QHostAddress& from,
                                            quint16 port)
{
    const SSDPSearchRequest request = SSDPSearchRequest::parse(data);
    if (request.kind == SSDPSearchRequest::Notify)
        return;
    if (request.kind != SSDPSearchRequest::Search) {
        qDebug() << "got something other than M-SEARCH / NOTIFY";
        qDebug() << LogQuote::bounded(data);
        return;
    }
    // Answers go only where a control point of this network can be
    // listening: never off the subnet, never to a privileged port. A
    // forged sender would otherwise turn each search into a flood at it.
    if (port < LOWEST_REQUESTER_PORT || !m_address.inSubnet(from)) {
        qDebug() << "SSDP: not answering a search from" << from.toString() << port;
        return;
    }
    if (!m_owner->admitSearch(from, port, data.size(), request.st))
        return;
    // The answers are chosen and charged now, in the window of the search
    // that earned them, and sent after a random delay within its MX.
    m_owner->collectAnswers(request.st, this, from, port);
    const QList<QByteArray> answers
        = takeSearchResponses(from, request.st == QLatin1String("ssdp:all"));
    if (answers.isEmpty())
        return;
    const int delay = int(QRandomGenerator::global()->bounded(request.mx * 1000));
    QTimer::singleShot(delay, this, [this, answers, from, port] {
        sendAnswers(answers, from, port);
    });
}
