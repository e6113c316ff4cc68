#pragma once

// What the TuneIn page tests share: the TuneIn client pointed at two web
// stand-ins on 127.0.0.1 (directory requests in plain HTTP, account and
// preset requests over HTTPS with a certificate the test trusts), and
// directory bodies written as JSON text.

#include "../../services/ServiceTestSupport.h"

#include "RadioTimeController.h"
#include "Settings.h"
#include "services/ServiceSettings.h"

#include <QJsonDocument>
#include <QUrlQuery>

#include <memory>

namespace TuneInTest {

// The directory entries of a JSON list text.
inline QVariantList entries(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).toVariant().toList();
}

// A TuneIn answer with these entries as its body.
inline QByteArray answer(const QByteArray& bodyJson)
{
    return "{\"head\": {\"status\": \"200\"}, \"body\": " + bodyJson + "}";
}

inline QByteArray opmlStatus(int status)
{
    return QStringLiteral("<opml><head><status>%1</status></head><body/></opml>")
        .arg(status)
        .toUtf8();
}

class StandIns
{
public:
    // Call before anything makes the process-wide TuneIn client: it reads
    // its hosts once.
    bool start(const QString& dir)
    {
        if (!ServiceTest::makeCertificate(dir, "ca", "IP:127.0.0.1"))
            return false;
        ServiceTest::trust(dir + "/ca.crt");
        plain = std::make_unique<ServiceTest::WebStandIn>();
        secure = std::make_unique<ServiceTest::WebStandIn>(
            QStringList {"--cert", dir + "/ca.crt", "--key", dir + "/ca.key"});
        if (!plain->isRunning() || !secure->isRunning())
            return false;
        Settings::setValue<QString>(Settings::SECTION_SERVICES + Settings::TUNEIN_HOST,
                                    plain->hostPort());
        Settings::setValue<QString>(Settings::SECTION_SERVICES + Settings::TUNEIN_SECURE_HOST,
                                    secure->hostPort());
        return true;
    }

    void reset()
    {
        plain->reset();
        secure->reset();
    }

    // The "c" commands of the account and preset requests so far, each with
    // its "id" or "username" when it has one ("add:s1", "auth:bob").
    QStringList accountCommands()
    {
        QStringList result;
        for (const QJsonValue& entry : secure->log()) {
            const QUrlQuery query(QUrl(entry.toObject().value("path").toString()).query());
            QString command = query.queryItemValue("c");
            const QString detail = query.hasQueryItem("id") ? query.queryItemValue("id")
                                                            : query.queryItemValue("username");
            if (!detail.isEmpty())
                command += ":" + detail;
            result << command;
        }
        return result;
    }

    std::unique_ptr<ServiceTest::WebStandIn> plain;
    std::unique_ptr<ServiceTest::WebStandIn> secure;
};

}
