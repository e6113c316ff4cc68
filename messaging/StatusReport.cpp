#include "StatusReport.h"

#include "Application.h"
#include "JSON.h"
#include "ReportSender.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>

namespace StatusReport {

namespace {

// Registration order is report order. Objects come and go (a broadcast
// interface record per network interface), so places of deleted objects
// are pruned rather than kept for ever.
QList<QPointer<QObject>>& static_objects()
{
    static QList<QPointer<QObject>> objects;
    return objects;
}

void pruneDeleted()
{
    QList<QPointer<QObject>>& objects = static_objects();
    objects.erase(std::remove_if(objects.begin(), objects.end(),
                      [](const QPointer<QObject>& p) { return p.isNull(); }),
        objects.end());
}

// When each requester was last answered.
QHash<QHostAddress, QElapsedTimer>& lastAnswered()
{
    static QHash<QHostAddress, QElapsedTimer> answered;
    return answered;
}

}

void registerReportable(QObject* object)
{
    if (!object)
        return;
    pruneDeleted();
    for (const QPointer<QObject>& entry : static_objects()) {
        if (entry == object)
            return;
    }
    static_objects().append(QPointer<QObject>(object));
}

int reportableCount()
{
    pruneDeleted();
    return static_objects().size();
}

QByteArray generateReport()
{
    QVariantMap report;
    report.insert(QStringLiteral("pid"), qint64(QCoreApplication::applicationPid()));
    report.insert(QStringLiteral("path"), QCoreApplication::applicationFilePath());
    report.insert(QStringLiteral("uuid"), Application::id().toString());
    report.insert(QStringLiteral("version"), Application::version());
    report.insert(QStringLiteral("application"), QCoreApplication::applicationName());

    QVariant name;
    qint64 uptime = 0;
    if (QCoreApplication* app = QCoreApplication::instance()) {
        name = app->property("name");
        const QDateTime started = app->property("start-time").toDateTime();
        if (started.isValid())
            uptime = started.secsTo(QDateTime::currentDateTime());
    }
    report.insert(QStringLiteral("name"), name);
    report.insert(QStringLiteral("uptime-secs"), uptime);

    QVariantList items;
    // Copied: a report item may create or delete reportable objects.
    const QList<QPointer<QObject>> objects = static_objects();
    for (const QPointer<QObject>& object : objects) {
        if (object.isNull())
            continue;
        // Objects without the method contribute nothing (and should not
        // make Qt warn about a missing method).
        if (object->metaObject()->indexOfMethod("statusReport()") < 0)
            continue;
        QVariant item;
        if (!QMetaObject::invokeMethod(
                object.data(), "statusReport", Qt::DirectConnection, Q_RETURN_ARG(QVariant, item)))
            continue;
        if (!item.isNull())
            items.append(item);
    }
    report.insert(QStringLiteral("items"), items);

    return JSON::VariantToJSON(report).toUtf8();
}

void sendReport(const QHostAddress& host, quint16 port)
{
    // A status request is outside input that makes this program open a
    // connection: never towards port 0, and not more than once per period
    // to the same requester, so a flood of requests cannot turn every node
    // into a source of connections.
    if (port == 0 || host.isNull())
        return;
    QHash<QHostAddress, QElapsedTimer>& answered = lastAnswered();
    for (auto it = answered.begin(); it != answered.end();) {
        if (it.value().hasExpired(REPLY_INTERVAL_MS))
            it = answered.erase(it);
        else
            ++it;
    }
    if (answered.contains(host))
        return;
    QElapsedTimer now;
    now.start();
    answered.insert(host, now);
    new ReportSender(host, port);
}

}
