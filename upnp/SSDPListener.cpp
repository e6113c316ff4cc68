/*
 * Finds UPnP devices by SSDP and keeps the list of media servers among them. A poll timer watches
 * the local address and rebuilds both sockets when it changes; a search timer sends queued
 * searches. Announcements arrive on the multicast socket and search answers on the search socket,
 * and both lead through findDevice() to updateDeviceLocation(), which fetches descriptions not yet
 * known. The finished fetch is parsed into a device and sorted into m_rootDevices or
 * m_otherDevices. init() must be called to start, and doShutdown() undoes everything that depends
 * on the current address.
 */
#include "SSDPListener.h"

#include "HTTPRequestHeader.h"
#include "HTTPResponseHeader.h"
#include "LogQuote.h"
#include "SSDP.h"
#include "UPnPDevice.h"
#include "UPnPURN.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDomDocument>
#include <QNetworkAccessManager>
#include <QNetworkDatagram>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUdpSocket>

namespace {

// The bytes before the first zero byte.
QByteArray untilZero(const QByteArray& datagram)
{
    // A datagram without a zero byte is used whole; one that begins with a zero byte gives an
    // empty text.
    const int zero = datagram.indexOf('\0');
    return zero < 0 ? datagram : datagram.left(zero);
}

}

SSDPListener::SSDPListener(QObject* parent)
    : QObject(parent)
    , m_netManager(new QNetworkAccessManager(this))
{
    m_pollTimer.setInterval(1000);
    connect(&m_pollTimer, &QTimer::timeout, this, &SSDPListener::onDoPollInterfaces);
    m_searchTimer.setInterval(SSDP_SEND_INTERVAL_MSEC);
    connect(&m_searchTimer, &QTimer::timeout, this, &SSDPListener::onDoSearch);
    UPnPDevice::setNetworkAccessManager(m_netManager);
    qRegisterMetaType<UPnPDevice*>();
}

SSDPListener::~SSDPListener()
{
    // Not shutdown(), which would also emit the change signals from an object being destroyed.
    doShutdown();
}

void SSDPListener::init()
{
    m_pollTimer.start();
    // Forgets the address of an earlier run. Otherwise a restart on the same network would look
    // unchanged to onDoPollInterfaces() and open no sockets.
    m_interfaceAddress = QHostAddress();
    onDoPollInterfaces();
}

void SSDPListener::shutdown()
{
    // Stopped first, so that no later poll opens the sockets again. The signals follow once the
    // lists are empty, so receivers that query them see the final state.
    m_pollTimer.stop();
    doShutdown();
    emit servicesChanged();
    emit devicesChanged();
    emit rootDevicesChanged();
}

void SSDPListener::setInterface(const QNetworkInterface& iface)
{
    // Takes effect at the next poll or init(), not at once. An invalid interface returns the
    // choice to selectSSDPInterface().
    m_interface = iface;
}

void SSDPListener::setInterfacePollInterval(int ms)
{
    m_pollTimer.setInterval(ms);
}

// Compares addresses, not interfaces, so a new address on the same interface also causes a
// rebuild. A rebuild drops the known devices and running fetches, as they belong to the previous
// network; the usual tick finds no change and returns early.
void SSDPListener::onDoPollInterfaces()
{
    const QHostAddress candidate
        = m_interface.isValid() ? getIP4Multicast(m_interface) : selectSSDPInterface();
    if (candidate == m_interfaceAddress)
        return;
    qDebug() << "\n  == Detected SSDP listen interface change, will re-init ==";
    qDebug() << "\tprevious interface:" << m_interfaceAddress.toString();
    qDebug() << "\tnew interface:" << candidate.toString();
    doShutdown();
    // Set before doInit(), which binds and joins with it.
    m_interfaceAddress = candidate;
    if (!doInit()) {
        qWarning() << "FAILED to init SSDPListener - very bad";
        doShutdown();
    }
    emit servicesChanged();
    emit devicesChanged();
    emit rootDevicesChanged();
    emit networkChanged();
}

