#pragma once

#include "ImageServer.h"
#include "../model/StandInNode.h"

#include "ClientImageCache.h"
#include "Settings.h"

#include <QTemporaryDir>

#include <memory>

// Settings in a temporary folder and the artwork cache bound to a master
// stand-in, with an image server on 127.0.0.1 whose PNG URLs serve as the
// artwork ids of covers.
class ArtworkStandIns
{
public:
    // What did not start; empty when everything did.
    QByteArray start()
    {
        Settings::initWithIni(m_dir.filePath("settings.ini"));
        QByteArray line;
        if (server.start(&line) == 0)
            return "image server: " + line;
        m_master = connectToStandIn(m_masterStandIn, {"--master"}, {"master"});
        if (!m_master)
            return "the master stand-in did not connect";
        ClientImageCache::instance()->initWithMaster(m_master);
        return QByteArray();
    }

    void stop()
    {
        ClientImageCache::instance()->initWithMaster(QSharedPointer<Node>());
        m_master.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_masterStandIn.reset();
        server.stop();
    }

    ImageServer server;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<LocalPellor> m_masterStandIn;
    QSharedPointer<Node> m_master;
};
