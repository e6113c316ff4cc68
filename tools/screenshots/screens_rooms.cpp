// The room setup page, stand-alone and in its first-run form: three players
// served in this process on 127.0.0.1, found through the node factory as if
// they had announced themselves, the master among them.

#include "ScreenCatalogue.h"

#include "ClientResources.h"
#include "Discovery.h"
#include "JSONRPCServer.h"
#include "ManageRoomsDialog.h"
#include "NodeFactory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QUuid>

#include <memory>
#include <vector>

namespace {

// Runs three scripted players inside the process and shows ManageRoomsDialog listing them.
// RoomsScreenNetwork gives every RoomsScreenDevice its own JSONRPCServer, announces it to the
// NodeFactory and waits for its Discovery to find them all. manageRoomsPage then builds the dialog
// on that discovery and waits for its fields to fill. The network must outlive the dialog and is
// deleted once the dialog is destroyed.
const bool roomsScreenResources = (initClientResources(), true);

// One player's answers: its name, versions, line inputs and output.
class RoomsScreenDevice : public QObject
{
    Q_OBJECT
public:
    RoomsScreenDevice(const QString& name, const QString& version, const QVariantList& inputs)
        : m_name(name)
        , m_version(version)
        , m_inputs(inputs)
    {
    }

    QUuid uuid() const { return m_uuid; }

