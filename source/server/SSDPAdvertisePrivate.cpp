#include "SSDPAdvertisePrivate.h"

#include "LogQuote.h"
#include "SSDPAdvertiseInterface.h"
#include "UPnPDeviceProvider.h"

#include "upnp/SSDP.h"
#include "upnp/UPnPDevice.h"
#include "upnp/UPnPService.h"

#include <QDebug>
#include <QRandomGenerator>

namespace {

const int POLL_INTERVAL_MSEC = 30000;
const int NEW_ADDRESS_SPREAD_MSEC = 100;
const int ADDED_ROOT_DELAY_MSEC = 10;

int randomBelow(int bound)
{
    return bound > 0 ? int(QRandomGenerator::global()->bounded(bound)) : 0;
}

QString deviceUuidText(const UPnPDevice* device)
{
    return QStringLiteral("uuid:") + device->uuid();
}

}

SSDPAdvertisePrivate::SSDPAdvertisePrivate()
    : QObject(nullptr)
{
    connect(&m_notifyTimer, &QTimer::timeout, this, &SSDPAdvertisePrivate::onNotifyTimeout);
    m_notifyTimer.start(randomBelow(NEW_ADDRESS_SPREAD_MSEC));
    m_pollTimer.setInterval(POLL_INTERVAL_MSEC);
    connect(&m_pollTimer, &QTimer::timeout, this, &SSDPAdvertisePrivate::onPollNetworkInterfaces);
    m_rateClock.start();
}

SSDPAdvertisePrivate::~SSDPAdvertisePrivate()
{
    qDebug() << "~SSDPAdvertisePrivate, will bye-bye everything";
    for (UPnPDeviceProvider* root : qAsConst(m_roots)) {
        for (SSDPAdvertiseInterface* iface : qAsConst(m_interfaces))
            iface->byebyeRootDevice(root);
    }
    qDeleteAll(m_interfaces);
    m_interfaces.clear();
}

void SSDPAdvertisePrivate::startPolling()
{
    m_pollTimer.start();
    onPollNetworkInterfaces();
}

// --- roots

void SSDPAdvertisePrivate::addRootDevice(UPnPDeviceProvider* root)
{
    if (m_roots.contains(root)) {
        qWarning() << "addRootDevice: device already advertised:" << root;
        return;
    }
    m_roots.append(root);
    UPnPDevice* device = root->device();
    connect(device, &UPnPDevice::descriptionChanged, this, &SSDPAdvertisePrivate::onDeviceChanged);
    connect(device, &UPnPDevice::embeddedChanged, this, &SSDPAdvertisePrivate::onDeviceChanged);
    connect(device, &UPnPDevice::servicesChanged, this, &SSDPAdvertisePrivate::onDeviceChanged);
    m_notifyTimer.start(ADDED_ROOT_DELAY_MSEC);
}

void SSDPAdvertisePrivate::removeRootDevice(UPnPDeviceProvider* root)
{
    if (!m_roots.contains(root)) {
        qWarning() << "SSDPAdvertisePrivate::removeRootDevice: device not added:" << root;
        return;
    }
    QObject::disconnect(root->device(), nullptr, this, nullptr);
    for (SSDPAdvertiseInterface* iface : qAsConst(m_interfaces))
        iface->byebyeRootDevice(root);
    m_roots.removeAll(root);
}

void SSDPAdvertisePrivate::onDeviceChanged()
{
    qWarning() << "SSDPAdvertise::device changed while advertised, advertisements in flight now describe the old one";
}

// --- timing

void SSDPAdvertisePrivate::setAdvertLifetime(int seconds)
{
    const int bounded = qBound(MinLifetime, seconds, MaxLifetime);
    if (bounded != seconds)
        qWarning() << "SSDPAdvertise: advertisement lifetime" << seconds << "s out of range, using"
                   << bounded;
    m_lifetime = bounded;
    if (m_notifyTimer.interval() > m_lifetime * 500)
        scheduleNextNotify();
}

void SSDPAdvertisePrivate::scheduleNextNotify()
{
    m_notifyTimer.start(randomBelow(m_lifetime / 2) * 1000);
}

void SSDPAdvertisePrivate::onNotifyTimeout()
{
    for (UPnPDeviceProvider* root : qAsConst(m_roots)) {
        for (SSDPAdvertiseInterface* iface : qAsConst(m_interfaces))
            iface->notifyRootDevice(root, m_lifetime);
    }
    scheduleNextNotify();
}

// --- interfaces

