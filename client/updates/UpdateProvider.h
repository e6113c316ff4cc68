#pragma once

#include "upnp/HTTPResourceProvider.h"

#include <QString>

class PellorUpdater;

// The only provider of the firmware file server: answers "/<hardware
// revision>/kernel" and "/<hardware revision>/rootfs" with the verified
// files of the manager's pending update of that revision, whatever the
// method; everything else is a 404.
class UpdateProvider : public HTTPResourceProvider
{
public:
    explicit UpdateProvider(PellorUpdater* updater);
    ~UpdateProvider() override;

    bool canAccept(HTTPServerRequest* request) override;
    void handleRequest(HTTPServerRequest* request) override;

    static void send404(HTTPServerRequest* request, QString reason);

private:
    PellorUpdater* const updater;
};