    Q_INVOKABLE QString name() const { return m_name; }
    // Q_INVOKABLE puts these methods into the meta-object, where they can be found and called by
    // name. Renaming one therefore changes what the player answers to.
    Q_INVOKABLE QVariant nodeInfo() const
    {
        return QVariantMap {{QStringLiteral("name"), m_name},
                            {QStringLiteral("id"), m_uuid.toString()},
                            {QStringLiteral("version"), m_version},
                            {QStringLiteral("hardware-version"), QStringLiteral("2")},
                            {QStringLiteral("mac"), QByteArray::fromHex("001a2b3c4d5e")},
                            {QStringLiteral("hardware-id"), QByteArray::fromHex("0a0b")}};
    }
    // Empty on purpose: the call succeeds and changes nothing, as with heartbeatFrom and
    // setIdentifyMode below.
    Q_INVOKABLE void heartbeat() const {}
    Q_INVOKABLE void heartbeatFrom(QString) const {}
    Q_INVOKABLE QVariant listInputs() const { return m_inputs; }
    Q_INVOKABLE int isDigitalOutEnabled() const { return 1; }
    Q_INVOKABLE void setIdentifyMode(bool) const {}

private:
    // Created once per device. The announcement, nodeInfo() and the later disconnect all use this
    // value, so they refer to the same player.
    QUuid m_uuid = QUuid::createUuid();
    QString m_name;
    QString m_version;
    QVariantList m_inputs;
};

// The front input comes first in the list although its id is "B"; the rear one, "A", follows.
QVariantList roomsScreenInputs(const QString& front, double frontGain, const QString& rear,
                               double rearGain)
{
    auto input = [](const QString& id, const QString& name, double gain, int type) {
        return QVariant(QVariantMap {{QStringLiteral("id"), id},
                                     {QStringLiteral("name"), name},
                                     {QStringLiteral("gain"), gain},
                                     {QStringLiteral("type"), type},
                                     {QStringLiteral("available"), true}});
    };
    return {input(QStringLiteral("B"), front, frontGain, 1),
            input(QStringLiteral("A"), rear, rearGain, 0)};
}

// The players, their servers and a discovery that finds them; the players
// leave the node factory again with it, so later screens do not see them.
class RoomsScreenNetwork
{
public:
    RoomsScreenNetwork()
    {
        // Discovery is initialized before the first player is announced, so it is already set up
        // when they arrive.
        m_discovery.init();
        add(QStringLiteral("Living Room"), QStringLiteral("2.3.18252"),
            roomsScreenInputs(QStringLiteral("Turntable"), 12.0, QStringLiteral("CD player"), 2.0),
            true);
        add(QStringLiteral("Kitchen"), QStringLiteral("2.3.18252"),
            roomsScreenInputs(QStringLiteral("Radio"), 6.0, QStringLiteral("Rear"), 0.0), false);
        add(QStringLiteral("Study"), QStringLiteral("2.3.18251"),
            roomsScreenInputs(QStringLiteral("Front"), 0.0, QStringLiteral("Rear"), 0.0), false);
        QElapsedTimer waited;
        waited.start();
        // Waits for both conditions, all three rooms and a known master, since either may come
        // first. Processing events lets the exchange between the servers and the discovery go on.
        // After 5 seconds construction ends with whatever has been found.
        while ((m_discovery.rooms().size() < int(m_devices.size()) || !m_discovery.haveMaster())
               && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    ~RoomsScreenNetwork()
    {
        // The body of a destructor runs before the members are destroyed, so the devices still
        // exist here to give their ids.
        for (const auto& device : m_devices)
            NodeFactory::instance()->disconnectFromNode(device->uuid());
    }

    Discovery* discovery() { return &m_discovery; }

private:
    void add(const QString& name, const QString& version, const QVariantList& inputs, bool master)
    {
        m_devices.emplace_back(new RoomsScreenDevice(name, version, inputs));
        m_servers.emplace_back(new JSONRPCServer);
        // The server gets a plain pointer; the device stays owned by m_devices.
        m_servers.back()->addCallable(m_devices.back().get());
        // Port 0 asks the system for a free port, so the three servers cannot collide. This has to
        // come before the announcement below, which reads the actual number from port().
        m_servers.back()->setPort(0);
        QStringList flags {QStringLiteral("source")};
        if (master)
            flags << QStringLiteral("master");
        // Takes the place of a network announcement. The version given here is that of the
        // announcement, and differs from the one the device reports through nodeInfo().
        NodeFactory::instance()->receivedNode(QVariantMap {
            {QStringLiteral("uuid"), m_devices.back()->uuid().toString()},
            {QStringLiteral("ip"), QStringLiteral("127.0.0.1")},
            {QStringLiteral("port"), m_servers.back()->port()},
            {QStringLiteral("version"), QStringLiteral("0.5.20060")},
            {QStringLiteral("data"),
             QVariantMap {{QStringLiteral("type"), QStringLiteral("pellor")},
                          {QStringLiteral("flags"), flags},
                          {QStringLiteral("http-port"), 50003}}}});
    }

    Discovery m_discovery {nullptr};
    // Declared before m_servers because members are destroyed in reverse order: the servers go
    // first, while the devices they point to still exist.
    std::vector<std::unique_ptr<RoomsScreenDevice>> m_devices;
    std::vector<std::unique_ptr<JSONRPCServer>> m_servers;
};

QWidget* manageRoomsPage(bool firstRun)
{
    ScreenCatalogue::useClientStyle();
    auto* network = new RoomsScreenNetwork;
    auto* page = new ManageRoomsDialog(network->discovery());
    // The network is not a QObject and cannot be a child of the page. destroyed is emitted from
    // the QObject destructor, after the dialog's own destructor has finished, so the dialog can
    // use the discovery until its end.
    QObject::connect(page, &QObject::destroyed, [network] { delete network; });
    if (firstRun)
        page->setFirstRun();
    // The first room's inputs, and every room in the list.
    auto* front = page->findChild<QLineEdit*>(QStringLiteral("frontInputName"));
    auto* list = page->findChild<QListView*>(QStringLiteral("roomList"));
    QElapsedTimer waited;
    waited.start();
    // Both parts have to be ready, the name of the front input and three rows in the list; the
    // wait gives up after 5 seconds and returns the page as it is.
    while ((front->text().isEmpty() || list->model()->rowCount() < 3) && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return page;
}

const QSize roomsScreenSize(640, 400);
const ScreenCatalogue::Registration roomsScreen(QStringLiteral("setup-rooms"), roomsScreenSize,
    [] { return manageRoomsPage(false); });
const ScreenCatalogue::Registration roomsFirstRunScreen(QStringLiteral("setup-rooms-first-run"),
    roomsScreenSize, [] { return manageRoomsPage(true); });

} // namespace

#include "screens_rooms.moc"