QList<SSDPAdvertiseAddress> SSDPAdvertisePrivate::suitableNetworkInterfaces() const
{
    const QNetworkInterface::InterfaceFlags needed
        = QNetworkInterface::IsUp | QNetworkInterface::IsRunning | QNetworkInterface::CanMulticast;
    QList<SSDPAdvertiseAddress> result;
    auto addEntry = [&result](const QNetworkInterface& iface, const QNetworkAddressEntry& entry) {
        SSDPAdvertiseAddress address;
        address.ip = entry.ip();
        address.prefixLength = entry.prefixLength() < 0 ? 32 : entry.prefixLength();
        address.interfaceIndex = iface.index();
        address.interfaceName = iface.name();
        result.append(address);
    };
    if (m_chosen.isValid()) {
        // The chosen interface as it is now, not as it was when chosen.
        const QNetworkInterface iface = QNetworkInterface::interfaceFromIndex(m_chosen.index());
        if (!iface.isValid() || (iface.flags() & needed) != needed)
            return result;
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol) {
                addEntry(iface, entry);
                break;
            }
        }
        return result;
    }
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        if (!iface.isValid() || (iface.flags() & QNetworkInterface::IsLoopBack))
            continue;
        if (iface.name().startsWith(QLatin1String("vmnet"))
            || iface.name().startsWith(QLatin1String("vnic")))
            continue;
        if ((iface.flags() & needed) != needed)
            continue;
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                addEntry(iface, entry);
        }
    }
    return result;
}

void SSDPAdvertisePrivate::onPollNetworkInterfaces()
{
    QList<SSDPAdvertiseAddress> fresh = suitableNetworkInterfaces();
    QList<SSDPAdvertiseInterface*> stale;
    for (SSDPAdvertiseInterface* iface : qAsConst(m_interfaces)) {
        const int at = fresh.indexOf(iface->addressEntry());
        if (at >= 0)
            fresh.removeAt(at);
        else
            stale.append(iface);
    }
    if (stale.isEmpty() && fresh.isEmpty())
        return;
    for (SSDPAdvertiseInterface* iface : qAsConst(stale)) {
        qDebug() << "deleting stale interface for " << iface->address().toString();
        m_interfaces.removeAll(iface);
        delete iface;
    }
    if (fresh.isEmpty())
        return;
    for (const SSDPAdvertiseAddress& address : qAsConst(fresh)) {
        qDebug() << "SSDP will advertise on new:" << address.ip.toString();
        SSDPAdvertiseInterface* iface = new SSDPAdvertiseInterface(this, address);
        if (iface->init())
            m_interfaces.append(iface);
        else
            delete iface;
    }
    m_notifyTimer.start(randomBelow(NEW_ADDRESS_SPREAD_MSEC));
}

SSDPAdvertiseInterface* SSDPAdvertisePrivate::interfaceForAddress(
    const QHostAddress& address) const
{
    for (SSDPAdvertiseInterface* iface : m_interfaces) {
        if (iface->address() == address)
            return iface;
    }
    return nullptr;
}

// --- searches

void SSDPAdvertisePrivate::rollRateWindow()
{
    if (m_rateClock.elapsed() < RateWindowMsec)
        return;
    startRateWindow();
}

void SSDPAdvertisePrivate::startRateWindow()
{
    m_rateClock.restart();
    // An episode lasts while searches keep being dropped; a quiet window
    // ends it, and the next one warns again.
    auto roll = [](RateWindow& window) {
        if (window.dropped == 0)
            window.limited = false;
        window.count = 0;
        window.dropped = 0;
        window.received = 0;
        window.answered = 0;
        window.sent = 0;
        window.answeredAll.clear();
    };
    roll(m_all);
    for (auto it = m_requesters.begin(); it != m_requesters.end();) {
        roll(it.value());
        if (!it->limited)
            it = m_requesters.erase(it);
        else
            ++it;
    }
}

qint64 SSDPAdvertisePrivate::answerBudget(const RateWindow& window)
{
    return AnswerAllowance + AnswerFactor * window.received;
}

bool SSDPAdvertisePrivate::startsEpisode(RateWindow& window)
{
    window.dropped++;
    if (!window.limited) {
        window.limited = true;
        return true;
    }
    return false;
}

bool SSDPAdvertisePrivate::admitSearch(const QHostAddress& from, quint16 port, int bytes,
                                       const QString& st)
{
    rollRateWindow();
    RateWindow& requester = m_requesters[from];
    requester.received += qMax(0, bytes);
    if (requester.count >= MaxSearchesPerRequester) {
        if (startsEpisode(requester))
            qWarning() << "SSDPAdvertise: too many searches from" << from.toString()
                       << ", not answering them for now";
        return false;
    }
    if (m_all.count >= MaxSearches) {
        if (startsEpisode(m_all))
            qWarning() << "SSDPAdvertise: too many searches, not answering them for now";
        return false;
    }
    // The whole set once is all a control point needs; more copies of it
    // would only multiply what a forged sender gets.
    if (st == QLatin1String("ssdp:all")) {
        if (requester.answeredAll.contains(port)) {
            qDebug() << "SSDPAdvertise: ssdp:all already answered to" << from.toString() << port;
            return false;
        }
        requester.answeredAll.insert(port);
    }
    requester.count++;
    m_all.count++;
    return true;
}

