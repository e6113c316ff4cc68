#pragma once

#include <QPointer>
#include <QWidget>

class DCController;
class DLNAContentBrowser;
class QHBoxLayout;
class SSDPListener;
class UPnPDevice;

// A page of media servers: a side bar listing them on the left and, on the
// right, the chosen server's content.
class DlnaWidget : public QWidget
{
    Q_OBJECT
public:
    explicit DlnaWidget(DCController* controller, SSDPListener* listener = nullptr,
                        QWidget* parent = nullptr);

    DLNAContentBrowser* browser() const { return current; }

public slots:
    // Opens the media server beside the side bar and sets its view
    // controller on the library controller.
    void launchDLNABrowser(UPnPDevice* mediaServer);

private:
    DCController* controller;
    SSDPListener* listener;
    QHBoxLayout* layout;
    QPointer<DLNAContentBrowser> current;
    QWidget* placeholder;
};
