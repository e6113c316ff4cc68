#pragma once

#include "TestNetwork.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QVariantMap>

#include <functional>

// The Discovery item of the status report of the source at sourceIp, as the
// requester's collector receives it (asked by broadcast, which the source
// answers in both discovery modes); asks again (the source answers one
// requester once per 5 s) until the item is accepted or the time is up.
inline QVariantMap discoveryItem(OrvaneTest::StandIn& requester, const QString& sourceIp,
                                 const std::function<bool(const QVariantMap&)>& accept,
                                 int timeoutMs = 45000)
{
    QElapsedTimer clock;
    clock.start();
    QVariantMap last;
    while (!clock.hasExpired(timeoutMs)) {
        const int from = requester.events().size();
        requester.command("status");
        const QJsonObject event = requester.waitFor(
            "report",
            [&sourceIp](const QJsonObject& e) { return e.value("sender").toString() == sourceIp; },
            6000, from);
        for (const QJsonValue& item : event.value("report").toObject().value("items").toArray()) {
            if (item.toObject().value("label") == "Discovery")
                last = item.toObject().toVariantMap();
        }
        if (!last.isEmpty() && accept(last))
            return last;
    }
    qWarning() << "last Discovery item:" << last;
    return QVariantMap();
}
