#pragma once

#include <QList>
#include <QObject>

class DCController;
class DropDownMenuScene;
class NavbarDlnaEntry;
class SSDPListener;
class UPnPDevice;

// Keeps one head of the navigation bar per media server that the SSDP
// listener knows (filtered), and opens the server of a released head.
class NavBarDlnaMenu : public QObject
{
    Q_OBJECT
public:
    // The parent is not used: the menu lives until the program ends.
    NavBarDlnaMenu(SSDPListener* listener, DropDownMenuScene* scene, DCController* controller,
                   QObject* parent = nullptr);
    ~NavBarDlnaMenu() override;

    void filterDevices(QList<UPnPDevice*>& devices);
    NavbarDlnaEntry* entryForDevice(UPnPDevice* device);
    QList<NavbarDlnaEntry*> menuEntries() const { return entries; }

private slots:
    void refresh();
    void showServer(int uid, QString name);

private:
    DropDownMenuScene* scene;
    DCController* controller;
    SSDPListener* listener;
    QList<NavbarDlnaEntry*> entries;
};