// Opens one socket for searches, on a port the system picks, and one on the shared SSDP port for
// announcements. On false the sockets made so far stay in their members, and the caller has to run
// doShutdown() to remove them.
bool SSDPListener::doInit()
{
    m_searchSocket = new QUdpSocket(this);
    m_searchSocket->bind(m_interfaceAddress, 0, QUdpSocket::ShareAddress);
    setupMulticastTTL(m_searchSocket);
    ssdpSetInterface(m_searchSocket, m_interfaceAddress);

    m_multicastSocket = new QUdpSocket(this);
    // Bound to all IPv4 addresses so that datagrams sent to the group arrive. The sharing flags
    // let other SSDP programs that also share the port run on the same host.
    if (!m_multicastSocket->bind(QHostAddress(QHostAddress::AnyIPv4), SSDP_PORT,
            QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        qWarning() << "SSDPListener::doInit: bind failed" << m_multicastSocket->error();
        return false;
    }
    setupMulticastSocket(m_multicastSocket, true);
    if (!ssdpAddMembership(m_multicastSocket, m_interfaceAddress)) {
        qWarning() << "SSDPListener::doInit: add membership failed";
        return false;
    }
    m_searchTimer.start();
    connect(m_multicastSocket, &QUdpSocket::readyRead, this, &SSDPListener::onReadyRead);
    connect(m_searchSocket, &QUdpSocket::readyRead, this, &SSDPListener::onSearchReadyRead);
    return true;
}

// Can be called repeatedly and after a partial doInit(), since each pointer is checked and then
// cleared. m_pendingSearches is left alone, so searches not yet sent go out through the next
// search socket.
void SSDPListener::doShutdown()
{
    for (QUdpSocket** socket : { &m_multicastSocket, &m_searchSocket }) {
        if (*socket) {
            (*socket)->close();
            delete *socket;
            *socket = nullptr;
        }
    }
    m_searchTimer.stop();
    // The list is copied and cleared before the aborts because abort() emits finished() at once.
    // onDeviceDescriptionGetFinished() then no longer finds the reply in m_activeRequests and
    // ignores it, and this loop does not run over a list that is changing.
    const QList<QNetworkReply*> requests = m_activeRequests;
    m_activeRequests.clear();
    for (QNetworkReply* reply : requests) {
        reply->abort();
        reply->deleteLater();
    }
    const QList<UPnPDevice*> roots = m_rootDevices;
    m_rootDevices.clear();
    for (UPnPDevice* device : roots) {
        // Keeps willBeDeleted() from reaching onDeviceWillBeDeleted() for every device; the
        // callers announce the emptied lists once instead.
        device->disconnect(this);
        device->beginDelete();
        delete device;
    }
    // These devices are not watched through willBeDeleted(), so the list holds QPointers, which
    // turn null when a device is deleted elsewhere.
    const QList<QPointer<UPnPDevice>> others = m_otherDevices;
    m_otherDevices.clear();
    for (const QPointer<UPnPDevice>& device : others) {
        if (device && !roots.contains(device.data())) {
            device->beginDelete();
            delete device.data();
        }
    }
}

// Each entry of m_pendingSearches is the batch for one timer tick, and a target joins the first
// three, because UDP may lose datagrams. If A was queued and one batch has gone, [A] [A] remain; a
// search for B pads the queue and makes it [A, B] [A, B] [B]. Both are sent three times, 400 ms
// apart.
void SSDPListener::search(const QString& target)
{
    while (m_pendingSearches.size() < SSDP_SEND_TRIES)
        m_pendingSearches.append(QStringList());
    for (int i = 0; i < SSDP_SEND_TRIES; ++i)
        m_pendingSearches[i].append(target);
}

void SSDPListener::searchURN(const UPnPURN& urn)
{
    search(urn.toString());
}

void SSDPListener::searchService(const QString& type, int version)
{
    searchURN(UPnPURN::service(UPnPURN::DEFAULT_DOMAIN, type, version));
}

void SSDPListener::searchAll()
{
    search(QStringLiteral("ssdp:all"));
}

void SSDPListener::searchUUID(const QString& uuid)
{
    search(QStringLiteral("uuid:") + uuid);
}

// Only m_rootDevices is asked, so devices kept in m_otherDevices contribute nothing here.
// findMatchingDevices() works the same way.
void SSDPListener::findMatchingServices(const UPnPURN& urn, QList<UPnPService*>& out)
{
    for (UPnPDevice* device : qAsConst(m_rootDevices))
        device->findMatchingServices(urn, out);
}

void SSDPListener::findMatchingDevices(const UPnPURN& urn, QList<UPnPDevice*>& out)
{
    for (UPnPDevice* device : qAsConst(m_rootDevices))
        device->findMatching(urn, out);
}

void SSDPListener::onDoSearch()
{
    // Without a socket the batches stay queued rather than being lost.
    if (m_pendingSearches.isEmpty() || !m_searchSocket)
        return;
    const QStringList batch = m_pendingSearches.takeFirst();
    for (const QString& target : batch) {
        qDebug() << "SSDP doing search:" << target;
        HTTPRequestHeader header(QStringLiteral("M-SEARCH"), QStringLiteral("*"));
        header.addValue(QStringLiteral("MAN"), QStringLiteral("\"ssdp:discover\""));
        header.addValue(QStringLiteral("HOST"), QStringLiteral("239.255.255.250:1900"));
        // Asks responders to spread their answers over up to four seconds, so they don't all
        // arrive together.
        header.addValue(QStringLiteral("MX"), QStringLiteral("4"));
        header.addValue(QStringLiteral("User-Agent"),
            QCoreApplication::applicationName() + QStringLiteral(" QtUPnP/0.1"));
        header.addValue(QStringLiteral("ST"), target);
        // Sent from the search socket because answers come back to the sending port, where
        // onSearchReadyRead() takes them.
        const qint64 sent = m_searchSocket->writeDatagram(
            header.toString().toUtf8(), QHostAddress(QString::fromLatin1(SSDP_HOST)), SSDP_PORT);
        if (sent < 0)
            qWarning() << "SSDPListener::onDoSearch: writeDatagram failed";
    }
}

void SSDPListener::onReadyRead()
{
    // Drains the socket, as one readyRead() may stand for several datagrams. The pointer is tested
    // each time round because a receiver of unicastReceived() could shut the listener down.
    while (m_multicastSocket && m_multicastSocket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_multicastSocket->receiveDatagram();
        const QHostAddress destination(datagram.destinationAddress().toIPv4Address());
        // A datagram not addressed to the group is also passed on as a signal, and is still
        // handled below like the others.
        if (!destination.isNull() && destination != QHostAddress(QString::fromLatin1(SSDP_HOST)))
            emit unicastReceived(datagram.data(),
                                 QHostAddress(datagram.senderAddress().toIPv4Address()),
                                 quint16(datagram.senderPort()), destination);
        handleMulticastDatagram(datagram.data(), datagram.senderAddress());
    }
}

void SSDPListener::onSearchReadyRead()
{
    while (m_searchSocket && m_searchSocket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_searchSocket->receiveDatagram();
        handleSearchDatagram(datagram.data(), datagram.senderAddress());
    }
}

void SSDPListener::handleMulticastDatagram(const QByteArray& datagram, const QHostAddress& sender)
{
    const QString text = QString::fromLatin1(untilZero(datagram));
    HTTPRequestHeader header(text);
    if (header.isValid() && header.method() == QLatin1String("NOTIFY")) {
        processNotify(header, sender);
    } else if (header.isValid() && header.method() == QLatin1String("M-SEARCH")) {
        // Answering searches is the advertiser's business.
    } else {
        qDebug() << "got something other than NOTIFY or M-SEARCH";
        qDebug() << LogQuote::bounded(text);
    }
}

void SSDPListener::handleSearchDatagram(const QByteArray& datagram, const QHostAddress& sender)
{
    const QString text = QString::fromUtf8(untilZero(datagram));
    HTTPResponseHeader header(text);
    if (header.isValid() && header.statusCode() == 200) {
        // This has to come before findDevice(), which returns null for the ignored UUID. A null
        // device means unknown to updateDeviceLocation(), which would then fetch the description.
        if (isIgnored(header.value(QStringLiteral("USN"))))
            return;
        UPnPDevice* device = findDevice(
            header.value(QStringLiteral("USN")), header.value(QStringLiteral("CACHE-CONTROL")));
        parseItem(header.value(QStringLiteral("ST")), device,
            QUrl(header.value(QStringLiteral("LOCATION"))), sender);
    } else {
        qWarning() << "got bad HTTP status:" << LogQuote::bounded(header.reasonPhrase());
        qDebug() << LogQuote::bounded(text);
    }
}

void SSDPListener::processNotify(HTTPRequestHeader& header, const QHostAddress& sender)
{
    if (isIgnored(header.value(QStringLiteral("USN"))))
        return;
    // Anything but a goodbye is taken as a sign of life, whatever NTS says.
    const bool byeBye = header.value(QStringLiteral("NTS")) == SSDP_BYE_BYE;
    UPnPDevice* device = findDevice(
        header.value(QStringLiteral("USN")), header.value(QStringLiteral("CACHE-CONTROL")));
    if (byeBye)
        processByeBye(header.value(QStringLiteral("NT")), device);
    else
        parseItem(header.value(QStringLiteral("NT")), device,
            QUrl(header.value(QStringLiteral("LOCATION"))), sender);
}

void SSDPListener::processByeBye(const QString& nt, UPnPDevice* device)
{
    if (!device)
        return;
    UPnPURN urn;
    // A device sends goodbyes for its services too. Only one for the root device or for a device
    // type counts as the device leaving.
    if (nt == QLatin1String("upnp:rootdevice") || UPnPDevice::parseDeviceURN(nt, urn))
        device->receivedByeBye();
}

bool SSDPListener::isIgnored(const QString& usn) const
{
    // Drops the five characters of "uuid:" and what follows "::", so "uuid:1234::upnp:rootdevice"
    // gives "1234". findDevice() cuts the USN the same way, and the two must agree.
    QString uuid = usn.mid(5);
    const int cut = uuid.indexOf(QLatin1String("::"));
    if (cut >= 0)
        uuid = uuid.left(cut);
    // Only once a device of that UUID exists here (our own, built from our
    // description): fetching its description again would parse it into
    // that device.
    return !m_ignoredUUID.isEmpty() && uuid == m_ignoredUUID
        && UPnPDevice::findDeviceForUUID(uuid) != nullptr;
}

// More than a lookup: a device that is found also has its expiry renewed from the max-age value.
// Null stands for both an unknown device and the ignored one. An empty cache-control leaves the
// expiry as it was.
UPnPDevice* SSDPListener::findDevice(const QString& usn, const QString& cacheControl)
{
    QString uuid = usn.mid(5);
    const int cut = uuid.indexOf(QLatin1String("::"));
    if (cut >= 0)
        uuid = uuid.left(cut);
    if (uuid == m_ignoredUUID)
        return nullptr;
    UPnPDevice* device = UPnPDevice::findDeviceForUUID(uuid);
    if (!device)
        return nullptr;
    const QString value = cacheControl.simplified();
    if (value.startsWith(QLatin1String("max-age"))) {
        const int eq = value.indexOf(QLatin1Char('='));
        const QString number = eq < 0 ? QString() : value.mid(eq + 1).trimmed();
        // Read wide and cut to a day: a huge max-age must neither wrap
        // around to an at-once expiry nor overflow the timer.
        int seconds = 0;
        // Nine digits always fit an int but ten may not, so longer numbers take the cap without
        // being converted. "max-age = 1800" gives 1800 and "max-age=9999999999" gives
        // MaxAgeSeconds.
        static const QRegularExpression digits(QStringLiteral("^\\d+$"));
        if (digits.match(number).hasMatch())
            seconds = number.length() > 9 ? MaxAgeSeconds : qMin(number.toInt(), MaxAgeSeconds);
        device->refreshExpiryTime(seconds);
    } else if (!value.isEmpty()) {
        qWarning() << "unrecognized cache-control header:" << LogQuote::bounded(value);
    }
    return device;
}

void SSDPListener::parseItem(
    const QString& target, UPnPDevice* device, const QUrl& location, const QHostAddress& sender)
{
    Q_UNUSED(target);
    updateDeviceLocation(device, location, sender);
}

void SSDPListener::updateDeviceLocation(
    UPnPDevice* device, const QUrl& location, const QHostAddress& sender)
{
    if (device) {
        device->setLocation(location);
        // A device that already has its description only takes the new location; nothing is
        // fetched again.
        if (device->hasDescription())
            return;
    }
    if (isUrlRequested(location))
        return;
    // Descriptions come over plain HTTP from the host that announced them;
    // anything else in a LOCATION (files, resources, other hosts) would have
    // us read or reach what the announcer names.
    if (location.scheme() != QLatin1String("http") || location.host().isEmpty()) {
        qWarning() << "SSDPListener::updateDeviceLocation: ignoring location"
                   << LogQuote::of(location);
        return;
    }
    const QHostAddress host(location.host());
    if (!sender.isNull()
        && (host.isNull() || !host.isEqual(sender, QHostAddress::ConvertV4MappedToIPv4))) {
        qWarning() << "SSDPListener::updateDeviceLocation: location" << LogQuote::of(location)
                   << "is not on the announcing host" << sender.toString();
        return;
    }
    // Bounds the fetches that a burst of announcements can start. A skipped one is not queued; a
    // later announcement of the same device can start it.
    if (m_activeRequests.size() >= MaxActiveRequests) {
        qWarning() << "SSDPListener::updateDeviceLocation: too many fetches at once, skipping"
                   << LogQuote::of(location);
        return;
    }
    qDebug() << "SSDPListener doing requst for:" << LogQuote::of(location);
    QNetworkRequest request(location);
    // Ends a stalled fetch, which would otherwise keep its place among the MaxActiveRequests.
    request.setTransferTimeout(DescriptionTimeoutMsec);
    // A redirect is not followed, since it could lead to a host that the checks above have not
    // seen.
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = m_netManager->get(request);
    m_activeRequests.append(reply);
    connect(reply, &QNetworkReply::finished, this, &SSDPListener::onDeviceDescriptionGetFinished);
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64 total) {
        // Checks both the announced and the received size, as total is -1 when the server gives no
        // length. abort() emits finished(), so the reply leaves m_activeRequests by the usual
        // error path.
        if (received > MaxDescriptionSize || total > MaxDescriptionSize) {
            qWarning() << "SSDPListener: device description too large:"
                       << LogQuote::of(reply->url());
            reply->abort();
        }
    });
}

