#pragma once

// Loads a media server's description and its ContentDirectory SCPD the way
// the SSDP listener does, for tests that talk to a server directly.
#include "UPnPDevice.h"
#include "UPnPService.h"
#include "UPnPURNs.h"

#include <QDomDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QtTest/QtTest>

namespace OrvaneTest {

inline UPnPDevice* loadMediaServer(const QUrl& location, int timeoutMs = 10000)
{
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(location));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished() && !finished.wait(timeoutMs)) {
        delete reply;
        return nullptr;
    }
    QDomDocument document;
    document.setContent(reply->readAll(), false);
    delete reply;
    UPnPDevice* device = UPnPDevice::parseDeviceDescription(document, location, true);
    if (!device)
        return nullptr;
    UPnPService* service = device->getService(UPNP_CONTENT_DIRECTORY_URN);
    if (!service)
        return device;
    if (!service->hasDescription()) {
        QSignalSpy loaded(service, &UPnPService::loadedDescription);
        loaded.wait(timeoutMs);
    }
    return device;
}

}
