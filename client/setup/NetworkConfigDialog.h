#pragma once

#include <QDialog>

#include <memory>

class QHostAddress;
class QNetworkInterface;
class QVBoxLayout;
class Ui_NetworkConfig;

// Lets the user fix the network interface on which the client and the
// desktop source look for the players (network/ssdp-interface-index), or
// leave it to them ("Automatic", -1). One radio button per IPv4 address of
// every interface that can multicast; a click stores the choice at once in
// the client's settings and in the desktop source's, so OK and Cancel only
// close the dialog. Opened with exec() and deleted by its opener.
class NetworkConfigDialog : public QDialog
{
    Q_OBJECT
public:
    NetworkConfigDialog();
    ~NetworkConfigDialog() override;

private:
    void addRadio(const QString& text, int index);
    void addNetworkInterface(const QNetworkInterface& networkInterface, const QHostAddress& address);
    void addNetworkInterfaces();

private slots:
    void onInterfaceRadioSelected();

private:
    std::unique_ptr<Ui_NetworkConfig> ui;
    QVBoxLayout* interfacesLayout = nullptr;
};
