#pragma once

// Loads a media server's description and its ContentDirectory service, for
// the benches that browse a server directly.
#include "BenchWait.h"
#include "UPnPDevice.h"
#include "UPnPService.h"
#include "UPnPURNs.h"

#include <QDomDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringList>
#include <QUrl>

#include <cstdio>

namespace Bench {

// What a browse bench is told: the server's description URL, the container
// to browse and how many rounds.
struct BrowseArguments {
    QUrl location;
    QString containerId;
    int rounds = 5;
};

// The arguments "<description URL> <container id> [rounds]", or false (with
// the usage line) when they are missing.
inline bool parseBrowseArguments(const QStringList& args, const char* program, BrowseArguments& out)
{
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: %s <description URL> <container id> [rounds]\n", program);
        return false;
    }
    out.location = QUrl(args.at(1));
    out.containerId = args.at(2);
    if (args.size() > 3)
        out.rounds = args.at(3).toInt();
    return true;
}

// The server's ContentDirectory service with its description in, or null
// (with a message); the device goes into device, owned by the caller.
inline UPnPService* loadContentDirectory(const QUrl& location, QNetworkAccessManager& manager,
                                         UPnPDevice*& device, const char* program)
{
    UPnPDevice::setNetworkAccessManager(&manager);
    QNetworkReply* reply = manager.get(QNetworkRequest(location));
    waitUntil([reply] { return reply->isFinished(); }, 10000);
    QDomDocument document;
    document.setContent(reply->readAll(), false);
    delete reply;
    device = UPnPDevice::parseDeviceDescription(document, location, true);
    UPnPService* service = device ? device->getService(UPNP_CONTENT_DIRECTORY_URN) : nullptr;
    if (!service || !waitUntil([service] { return service->hasDescription(); }, 10000)) {
        std::fprintf(stderr, "%s: no ContentDirectory at %s\n", program, qPrintable(location.toString()));
        return nullptr;
    }
    return service;
}

}
