#pragma once

// Loads a media server's description and its ContentDirectory service, for
// the benches that browse a server directly.
#include "BenchWait.h"
#include "UPnPCDContainer.h"
#include "UPnPContentDirectory.h"
#include "UPnPDevice.h"
#include "UPnPService.h"
#include "UPnPURNs.h"

#include <QDomDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringList>
#include <QUrl>

#include <cstdio>
#include <memory>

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

// A browse bench's server: its arguments read, its ContentDirectory
// service loaded, and a fresh directory's container each round.
class BrowseServer
{
public:
    explicit BrowseServer(const char* program)
        : m_program(program)
    {
    }

    // Reads the arguments and loads the service, debug output off: 0 when
    // ready, else the exit status (2 for a usage error, 1 for no service).
    int open(const QStringList& args)
    {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
        if (!parseBrowseArguments(args, m_program, m_arguments))
            return 2;
        UPnPDevice* device = nullptr;
        m_service = loadContentDirectory(m_arguments.location, m_manager, device, m_program);
        m_device.reset(device);
        return m_service ? 0 : 1;
    }

    int rounds() const { return m_arguments.rounds; }

    // The container of a directory of its own (dir): nothing is known
    // beforehand. Its metadata is in, and the search capabilities asked
    // for at the directory's construction; null (with a message) when the
    // container does not come.
    UPnPCDContainer* freshContainer(std::unique_ptr<UPnPContentDirectory>& dir) const
    {
        const QString& id = m_arguments.containerId;
        dir.reset(new UPnPContentDirectory(m_service));
        dir->browseObject(id);
        UPnPCDContainer* container = nullptr;
        waitUntil([&] { return (container = qobject_cast<UPnPCDContainer*>(dir->findObjectById(id))) != nullptr; },
                  10000);
        if (!container) {
            std::fprintf(stderr, "%s: no container %s\n", m_program, qPrintable(id));
            return nullptr;
        }
        waitUntil([&] { return !dir->searchCaps().isEmpty(); }, 2000);
        return container;
    }

private:
    const char* m_program;
    BrowseArguments m_arguments;
    QNetworkAccessManager m_manager;
    std::unique_ptr<UPnPDevice> m_device;
    UPnPService* m_service = nullptr;
};

}
