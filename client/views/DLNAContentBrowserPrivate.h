/*
 * Holds the browser's page stack and directory client and, as a QObject, receives the signals of
 * its pages, of loading containers and of the device.
 */
#pragma once

#include "DLNAContentBrowser.h"

#include <QObject>
#include <QPointer>

class DCController;
class PageStack;
class UPnPCDObject;
class UPnPContentDirectory;

class DLNAContentBrowser::DLNAContentBrowserPrivate : public QObject
{
    Q_OBJECT
public:
    DLNAContentBrowserPrivate(DLNAContentBrowser* q, DCController* controller,
                              UPnPContentDirectory* directory);

    DLNAContentBrowser* q;
    PageStack* stack;
    /* Becomes null when the controller is destroyed, so the slots test it before use. */
    QPointer<DCController> controller;
    UPnPContentDirectory* directory;

public slots:
    void onDrill(QWidget* d);
    void onPlay(UPnPCDObject* obj);
    void onDeferredContainerPlay();
    void onDeviceWillBeDeleted();
};
