#pragma once

// What the Deezer page tests share: the web stand-in as the Deezer API
// (services/deezer-host) on 127.0.0.1, set before anything makes the
// process-wide Deezer client, which reads its hosts once.

#include "../../services/ServiceTestSupport.h"

#include "DeezerController.h"
#include "Settings.h"
#include "services/ServiceSettings.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <memory>

namespace DeezerTest {

class StandIn
{
public:
    bool start(const QString& dir)
    {
        Settings::initWithIni(dir + QStringLiteral("/settings.ini"));
        web = std::make_unique<ServiceTest::WebStandIn>();
        if (!web->isRunning())
            return false;
        Settings::setValue<QString>(Settings::SECTION_SERVICES + Settings::DEEZER_HOST,
                                    web->hostPort());
        Settings::setValue<QString>(Settings::SECTION_SERVICES + Settings::DEEZER_SIGNIN_HOST,
                                    web->hostPort());
        return true;
    }

    // The recorded requests as "METHOD path", sorted: requests sent
    // together may reach the stand-in in any order.
    QStringList requests()
    {
        QStringList result;
        for (const QJsonValue& v : web->log())
            result << v.toObject().value("method").toString() + " "
                    + v.toObject().value("path").toString();
        std::sort(result.begin(), result.end());
        return result;
    }

    // The same without the query.
    QStringList targets()
    {
        QStringList result;
        for (const QString& request : requests())
            result << request.section(QLatin1Char('?'), 0, 0);
        std::sort(result.begin(), result.end());
        return result;
    }

    std::unique_ptr<ServiceTest::WebStandIn> web;
};

inline QStringList sorted(QStringList list)
{
    std::sort(list.begin(), list.end());
    return list;
}

}
