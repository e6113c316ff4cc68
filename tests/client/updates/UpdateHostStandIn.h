#pragma once

// The update host stand-in (fake_update_host.py) on 127.0.0.1: the web
// stand-in of the service tests with exact files, bodies cut mid-way and
// answers held until the client goes away.

#include "ServiceTestSupport.h"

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
};
