#pragma once

// The update host stand-in (fake_update_host.py) on 127.0.0.1: the web
// stand-in of the service tests with exact files, bodies cut mid-way and
// answers held until the client goes away.

#include "ServiceTestSupport.h"
#include "util/Settings.h"

#include <memory>

class UpdateHostStandIn : public ServiceTest::WebStandIn
{
public:
    explicit UpdateHostStandIn(const QStringList& arguments = {})
        : ServiceTest::WebStandIn(arguments, QStringLiteral("client/updates/fake_update_host.py"))
    {
    }

    // Serves body as the exact bytes of path.
    void putFile(const QString& path, const QByteArray& body)
    {
        fetch("/_file" + QString::fromLatin1(QUrl::toPercentEncoding(path, "/")), body);
    }
    // The /hold/ paths whose client went away.
    QStringList closed()
    {
        QStringList paths;
        for (const QJsonValue& v : QJsonDocument::fromJson(fetch("/_closed")).array())
            paths << v.toString();
        return paths;
    }

    // The firmware tests' start: settings in settingsFile, a started
    // stand-in, and the feeds looked up on it as "/<channel>/<revision>/
    // appcast.xml"; null when the stand-in did not start.
    static std::unique_ptr<UpdateHostStandIn> servingFeeds(const QString& settingsFile)
    {
        Settings::initWithIni(settingsFile);
        std::unique_ptr<UpdateHostStandIn> host(new UpdateHostStandIn);
        if (!host->isRunning())
            return nullptr;
        Settings::setValue<QString>(Settings::SECTION_DESKTOP + Settings::APPCAST_URL,
                                    host->base() + "/%2/%1/appcast.xml");
        return host;
    }
};
