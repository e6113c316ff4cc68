#pragma once

#include <QWidget>

class DCController;
class UPnPDevice;

// The page of media servers. Stands in for the full page until it is
// built: opening a server sets the server's view controller.
class DlnaWidget : public QWidget
{
    Q_OBJECT
public:
    explicit DlnaWidget(DCController* controller, QWidget* parent = nullptr);

    // Opens the media server in this page and sets its view controller on
    // the library controller.
    void launchDLNABrowser(UPnPDevice* device);

private:
    DCController* m_controller;
};