bool SSDPListener::isUrlRequested(const QUrl& url) const
{
    for (QNetworkReply* reply : m_activeRequests) {
        // A reply that has ended must not block a new fetch of its URL, so it is passed over.
        if (!reply->isRunning()) {
            qWarning() << "\n== SSDPListener: have non-running QNetworkReply in active list ==";
            qWarning() << "for:" << LogQuote::of(reply->url());
            continue;
        }
        if (reply->url() == url)
            return true;
    }
    return false;
}

void SSDPListener::onDeviceDescriptionGetFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    // Deferred because the reply is still emitting the signal that led here.
    reply->deleteLater();
    // A reply missing from the list was dropped by doShutdown(), so its result belongs to an
    // earlier set-up and is ignored.
    if (!m_activeRequests.removeOne(reply))
        return;
    if (reply->error() != QNetworkReply::NoError) {
        qWarning() << "got error retrieving device description from " << LogQuote::of(reply->url());
        qWarning() << reply->errorString();
        return;
    }
    QDomDocument document;
    // The read is capped as well, whatever the progress signals reported. With false, namespaces
    // are not processed and tag names keep their prefixes.
    document.setContent(reply->read(MaxDescriptionSize), false);
    UPnPDevice* device = UPnPDevice::parseDeviceDescription(document, reply->url(), true);
    if (!device)
        return;
    // Only media servers become root devices and are announced. Others are kept, once each, so
    // that doShutdown() can delete them.
    if (device->urn().type() != QLatin1String("MediaServer")) {
        if (device->uuid() != m_ignoredUUID && !m_otherDevices.contains(device))
            m_otherDevices.append(device);
        return;
    }
    if (!m_rootDevices.contains(device)) {
        qDebug() << "adding new root device:" << LogQuote::bounded(device->name());
        m_rootDevices.append(device);
        // Connected only when the device is added, so a repeated fetch does not connect it twice.
        // The connections below are made on every fetch and rely on Qt::UniqueConnection for that.
        connect(device, &UPnPDevice::willBeDeleted, this, &SSDPListener::onDeviceWillBeDeleted);
    }
    connect(device, &UPnPDevice::servicesChanged, this, &SSDPListener::servicesChanged,
        Qt::UniqueConnection);
    connect(device, &UPnPDevice::embeddedChanged, this, &SSDPListener::devicesChanged,
        Qt::UniqueConnection);
    // Also emitted for a device that was already listed, whenever its description has been fetched
    // again.
    emit foundRootDevice(device);
    emit rootDevicesChanged();
    emit devicesChanged();
    emit servicesChanged();
}

// Relies on the signal coming while the sender is still a complete UPnPDevice, as the cast and
// name() need it. The device leaves the list before the signals go out, so receivers that query
// the listener no longer get it.
void SSDPListener::onDeviceWillBeDeleted()
{
    auto* device = qobject_cast<UPnPDevice*>(sender());
    if (!device || !m_rootDevices.removeOne(device))
        return;
    qDebug() << "SSDPListener: root device will be deleted:" << LogQuote::bounded(device->name());
    emit rootDevicesChanged();
    emit devicesChanged();
    emit servicesChanged();
}