bool SSDPAdvertisePrivate::spendAnswerBytes(const QHostAddress& to, int bytes, bool owed)
{
    rollRateWindow();
    RateWindow& requester = m_requesters[to];
    if (!owed && requester.answered + bytes > answerBudget(requester))
        return false;
    requester.answered += bytes;
    requester.sent += bytes;
    return true;
}

bool SSDPAdvertisePrivate::spendRepeatBytes(const QHostAddress& to, int bytes)
{
    rollRateWindow();
    RateWindow& requester = m_requesters[to];
    if (requester.sent + bytes > answerBudget(requester))
        return false;
    requester.sent += bytes;
    return true;
}

void SSDPAdvertisePrivate::doSearch(const QString& st, SSDPAdvertiseInterface* on,
                                    const QHostAddress& from, quint16 port)
{
    collectAnswers(st, on, from, port);
    on->flushSearchResponses(from, port, st == QLatin1String("ssdp:all"));
}

void SSDPAdvertisePrivate::collectAnswers(const QString& st, SSDPAdvertiseInterface* on,
                                          const QHostAddress& from, quint16 port)
{
    qDebug() << "doSearch:" << LogQuote::bounded(st) << from.toString();
    if (st == QLatin1String("ssdp:all")) {
        for (UPnPDeviceProvider* root : qAsConst(m_roots))
            seachAllRootDevice(root, on, from, port);
        return;
    }
    if (st == QLatin1String("upnp:rootdevice")) {
        for (UPnPDeviceProvider* root : qAsConst(m_roots)) {
            on->sendSearchResponse(st, deviceUuidText(root->device()) + QStringLiteral("::upnp:rootdevice"),
                                   root->ssdpLocationForHost(on->address()), m_lifetime, from, port);
        }
        return;
    }
    if (st.startsWith(QLatin1String("uuid:"))) {
        const QString uuid = st.mid(5);
        for (UPnPDeviceProvider* root : qAsConst(m_roots)) {
            if (UPnPDevice* device = root->device()->findDescendantForUUID(uuid))
                on->sendSearchResponse(st, deviceUuidText(device),
                                       root->ssdpLocationForHost(on->address()), m_lifetime, from,
                                       port);
        }
        return;
    }
    UPnPURN urn;
    if (UPnPDevice::parseDeviceURN(st, urn)) {
        for (UPnPDeviceProvider* root : qAsConst(m_roots)) {
            QList<UPnPDevice*> matching;
            root->device()->findMatching(urn, matching);
            for (UPnPDevice* device : qAsConst(matching))
                on->sendSearchResponse(st,
                                       deviceUuidText(device) + QStringLiteral("::")
                                           + device->urn().toString(),
                                       root->ssdpLocationForHost(on->address()), m_lifetime, from,
                                       port);
        }
        return;
    }
    if (UPnPService::parseServiceURN(st, urn)) {
        for (UPnPDeviceProvider* root : qAsConst(m_roots)) {
            QList<UPnPService*> matching;
            root->device()->findMatchingServices(urn, matching);
            for (UPnPService* service : qAsConst(matching))
                on->sendSearchResponse(st,
                                       deviceUuidText(service->parent()) + QStringLiteral("::")
                                           + service->urn().toString(),
                                       root->ssdpLocationForHost(on->address()), m_lifetime, from,
                                       port);
        }
        return;
    }
    qWarning() << "unknown search term (ST):" << LogQuote::bounded(st);
}

void SSDPAdvertisePrivate::seachAllRootDevice(UPnPDeviceProvider* root,
                                              SSDPAdvertiseInterface* on,
                                              const QHostAddress& from, quint16 port)
{
    const QUrl location = root->ssdpLocationForHost(on->address());
    on->sendSearchResponse(QStringLiteral("upnp:rootdevice"),
                           deviceUuidText(root->device()) + QStringLiteral("::upnp:rootdevice"), location,
                           m_lifetime, from, port);
    searchAllDevice(root->device(), location, on, from, port);
}

void SSDPAdvertisePrivate::searchAllDevice(UPnPDevice* device, const QUrl& location,
                                           SSDPAdvertiseInterface* on, const QHostAddress& from,
                                           quint16 port)
{
    const QString uuid = deviceUuidText(device);
    on->sendSearchResponse(uuid, uuid, location, m_lifetime, from, port);
    const QString urn = device->urn().toString();
    on->sendSearchResponse(urn, uuid + QStringLiteral("::") + urn, location, m_lifetime, from,
                           port);
    for (UPnPDevice* embedded : device->embeddedDevices())
        searchAllDevice(embedded, location, on, from, port);
    for (UPnPService* service : device->services()) {
        const QString serviceUrn = service->urn().toString();
        on->sendSearchResponse(serviceUrn, uuid + QStringLiteral("::") + serviceUrn, location,
                               m_lifetime, from, port);
    }
}
