/*
 * Offers the usable network interfaces as radio buttons and stores the clicked one. Each button
 * carries its interface index as a dynamic property, which is compared with the stored index when
 * the button is made and read back on a click. The same key then names the value in both the
 * client's and the desktop source's store.
 */
#include "NetworkConfigDialog.h"

#include "ProgramStores.h"
#include "Settings.h"
#include "ui_NetworkConfig.h"

#include <QDebug>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

const char* const NETWORK_CONFIG_INDEX_PROPERTY = "index";

Settings::Key networkConfigIndexKey()
{
    return Settings::SECTION_NETWORK + Settings::SSDP_IFACE_INDEX;
}

}

NetworkConfigDialog::NetworkConfigDialog()
    : QDialog(nullptr)
    , ui(new Ui_NetworkConfig)
{
    ui->setupUi(this);
    // Must exist before the first addRadio call, which adds its button to it.
    interfacesLayout = new QVBoxLayout(ui->interfacesGroup);
    // Qt numbers interfaces from 1 and gives 0 for an unknown index, so -1 can't be mistaken for
    // one.
    addRadio(tr("Automatic"), -1);
    addNetworkInterfaces();
}

NetworkConfigDialog::~NetworkConfigDialog() = default;

void NetworkConfigDialog::addRadio(const QString& text, int index)
{
    auto* radio = new QRadioButton(text, ui->interfacesGroup);
    radio->setProperty(NETWORK_CONFIG_INDEX_PROPERTY, index);
    // Two addresses on one interface give two buttons with the same index; if it is stored, the
    // later one ends up checked, as sibling radio buttons exclude each other.
    radio->setChecked(index == Settings::getValue<int>(networkConfigIndexKey()));
    // clicked, unlike toggled, is not emitted by setChecked, so only the user's choice is written.
    connect(radio, &QRadioButton::clicked, this, &NetworkConfigDialog::onInterfaceRadioSelected);
    interfacesLayout->addWidget(radio);
}

void NetworkConfigDialog::addNetworkInterface(
    const QNetworkInterface& networkInterface, const QHostAddress& address)
{
    addRadio(tr("%1 - %2 (%3)")
                 .arg(networkInterface.humanReadableName(), networkInterface.hardwareAddress(),
                     address.toString()),
        networkInterface.index());
}

void NetworkConfigDialog::addNetworkInterfaces()
{
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& networkInterface : interfaces) {
        const QNetworkInterface::InterfaceFlags flags = networkInterface.flags();
        if (!networkInterface.isValid() || flags.testFlag(QNetworkInterface::IsLoopBack)
            || !flags.testFlag(QNetworkInterface::CanMulticast))
            continue;
        for (const QNetworkAddressEntry& entry : networkInterface.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                addNetworkInterface(networkInterface, entry.ip());
        }
    }
}

void NetworkConfigDialog::onInterfaceRadioSelected()
{
    // Null when the slot is called directly and not through a signal.
    const QObject* radio = sender();
    if (!radio)
        return;
    const int index = radio->property(NETWORK_CONFIG_INDEX_PROPERTY).toInt();

    Settings::setValue<int>(networkConfigIndexKey(), index);
    // A store that cannot be written would otherwise keep the old choice
    // without a word.
    if (Settings::storeStatus() != QSettings::NoError)
        qWarning() << "NetworkConfigDialog: could not write the client's settings"
                   << Settings::settingsPath();

    // The desktop source reads the choice from its own store.
    const std::unique_ptr<QSettings> sourceStore = ProgramStores::desktopSourceStore();
    ProgramStores::writeNow(*sourceStore, networkConfigIndexKey().name(), index);
}
