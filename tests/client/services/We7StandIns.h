#pragma once

// What the we7 page tests share: the we7 client pointed at two fake_we7.py
// stand-ins on 127.0.0.1 (the token request over HTTPS with a certificate
// the test trusts, the API in plain HTTP), the internet check's address at
// a plain web stand-in, and the chart answers as JSON text.

#include "../../services/ServiceTestSupport.h"

#include "Settings.h"
#include "services/ServiceSettings.h"

#include <QJsonDocument>
#include <QUrlQuery>

#include <memory>

namespace We7Test {

// A JSON text of the value.
inline QByteArray json(const QVariant& value)
{
    return QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact);
}

inline QVariantMap track(const QString& id, const QString& title, bool streamable = true)
{
    return {{"trackId", id},
            {"trackTitle", title},
            {"artistName", "Artist " + id},
            {"streamable", streamable},
            {"images", QVariantMap {{"64", "http://127.0.0.1:1/" + id + ".jpg"}}}};
}

class StandIns
{
public:
    // Call before anything makes the process-wide we7 client: it reads its
    // hosts once.
    bool start(const QString& dir)
    {
        if (!ServiceTest::makeCertificate(dir, "we7ca", "IP:127.0.0.1"))
            return false;
        ServiceTest::trust(dir + "/we7ca.crt");
        api = std::make_unique<ServiceTest::WebStandIn>(QStringList {}, QStringLiteral("services/fake_we7.py"));
        secure = std::make_unique<ServiceTest::WebStandIn>(
            QStringList {"--cert", dir + "/we7ca.crt", "--key", dir + "/we7ca.key"},
            QStringLiteral("services/fake_we7.py"));
        check = std::make_unique<ServiceTest::WebStandIn>();
        if (!api->isRunning() || !secure->isRunning() || !check->isRunning())
            return false;
        using namespace Settings;
        setValue<QString>(SECTION_SERVICES + WE7_HOST, api->hostPort());
        setValue<QString>(SECTION_SERVICES + WE7_SECURE_HOST, secure->hostPort());
        setValue<QString>(SECTION_SERVICES + INTERNET_CHECK_URL, check->base() + "/check");
        return true;
    }

    void reset()
    {
        api->reset();
        secure->reset();
        check->reset();
    }

    // The API requests of a path so far, as their query items.
    QList<QUrlQuery> requestsOf(const QString& path)
    {
        QList<QUrlQuery> result;
        for (const QString& p : api->paths()) {
            if (p.section('?', 0, 0) == path)
                result << QUrlQuery(p.section('?', 1));
        }
        return result;
    }

    // The chart names asked for, in the order they arrived.
    QStringList charts()
    {
        QStringList result;
        for (const QUrlQuery& q : requestsOf("/api/0.1/chartInfo"))
            result << q.queryItemValue("chartName");
        return result;
    }

    void setChart(const QString& name, const QByteArray& answer)
    {
        api->set("/api/0.1/chartInfo?chartName=" + name, answer);
    }

    std::unique_ptr<ServiceTest::WebStandIn> api;
    std::unique_ptr<ServiceTest::WebStandIn> secure;
    std::unique_ptr<ServiceTest::WebStandIn> check;
};

}
